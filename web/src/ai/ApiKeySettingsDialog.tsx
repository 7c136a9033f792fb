// The settings dialog for the keys of the outside AI services.
import { PendingFeatureDialog } from "@/components/PendingFeatureDialog";

export interface ApiKeySettingsDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
}

export function ApiKeySettingsDialog({ open, onOpenChange }: ApiKeySettingsDialogProps) {
  return (
    <PendingFeatureDialog open={open} onOpenChange={onOpenChange} title="设置">
      API Key 设置将在后续版本中提供。
    </PendingFeatureDialog>
  );
}
