import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, invokeInPage, startApp, waitFor, withApp } from "../lib/app.mjs";

test("the knowledge-base commands seed, save, read and commit through the app's IPC", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const root = path.join(dirs.home, "知识库");
    mkdirSync(root);
    await callInPage(session, "dialogRespond", root);
    assert.deepEqual(
      await callInPage(session, "openDialog", { directory: true, knowledgeBase: true }),
      { ok: true, value: root },
    );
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

    // A lock another program's git left behind is removed, and history goes on.
    const lock = path.join(root, ".git/index.lock");
    writeFileSync(lock, "");
    writeFileSync(path.join(root, "sources/甲.md"), "# 甲\n");
    assert.equal((await callInPage(session, "commitWiki", root, null)).ok, true);
    assert.equal(existsSync(lock), false);
    const subjects = () =>
      execFileSync("git", ["log", "--format=%s"], { cwd: root, encoding: "utf8" }).trim();
    assert.equal(subjects().split("\n")[0], "wiki: 更新");
    // A lock a running process holds stays: the page says history is not being recorded,
    // and records it once the lock is let go.
    const hold = path.join(dirs.home, "hold");
    writeFileSync(hold, "");
    const holder = spawn("sh", [
      "-c",
      `exec 3>>'${lock}'; while [ -e '${hold}' ]; do sleep 0.05; done`,
    ]);
    const ended = new Promise((r) => holder.on("exit", r));
    await waitFor(() => existsSync(lock), "the holder's lock");
    writeFileSync(path.join(root, "sources/乙.md"), "# 乙\n");
    const refused = await callInPage(session, "commitWiki", root, "sources/乙.md");
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^git add: .*index\.lock/);
    await session.waitFor(
      `return document.body.innerText.includes("知识库的版本记录暂停了，修改已保存，稍后自动重试")`,
    );
    assert.equal(subjects().split("\n").length, 3);
    rmSync(hold);
    await ended;
    await waitFor(() => subjects().split("\n").length === 4, "the retried commit");
    assert.equal(
      execFileSync(
        "git",
        ["-c", "core.quotePath=false", "show", "--name-only", "--format=", "HEAD"],
        {
          cwd: root,
          encoding: "utf8",
        },
      ).trim(),
      "sources/乙.md",
    );
    await session.waitFor(`return document.body.innerText.includes("知识库的版本记录已恢复")`);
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

// Every knowledge-base command, on a page of root.
const commandsOn = (root) => [
  ["wiki_seed", { root }],
  ["wiki_list_tree", { root }],
  ["wiki_read_file", { root, rel: "questions/a.md" }],
  ["wiki_write_file", { root, rel: "questions/a.md", content: "# 写入" }],
  ["wiki_create_file", { root, rel: "questions/b.md", content: "# 新建" }],
  ["wiki_delete_file", { root, rel: "questions/a.md" }],
  ["wiki_ensure_dir", { root, dir: "assets" }],
  ["wiki_read_image", { root, rel: "p.png" }],
  ["wiki_commit", { root, rel: null }],
];

// Every file under dir with its text, and the folders.
function tree(dir) {
  return readdirSync(dir, { recursive: true })
    .sort()
    .map((rel) => {
      const p = path.join(dir, rel);
      return statSync(p).isDirectory() ? `${rel}/` : `${rel}: ${readFileSync(p, "utf8")}`;
    });
}

test("choosing the folder goes through the folder picker, saves and seeds it, and is the only root the commands take, also after a restart", async () => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-"));
  const dirs = { home: path.join(home, "home") };
  const root = path.join(dirs.home, "我的知识库");
  const other = path.join(dirs.home, "另一个知识库");
  // A folder the user never chose, inside the file scope.
  const foreign = path.join(dirs.home, "foreign");
  let before;
  try {
    let app = await startApp({ home });
    try {
      const { session } = app;
      mkdirSync(root);
      mkdirSync(path.join(foreign, "questions"), { recursive: true });
      writeFileSync(path.join(foreign, "questions/a.md"), "# 原文");
      writeFileSync(path.join(foreign, "p.png"), "png");
      before = tree(foreign);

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
      const log = execFileSync("git", ["log", "--format=%s"], {
        cwd: root,
        encoding: "utf8",
      }).trim();
      assert.equal(log, "wiki: 初始化知识库骨架");

      const shown = (await callInPage(session, "dialogsShown")).value;
      assert.deepEqual(
        shown.map((d) => [d.kind, d.directory, d.multiple]),
        [
          ["open", true, false],
          ["open", true, false],
        ],
      );
      for (const [command, args] of commandsOn(foreign))
        assert.deepEqual(
          await invokeInPage(session, command, args),
          { ok: false, error: `${foreign} 不是所选的知识库文件夹` },
          command,
        );
      assert.deepEqual(tree(foreign), before);
    } finally {
      await app.stop({ keep: true });
    }

    app = await startApp({ home });
    try {
      const { session } = app;
      assert.deepEqual(
        await invokeInPage(session, "wiki_write_file", {
          root,
          rel: "questions/a.md",
          content: "# 重启之后",
        }),
        { ok: true, value: null },
      );
      assert.equal(readFileSync(path.join(root, "questions/a.md"), "utf8"), "# 重启之后");
      assert.equal((await invokeInPage(session, "wiki_list_tree", { root: foreign })).ok, false);

      // Another folder chosen through the dialog moves the commands there.
      mkdirSync(other);
      await callInPage(session, "dialogRespond", other);
      assert.deepEqual(await callInPage(session, "chooseWikiRoot"), { ok: true, value: other });
      assert.equal((await invokeInPage(session, "wiki_list_tree", { root: other })).ok, true);
      assert.deepEqual(
        await invokeInPage(session, "wiki_read_file", { root, rel: "questions/a.md" }),
        {
          ok: false,
          error: `${root} 不是所选的知识库文件夹`,
        },
      );
      assert.deepEqual(tree(foreign), before);
    } finally {
      await app.stop({ keep: true });
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
