// The folder dialogs of a topic's materials: naming a new folder or renaming one, the
// confirmation of a folder's deletion, and the choice of where a row moves.
import { useRef, useState, type FormEvent } from "react";
import { Folder } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { errorText } from "@/lib/error-text";
import { folderOfRow, moveRow, type MaterialRow } from "./index/materials-rows";
import {
  removeMaterialsFolder,
  upsertMaterialsFolder,
  type MaterialsFolder,
  type MaterialsTree,
} from "./page/materials-tree";
import { MATERIALS_ROOT } from "./use-topic-materials";

export type FolderDialog =
  | { kind: "create"; parentId: string | null }
  | { kind: "rename"; folder: MaterialsFolder }
  | { kind: "delete"; folder: MaterialsFolder }
  | { kind: "move"; row: MaterialRow };

export function MaterialsDialogs({
  dialog,
  tree,
  rows,
  folderName,
  onClose,
  onChange,
}: {
  dialog: FolderDialog | null;
  tree: MaterialsTree;
  rows: MaterialRow[];
  folderName(id: string | null): string;
  onClose(): void;
  onChange(tree: MaterialsTree, shown: string | null): void;
}) {
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<FolderDialog | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Each opening starts afresh; the last content stays while the dialog closes.
  if (dialog !== null && dialog !== shown) {
    setShown(dialog);
    setName(dialog.kind === "rename" ? dialog.folder.name : "");
    setError(null);
  }
  const current = dialog ?? shown;
  const run = (make: () => MaterialsTree, reveal: string | null) => {
    try {
      onChange(make(), reveal);
    } catch (e) {
      setError(errorText(e) || "无法保存文件夹");
    }
  };
  const open = dialog !== null;
  const onOpenChange = (next: boolean) => !next && onClose();

  if (current?.kind === "create" || current?.kind === "rename") {
    const parentId = current.kind === "create" ? current.parentId : current.folder.parentId;
    const submit = (event: FormEvent) => {
      event.preventDefault();
      if (name.trim() === "") return;
      const folder =
        current.kind === "create"
          ? { id: crypto.randomUUID(), name, parentId }
          : { ...current.folder, name };
      run(() => upsertMaterialsFolder(tree, folder), parentId);
    };
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent initialFocus={input}>
          <form className="grid gap-4" onSubmit={submit}>
            <DialogHeader>
              <DialogTitle>{current.kind === "create" ? "新建文件夹" : "重命名文件夹"}</DialogTitle>
              <DialogDescription>位置：{folderName(parentId)}</DialogDescription>
            </DialogHeader>
            <Input
              ref={input}
              value={name}
              aria-label="文件夹名称"
              placeholder="文件夹名称"
              onChange={(e) => {
                setName(e.target.value);
                setError(null);
              }}
            />
            {error && <p className="text-xs text-danger">{error}</p>}
            <DialogFooter>
              <Button type="button" variant="outline" onClick={onClose}>
                取消
              </Button>
              <Button type="submit" disabled={name.trim() === ""}>
                保存
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>
    );
  }
  if (current?.kind === "delete") {
    const { folder } = current;
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>删除文件夹</DialogTitle>
            <DialogDescription>
              删除“{folder.name}”后，里面的资料和子文件夹会移到上一层。资料库中的原文件会保留。
            </DialogDescription>
          </DialogHeader>
          {error && <p className="text-xs text-danger">{error}</p>}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button
              type="button"
              variant="destructive"
              onClick={() => run(() => removeMaterialsFolder(tree, folder.id), folder.parentId)}
            >
              删除文件夹
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }
  if (current?.kind === "move") {
    const { row } = current;
    const here = folderOfRow(tree, row);
    const label = (folder: MaterialsFolder) =>
      folder.parentId === null ? folder.name : `${folderName(folder.parentId)} / ${folder.name}`;
    const destinations: { id: string | null; label: string }[] = [
      { id: null, label: MATERIALS_ROOT },
      ...tree.folders.map((f) => ({ id: f.id, label: label(f) })),
    ];
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>移动资料</DialogTitle>
            <DialogDescription>选择“{row.title}”的存放位置。</DialogDescription>
          </DialogHeader>
          <div className="grid max-h-72 gap-1 overflow-y-auto">
            {destinations.map((d) => (
              <Button
                key={d.id ?? ""}
                variant="ghost"
                className="justify-start"
                disabled={d.id === here}
                onClick={() => run(() => moveRow(tree, rows, row, d.id), d.id)}
              >
                <Folder />
                {d.label}
              </Button>
            ))}
          </div>
          {error && <p className="text-xs text-danger">{error}</p>}
        </DialogContent>
      </Dialog>
    );
  }
  return null;
}
