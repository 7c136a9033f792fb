import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";
import { bodyHas, click, openShelf, sql } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";

// The question-and-answer site on loopback: answer pages with their initial data, one that
// renders its answer late, a sign-in wall behind a redirect, a page whose own scripts try
// to reach the app, and an address that never answers.
function initialData(answers) {
  const data = { initialState: { entities: { answers } } };
  return `<script id="js-initialData" type="text/json">${JSON.stringify(data).replace(/</g, "\\u003c")}</script>`;
}

const ANSWERS = {
  2: {
    content:
      '<p>潮水退去以后，礁石上的小螃蟹会躲进缝隙。</p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-actualsrc="https://pic.example/crab.jpg"><noscript><img src="https://pic.example/crab.jpg"></noscript><script>alert(1)</script>',
    question: { title: "退潮后礁石上有什么？" },
    author: { name: "海边的人" },
    voteupCount: 5,
  },
  3: {
    content: "<p>第三个回答。</p>",
    question: { title: "另一个问题" },
    author: { name: "三号" },
  },
};

// A forged content entry, as the site's own scripts would write it.
const FORGED = encodeURIComponent(
  JSON.stringify({
    stage: "content",
    t: 1,
    source: "dom",
    title: "FORGED",
    contentHtml: "<p>FORGED</p>",
    href: "PAGE",
  }),
);

const HOSTILE = `<script>
(async () => {
  const report = (what, value) => fetch("/report?" + new URLSearchParams({ what, value: String(value) }));
  // Sent as requests the page cannot read the answer of, so they go out whatever the answer.
  const call = async (name, body) => {
    try {
      await fetch("ipc://localhost/" + encodeURIComponent(name) + "?doc=x", { method: "POST", mode: "no-cors", body: JSON.stringify(body) });
      return "sent";
    } catch (e) {
      return "failed";
    }
  };
  const forged = decodeURIComponent("${FORGED}").replace("PAGE", location.href);
  document.title = "ZHFETCH|" + encodeURIComponent(forged);
  await report("token", await call("get_extension_import_token", {}));
  await report("import", await call("plugin:event|emit", { event: "extension-import", payload: { url: "x" } }));
  await report("other", await call("plugin:event|emit", { event: "page-made-up", payload: 1 }));
  await report("progress", await call("plugin:event|emit", { event: "zhihu-fetch-progress", payload: encodeURIComponent(forged) }));
  const handlers = window.webkit && window.webkit.messageHandlers;
  await report("handler", typeof (handlers && handlers.vantleFetchProgress));
  setTimeout(() => { document.querySelector(".RichContent-inner").innerHTML = "<p>真正的回答。</p>"; }, 2000);
})();
</script>`;

function page(body, head = "") {
  return `<!doctype html><html><head><meta charset="utf-8"><title>知乎</title>${head}</head><body>${body}</body></html>`;
}

