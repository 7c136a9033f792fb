// @vitest-environment jsdom
// The front end's side of an answer fetch, with the shell stood in: which entries settle it,
// which are ignored, the time limit, the errors of each step, and one fetch at a time.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answerWallError, FETCH_TIMEOUT_MS, fetchZhihuAnswer } from "./answer-fetch";

const m = vi.hoisted(() => ({
  desktop: true,
  failListen: false,
  failRun: null as string | null,
  handlers: [] as ((e: { payload: unknown }) => void)[],
  log: [] as unknown[][],
}));

vi.mock("@/lib/shell", () => ({
  isDesktopApp: () => m.desktop,
  listen: async (event: string, handler: (e: { payload: unknown }) => void) => {
    m.log.push(["listen", event]);
    if (m.failListen) throw "listen refused";
    m.handlers.push(handler);
    return () => {
      m.log.push(["unlisten"]);
      m.handlers = m.handlers.filter((h) => h !== handler);
    };
  },
  invoke: async (command: string, args?: unknown) => {
    m.log.push(args === undefined ? [command] : [command, args]);
    if (command === "zhihu_fetch_run" && m.failRun) throw m.failRun;
    return null;
  },
}));

const PAGE = "https://www.zhihu.com/question/1/answer/2";

function send(payload: unknown): void {
  for (const h of [...m.handlers]) h({ payload });
}
function entry(fields: Record<string, unknown>): string {
  return encodeURIComponent(JSON.stringify({ t: 1, href: PAGE, ...fields }));
}
const content = (fields: Record<string, unknown> = {}) =>
  entry({
    stage: "content",
    source: "initialData",
    title: "问题",
    author: "作者",
    voteup: 5,
    contentHtml: '<p onclick="x()">答案</p><script>bad()</script>',
    ...fields,
  });

// Lets the listen and run calls of a started fetch go through.
async function started(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(m, { desktop: true, failListen: false, failRun: null, handlers: [], log: [] });
});
afterEach(() => vi.useRealTimers());

