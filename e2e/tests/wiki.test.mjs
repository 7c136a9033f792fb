import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";

test("the knowledge-base commands seed, save, read and commit through the app's IPC", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const root = path.join(dirs.home, "知识库");
    mkdirSync(root);
    assert.deepEqual(await invokeInPage(session, "wiki_seed", { root }), { ok: true, value: null });
    const rel = "questions/为什么要复习.md";
    const saved = await invokeInPage(session, "wiki_write_file", {
      root,
      rel,
      content: "# 为什么要复习\n",
    });
    assert.deepEqual(saved, { ok: true, value: null });
    assert.deepEqual(await invokeInPage(session, "wiki_read_file", { root, rel }), {
      ok: true,
      value: "# 为什么要复习\n",
    });
    assert.deepEqual(
      await invokeInPage(session, "wiki_read_file", { root, rel: "../outside.md" }),
      {
        ok: false,
        error: "wiki 路径非法",
      },
    );
    const log = execFileSync("git", ["log", "--format=%s|%an"], {
      cwd: root,
      encoding: "utf8",
    }).trim();
    assert.equal(log, `wiki: 更新 ${rel}|wiki\nwiki: 初始化知识库骨架|wiki`);
    assert.match(
      readFileSync(path.join(root, "CLAUDE.md"), "utf8"),
      /^# Wiki 维护规范（schema 层）/,
    );

    // The largest image there may be: 10 MiB of bytes, about 14 MB of Base64 in one answer.
    mkdirSync(path.join(root, "assets"));
    const bytes = Buffer.alloc(10 * 1024 * 1024, 0x5a);
    writeFileSync(path.join(root, "assets/big.png"), bytes);
    const image = await session.executeAsync(
      `
      const [root, done] = arguments;
      window.__vantle_e2e.invoke("wiki_read_image", { root, rel: "assets/big.png" }).then(
        (v) => done({ ok: true, mime: v.mime, length: v.data.length, head: v.data.slice(0, 8) }),
        (error) => done({ ok: false, error }));
    `,
      root,
    );
    assert.deepEqual(image, {
      ok: true,
      mime: "image/png",
      length: Math.ceil(bytes.length / 3) * 4,
      head: "WlpaWlpa",
    });
  });
});

test("choosing the folder goes through the folder picker, then saves and seeds it", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const root = path.join(dirs.home, "我的知识库");
    mkdirSync(root);

    await callInPage(session, "dialogRespond", null);
    assert.deepEqual(await callInPage(session, "chooseWikiRoot"), { ok: true, value: null });
    assert.deepEqual(await callInPage(session, "getWikiRoot"), { ok: true, value: null });
    assert.equal(existsSync(path.join(root, "CLAUDE.md")), false);

    await callInPage(session, "dialogRespond", root);
    assert.deepEqual(await callInPage(session, "chooseWikiRoot"), { ok: true, value: root });
    assert.deepEqual(await callInPage(session, "getWikiRoot"), { ok: true, value: root });
    for (const name of [
      "CLAUDE.md",
      "questions/.gitkeep",
      "sources/.gitkeep",
      "concepts/.gitkeep",
      "entities/.gitkeep",
    ])
      assert.equal(existsSync(path.join(root, name)), true, name);
    const log = execFileSync("git", ["log", "--format=%s"], { cwd: root, encoding: "utf8" }).trim();
    assert.equal(log, "wiki: 初始化知识库骨架");

    const shown = (await callInPage(session, "dialogsShown")).value;
    assert.deepEqual(
      shown.map((d) => [d.kind, d.directory, d.multiple]),
      [
        ["open", true, false],
        ["open", true, false],
      ],
    );
  });
});
