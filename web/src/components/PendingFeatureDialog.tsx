// Stands in for a dialog whose feature is not built yet, and says so plainly.
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";

export interface PendingFeatureDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  children: string;
}

export function PendingFeatureDialog({
  open,
  onOpenChange,
  title,
  children,
}: PendingFeatureDialogProps) {
  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent data-pending-feature="">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{children}</DialogDescription>
        </DialogHeader>
      </DialogContent>
    </Dialog>
  );
}
