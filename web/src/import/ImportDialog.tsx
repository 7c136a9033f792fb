// The import dialog for files and links.
import { PendingFeatureDialog } from "@/components/PendingFeatureDialog";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  // Called with the ids of the books an import added (never an empty list).
  onImported(ids: string[]): void | Promise<void>;
}

export function ImportDialog({ open, onOpenChange }: ImportDialogProps) {
  return (
    <PendingFeatureDialog open={open} onOpenChange={onOpenChange} title="导入资料">
      导入功能将在后续版本中提供。
    </PendingFeatureDialog>
  );
}
