// importToBookshelf, a separately loaded module: imports web addresses or local paths on
// behalf of an assistant tool within a fixed time budget, and carries on in the background
// beyond it with a notice per finished source. Shared services come only from the main
// module's export list.
import {
  booksStore,
  errorText,
  getAllTopics,
  importErrorCode,
  importErrorMessage,
  isDesktopApp,
  isImportablePath,
  stemOf,
  toast,
  type ImportOutcome,
  type ImportSource,
  type LibraryBook,
} from "@/shell/shared-services";

// The foreground budget of one call.
export const IMPORT_TOOL_TIMEOUT_MS = 8000;

const DAY_MS = 86_400_000;

export interface ChatImportSource {
  // "url" for a web address; any other kind is a local path.
  kind: string;
  value: string;
  name?: string;
}

export type ChatImportStatus = "imported" | "transcribing" | "duplicate" | "failed" | "background";

export interface ChatImportResult {
  // The source's value as given.
  source: string;
  status: ChatImportStatus;
  title: string;
  bookId?: string;
  format?: LibraryBook["format"];
  topicName?: string | null;
  importedAgo?: string;
  errorCode?: string;
  reason?: string;
}

export interface ChatImportDeps {
  // Called without callbacks: nothing here waits for the background part of an import.
  importBooks(sources: ImportSource[]): Promise<ImportOutcome[]>;
  findBookByPath(path: string): LibraryBook | null;
  topicNameOf(topicId: string | null): Promise<string | null>;
  // A failure's notice is an error; every other one a success.
  notify(text: string, tone: "success" | "error"): void;
  isDesktop(): boolean;
  now(): number;
}

export const productionChatImportDeps: ChatImportDeps = {
  importBooks: (sources) => booksStore.getState().importBooks(sources),
  findBookByPath: (path) => booksStore.getState().books.find((b) => b.filePath === path) ?? null,
  async topicNameOf(topicId) {
    if (!topicId) return null;
    let topics: Awaited<ReturnType<typeof getAllTopics>> = [];
    try {
      topics = await getAllTopics();
    } catch {
      // An unreadable topic list names no topic.
    }
    return topics.find((t) => t.id === topicId)?.name ?? null;
  },
  notify(text, tone) {
    if (tone === "error") toast.error(text);
    else toast.success(text);
  },
  isDesktop: isDesktopApp,
  now: () => Date.now(),
};

export interface ChatImportOptions {
  deps?: Partial<ChatImportDeps>;
  timeoutMs?: number;
}

export function importedAgoText(createdAt: number, now: number): string {
  const days = Math.floor((now - createdAt) / DAY_MS);
  if (days < 1) return "今天导入";
  if (days === 1) return "昨天导入";
  return `${days} 天前导入`;
}

export function backgroundDoneText(result: ChatImportResult): string {
  const name = "《" + result.title + "》";
  switch (result.status) {
    case "imported":
      return name + "已导入，落在未整理";
    case "transcribing":
      return name + "已导入，正在转写中";
    case "duplicate":
      return name + "已经在书架里了";
    case "failed":
      return name + "导入失败：" + (result.reason || "未知原因");
    default:
      return name + "导入完成";
  }
}

function defaultTitle(source: ChatImportSource, value: string): string {
  const name = source.name?.trim();
  if (name) return name;
  if (source.kind === "url") {
    try {
      return new URL(value).hostname;
    } catch {
      return value;
    }
  }
  return stemOf(value);
}

function failed(
  source: ChatImportSource,
  title: string,
  errorCode: string,
  reason: string,
): ChatImportResult {
  return { source: source.value, status: "failed", title, errorCode, reason };
}

