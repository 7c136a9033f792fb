import { describe, expect, it } from "vitest";
import { expectSameIndex } from "../../../test/wiki-index";
import { buildWikiIndex } from "./build-index";
import { packIndex, unpackIndex } from "./index-transfer";
import { buildPageRecord, type FailedPageRecord, type WikiPageRecord } from "./page-record";

type IndexRecord = WikiPageRecord | FailedPageRecord;

// Path -> text, or null for a page whose read failed; in that order.
const recordsOf = (pages: Record<string, string | null>): IndexRecord[] =>
  Object.entries(pages).map(([rel, text]) =>
    text === null ? { rel, failed: true } : buildPageRecord(rel, text, 1),
  );

// The packed index passes the way it crosses to the page: copied as a message would be.
const roundTrip = (records: IndexRecord[]) =>
  unpackIndex(structuredClone(packIndex(buildWikiIndex(records), records)), records);

describe("an index packed for the page", () => {
  it.each<[string, Record<string, string | null>]>([
    ["an empty folder", {}],
    [
      "links, dangling names, self-links, relations and books",
      {
        "questions/为什么降息.md":
          "---\nrelations:\n  related: [利率, 缺失]\n---\n[[利率]] [[无此页]] [[为什么降息]] [[book:7]]",
        "concepts/利率.md": "[[entities/利率]] [[央行|中国人民银行]] [[无此页]]",
        "sources/坏.md": null,
        "entities/利率.md": "",
        "entities/机构/央行.md": "[[利率]] [[央行]]",
        "sources/甲.md": "---\nbook_id: b1\nstatus: 乱\n---\n[[为什么降息]]",
        "sources/深/乙.md": "---\nbook_id: b1\n---\n",
        "sources/丙.md": "---\nbook_id: b2\n---\n[[央行]]",
        "questions/空.md": null,
      },
    ],
    ["only failed reads", { "concepts/a.md": null, "concepts/b.md": null }],
  ])("unpacks to the index itself: %s", async (_name, pages) => {
    const records = recordsOf(pages);
    expectSameIndex(await roundTrip(records), buildWikiIndex(records));
  });

  it("unpacks a large folder in slices to the same index", async () => {
    const rels = Array.from(
      { length: 3000 },
      (_, i) => `${["questions", "concepts", "sources"][i % 3]}/p${i}.md`,
    );
    const records = recordsOf(
      Object.fromEntries(
        rels.map((rel, i) => [
          rel,
          i % 97 === 0
            ? null
            : `---\nrelations:\n  parent: [p${(i * 7) % 3000}]\n---\n[[p${(i * 13) % 3000}]] [[p${i}]] [[缺${i % 5}]]`,
        ]),
      ),
    );
    expectSameIndex(await roundTrip(records), buildWikiIndex(records));
  });

  it("refuses records that share a path", () => {
    const records = recordsOf({ "concepts/a.md": "" });
    expect(() => packIndex(buildWikiIndex(records), [...records, ...records])).toThrow();
  });
});
