import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { callInPage, invokeInPage, waitFor, withApp } from "../lib/app.mjs";
import { FAKE_AI_URL, startFakeAiServer } from "../lib/fake-ai-server.mjs";
import { startFakeSpeechServer } from "../lib/fake-speech-server.mjs";
import { EPISODE_AUDIO, startFakeWebServer } from "../lib/fake-web-server.mjs";
import { clearKey, storeKey } from "../lib/keychain.mjs";
import { click, openShelf } from "../lib/ui.mjs";

function select(session, sql, params = []) {
  return session.executeAsync(
    `const [sql, params, done] = arguments;
     window.__vantle_e2e.getDatabase().then((db) => db.select(sql, params)).then(done, (e) => done(String(e)));`,
    sql,
    params,
  );
}

const taskKey = (audioUrl) =>
  createHash("sha1").update(audioUrl, "utf8").digest("hex").slice(0, 16);

// The clean-up's answer for the two sentences the fake speech service returns.
const CLEANED = {
  sentences: [
    { idx: 0, text: "早上好。" },
    { idx: 1, text: "今天聊聊潮汐。" },
  ],
  paragraphs: [[0, 1]],
};

// The app with the podcast pages and episode audio on one fake host (its pages reached
// through the one plain-HTTP address the page may fetch, beside the fake LLM), the speech
// service on another, and both keys stored.
async function withPodcastApp(t, body) {
  const web = await startFakeWebServer({ host: "localhost" });
  t.after(() => web.close());
  const ai = await startFakeAiServer({ passTo: web.base });
  t.after(() => ai.close());
  const speech = await startFakeSpeechServer();
  t.after(() => speech.close());
  storeKey("dashscope", "sk-speech");
  storeKey("deepseek", "sk-clean");
  t.after(() => {
    clearKey("dashscope");
    clearKey("deepseek");
  });
  await withApp(t, async (app) => {
    const { session } = app;
    await callInPage(session, "setServiceBaseUrls", { llm: FAKE_AI_URL });
    await callInPage(session, "setSourceHosts", { podcastServiceDomain: "localhost" });
    const pointed = await callInPage(session, "setNativeServiceBaseUrls", { speech: speech.base });
    assert.equal(pointed.ok, true, pointed.error);
    const importEpisode = async (name) => {
      const [outcome] = (
        await callInPage(session, "importSources", [
          { type: "path", path: `${FAKE_AI_URL}/episode/${name}` },
        ])
      ).value;
      assert.ok(outcome.book, JSON.stringify(outcome));
      return outcome.book;
    };
    const state = async () => (await callInPage(session, "transcriptionState")).value;
    await body({ ...app, web, ai, speech, importEpisode, state });
  });
}

test("an imported podcast episode is downloaded, transcribed, cleaned and ready", async (t) => {
  await withPodcastApp(t, async ({ session, dirs, web, ai, speech, importEpisode, state }) => {
    ai.queue("/chat/completions", ai.chatReply(JSON.stringify(CLEANED)));
    const book = await importEpisode("tide");
    assert.equal(book.format, "transcript");
    await waitFor(async () => (await state()).ready.includes(book.id), "the transcript");
    assert.deepEqual(await state(), {
      transcribing: [],
      progress: {},
      errors: {},
      ready: [book.id],
    });

    const audioUrl = `${web.base}/files/tide.mp3?t=1`;
    // The audio came from the episode host, and the service was given its final address.
    const fetched = web.requests.filter((r) => r.path.endsWith(".mp3"));
    assert.deepEqual(
      fetched.map((r) => [r.path, r.userAgent]),
      [
        ["/files/tide.mp3", "vantle/0.1"],
        ["/media/tide.mp3", "vantle/0.1"],
      ],
    );
    assert.deepEqual(speech.submitted(), [`${web.base}/media/tide.mp3`]);

    // The book plays its downloaded audio, kept in the episode's task folder.
    const [row] = await select(session, "SELECT media_path, format FROM books WHERE id = ?", [
      book.id,
    ]);
    const folder = path.join(dirs.cache, "app.vantle.Vantle", "transcribe", taskKey(audioUrl));
    assert.deepEqual(row, { media_path: path.join(folder, "audio.mp3"), format: "transcript" });
    assert.deepEqual(readFileSync(row.media_path), EPISODE_AUDIO);
    assert.deepEqual(readdirSync(folder).sort(), ["audio.mp3", "transcript.json"]);

    // The raw sentences are stored with their clean text and paragraph.
    assert.deepEqual(
      await select(
        session,
        "SELECT idx, start_ms, end_ms, text, speaker_id, clean_text, paragraph FROM transcript_segments WHERE book_id = ? ORDER BY idx",
        [book.id],
      ),
      [
        {
          idx: 0,
          start_ms: 0,
          end_ms: 1200,
          text: "早上好",
          speaker_id: 0,
          clean_text: "早上好。",
          paragraph: 0,
        },
        {
          idx: 1,
          start_ms: 1300,
          end_ms: 2500,
          text: "今天聊聊潮汐",
          speaker_id: 1,
          clean_text: "今天聊聊潮汐。",
          paragraph: 0,
        },
      ],
    );
    const [cleanup] = ai.requests.filter((r) => r.path === "/chat/completions");
    assert.equal(cleanup.headers.authorization, "Bearer sk-clean");
    assert.match(cleanup.json.messages[0].content, /\n\n0: 早上好\n1: 今天聊聊潮汐$/);

    // A reloaded shelf finds it ready from its rows, and opens it in the reader.
    await callInPage(session, "reloadBooks");
    assert.deepEqual((await state()).ready, [book.id]);
    await openShelf(session);
    await click(session, "button", "阅读：Episode tide");
    await session.waitFor(`return !!document.querySelector('[data-slot="reader-header"]')`);
  });
});

