import { describe, expect, it } from "vitest";
import { mergeBlocks } from "./merge-blocks";

describe("mergeBlocks", () => {
  it.each([
    // name, base, mine, theirs, theirsFirst, mineFirst, overlaps
    ["only the user changed", "A\n\nB\n", "A\n\nB2\n", "A\n\nB\n", "A\n\nB2\n", "A\n\nB2\n", false],
    [
      "only the agent changed",
      "A\n\nB\n",
      "A\n\nB\n",
      "A\n\nB\n\nC\n",
      "A\n\nB\n\nC\n",
      "A\n\nB\n\nC\n",
      false,
    ],
    [
      "the user types in a block while the agent appends one",
      "A\n\nB\n",
      "A\n\nB typed\n",
      "A\n\nB\n\nagent\n",
      "A\n\nB typed\n\nagent\n",
      "A\n\nB typed\n\nagent\n",
      false,
    ],
    [
      "different blocks rewritten",
      "A\n\nB\n\nC\n",
      "A1\n\nB\n\nC\n",
      "A\n\nB\n\nC3\n",
      "A1\n\nB\n\nC3\n",
      "A1\n\nB\n\nC3\n",
      false,
    ],
    [
      "both added at the end: the agent's block, then the user's",
      "A\n",
      "A\n\nmine\n",
      "A\n\ntheirs\n",
      "A\n\ntheirs\n\nmine\n",
      "A\n\ntheirs\n\nmine\n",
      false,
    ],
    [
      "the same change on both sides",
      "A\n\nB\n",
      "A\n\nX\n",
      "A\n\nX\n",
      "A\n\nX\n",
      "A\n\nX\n",
      false,
    ],
    [
      "one block rewritten two ways",
      "A\n\nB\n\nC\n",
      "A\n\nmine\n\nC\n",
      "A\n\ntheirs\n\nC\n",
      "A\n\ntheirs\n\nC\n",
      "A\n\nmine\n\nC\n",
      true,
    ],
    [
      "the agent removed the block the user edits",
      "A\n\nB\n\nC\n",
      "A\n\nB mine\n\nC\n",
      "A\n\nC\n",
      "A\n\nC\n",
      "A\n\nB mine\n\nC\n",
      true,
    ],
    [
      "an overlap beside a clean change keeps the clean one in both",
      "A\n\nB\n\nC\n",
      "A mine\n\nB mine\n\nC\n",
      "A\n\nB theirs\n\nC\n\nD\n",
      "A mine\n\nB theirs\n\nC\n\nD\n",
      "A mine\n\nB mine\n\nC\n\nD\n",
      true,
    ],
    [
      "block ids alone are no change",
      "A\n\nB\n",
      "A ^abc123\n\nB\n",
      "A\n\nB2\n",
      "A ^abc123\n\nB2\n",
      "A ^abc123\n\nB2\n",
      false,
    ],
    [
      "front matter and the body change apart",
      "---\nt: 1\n---\n\nA\n",
      "---\nt: 1\n---\n\nA mine\n",
      "---\nt: 2\n---\n\nA\n",
      "---\nt: 2\n---\n\nA mine\n",
      "---\nt: 2\n---\n\nA mine\n",
      false,
    ],
    ["the user emptied the page the agent kept", "A\n", "", "A\n", "", "", false],
  ])("%s", (_name, base, mine, theirs, theirsFirst, mineFirst, overlaps) => {
    expect(mergeBlocks(base, mine, theirs)).toEqual({ theirsFirst, mineFirst, overlaps });
  });

  it("merges topic documents node by node", () => {
    const doc = (...texts: string[]) =>
      JSON.stringify({
        format: "reading-topic",
        version: 1,
        head: "",
        doc: {
          type: "doc",
          content: texts.map((t) => ({ type: "paragraph", content: [{ type: "text", text: t }] })),
        },
      });
    const merged = mergeBlocks(doc("a", "b"), doc("a mine", "b"), doc("a", "b", "c"));
    expect(merged.overlaps).toBe(false);
    const texts = (
      JSON.parse(merged.theirsFirst) as { doc: { content: { content: { text: string }[] }[] } }
    ).doc.content.map((n) => n.content[0]!.text);
    expect(texts).toEqual(["a mine", "b", "c"]);
  });
});
