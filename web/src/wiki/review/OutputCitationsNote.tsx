// The output documents that cite a page, behind a toggle.
import { useState } from "react";
import { Button } from "@/components/ui/button";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";

export function OutputCitationsNote({
  page,
  index,
  onOpenPage,
}: {
  page: WikiPage;
  index: WikiIndex;
  onOpenPage(rel: string): void;
}) {
  const [open, setOpen] = useState(false);
  const outputs = (index.backlinks.get(page.rel) ?? [])
    .map((rel) => index.byRel.get(rel))
    .filter((p): p is WikiPage => p?.type === "output");
  if (outputs.length === 0) return null;
  return (
    <div className="text-xs text-muted-foreground">
      <Button
        variant="link"
        size="sm"
        className="h-auto p-0 text-xs"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        被 {outputs.length} 篇输出引用
      </Button>
      {open && (
        <ul className="mt-1 space-y-0.5">
          {outputs.map((output) => (
            <li key={output.rel}>
              <button
                type="button"
                title={output.rel}
                className="hover:underline"
                onClick={() => onOpenPage(output.rel)}
              >
                {output.title}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
