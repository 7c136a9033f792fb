// The menus of a topic's material folders: "+" adds to a folder (an import or a new
// sub-folder), "…" renames or deletes it.
import { MoreHorizontal, Plus } from "lucide-react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";

export const MENU_TRIGGER =
  "rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground";

export function MaterialsAddMenu({
  folderName,
  canImport,
  canCreate,
  onImport,
  onCreate,
}: {
  folderName: string;
  canImport: boolean;
  canCreate: boolean;
  onImport(): void;
  onCreate(): void;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`添加到${folderName}`}
        title="添加"
        className={MENU_TRIGGER}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <Plus className="size-3.5" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-36">
        <DropdownMenuItem disabled={!canImport} onClick={onImport}>
          导入资料
        </DropdownMenuItem>
        <DropdownMenuItem disabled={!canCreate} onClick={onCreate}>
          新建文件夹
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function FolderActionsMenu({
  folderName,
  editable,
  onRename,
  onDelete,
}: {
  folderName: string;
  editable: boolean;
  onRename(): void;
  onDelete(): void;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`文件夹操作：${folderName}`}
        title="更多操作"
        className={MENU_TRIGGER}
      >
        <MoreHorizontal className="size-3.5" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-36">
        <DropdownMenuItem disabled={!editable} onClick={onRename}>
          重命名
        </DropdownMenuItem>
        <DropdownMenuItem variant="destructive" disabled={!editable} onClick={onDelete}>
          删除文件夹
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
