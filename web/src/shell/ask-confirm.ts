// The shell's yes/no question. Inside the desktop shell it is a native message dialog with
// the buttons "确定" and "取消"; in a plain browser the browser's own confirm.
import { invoke, isDesktopApp } from "@/lib/shell";

const OK_LABEL = "确定";
const CANCEL_LABEL = "取消";

export async function askConfirm(message: string): Promise<boolean> {
  if (!isDesktopApp()) return window.confirm(message);
  // The dialog answers true exactly when its OK button, labelled "确定", was pressed.
  const pressedOk = await invoke<unknown>("plugin:dialog|message", {
    message,
    okLabel: OK_LABEL,
    cancelLabel: CANCEL_LABEL,
  });
  return pressedOk === true;
}
