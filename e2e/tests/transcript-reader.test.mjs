// The transcript view and the video view in the real app: a transcript beside its recording
// (generated WAV and MP4 files through the loopback media server), and the player frame of
// an article whose source is a video page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { bodyHas, click, clickHandled, openShelf, sql } from "../lib/ui.mjs";

function ffmpeg(...args) {
  const r = spawnSync("ffmpeg", ["-nostdin", "-y", "-loglevel", "error", ...args], {
    encoding: "utf8",
  });
  assert.equal(r.status, 0, r.stderr);
}

const MISSING = "源文件不可用（可能已被移动或删除）——文本仍可阅读，但无法播放。";

// A transcript book over the media file, with one segment per [startMs, text, speaker].
async function seedTranscript(session, id, title, mediaPath, segments) {
  await sql(
    session,
    "INSERT INTO books (id, file_path, title, author, format, media_path, created_at) VALUES (?, ?, ?, '', 'transcript', ?, ?)",
    [id, mediaPath, title, mediaPath, Date.now()],
  );
  for (const [idx, [start, text, speaker]] of segments.entries())
    await sql(
      session,
      "INSERT INTO transcript_segments (book_id, idx, start_ms, end_ms, text, speaker_id) VALUES (?, ?, ?, ?, ?, ?)",
      [id, idx, start, start + 3900, text, speaker],
    );
}

async function openTranscript(session, title) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
  await session.waitFor(`return !!document.querySelector("[data-block-index]")`);
}