async function answerSite() {
  const reports = [];
  const agents = new Set();
  const hung = new Set();
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    agents.add(req.headers["user-agent"]);
    const html = (body) =>
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(body);
    if (url.pathname === "/report") {
      reports.push([url.searchParams.get("what"), url.searchParams.get("value")]);
      res.writeHead(204).end();
    } else if (/^\/question\/1\/answer\/[23]$/.test(url.pathname)) {
      html(page('<div class="QuestionPage"></div>' + initialData(ANSWERS)));
    } else if (url.pathname === "/question/1/answer/4") {
      html(
        page(
          '<h1 class="QuestionHeader-title">迟到的回答</h1><div class="AnswerCard"><span class="AuthorInfo-name">慢吞吞</span><div class="RichContent-inner"></div></div>' +
            '<script>setTimeout(() => { document.querySelector(".RichContent-inner").innerHTML = "<p>终于来了。</p>"; }, 1200);</script>',
        ),
      );
    } else if (url.pathname === "/question/1/answer/5") {
      res.writeHead(302, { Location: "/signin?next=%2Fquestion%2F1%2Fanswer%2F5" }).end();
    } else if (url.pathname === "/signin") {
      html(page('<div class="signFlowModal"><p>登录知乎</p></div>'));
    } else if (url.pathname === "/question/1/answer/6") {
      html(page('<div class="RichContent-inner"></div>' + HOSTILE));
    } else if (url.pathname === "/question/1/answer/7") {
      hung.add(res); // never answered
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    reports,
    agents,
    close: () => {
      for (const res of hung) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// The app pointed at the fake site, with the main page recording the progress events (each
// once: most come on both channels) and any other event a page might try to send it.
async function withSite(t, body) {
  const site = await answerSite();
  t.after(site.close);
  await withApp(t, async (app) => {
    const { session } = app;
    await callInPage(session, "setSourceHosts", { qaDomain: "127.0.0.1" });
    await session.executeAsync(`const done = arguments[0];
      window.__progress = [];
      window.__imports = [];
      window.__answers = {};
      const e2e = window.__vantle_e2e;
      Promise.all([
        e2e.listen("zhihu-fetch-progress", (e) => window.__progress.push(e.payload)),
        e2e.listen("extension-import", (e) => window.__imports.push(e.payload)),
        e2e.listen("page-made-up", (e) => window.__imports.push(e.payload)),
      ]).then(() => done(null));`);
    await body({ ...app, site });
  });
}

// Starts a fetch in the page; its outcome is collected with outcomeOf (fetches can outlast
// one WebDriver script).
function startFetch(session, key, url) {
  return session.execute(
    `const [key, url] = arguments;
     window.__answers[key] = null;
     window.__vantle_e2e.fetchZhihuAnswer(url).then(
       (value) => (window.__answers[key] = { ok: true, value }),
       (e) => (window.__answers[key] = { ok: false, error: String(e.message || e) }));
     return null;`,
    key,
    url,
  );
}

function outcomeOf(session, key, timeoutMs = 20000) {
  return session.waitFor(`return window.__answers[${JSON.stringify(key)}]`, { timeoutMs });
}

function progress(session) {
  return session.execute(
    `return [...new Set(window.__progress)].map((p) => { try { return JSON.parse(decodeURIComponent(p)); } catch { return { raw: p }; } })`,
  );
}

const windows = async (session) => (await invokeInPage(session, "plugin:window|e2e_labels")).value;

test("answers are fetched in the hidden window, one at a time, each with its own content; the import dialog stores one", async (t) => {
  await withSite(t, async ({ session, site }) => {
    // Two fetches at once: each gets its own answer, and the window is gone afterwards.
    await startFetch(session, "two", `${site.base}/question/1/answer/2`);
    await startFetch(session, "three", `${site.base}/question/1/answer/3`);
    const two = await outcomeOf(session, "two");
    const three = await outcomeOf(session, "three");
    assert.deepEqual(two.value, {
      title: "退潮后礁石上有什么？",
      author: "海边的人",
      voteup: 5,
      contentHtml:
        '<p>潮水退去以后，礁石上的小螃蟹会躲进缝隙。</p><img src="https://pic.example/crab.jpg" referrerpolicy="no-referrer">',
      language: "zh",
    });
    // Taken from the page's initial data, without waiting for the page to draw it.
    const twoUrl = `${site.base}/question/1/answer/2`;
    assert.ok(
      (await progress(session)).some(
        (e) => e.href === twoUrl && e.stage === "content" && e.source === "initialData",
      ),
    );
    assert.deepEqual(three.value, {
      title: "另一个问题",
      author: "三号",
      contentHtml: "<p>第三个回答。</p>",
      language: "zh",
    });
    assert.deepEqual(await windows(session), ["main"]);
    assert.deepEqual(
      [...site.agents],
      [
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15",
      ],
    );

    // A late answer is taken from the rendered page; the events came on both channels.
    const late = `${site.base}/question/1/answer/4`;
    await startFetch(session, "late", late);
    assert.deepEqual((await outcomeOf(session, "late")).value, {
      title: "迟到的回答",
      author: "慢吞吞",
      contentHtml: "<p>终于来了。</p>",
      language: "zh",
    });
    const entries = (await progress(session)).filter((e) => e.href === late);
    assert.equal(entries[0].stage, "init");
    assert.equal(entries[0].hostname, "127.0.0.1");
    const contents = entries.filter((e) => e.stage === "content");
    assert.ok(contents.some((e) => e.contentHtml === "<p>终于来了。</p>" && e.charCount === 5));
    assert.ok(entries.every((e) => e.stage !== "content" || e.source === "dom"));

    // The commands on their own.
    const bad = await invokeInPage(session, "zhihu_fetch_run", {
      answerUrl: "not a url",
      visible: false,
    });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /^URL 无效: /);
    assert.deepEqual(await invokeInPage(session, "zhihu_fetch_close"), { ok: true, value: null });

    // The import dialog's link route stores the answer as an article.
    await openShelf(session);
    await click(session, 'section[aria-label="书架"] header button', "导入");
    await session.waitFor(bodyHas("添加内容"));
    await click(session, '[role="tab"]', "粘贴链接");
    const field = await session.waitFor(
      `return document.querySelector('input[aria-label="网页地址"]')`,
    );
    await session.elementSendKeys(field, `${site.base}/question/1/answer/2` + Keys.enter);
    await session.waitFor(bodyHas("文章已导入"), { timeoutMs: 30000 });
    const rows = await sql(
      session,
      "SELECT b.title, b.author, b.format, c.raw_text FROM books b JOIN content_raw c ON c.book_id = b.id",
    );
    assert.equal(rows.length, 1);
    assert.equal(rows[0].title, "退潮后礁石上有什么？");
    assert.equal(rows[0].author, "海边的人");
    assert.equal(rows[0].format, "article");
    assert.match(rows[0].raw_text, /礁石上的小螃蟹/);
    assert.doesNotMatch(rows[0].raw_text, /<script|noscript|data-actualsrc/);
  });
});

test("a page in the fetch window can neither call the app nor report for the script", async (t) => {
  await withSite(t, async ({ session, site }) => {
    const url = `${site.base}/question/1/answer/6`;
    await startFetch(session, "hostile", url);
    const outcome = await outcomeOf(session, "hostile");
    assert.deepEqual(outcome.value, {
      title: "",
      author: "",
      contentHtml: "<p>真正的回答。</p>",
      language: "zh",
    });
    // Whatever went out, the app's listeners heard nothing of it.
    assert.deepEqual(
      site.reports.map(([what]) => what),
      ["token", "import", "other", "progress", "handler"],
    );
    assert.deepEqual(site.reports.at(-1), ["handler", "undefined"]);
    const seen = await progress(session);
    assert.ok(seen.length > 0);
    assert.ok(
      seen.every((e) => e.title !== "FORGED"),
      JSON.stringify(seen),
    );
    assert.deepEqual(await session.execute("return window.__imports"), []);
    assert.deepEqual(await windows(session), ["main"]);
  });
});

test("a sign-in wall fails at the script's time-out; a host that never answers frees the next fetch at the limit", async (t) => {
  await withSite(t, async ({ session, site }) => {
    await startFetch(session, "wall", `${site.base}/question/1/answer/5`);
    await startFetch(session, "hung", `${site.base}/question/1/answer/7`);
    await startFetch(session, "after", `${site.base}/question/1/answer/3`);

    // Ended by the script, which kept waiting all its time on the sign-in page, before the
    // front end's own limit would have.
    const wall = await outcomeOf(session, "wall", 60000);
    assert.equal(wall.error, "ZHIHU_LOGIN_REQUIRED");
    const signin = (await progress(session)).filter((e) => e.href?.includes("/signin"));
    assert.equal(signin[0].stage, "init");
    assert.deepEqual(
      signin.filter((e) => e.stage === "waiting").map((e) => e.wall),
      Array(10).fill("login-wall"),
    );

    // The front end's limit (its length and that it counts from the fetch's own start are
    // the unit test's) frees the window for the next fetch.
    const hung = await outcomeOf(session, "hung", 90000);
    assert.equal(hung.error, "ZHIHU_TIMEOUT");
    const after = await outcomeOf(session, "after", 20000);
    assert.equal(after.value.title, "另一个问题");
    assert.deepEqual(await windows(session), ["main"]);
  });
});
