// "复制书籍 ID": the system clipboard, or the copy command on a hidden field when that is refused.
import { toast } from "sonner";

function copyThroughField(text: string): boolean {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.appendChild(field);
  try {
    field.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    field.remove();
  }
}

export async function copyBookId(bookId: string): Promise<void> {
  let copied: boolean;
  try {
    await navigator.clipboard.writeText(bookId);
    copied = true;
  } catch {
    copied = copyThroughField(bookId);
  }
  if (copied) toast.success("已复制书籍 ID");
  else toast.error("复制失败，请手动记录书籍 ID");
}
