// A module's code while it is open: its format, its source (a whole source pasted in the
// other format switches to it), the last refusal, a sample, and the step that shows it.
import type { ClipboardEvent } from "react";
import { Button } from "@/components/ui/button";
import type { ModuleAttrs, ModuleFormat } from "@/modules/module-attrs";
import { HTML_PLACEHOLDER, HTML_SAMPLE, REACT_PLACEHOLDER, REACT_SAMPLE } from "@/modules/samples";
import { sourceAttrs, sourceOf } from "./module-source";
import type { ModuleEditing } from "./use-module-editing";

export function ModuleCodeEditor({
  attrs,
  editing,
}: {
  attrs: ModuleAttrs;
  editing: ModuleEditing;
}) {
  const { update, error, busy } = editing;
  const source = sourceOf(attrs);

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const area = event.currentTarget;
    const whole =
      area.value === "" || (area.selectionStart === 0 && area.selectionEnd === area.value.length);
    if (!whole) return;
    const text = event.clipboardData.getData("text/plain");
    const detected: ModuleFormat = /^\s*</.test(text) ? "html" : "react";
    if (detected === attrs.format) return;
    event.preventDefault();
    update(sourceAttrs(detected, text));
  };

  return (
    <div className="mt-2 flex flex-col gap-2" contentEditable={false}>
      <div className="flex items-center gap-2">
        <select
          aria-label="代码格式"
          value={attrs.format}
          onChange={(e) => update({ format: e.target.value as ModuleFormat })}
          className="rounded border border-input bg-background px-1 py-0.5"
        >
          <option value="react">React / JSX / TSX</option>
          <option value="html">HTML / JavaScript</option>
        </select>
        <span className="text-muted-foreground">粘贴代码，点击显示</span>
      </div>
      <textarea
        aria-label="模块代码"
        spellCheck={false}
        rows={10}
        value={source}
        placeholder={attrs.format === "react" ? REACT_PLACEHOLDER : HTML_PLACEHOLDER}
        onChange={(e) => update(sourceAttrs(attrs.format, e.target.value))}
        onPaste={onPaste}
        className="w-full rounded border border-input bg-background p-2 font-mono text-xs"
      />
      {error && (
        <p role="alert" className="text-destructive">
          {error}
        </p>
      )}
      <div className="flex gap-2">
        <Button
          size="sm"
          variant="outline"
          onClick={() =>
            update(sourceAttrs(attrs.format, attrs.format === "react" ? REACT_SAMPLE : HTML_SAMPLE))
          }
        >
          填入示例
        </Button>
        <Button
          size="sm"
          disabled={busy || source.trim() === ""}
          onClick={() => void editing.show()}
        >
          {busy ? "正在准备…" : "显示"}
        </Button>
      </div>
    </div>
  );
}
