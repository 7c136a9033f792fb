// A failed action of the inbox views shows as an error toast: its message, else the fallback.
import { toast } from "sonner";
import { errorText } from "@/lib/error-text";

export function failureText(error: unknown, fallback: string): string {
  return errorText(error) || fallback;
}

export function reportFailure(work: Promise<unknown>, fallback = "操作失败，请重试"): void {
  work.catch((e: unknown) => toast.error(failureText(e, fallback)));
}
