// The box the "/" menu's image entry opens below the caret: a path or address, inserted as an
// image on Enter; Escape or leaving the box closes it without inserting.
import type { Editor } from "@tiptap/core";
import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { CaretBox } from "./caret-box";
import { closeOnEnterOrEscape } from "./input-keys";

export function ImageBox({
  editor,
  at,
  onClose,
}: {
  editor: Editor;
  at: CaretBox;
  onClose(): void;
}) {
  const [value, setValue] = useState("");
  // Giving the focus back blurs the input: the box closes once.
  const closed = useRef(false);

  const close = (insert: boolean) => {
    if (closed.current) return;
    closed.current = true;
    const src = value.trim();
    onClose();
    const chain = editor.chain().focus();
    if (insert && src !== "") chain.insertContent({ type: "image", attrs: { src, alt: "" } });
    chain.run();
  };

  return createPortal(
    <div
      data-image-box=""
      className="fixed z-50 w-[320px] rounded-lg border bg-popover p-2 shadow-xl"
      style={{ left: at.left, top: at.top }}
    >
      <input
        autoFocus
        value={value}
        placeholder="图片路径或网址，回车插入"
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(event) => closeOnEnterOrEscape(event.nativeEvent, close)}
        onBlur={() => close(false)}
        className="w-full rounded border border-input bg-background px-2 py-1 text-sm outline-none focus:ring-1 focus:ring-ring"
      />
    </div>,
    document.body,
  );
}
