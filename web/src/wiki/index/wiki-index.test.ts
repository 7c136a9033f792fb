import { describe, expect, it } from "vitest";
import { buildPageRecord } from "./page-record";
import { buildWikiIndex, emptyLoadedFolder, loadWikiIndex, updateIndexPage } from "./wiki-index";
import { buildPageNameMap, findPageByRel, resolveLinkTarget } from "./page-names";

// An index of pages given as path -> text, in that order.
const indexOf = (pages: Record<string, string>) =>
  buildWikiIndex(Object.entries(pages).map(([rel, text]) => buildPageRecord(rel, text, 1)));

const out = (index: ReturnType<typeof indexOf>, rel: string) => index.byRel.get(rel)!.outLinks;

describe("link resolution", () => {
  const index = indexOf({
    "concepts/利率.md": "见 [[entities/利率]] 与 [[央行|中国人民银行]]。",
    "entities/利率.md": "实体",
    "questions/为什么降息.md": "[[利率]] 和 [[央行#^abc123]]，[[不存在]]，[[book:42]]",
    "entities/机构/央行.md": "[[利率]] [[央行]]",
    "sources/书.md": "[链接](../concepts/利率.md) [[sources/书]]",
  });

  it.each([
    ["a name from a concept page, same type first", "concepts/利率.md", "利率", "concepts/利率.md"],
    [
      "a name from a question page, type order",
      "questions/为什么降息.md",
      "利率",
      "concepts/利率.md",
    ],
    [
      "a name from an entity page, same type first",
      "entities/机构/央行.md",
      "利率",
      "entities/利率.md",
    ],
    ["a path", "concepts/利率.md", "entities/利率", "entities/利率.md"],
    [
      "a page in a sub-folder by its name",
      "questions/为什么降息.md",
      "央行",
      "entities/机构/央行.md",
    ],
  ])("%s", (_n, from, target, rel) => {
    const names = buildPageNameMap(index);
    expect(resolveLinkTarget(names, target, index.byRel.get(from)!.type)?.rel).toBe(rel);
  });

  it("resolves links with aliases and anchors, lists missing ones as dangling and skips books", () => {
    expect(out(index, "concepts/利率.md")).toEqual(["entities/利率.md", "entities/机构/央行.md"]);
    expect(out(index, "questions/为什么降息.md")).toEqual([
      "concepts/利率.md",
      "entities/机构/央行.md",
    ]);
    expect(index.byRel.get("questions/为什么降息.md")!.danglingLinks).toEqual(["不存在"]);
    expect(index.byRel.get("sources/书.md")!.danglingLinks).toEqual([]);
  });

  it("warns once per name shared across folders, and not when a path decides", () => {
    expect(index.warnings).toEqual([
      "「利率」跨目录重名（concepts/利率.md / entities/利率.md），按同目录优先解析",
    ]);
  });

  it("keeps a self-link as an out link without a backlink, and sorts backlinks", () => {
    expect(out(index, "entities/机构/央行.md")).toEqual([
      "entities/利率.md",
      "entities/机构/央行.md",
    ]);
    // «../concepts/利率.md» is no sound path, so its name decides.
    expect(out(index, "sources/书.md")).toEqual(["concepts/利率.md", "sources/书.md"]);
    expect(index.backlinks.get("sources/书.md")).toBeUndefined();
    expect(index.backlinks.get("entities/机构/央行.md")).toEqual([
      "concepts/利率.md",
      "questions/为什么降息.md",
    ]);
  });

  it("finds a page by its exact path", () => {
    const names = buildPageNameMap(index);
    expect(findPageByRel(names, "entities/机构/央行.md")?.title).toBe("央行");
    expect(findPageByRel(names, "entities/央行.md")).toBeNull();
  });
});

