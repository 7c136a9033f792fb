// The editor's view of an interactive module: a card with its title and controls, the code
// editor, and the running module in its frame.
import type { NodeViewProps } from "@tiptap/react";
import { NodeViewWrapper } from "@tiptap/react";
import { GripVertical } from "lucide-react";
import { useState, type ClipboardEvent } from "react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { compileReactModule } from "@/modules/compiler-loader";
import {
  validateModuleAttrs,
  type ModuleAttrs,
  type ModuleFormat,
  type ModuleLayout,
} from "@/modules/module-attrs";
import { checkModuleHtml } from "@/modules/module-html";
import { HTML_PLACEHOLDER, HTML_SAMPLE, REACT_PLACEHOLDER, REACT_SAMPLE } from "@/modules/samples";
import { ModuleFrame } from "./ModuleFrame";

const LAYOUTS: [ModuleLayout, string][] = [
  ["block", "独占一行"],
  ["left", "靠左环绕"],
  ["right", "靠右环绕"],
];

const sourceOf = (attrs: ModuleAttrs) => (attrs.format === "react" ? attrs.code : attrs.html);
const sourceAttrs = (format: ModuleFormat, text: string) =>
  format === "react" ? { format, code: text } : { format, html: text };
const messageOf = (e: unknown) => (e instanceof Error && e.message) || "模块代码不合法";

export function ModuleNodeView({
  node,
  editor,
  selected,
  updateAttributes,
  deleteNode,
}: NodeViewProps) {
  const attrs = node.attrs as ModuleAttrs;
  const editable = editor.isEditable;
  const source = sourceOf(attrs);
  const [codeOpen, setCodeOpen] = useState(() => source.trim() === "");
  const [textEditing, setTextEditing] = useState(false);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  // Every change passes the module checks first; a refused one leaves the node as it was.
  const update = (next: Partial<ModuleAttrs>) => {
    try {
      validateModuleAttrs(next);
      updateAttributes(next);
      setError("");
    } catch (e) {
      setError(messageOf(e));
    }
  };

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

  const show = async () => {
    setBusy(true);
    try {
      validateModuleAttrs(attrs as unknown as Record<string, unknown>);
      if (attrs.format === "react") await compileReactModule(attrs.code);
      else checkModuleHtml(attrs.html);
      setCodeOpen(false);
      setError("");
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  const withCallbacks = editable
    ? {
        onStateChange: (state: Record<string, unknown>) => updateAttributes({ state }),
        onTextsChange: (texts: Record<string, string>) => updateAttributes({ texts }),
      }
    : {};

  return (
    <NodeViewWrapper
      data-interactive-module-view=""
      className={cn(
        "rounded-lg border bg-card p-2 text-sm not-prose",
        selected && "ring-2 ring-ring",
      )}
    >
      <div className="flex items-center gap-2" contentEditable={false}>
        {editable && (
          <span data-drag-handle="" title="拖动模块" className="cursor-grab text-muted-foreground">
            <GripVertical className="size-4" />
          </span>
        )}
        {editable && codeOpen ? (
          <input
            aria-label="模块标题"
            maxLength={120}
            value={attrs.title}
            onChange={(e) => update({ title: e.target.value })}
            className="min-w-0 flex-1 rounded border border-input bg-background px-2 py-1"
          />
        ) : (
          <span className="min-w-0 flex-1 truncate font-medium">{attrs.title}</span>
        )}
        {editable && attrs.format === "react" && !codeOpen && (
          <Button
            size="sm"
            variant="outline"
            aria-pressed={textEditing}
            onClick={() => setTextEditing((on) => !on)}
          >
            {textEditing ? "完成文字编辑" : "编辑文字"}
          </Button>
        )}
        {editable && (
          <>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setTextEditing(false);
                setCodeOpen(true);
                setError("");
              }}
            >
              编辑代码
            </Button>
            <Button size="sm" variant="ghost" onClick={() => deleteNode()}>
              删除模块
            </Button>
          </>
        )}
      </div>
      {editable && (
        <div className="mt-2 flex items-center gap-3" contentEditable={false}>
          <select
            aria-label="模块排版"
            value={attrs.layout}
            onChange={(e) => {
              const layout = e.target.value as ModuleLayout;
              update(
                layout !== "block" && attrs.width === 100 ? { layout, width: 50 } : { layout },
              );
            }}
            className="rounded border border-input bg-background px-1 py-0.5"
          >
            {LAYOUTS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          <input
            type="range"
            aria-label="模块宽度"
            min={25}
            max={100}
            step={5}
            value={attrs.width}
            onChange={(e) => update({ width: Number(e.target.value) })}
          />
          <span className="tabular-nums text-muted-foreground">{attrs.width}%</span>
        </div>
      )}
      {textEditing && !codeOpen && (
        <p className="mt-2 text-muted-foreground">
          点击虚线内的文字即可修改，自动保存；完成后恢复模块交互。
        </p>
      )}
      {editable && codeOpen ? (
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
                update(
                  sourceAttrs(attrs.format, attrs.format === "react" ? REACT_SAMPLE : HTML_SAMPLE),
                )
              }
            >
              填入示例
            </Button>
            <Button size="sm" disabled={busy || source.trim() === ""} onClick={() => void show()}>
              {busy ? "正在准备…" : "显示"}
            </Button>
          </div>
        </div>
      ) : source.trim() === "" ? (
        <p className="mt-2 text-muted-foreground">尚未添加模块代码</p>
      ) : (
        <div className="mt-2" contentEditable={false}>
          <ModuleFrame
            html={attrs.html}
            format={attrs.format}
            code={attrs.code}
            title={attrs.title}
            state={attrs.state}
            texts={attrs.texts}
            textEditing={editable && textEditing}
            {...withCallbacks}
          />
        </div>
      )}
    </NodeViewWrapper>
  );
}
