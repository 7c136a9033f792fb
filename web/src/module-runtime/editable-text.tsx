// A text of a module that the user may change in text-editing mode: a text area laid over an
// invisible copy of the value, saved when an input-method composition ends or focus leaves.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { readingModule, useReadingEvent } from "@/lib/module-state";
import { cn } from "@/lib/utils";

export interface EditableTextProps {
  id: string;
  children?: ReactNode;
  className?: string;
}

export function EditableText({ id, children, className }: EditableTextProps) {
  const fallback = typeof children === "string" ? children : "";
  const stored = useCallback(() => readingModule().getText(id, fallback), [id, fallback]);
  const [value, setValue] = useState(stored);
  const [editing, setEditing] = useState(() => readingModule().isTextEditing());
  const [error, setError] = useState("");
  const composing = useRef(false);

  useReadingEvent(
    "reading:texts",
    useCallback(() => {
      if (!composing.current) setValue(stored());
    }, [stored]),
  );
  useReadingEvent(
    "reading:text-editing",
    useCallback(() => setEditing(readingModule().isTextEditing()), []),
  );

  const save = (text: string) => {
    if (text === stored()) return;
    try {
      readingModule().setText(id, text);
      setError("");
    } catch (e) {
      setValue(stored());
      setError(e instanceof Error && e.message ? e.message : "文字保存失败");
    }
  };

  return (
    <>
      <span
        data-module-text={id}
        className={cn(
          "relative inline-block max-w-full min-w-[1ch] break-words whitespace-pre-wrap",
          className,
        )}
      >
        {editing ? (
          <>
            <span aria-hidden className="invisible">
              {value}
              {"\u200b"}
            </span>
            <textarea
              aria-label="编辑文字内容"
              rows={1}
              value={value}
              className="absolute inset-0 m-0 resize-none overflow-hidden border-0 bg-transparent p-0 text-inherit outline-1 outline-offset-2 outline-current outline-dashed [font:inherit]"
              onChange={(e) => {
                setValue(e.target.value);
                if (!composing.current) setError("");
              }}
              onCompositionStart={() => {
                composing.current = true;
              }}
              onCompositionEnd={(e) => {
                composing.current = false;
                save(e.currentTarget.value);
              }}
              onBlur={(e) => {
                if (!composing.current) save(e.currentTarget.value);
              }}
            />
          </>
        ) : (
          value
        )}
      </span>
      {error && (
        <span role="alert" className="block text-destructive">
          {error}
        </span>
      )}
    </>
  );
}
