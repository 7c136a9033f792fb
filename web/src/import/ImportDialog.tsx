// The dialog "添加内容": files chosen with the picker, or one pasted web link, imported
// through the books store. Every outcome ends in a toast; the dialog closes once something
// was imported.
import { useEffect, useRef, useState } from "react";
import { FileUp, Link2, Plus, type LucideIcon } from "lucide-react";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { cn } from "@/lib/utils";
import { ImportFilePanel } from "./ImportFilePanel";
import { ImportLinkPanel } from "./ImportLinkPanel";
import { useImportRuns } from "./use-import-runs";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  // Called with the ids of the books an import added (never an empty list).
  onImported?(ids: string[]): void | Promise<void>;
}

type Tab = "file" | "link";

const TABS: { id: Tab; label: string; icon: LucideIcon }[] = [
  { id: "file", label: "选择文件", icon: FileUp },
  { id: "link", label: "粘贴链接", icon: Link2 },
];

export function ImportDialog({ open, onOpenChange, onImported }: ImportDialogProps) {
  const [tab, setTab] = useState<Tab>("file");
  const [link, setLink] = useState("");
  const runs = useImportRuns({ onImported, onOpenChange, onLinkImported: () => setLink("") });
  const { busy } = runs;
  const linkField = useRef<HTMLInputElement>(null);

  // Each opening starts afresh, unless an import is still running from the last one.
  const [openSeen, setOpenSeen] = useState(open);
  if (open !== openSeen) {
    setOpenSeen(open);
    if (open && !busy) {
      setTab("file");
      setLink("");
    }
  }

  useEffect(() => {
    if (open && tab === "link") linkField.current?.focus();
  }, [open, tab]);

  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-[420px]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Plus className="size-4" />
            添加内容
          </DialogTitle>
        </DialogHeader>
        <div role="tablist" className="relative grid grid-cols-2 border-b">
          {TABS.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              disabled={busy}
              onClick={() => setTab(id)}
              className={cn(
                "flex items-center justify-center gap-1.5 pb-2 text-sm text-muted-foreground transition-colors disabled:opacity-50",
                tab === id && "font-medium text-foreground",
              )}
            >
              <Icon className="size-4" />
              {label}
            </button>
          ))}
          <span
            aria-hidden
            className={cn(
              "absolute bottom-0 left-0 h-0.5 w-1/2 bg-primary transition-transform duration-200",
              tab === "link" && "translate-x-full",
            )}
          />
        </div>
        {tab === "file" ? (
          <ImportFilePanel
            busy={busy}
            progress={runs.progress}
            onChoose={() => void runs.importFiles()}
            onStop={runs.stop}
          />
        ) : (
          <ImportLinkPanel
            link={link}
            onLink={setLink}
            busy={busy}
            onImport={() => void runs.importLink(link)}
            fieldRef={linkField}
          />
        )}
      </DialogContent>
    </Dialog>
  );
}