function precheck(source: ChatImportSource, value: string, title: string): ChatImportResult | null {
  if (!value) return failed(source, title, "EMPTY_SOURCE", "没有给出链接或文件路径");
  if (source.kind === "url") {
    if (!/^https?:\/\//i.test(value))
      return failed(
        source,
        title,
        "BAD_URL",
        "不是完整的网页地址（要以 http:// 或 https:// 开头）",
      );
  } else if (!isImportablePath(value)) {
    return failed(
      source,
      title,
      "UNSUPPORTED_FORMAT",
      "暂不支持这种格式，目前支持 epub/pdf/txt 与 mp4/mov/m4a/mp3/wav",
    );
  }
  return null;
}

// One source through the books store; never rejects.
async function importOne(
  source: ChatImportSource,
  value: string,
  title: string,
  deps: ChatImportDeps,
): Promise<ChatImportResult> {
  try {
    const [outcome] = await deps.importBooks([{ type: "path", path: value }]);
    if (!outcome) return failed(source, title, "PARSE_FAILED", "导入没有返回结果");
    if ("error" in outcome) {
      if (outcome.error !== "DUPLICATE") {
        const text = outcome.errorMessage;
        return failed(
          source,
          title,
          importErrorCode(text),
          importErrorMessage(text, "解析失败，没能取到正文"),
        );
      }
      const known = deps.findBookByPath(value);
      if (!known) return { source: source.value, status: "duplicate", title, topicName: null };
      return {
        source: source.value,
        status: "duplicate",
        title: known.title,
        bookId: known.id,
        format: known.format,
        topicName: await deps.topicNameOf(known.topicId),
        importedAgo: importedAgoText(known.createdAt, deps.now()),
      };
    }
    const { book } = outcome;
    const found = { source: source.value, title: book.title, bookId: book.id, format: book.format };
    return book.format === "transcript"
      ? { ...found, status: "transcribing" }
      : { ...found, status: "imported", topicName: null };
  } catch (e) {
    const text = errorText(e);
    return failed(source, title, importErrorCode(text), importErrorMessage(text, "导入过程出错"));
  }
}

function announce(result: ChatImportResult, deps: ChatImportDeps): void {
  deps.notify(backgroundDoneText(result), result.status === "failed" ? "error" : "success");
}

function logBackgroundFailure(value: string, error: unknown): void {
  console.error("[chatImport] 后台导入异常:", value, error);
}

// One result per source, in input order. Imports never overlap: each waits for the one
// before it, also when that one was left running in the background after the deadline.
export async function importToBookshelf(
  sources: ChatImportSource[],
  options: ChatImportOptions = {},
): Promise<ChatImportResult[]> {
  if (sources.length === 0) return [];
  const deps: ChatImportDeps = { ...productionChatImportDeps, ...options.deps };
  if (!deps.isDesktop())
    return sources.map((s) =>
      failed(s, defaultTitle(s, s.value.trim()), "DESKTOP_ONLY", "导入书架只能在桌面 App 里进行"),
    );

  let expired = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<"deadline">((resolve) => {
    timer = setTimeout(() => {
      expired = true;
      resolve("deadline");
    }, options.timeoutMs ?? IMPORT_TOOL_TIMEOUT_MS);
  });
  // The last import started; background sources queue behind it.
  let tail: Promise<unknown> = Promise.resolve();
  const results: ChatImportResult[] = [];
  try {
    for (const source of sources) {
      // The trimmed value is what the checks judged, so it is also what is imported.
      const value = source.value.trim();
      const title = defaultTitle(source, value);
      const refused = precheck(source, value, title);
      if (refused) {
        results.push(refused);
        continue;
      }
      const waiting: ChatImportResult = { source: source.value, status: "background", title };
      if (expired) {
        results.push(waiting);
        tail = tail.then(async () => {
          try {
            announce(await importOne(source, value, title, deps), deps);
          } catch (e) {
            logBackgroundFailure(value, e);
          }
        });
        continue;
      }
      const run = importOne(source, value, title, deps);
      tail = run;
      const first = await Promise.race([run, deadline]);
      if (first === "deadline") {
        results.push(waiting);
        run.then((r) => announce(r, deps)).catch((e) => logBackgroundFailure(value, e));
      } else {
        results.push(first);
      }
    }
  } finally {
    clearTimeout(timer);
  }
  return results;
}