describe("the index", () => {
  it("links a cycle both ways and counts relations as backlinks only", () => {
    const index = indexOf({
      "concepts/a.md": "[[b]]",
      "concepts/b.md": "---\nrelations:\n  related: [c, 缺失]\n---\n[[a]]",
      "concepts/c.md": "",
    });
    expect(index.backlinks.get("concepts/a.md")).toEqual(["concepts/b.md"]);
    expect(index.backlinks.get("concepts/b.md")).toEqual(["concepts/a.md"]);
    expect(index.backlinks.get("concepts/c.md")).toEqual(["concepts/b.md"]);
    expect(out(index, "concepts/b.md")).toEqual(["concepts/a.md"]);
    expect(index.byRel.get("concepts/b.md")!.danglingLinks).toEqual([]);
  });

  it("types pages by folder at any depth, sorts them by title and maps books to sources", () => {
    const index = buildWikiIndex([
      buildPageRecord("sources/深/乙.md", "---\nbook_id: b1\n---\n", 1),
      { rel: "sources/坏.md", failed: true },
      buildPageRecord("sources/甲.md", "---\nbook_id: b1\nstatus: 乱\n---\n", 1),
      buildPageRecord("questions/q.md", "", 1),
    ]);
    expect(index.byType.source.map((p) => p.rel)).toEqual(["sources/甲.md", "sources/深/乙.md"]);
    expect(index.bookIdToSources.get("b1")).toEqual(["sources/深/乙.md", "sources/甲.md"]);
    expect(index.bookIdToSource.get("b1")).toBe("sources/深/乙.md");
    expect(index.readFailures).toEqual(["sources/坏.md"]);
    expect(index.warnings).toEqual([
      "sources/坏.md: 读取失败，已跳过",
      "sources/甲.md: status 非法值「乱」，按未解答处理",
    ]);
  });

  it("follows a rename: the old name dangles, the new page takes the backlinks of its links", () => {
    const before = indexOf({ "concepts/旧.md": "", "questions/q.md": "[[旧]] [[新]]" });
    expect(before.byRel.get("questions/q.md")!.danglingLinks).toEqual(["新"]);
    const after = indexOf({ "concepts/新.md": "", "questions/q.md": "[[旧]] [[新]]" });
    expect(after.byRel.get("questions/q.md")!.danglingLinks).toEqual(["旧"]);
    expect(after.backlinks.get("concepts/新.md")).toEqual(["questions/q.md"]);
  });

  it("updates one page in place, adds a new one and ignores paths that are not pages", () => {
    const index = buildWikiIndex([
      buildPageRecord("concepts/a.md", "[[b]]", 1),
      { rel: "concepts/x.md", failed: true },
    ]);
    const added = updateIndexPage(index, "concepts/b.md", "[[a]]", 5);
    expect([...added.byRel.keys()]).toEqual(["concepts/a.md", "concepts/b.md"]);
    expect(out(added, "concepts/a.md")).toEqual(["concepts/b.md"]);
    expect(added.byRel.get("concepts/b.md")!.mtimeMs).toBe(5);
    const read = updateIndexPage(added, "concepts/x.md", "", 6);
    expect(read.readFailures).toEqual([]);
    expect(updateIndexPage(read, "notes/n.md", "", 7)).toBe(read);
  });
});