describe("fetchZhihuAnswer", () => {
  it("settles with the first content entry of the answer's page, sanitised, and closes the window", async () => {
    const answer = fetchZhihuAnswer(`  ${PAGE} `);
    await started();
    // Not entries, or entries that settle nothing: the fetch goes on.
    send("not%20json");
    send("%E0%A4%A");
    send(42);
    send(entry({ stage: "init", hostname: "www.zhihu.com" }));
    send(entry({ stage: "waiting", try: 6, wall: null }));
    send(content({ contentHtml: "" }));
    send(
      content({ href: "https://www.zhihu.com/question/1/answer/3", contentHtml: "<p>别的</p>" }),
    );
    send(content());
    send(content({ contentHtml: "<p>second copy</p>" }));
    await expect(answer).resolves.toEqual({
      title: "问题",
      author: "作者",
      voteup: 5,
      contentHtml: "<p>答案</p>",
      language: "zh",
    });
    expect(m.log).toEqual([
      ["listen", "zhihu-fetch-progress"],
      ["zhihu_fetch_run", { answerUrl: PAGE, visible: false }],
      ["unlisten"],
      ["zhihu_fetch_close"],
    ]);
  });

  it("takes absent title, author and vote count as empty and absent", async () => {
    const answer = fetchZhihuAnswer(PAGE);
    await started();
    send(entry({ stage: "content", source: "dom", contentHtml: "<p>a</p>" }));
    await expect(answer).resolves.toEqual({
      title: "",
      author: "",
      contentHtml: "<p>a</p>",
      language: "zh",
    });
  });

  it.each([
    ["login-wall", "ZHIHU_LOGIN_REQUIRED"],
    ["risk-wall", "ZHIHU_RISK_WALL"],
    ["zse-ck-challenge", "ZHIHU_CHALLENGE_FAILED"],
    [null, "ZHIHU_TIMEOUT"],
    ["something-new", "ZHIHU_TIMEOUT"],
  ])("fails a timeout entry with the hint %s as %s", async (wall, code) => {
    expect(answerWallError(wall).message).toBe(code);
    const answer = fetchZhihuAnswer(PAGE);
    await started();
    // The site's sign-in page is the answer page's stand-in.
    send(entry({ stage: "timeout", wall, title: "", href: "https://www.zhihu.com/signin?next=x" }));
    await expect(answer).rejects.toThrow(code);
    expect(m.log.at(-1)).toEqual(["zhihu_fetch_close"]);
  });

  it("fails with ZHIHU_TIMEOUT when nothing settles it within the limit", async () => {
    const answer = fetchZhihuAnswer(PAGE);
    const failed = expect(answer).rejects.toThrow("ZHIHU_TIMEOUT");
    await started();
    send(entry({ stage: "timeout", wall: "login-wall", href: "https://www.zhihu.com/answer/9" }));
    await vi.advanceTimersByTimeAsync(FETCH_TIMEOUT_MS - 1);
    expect(m.log).not.toContainEqual(["zhihu_fetch_close"]);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(m.log.slice(-2)).toEqual([["unlisten"], ["zhihu_fetch_close"]]);
  });

  it("fails on a refused launch with the command's error, and on a refused subscription", async () => {
    m.failRun = "URL 无效: invalid URL: x";
    await expect(fetchZhihuAnswer("x")).rejects.toThrow(
      "ZHIHU_LAUNCH_FAILED: URL 无效: invalid URL: x",
    );
    expect(m.log.at(-1)).toEqual(["zhihu_fetch_close"]);
    m.failListen = true;
    await expect(fetchZhihuAnswer(PAGE)).rejects.toThrow("ZHIHU_LISTEN_FAILED");
    expect(m.log).not.toContainEqual(["zhihu_fetch_run", { answerUrl: PAGE, visible: false }]);
    m.desktop = false;
    await expect(fetchZhihuAnswer(PAGE)).rejects.toThrow("ZHIHU_DESKTOP_ONLY");
  });

  it("runs one fetch at a time: the second starts once the first has closed its window", async () => {
    const second = "https://www.zhihu.com/question/1/answer/3";
    const a = fetchZhihuAnswer(PAGE);
    const b = fetchZhihuAnswer(second);
    await started();
    expect(m.log.filter((l) => l[0] === "zhihu_fetch_run")).toHaveLength(1);
    // The second answer's entry reaches the first fetch, which takes only its own.
    send(content({ href: second, contentHtml: "<p>三</p>" }));
    send(content({ contentHtml: "<p>二</p>" }));
    await expect(a).resolves.toMatchObject({ contentHtml: "<p>二</p>" });
    await started();
    expect(m.log.slice(-3)).toEqual([
      ["zhihu_fetch_close"],
      ["listen", "zhihu-fetch-progress"],
      ["zhihu_fetch_run", { answerUrl: second, visible: false }],
    ]);
    send(content({ href: second, contentHtml: "<p>三</p>" }));
    await expect(b).resolves.toMatchObject({ contentHtml: "<p>三</p>" });
  });

  it("gives a fetch that waited for its turn the whole time limit from its own start", async () => {
    const second = "https://www.zhihu.com/question/1/answer/3";
    const a = fetchZhihuAnswer(PAGE);
    const b = fetchZhihuAnswer(second);
    const firstFailed = expect(a).rejects.toThrow("ZHIHU_TIMEOUT");
    const secondFailed = expect(b).rejects.toThrow("ZHIHU_TIMEOUT");
    await started();
    await vi.advanceTimersByTimeAsync(FETCH_TIMEOUT_MS);
    await firstFailed;
    await started();
    expect(m.log.at(-1)).toEqual(["zhihu_fetch_run", { answerUrl: second, visible: false }]);
    const closes = () => m.log.filter((l) => l[0] === "zhihu_fetch_close").length;
    await vi.advanceTimersByTimeAsync(FETCH_TIMEOUT_MS - 1);
    expect(closes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await secondFailed;
    expect(closes()).toBe(2);
  });
});
