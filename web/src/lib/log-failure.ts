// Work that runs in the background and fails (most often a write): logged under its tag, so
// the failure can be found; where the user would lose what it keeps (their reading place),
// also shown as an error toast, one per kind of work, which repeated failures replace
// instead of piling up.
import { toast } from "sonner";
import { errorText } from "./error-text";

export function logFailure(tag: string, what: string, shown?: string): (error: unknown) => void {
  return (error) => {
    const text = errorText(error);
    console.error(`${tag} ${what} failed:`, text);
    if (shown !== undefined) toast.error(text ? `${shown}：${text}` : shown, { id: shown });
  };
}
