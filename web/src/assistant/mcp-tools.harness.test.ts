// The tools' own dependencies against the real bridge: a transcript whose stored text is
// empty reads as its blocks, and it reads as transcribing until its sentences are stored.
import { beforeAll, beforeEach, expect, it } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { emptyLibrary, insertBook, insertRow } from "../../test/library-db";
import { mcpToolDeps, runMcpTool } from "./mcp-tools";

beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  await emptyLibrary();
});

it("reads a transcript book from its stored sentences, grouped into paragraphs", async () => {
  await insertBook("tx", { format: "transcript", file_path: "/media/a.mp3", title: "访谈" });
  await insertRow("content_raw", { book_id: "tx", raw_text: "  " });
  expect(await runMcpTool("browse_library", { book_id: "tx" })).toMatchObject({ status: "转写中" });

  const sentences = [
    [0, "第一句。", 0],
    [1, "第二句。", 0],
    [2, "另起一段。", 1],
  ] as const;
  for (const [idx, text, paragraph] of sentences)
    await insertRow("transcript_segments", {
      book_id: "tx",
      idx,
      start_ms: idx * 1000,
      end_ms: idx * 1000 + 900,
      text,
      paragraph,
    });
  expect(await mcpToolDeps.getBookRawText("tx")).toBe("第一句。第二句。\n\n另起一段。");
  expect(await runMcpTool("browse_library", { book_id: "tx" })).toMatchObject({
    status: "正常",
    text: "第一句。第二句。\n\n另起一段。",
    has_more: false,
  });
});
