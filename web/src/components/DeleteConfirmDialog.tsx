// The question before something is deleted for good: a title, what goes with it, and the
// two buttons. The confirm button runs the deletion; while a deletion that returns a
// promise runs, both buttons are disabled and the dialog stays open. The caller closes it.
import { useState } from "react";
import { Trash2 } from "lucide-react";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogMedia,
  AlertDialogTitle,
} from "@/components/ui/alert-dialog";

export interface DeleteConfirmDialogProps {
  open: boolean;
  title: string;
  description: string;
  confirmLabel?: string; // "删除" when not given
  busyLabel?: string; // on the confirm button while the deletion runs
  onClose(): void;
  onConfirm(): void | Promise<void>;
}

export function DeleteConfirmDialog({
  open,
  title,
  description,
  confirmLabel = "删除",
  busyLabel = confirmLabel,
  onClose,
  onConfirm,
}: DeleteConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  // The texts stay while the dialog closes, when the caller no longer has what they name.
  const [shown, setShown] = useState({ title, description });
  if (open && (shown.title !== title || shown.description !== description))
    setShown({ title, description });

  const confirm = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await onConfirm();
    } finally {
      setBusy(false);
    }
  };

  return (
    <AlertDialog open={open} onOpenChange={(next) => !next && !busy && onClose()}>
      <AlertDialogContent className="max-w-[400px] rounded-2xl sm:max-w-[400px]">
        <AlertDialogHeader>
          <AlertDialogMedia className="bg-destructive/10 text-destructive">
            <Trash2 />
          </AlertDialogMedia>
          <AlertDialogTitle>{shown.title}</AlertDialogTitle>
          <AlertDialogDescription>{shown.description}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={busy}>取消</AlertDialogCancel>
          <AlertDialogAction variant="destructive" disabled={busy} onClick={() => void confirm()}>
            {busy ? busyLabel : confirmLabel}
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