test("a second run of an episode in flight is refused, and failed downloads leave nothing", async (t) => {
  await withPodcastApp(t, async ({ web, speech, importEpisode, state, session, dirs }) => {
    speech.hold();
    const book = await importEpisode("second");
    await waitFor(
      async () => (await state()).progress[book.id]?.label === "云端识别中…",
      "the speech task's progress",
    );
    assert.deepEqual((await state()).transcribing, [book.id]);
    // Its shelf card shows the running phase and how far it is.
    await openShelf(session);
    const card = (id) => `document.querySelector('[data-book-id="${id}"]')`;
    const shown = await session.waitFor(
      `const s = ${card(book.id)}?.querySelector('[role="status"][aria-label="转写进度"]');
       return s && s.firstElementChild.textContent`,
    );
    assert.equal(shown, "云端识别中…55%");

    // From the page nothing new starts; the native side refuses the same episode.
    await callInPage(session, "runTranscription", book.id);
    const again = await invokeInPage(session, "transcribe_remote", {
      input: { bookId: book.id, audioUrl: `${web.base}/files/second.mp3?t=1`, key: "sk-speech" },
    });
    assert.deepEqual(again, { ok: false, error: "该播客正在转写中，请等当前任务完成后再试" });
    assert.equal(speech.submitted().length, 1);
    assert.equal(web.requests.filter((r) => r.path === "/files/second.mp3").length, 1);

    speech.release();
    await waitFor(async () => (await state()).ready.includes(book.id), "the held transcript");

    for (const [name, error] of [
      ["gone", /^下载音频失败：HTTP 404$/],
      ["cut", /^读取音频流失败: .*transfer closed with 50000 bytes remaining to read/],
    ]) {
      const failing = await importEpisode(name);
      const errors = await waitFor(async () => {
        const s = await state();
        return s.transcribing.length === 0 && s.errors[failing.id] && s;
      }, `the ${name} episode's error`);
      assert.match(errors.errors[failing.id], error);
      assert.equal(errors.progress[failing.id], undefined);
      assert.ok(!errors.ready.includes(failing.id));
      const folder = path.join(
        dirs.cache,
        "app.vantle.Vantle",
        "transcribe",
        taskKey(`${web.base}/files/${name}.mp3?t=1`),
      );
      assert.deepEqual(existsSync(folder) ? readdirSync(folder) : [], []);
    }
    assert.equal(speech.submitted().length, 1);

    // A task the service fails: the card shows the error and its retry, which transcribes
    // the episode once the service works again.
    speech.fail("音频解码失败");
    const flaky = await importEpisode("flaky");
    const alert = await session.waitFor(
      `return ${card(flaky.id)}?.querySelector('[role="alert"]')?.textContent`,
    );
    assert.equal(alert, "转写任务失败: 音频解码失败");
    speech.fail(null);
    await click(session, "button", "重试转写：Episode flaky");
    await waitFor(async () => (await state()).ready.includes(flaky.id), "the retried transcript");
    await session.waitFor(
      `const c = ${card(flaky.id)}; return !!c && !c.querySelector('[role="alert"], [role="status"]')`,
    );
  });
});
