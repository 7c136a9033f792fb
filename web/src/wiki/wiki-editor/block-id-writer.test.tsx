import { afterEach, describe, expect, it } from "vitest";
import { cleanup } from "@testing-library/react";
import { ensureBlockId, writeBackBlockIds } from "./block-id-writer";
import { renderEditor, reported } from "./test-editor";

const REL = "concepts/源.md";
const BODY = "第一段 **重点**。\n\n第二段 [[利率]]。";
const paragraph = (text: string, blockId: string | null = null) => ({ index: 1, text, blockId });

afterEach(cleanup);

// With the page open in an editable editor, ids go into that editor's document (and reach
// the file through its own save), never around it.
describe("block ids for a page open in an editor", () => {
  it("sets the id on the paragraph whose text matches, whitespace aside", async () => {
    const { lastText } = renderEditor({ rel: REL, body: BODY });
    const result = await ensureBlockId("/kb", REL, paragraph("第一段\n重点。"));
    expect(result).toMatchObject({ ok: true, wrote: false });
    await reported();
    const id = result.ok ? result.blockId : "";
    expect(id).toMatch(/^[a-z0-9]{6}$/);
    expect(lastText()).toBe(`第一段 **重点**。 ^${id}\n\n第二段 [[利率]]。`);
  });

  it("reports a paragraph that changed since it was listed and changes nothing", async () => {
    const { editor } = renderEditor({ rel: REL, body: BODY });
    const before = editor.getJSON();
    expect(await ensureBlockId("/kb", REL, paragraph("第一段 改过。"))).toEqual({ ok: false });
    expect(editor.getJSON()).toEqual(before);
  });

  it("uses an id the paragraph already has", async () => {
    expect(await ensureBlockId("/kb", REL, paragraph("任何", "abc123"))).toEqual({
      ok: true,
      blockId: "abc123",
      wrote: false,
    });
  });

  it("writes back copied ids, matching a block by its text or its Markdown", async () => {
    const { lastText } = renderEditor({ rel: REL, body: BODY });
    const ok = await writeBackBlockIds("/kb", REL, [
      { blockId: "aaaaaa", text: "第一段 重点。", raw: "第一段 **重点**。" },
      { blockId: "bbbbbb", text: "第二段 。", raw: "第二段 [[利率]]。" },
    ]);
    expect(ok).toBe(true);
    await reported();
    expect(lastText()).toBe("第一段 **重点**。 ^aaaaaa\n\n第二段 [[利率]]。 ^bbbbbb");
    expect(
      await writeBackBlockIds("/kb", REL, [{ blockId: "cccccc", text: "没有这段", raw: "没有" }]),
    ).toBe(false);
  });
});
