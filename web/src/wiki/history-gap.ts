// When version control cannot record a change of the knowledge base (a git of another
// program holds the repository, a hook refuses), the change itself is saved but history
// stops: the user is told once, and the commit is asked for again, at growing intervals,
// until it goes through.
import { toast } from "sonner";

// Seconds before each further attempt; the last repeats.
const RETRY_SECONDS = [2, 5, 15, 30, 60];

interface Gap {
  attempts: number;
  timer: ReturnType<typeof setTimeout>;
}

const gaps = new Map<string, Gap>();

// The first line of git's text, which says what is wrong.
function firstLine(text: string): string {
  return text.split("\n", 1)[0]!.trim();
}

// retry commits the folder again and reports its outcome here.
export function historyNotRecorded(root: string, reason: string, retry: () => Promise<void>): void {
  const gap = gaps.get(root);
  if (gap) clearTimeout(gap.timer);
  else
    toast.error("知识库的版本记录暂停了，修改已保存，稍后自动重试", {
      description: firstLine(reason),
    });
  const attempts = (gap?.attempts ?? 0) + 1;
  const delay = RETRY_SECONDS[Math.min(attempts, RETRY_SECONDS.length) - 1]!;
  gaps.set(root, {
    attempts,
    // A retry that fails reports itself here again, which schedules the next.
    timer: setTimeout(() => void retry().catch(() => {}), delay * 1000),
  });
}

export function historyRecorded(root: string): void {
  const gap = gaps.get(root);
  if (!gap) return;
  clearTimeout(gap.timer);
  gaps.delete(root);
  toast.success("知识库的版本记录已恢复");
}
