// The fetch window's page script (compiled into the executable from src/qa_fetch), run on
// answer pages built here with the clock stood in: what it reports on each channel, when,
// and what it takes from the page.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const SCRIPT = readFileSync(
  path.join(import.meta.dirname, "../../../../src/qa_fetch/fetch_script.js"),
  "utf8",
);

interface Entry {
  stage: string;
  t: number;
  href: string;
  [key: string]: unknown;
}

let posted: { event: string; payload: string }[] = [];

function entries(): Entry[] {
  return posted.map((p) => JSON.parse(decodeURIComponent(p.payload)) as Entry);
}

function titleEntry(): Entry {
  expect(document.title.startsWith("ZHFETCH|")).toBe(true);
  return JSON.parse(decodeURIComponent(document.title.slice("ZHFETCH|".length))) as Entry;
}

function start(path: string, body: string, head = ""): void {
  history.replaceState(null, "", path);
  document.head.innerHTML = head;
  document.body.innerHTML = body;
  new Function(SCRIPT)();
}

function initialData(answers: Record<string, unknown>): string {
  const data = { initialState: { entities: { answers } } };
  return `<script id="js-initialData" type="text/json">${JSON.stringify(data)}</script>`;
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  posted = [];
  const handler = { postMessage: (m: { event: string; payload: string }) => posted.push(m) };
  Object.assign(window, { webkit: { messageHandlers: { vantleFetchProgress: handler } } });
});
afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  delete (window as { webkit?: unknown }).webkit;
});

describe("the fetch window's page script", () => {
  it("reports the answer of the page's initial data under the path's answer id", async () => {
    start(
      "/question/1/answer/2",
      initialData({
        "1": { content: "<p>other</p>" },
        "2": {
          content: "<p>答案正文</p>",
          question: { title: "问题".repeat(150) },
          author: { name: "作者" },
          voteupCount: 5,
        },
      }),
    );
    expect(entries()).toEqual([
      { stage: "init", t: 1_000_000, hostname: location.hostname, href: location.href },
    ]);
    await vi.advanceTimersByTimeAsync(500);
    const [, content] = entries();
    expect(content).toEqual({
      stage: "content",
      t: 1_000_500,
      source: "initialData",
      title: "问题".repeat(100),
      author: "作者",
      voteup: 5,
      charCount: 4,
      contentHtml: "<p>答案正文</p>",
      href: location.href,
    });
    expect(posted.every((p) => p.event === "zhihu-fetch-progress")).toBe(true);
    // The title carries the same entry without its HTML.
    const { contentHtml: _html, ...brief } = content!;
    expect(titleEntry()).toEqual(brief);
    // Polling has stopped.
    await vi.advanceTimersByTimeAsync(40_000);
    expect(entries()).toHaveLength(2);
  });

  it("takes the first answer when the path's id is not in the map, and skips unparsable data", async () => {
    start(
      "/question/1/answer/9",
      initialData({ "7": { content: "<p>first</p>" }, "8": { content: "x" } }),
    );
    await vi.advanceTimersByTimeAsync(500);
    expect(entries()[1]).toMatchObject({
      source: "initialData",
      contentHtml: "<p>first</p>",
      title: "",
    });

    posted = [];
    start(
      "/question/1/answer/2",
      '<script id="js-initialData" type="text/json">{broken</script>' +
        '<div class="RichContent-inner"><p>rendered</p></div>',
    );
    await vi.advanceTimersByTimeAsync(500);
    expect(entries()[1]).toMatchObject({ source: "dom", contentHtml: "<p>rendered</p>" });
  });

  it("takes a rendered answer with its lazy images' real addresses and without noscript copies", async () => {
    start(
      "/question/1/answer/2",
      '<h1 class="QuestionHeader-title"> 问题标题 </h1>' +
        '<div class="AnswerCard"><span class="AuthorInfo-name">答主</span>' +
        '<div class="RichContent-inner"><p>正文</p>' +
        '<img src="data:image/gif;base64,R0lGOD" data-actualsrc="https://pic.example/x.jpg" data-original="https://pic.example/o.jpg">' +
        '<noscript><img src="https://pic.example/x.jpg"></noscript>' +
        '<img data-src="https://pic.example/y.jpg">' +
        '<img src="https://pic.example/kept.jpg" data-original="https://pic.example/z.jpg">' +
        "</div></div>",
    );
    await vi.advanceTimersByTimeAsync(500);
    const content = entries()[1]!;
    expect(content).toMatchObject({
      source: "dom",
      title: "问题标题",
      author: "答主",
      charCount: 2,
    });
    expect(content).not.toHaveProperty("voteup");
    expect(content.contentHtml).toBe(
      '<p>正文</p><img src="https://pic.example/x.jpg"><img src="https://pic.example/y.jpg">' +
        '<img src="https://pic.example/kept.jpg">',
    );
  });

  it("falls back to the page's og:title, and waits while the answer is blank", async () => {
    start(
      "/question/1/answer/2",
      '<div class="RichContent-inner">  </div>',
      '<meta property="og:title" content="OG 标题">',
    );
    await vi.advanceTimersByTimeAsync(2_500);
    expect(entries().map((e) => e.stage)).toEqual(["init"]);
    document.querySelector(".RichContent-inner")!.innerHTML = "<p>now</p>";
    await vi.advanceTimersByTimeAsync(500);
    expect(entries()[1]).toMatchObject({ stage: "content", title: "OG 标题" });
  });

  it.each([
    ['<div id="zh-zse-ck"></div><div class="signFlowModal"></div>', "zse-ck-challenge"],
    ["<p>系统检测到您的网络环境存在异常流量，请稍后再试</p>", "risk-wall"],
    ['<p>ordinary</p><div class="Login-content"></div>', "login-wall"],
    ["<p>nothing here</p>", null],
  ])(
    "reports waiting every 3 s and times out at 30.5 s with the wall of %s",
    async (body, wall) => {
      start("/question/1/answer/2", body);
      await vi.advanceTimersByTimeAsync(3_000);
      expect(entries().at(-1)).toEqual({
        stage: "waiting",
        t: 1_003_000,
        try: 6,
        wall,
        href: location.href,
      });
      await vi.advanceTimersByTimeAsync(27_000);
      expect(entries().map((e) => e.stage)).toEqual(["init", ...Array(10).fill("waiting")]);
      await vi.advanceTimersByTimeAsync(500);
      const timeout = entries().at(-1)!;
      expect(timeout).toMatchObject({ stage: "timeout", t: 1_030_500, wall });
      expect((timeout.title as string).length).toBeLessThanOrEqual(80);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(entries()).toHaveLength(12);
    },
  );

  it("still reports through the title when the progress handler is missing", async () => {
    delete (window as { webkit?: unknown }).webkit;
    start("/question/1/answer/2", initialData({ "2": { content: "<p>a</p>" } }));
    await vi.advanceTimersByTimeAsync(500);
    expect(titleEntry()).toMatchObject({ stage: "content", charCount: 1 });
    expect(titleEntry()).not.toHaveProperty("contentHtml");
  });
});