describe("loading a folder", () => {
  const entry = (relPath: string, mtimeMs: number | null = 1) => ({
    relPath,
    name: relPath.split("/").at(-1)!,
    isDir: mtimeMs === null,
    mtimeMs,
  });

  it("reads the pages only, skips unreadable ones and reads again only what changed", async () => {
    const files: Record<string, string> = {
      "questions/q.md": "[[c]]",
      "concepts/c.md": "",
      "CLAUDE.md": "",
    };
    const reads: string[] = [];
    let listing = [entry("questions", null), entry("questions/q.md"), entry("concepts/c.md")];
    listing.push(entry("CLAUDE.md"), entry("sources/gone.md"));
    const source = {
      listTree: async () => listing,
      readFiles: async (rels: string[]) =>
        rels.map((rel) => {
          reads.push(rel);
          return files[rel] ?? null;
        }),
    };
    const loaded = emptyLoadedFolder();
    const first = await loadWikiIndex(source, loaded);
    expect(reads.sort()).toEqual(["concepts/c.md", "questions/q.md", "sources/gone.md"]);
    expect(first.readFailures).toEqual(["sources/gone.md"]);
    expect(first.backlinks.get("concepts/c.md")).toEqual(["questions/q.md"]);

    reads.length = 0;
    files["concepts/c.md"] = "[[q]]";
    listing = [entry("questions/q.md"), entry("concepts/c.md", 2)];
    const second = await loadWikiIndex(source, loaded);
    expect(reads).toEqual(["concepts/c.md"]);
    expect(second.backlinks.get("questions/q.md")).toEqual(["concepts/c.md"]);
    expect([...loaded.pages.keys()].sort()).toEqual(["concepts/c.md", "questions/q.md"]);

    // Nothing changed: nothing is read and the index is the same.
    reads.length = 0;
    expect(await loadWikiIndex(source, loaded)).toBe(second);
    expect(reads).toEqual([]);
  });

  it.each([false, true])(
    "builds from a folder read in many batches the index of its pages read one by one (topics first: %s)",
    async (topicsFirst) => {
      const rels = Array.from(
        { length: 1234 },
        (_, i) => `${["questions", "concepts", "sources"][i % 3]}/p${i}.md`,
      );
      const text = (i: number) =>
        `---\nstatus: 已回答\nrelations:\n  related: [p${(i * 7) % 1234}]\n---\n\n[[p${(i * 13) % 1234}]] [[p${i}]] [[无此页]]\n`;
      const asked: string[][] = [];
      const source = {
        listTree: async () => rels.map((rel) => entry(rel)),
        readFiles: async (batch: string[]) => {
          asked.push(batch);
          // Answers out of order, and one page fails.
          await new Promise((r) => setTimeout(r, Math.random() * 5));
          return batch.map((rel) => (rel === "sources/p5.md" ? null : text(rels.indexOf(rel))));
        },
      };
      const topic = (rel: string) => rel.startsWith("questions/");
      const handed: { at: number; rel: string }[] = [];
      // What was asked and handed over when every topic was, and when the rest was let go.
      const atAllParsed: number[] = [];
      const early = {
        wanted: topic,
        onParsed: (parsed: { at: number; record: { rel: string } }[]) =>
          handed.push(...parsed.map((p) => ({ at: p.at, rel: p.record.rel }))),
        allParsed: async () => {
          atAllParsed.push(asked.flat().length, handed.length);
          await new Promise((r) => setTimeout(r, 20));
          atAllParsed.push(asked.flat().length);
        },
      };
      const index = await loadWikiIndex(
        source,
        undefined,
        undefined,
        topicsFirst ? early : undefined,
      );
      const expected = buildWikiIndex(
        rels.map((rel, i) =>
          rel === "sources/p5.md"
            ? { rel, failed: true as const }
            : buildPageRecord(rel, text(i), 1),
        ),
      );
      expect(index).toEqual(expected);
      expect([...index.byRel.keys()]).toEqual([...expected.byRel.keys()]);
      const topics = rels.filter(topic);
      // Asked in batches of 200 at most: with topics first, every topic before any other page,
      // the 412 topics in four batches.
      expect(asked.map((batch) => batch.length)).toEqual(
        topicsFirst
          ? [103, 103, 103, 103, 200, 200, 200, 200, 22]
          : [200, 200, 200, 200, 200, 200, 34],
      );
      const order = asked.flat();
      expect(order.slice(0, topicsFirst ? topics.length : 0).every(topic)).toBe(true);
      expect(order.sort()).toEqual([...rels].sort());
      expect(handed.sort((a, b) => a.at - b.at)).toEqual(
        topicsFirst ? topics.map((rel) => ({ at: rels.indexOf(rel), rel })) : [],
      );
      // The rest is asked for only once it is let go.
      expect(atAllParsed).toEqual(topicsFirst ? [topics.length, topics.length, topics.length] : []);
    },
  );

  it("fails as a whole on a topic document that breaks its format", async () => {
    const source = {
      listTree: async () => [entry("questions/t.md")],
      readFiles: async (rels: string[]) => rels.map(() => '{"format":"reading-topic","version":2}'),
    };
    await expect(loadWikiIndex(source)).rejects.toThrow("主题文档格式不受支持，未修改原文件");
  });
});
