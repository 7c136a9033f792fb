// One change since the last review, with keep and undo.
import { useState } from "react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { DocNode } from "../page-markdown/document";
import { serializePageMarkdown } from "../page-markdown/markdown-serialize";
import type { ReviewChange } from "./review-diff";

const KIND_STYLE: Record<ReviewChange["kind"], { title: string; border: string }> = {
  rewritten: { title: "这段被改写了", border: "border-l-warning" },
  added: { title: "新增", border: "border-l-success" },
  removed: { title: "删除", border: "border-l-danger" },
};

// An editor node reads as the Markdown it stands for.
function shownText(text: string | undefined, isTiptap: boolean): string | undefined {
  if (text === undefined || !isTiptap) return text;
  try {
    return serializePageMarkdown({ type: "doc", content: [JSON.parse(text) as DocNode] }).trimEnd();
  } catch {
    return text;
  }
}

export function ReviewChangeCard({
  change,
  busy,
  onAccept,
  onRevert,
}: {
  change: ReviewChange;
  busy: boolean;
  onAccept(): void;
  onRevert(): void;
}) {
  const [open, setOpen] = useState(!change.isFrontmatter);
  const oldText = shownText(change.oldText, change.isTiptap === true);
  const newText = shownText(change.newText, change.isTiptap === true);
  const title = change.isFrontmatter ? "页面元信息已更新" : KIND_STYLE[change.kind].title;
  const text = "whitespace-pre-wrap break-words font-mono text-xs";
  return (
    <section
      aria-label={title}
      className={cn(
        "rounded-md border border-l-4 border-border/60 bg-card p-3",
        KIND_STYLE[change.kind].border,
      )}
    >
      <div className="flex items-center gap-2">
        <h3 className="flex-1 text-sm font-medium">{title}</h3>
        {change.isFrontmatter && (
          <Button variant="ghost" size="sm" onClick={() => setOpen(!open)}>
            {open ? "收起" : "展开"}
          </Button>
        )}
      </div>
      {open && (
        <div className="mt-2 space-y-2">
          {oldText !== undefined && (
            <div>
              <p className="text-xs text-muted-foreground">原来</p>
              <p className={cn(text, "line-through")}>{oldText}</p>
            </div>
          )}
          {newText !== undefined && (
            <div>
              <p className="text-xs text-muted-foreground">现在</p>
              <p className={text}>{newText}</p>
            </div>
          )}
          {change.isTiptap && oldText !== undefined && oldText === newText && (
            <p className="text-xs text-muted-foreground">格式或属性已更新</p>
          )}
        </div>
      )}
      <div className="mt-3 flex gap-2">
        <Button size="sm" variant="outline" disabled={busy} onClick={onAccept}>
          ✓ 保留
        </Button>
        <Button size="sm" variant="outline" disabled={busy} onClick={onRevert}>
          ✗ 撤销
        </Button>
      </div>
    </section>
  );
}