async function closeReader(session) {
  await click(session, '[data-slot="reader-header"] button', "返回");
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

// The player once its length is known, muted so that nothing depends on a sound device.
async function loadedMedia(session, tag) {
  await session.waitFor(
    `const m = document.querySelector(${JSON.stringify(tag)});
     if (!m || !(m.duration > 0)) return false;
     m.muted = true;
     return true;`,
    { timeoutMs: 30000 },
  );
  return session.execute(
    `const m = document.querySelector(${JSON.stringify(tag)});
     return { src: m.getAttribute("src"), duration: m.duration, time: m.currentTime, paused: m.paused };`,
  );
}

const media = (tag) =>
  `const m = document.querySelector(${JSON.stringify(tag)});
   return m && { time: m.currentTime, paused: m.paused };`;
const activeIndex = `return document.querySelector("[data-block-index] [data-active]")?.closest("[data-block-index]")?.dataset.blockIndex ?? null;`;
const blockText = (i) => `[data-block-index="${i}"] p`;

async function savedPosition(session, bookId) {
  const [row] = await sql(session, "SELECT value FROM settings WHERE key = ?", [
    `transcript_pos:${bookId}`,
  ]);
  return row ? Number(row.value) : null;
}

test("a transcript follows its WAV: a click seeks, the active block moves on, the position comes back", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const wav = path.join(dirs.home, "harbour talk.wav");
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-ac", "1", "-ar", "16000", wav);
    await seedTranscript(session, "talk", "Harbour Talk", wav, [
      [0, "第一段：潮水涨起来了。", 0],
      [4000, "第二段：船靠岸了。", 0],
      [8000, "第三段：灯塔亮了。", 1],
    ]);
    await callInPage(session, "reloadBooks");

    await openTranscript(session, "Harbour Talk");
    const first = await loadedMedia(session, "audio");
    assert.match(first.src, /^http:\/\/127\.0\.0\.1:\d+\//);
    assert.equal(Math.round(first.duration), 12);
    assert.deepEqual(
      await session.execute(
        `return [...document.querySelectorAll("[data-block-index]")].map((b) => b.innerText.split("\\n").filter(Boolean));`,
      ),
      [
        ["说话人 1", "00:00", "第一段：潮水涨起来了。"],
        ["00:04", "第二段：船靠岸了。"],
        ["说话人 2", "00:08", "第三段：灯塔亮了。"],
      ],
    );
    assert.equal(await session.execute(bodyHas(MISSING)), false);

    // A click on the second block seeks there and plays; playback carries the mark onwards.
    await click(session, blockText(1), "第二段：船靠岸了。");
    const playing = await session.waitFor(
      `const m = document.querySelector("audio");
       return !m.paused && m.currentTime >= 4 && m.currentTime < 6 ? m.currentTime : null;`,
    );
    assert.ok(playing >= 4, String(playing));
    await session.waitFor(`return (() => { ${activeIndex} })() === "1"`);
    await session.waitFor(`return (() => { ${activeIndex} })() === "2"`, { timeoutMs: 20000 });

    // Saved while it plays: the position in the settings, the share of the length as progress.
    const end = Date.now() + 15000;
    for (;;) {
      const pos = await savedPosition(session, "talk");
      const [progress] = await sql(
        session,
        "SELECT cfi_position, progress_percent FROM reading_progress WHERE book_id = 'talk'",
      );
      if (pos >= 4000 && progress?.progress_percent >= 33) {
        assert.equal(progress.cfi_position, null);
        assert.ok(progress.progress_percent <= Math.ceil((pos / 12000) * 100) + 1, progress);
        break;
      }
      assert.ok(Date.now() < end, `not saved: ${pos} ${JSON.stringify(progress)}`);
      await new Promise((r) => setTimeout(r, 250));
    }

    // Paused and closed: the last time is saved and the view reopens there.
    const stopped = await session.execute(
      `const m = document.querySelector("audio"); m.pause(); return m.currentTime;`,
    );
    await closeReader(session);
    assert.equal(await savedPosition(session, "talk"), Math.round(stopped * 1000));
    await openTranscript(session, "Harbour Talk");
    const again = await loadedMedia(session, "audio");
    await session.waitFor(
      `const m = document.querySelector("audio"); return Math.abs(m.currentTime - ${stopped}) < 0.05;`,
    );
    assert.ok(again.paused);
    await session.waitFor(`return (() => { ${activeIndex} })() === "2"`);
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});

test("an MP4 plays as video; moved or unplayable media leave a readable transcript and the warning", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const mp4 = path.join(dirs.home, "clip.mp4");
    ffmpeg(
      ...["-f", "lavfi", "-i", "testsrc=duration=6:size=160x120:rate=10"],
      ...["-f", "lavfi", "-i", "sine=duration=6"],
      ...["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", mp4],
    );
    const broken = path.join(dirs.home, "broken.wav");
    writeFileSync(broken, Buffer.alloc(4096, 7));
    const lines = [
      [0, "Opening words.", null],
      [3000, "Closing words.", null],
    ];
    await seedTranscript(session, "clip", "Clip", mp4, lines);
    await seedTranscript(session, "broken", "Broken", broken, lines);
    await callInPage(session, "reloadBooks");

    await openTranscript(session, "Clip");
    const video = await loadedMedia(session, "video");
    assert.equal(Math.round(video.duration), 6);
    await click(session, '[data-block-index="1"] button', "00:03");
    const at = await session.waitFor(
      `const m = document.querySelector("video"); return !m.paused && m.currentTime >= 3 ? m.currentTime : null;`,
    );
    assert.ok(at < 5, String(at));
    await session.waitFor(`return (() => { ${activeIndex} })() === "1"`);
    await closeReader(session);
    const saved = await savedPosition(session, "clip");
    assert.ok(saved >= 3000, String(saved));

    // Moved away: the warning instead of the player; the text stays and a click does nothing.
    renameSync(mp4, path.join(dirs.home, "moved.mp4"));
    await openTranscript(session, "Clip");
    await session.waitFor(bodyHas(MISSING), { timeoutMs: 30000 });
    assert.equal(await session.execute(`return !!document.querySelector("video")`), false);
    await clickHandled(session, blockText(0), "Opening words.");
    assert.equal(await savedPosition(session, "clip"), saved);
    await closeReader(session);
    assert.equal(await savedPosition(session, "clip"), saved);

    // A file that is no recording at all.
    await openTranscript(session, "Broken");
    await session.waitFor(bodyHas(MISSING), { timeoutMs: 30000 });
    assert.equal(await session.execute(bodyHas("Closing words.")), true);
    assert.equal(await session.execute(media("audio")), null);
  });
});

test("an article of a video page shows the loopback player above its text", async (t) => {
  await withApp(t, async ({ session }) => {
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, source_url, created_at) VALUES ('vid', '', 'Harbour Film', '', 'article', 'https://www.youtube.com/watch?v=AbC-123_xyz', ?)",
      [Date.now()],
    );
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('vid', ?)", [
      "<p>Notes on the harbour film.</p>",
    ]);
    await callInPage(session, "reloadBooks");
    await openShelf(session);
    await click(session, "button", "阅读：Harbour Film");
    const src = await session.waitFor(
      `return document.querySelector('section[aria-label="YouTube 视频"] iframe[title="YouTube 视频播放器"]')?.getAttribute("src") ?? null`,
      { timeoutMs: 30000 },
    );
    assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/youtube\/AbC-123_xyz$/);
    const page = await fetch(src);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /src="https:\/\/www\.youtube\.com\/embed\/AbC-123_xyz"/);
    assert.equal(await session.execute(bodyHas("Notes on the harbour film.")), true);
    assert.equal(await session.execute(bodyHas("播放器加载失败，文字仍可阅读。")), false);
  });
});
