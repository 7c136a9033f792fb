// The first-run dialog that points a new user to the key settings. It opens only when no
// key is stored, which the key accessors will tell; until they exist it stays closed.
export interface KeyOnboardingDialogProps {
  onOpenSettings(): void;
}

export function KeyOnboardingDialog(_props: KeyOnboardingDialogProps) {
  return null;
}
