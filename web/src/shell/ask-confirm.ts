// The shell's yes/no question. Inside the desktop shell it is a native message dialog with
// the buttons "确定" and "取消"; in a plain browser the browser's own confirm.
import { isDesktopApp } from "@/lib/shell";

export async function askConfirm(message: string): Promise<boolean> {
  if (!isDesktopApp()) return window.confirm(message);
  // The dialog bridge's page library is loaded the first time a question is asked.
  const { confirm } = await import("@/lib/shell/dialog");
  return (await confirm(message, { okLabel: "确定", cancelLabel: "取消" })) === true;
}
