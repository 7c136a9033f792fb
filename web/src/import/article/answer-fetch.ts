// The question-and-answer site's answers, fetched in the shell's hidden fetch window: the
// window's page script reports its progress as the event "zhihu-fetch-progress" (the whole
// entry from the script, the entry without its HTML through the window title), and the
// first entry that settles the fetch wins. One fetch runs at a time: there is one fetch
// window, and a second run would replace the first one's window under it.
import { errorText } from "@/lib/error-text";
import { invoke, isDesktopApp, listen, type UnlistenFn } from "@/lib/shell";
import { sanitizeHtml } from "./sanitize";

export interface ZhihuAnswer {
  title: string;
  author: string;
  voteup?: number;
  // Sanitised.
  contentHtml: string;
  language: string;
}

export const FETCH_TIMEOUT_MS = 45_000;
const PROGRESS_EVENT = "zhihu-fetch-progress";

interface FetchProgressEntry {
  stage: string;
  href?: unknown;
  wall?: unknown;
  title?: unknown;
  author?: unknown;
  voteup?: unknown;
  contentHtml?: unknown;
}

export function answerWallError(wall: unknown): Error {
  switch (wall) {
    case "login-wall":
      return new Error("ZHIHU_LOGIN_REQUIRED");
    case "risk-wall":
      return new Error("ZHIHU_RISK_WALL");
    case "zse-ck-challenge":
      return new Error("ZHIHU_CHALLENGE_FAILED");
    default:
      return new Error("ZHIHU_TIMEOUT");
  }
}

// The digits after "answer/" in the address's path.
function answerIdOf(address: unknown): string | null {
  if (typeof address !== "string") return null;
  try {
    return /answer\/(\d+)/.exec(new URL(address).pathname)?.[1] ?? null;
  } catch {
    return null;
  }
}

function parseEntry(payload: unknown): FetchProgressEntry | null {
  if (typeof payload !== "string") return null;
  try {
    const value: unknown = JSON.parse(decodeURIComponent(payload));
    if (typeof value !== "object" || value === null) return null;
    return typeof (value as FetchProgressEntry).stage === "string"
      ? (value as FetchProgressEntry)
      : null;
  } catch {
    return null;
  }
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

interface Run {
  answer: Promise<ZhihuAnswer>;
  // Settles once the run's window was asked to close.
  finished: Promise<void>;
}

function fetchOnce(url: string): Run {
  const address = url.trim();
  const wanted = answerIdOf(address);
  let finish: () => void = () => {};
  const finished = new Promise<void>((resolve) => (finish = resolve));
  const answer = new Promise<ZhihuAnswer>((resolve, reject) => {
    let settled = false;
    let unlisten: UnlistenFn | null = null;
    const settle = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      unlisten?.();
      unlisten = null;
      invoke("zhihu_fetch_close").then(finish, finish);
      outcome();
    };
    const timer = setTimeout(
      () => settle(() => reject(new Error("ZHIHU_TIMEOUT"))),
      FETCH_TIMEOUT_MS,
    );

    const onEntry = (entry: FetchProgressEntry) => {
      if (entry.stage === "content") {
        const html = text(entry.contentHtml);
        // Only the requested answer's page: an entry of any other page is not this answer.
        if (html === "" || answerIdOf(entry.href) !== wanted) return;
        const voteup = typeof entry.voteup === "number" ? { voteup: entry.voteup } : {};
        settle(() =>
          resolve({
            title: text(entry.title),
            author: text(entry.author),
            ...voteup,
            contentHtml: sanitizeHtml(html),
            language: "zh",
          }),
        );
      } else if (entry.stage === "timeout") {
        // A sign-in or warning page the site sent instead carries no answer id.
        const id = answerIdOf(entry.href);
        if (id !== null && id !== wanted) return;
        settle(() => reject(answerWallError(entry.wall)));
      }
    };

    listen<unknown>(PROGRESS_EVENT, (event) => {
      if (settled) return;
      const entry = parseEntry(event.payload);
      if (entry) onEntry(entry);
    }).then(
      (stop) => {
        if (settled) {
          stop();
          return;
        }
        unlisten = stop;
        invoke("zhihu_fetch_run", { answerUrl: address, visible: false }).catch((e: unknown) =>
          settle(() => reject(new Error(`ZHIHU_LAUNCH_FAILED: ${errorText(e)}`))),
        );
      },
      () => settle(() => reject(new Error("ZHIHU_LISTEN_FAILED"))),
    );
  });
  return { answer, finished };
}

let last: Promise<void> = Promise.resolve();

// Waits for the fetch before it (and for its window to be closed), then fetches.
export function fetchZhihuAnswer(url: string): Promise<ZhihuAnswer> {
  if (!isDesktopApp()) return Promise.reject(new Error("ZHIHU_DESKTOP_ONLY"));
  const run = last.then(() => fetchOnce(url));
  last = run.then((r) => r.finished);
  return run.then((r) => r.answer);
}
