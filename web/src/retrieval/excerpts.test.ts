import { describe, expect, it } from "vitest";
import { excerptForRank, excerptWithBudget, queryTerms, splitSentences } from "./excerpts";

describe("queryTerms", () => {
  it.each([
    { query: "why does memory fade", terms: ["memory", "fade"] },
    {
      query: "记忆如何衰退",
      terms: [
        "记忆如何",
        "忆如何衰",
        "如何衰退",
        "记忆如",
        "忆如何",
        "如何衰",
        "何衰退",
        "记忆",
        "忆如",
        "如何",
        "何衰",
        "衰退",
      ],
    },
    { query: "记忆衰退", terms: ["记忆衰退"] },
    { query: "Sleep SLEEP a I x9", terms: ["sleep", "x9"] },
  ])("$query", ({ query, terms }) => {
    expect(queryTerms(query)).toEqual(terms);
  });
});

describe("splitSentences", () => {
  it("ends spans after terminator runs with their closers and after line breaks, dropping blank ones", () => {
    const text = 'He said "Stop!" Then?! \n\nNext… end';
    const spans = splitSentences(text).map((s) => text.slice(s.start, s.end));
    expect(spans).toEqual(
      ['He said "Stop!"', " Then?!", " \n\n", "Next…", " end"].filter((s) => s.trim() !== ""),
    );
  });
});

const filler = (n: number) => "a".repeat(n);

describe("excerptWithBudget", () => {
  it("returns a text within the budget whole, and cuts by rank budgets", () => {
    const text = "x".repeat(1400);
    expect(excerptForRank(text, 0)).toBe(text);
    expect(excerptForRank(text, 1)).toHaveLength(1000);
    expect(excerptForRank(text, 9)).toHaveLength(900);
  });

  it("counts the budget test in UTF-16 units and the cut in code points", () => {
    // 700 astral characters are 1,400 units: over budget 1,000, cut to 1,000 code points.
    const astral = "😀".repeat(700);
    expect(excerptWithBudget(astral, 1400)).toBe(astral);
    expect(excerptWithBudget(astral, 1000)).toBe(astral);
    expect(excerptWithBudget("😀".repeat(1200), 1000)).toBe("😀".repeat(1000));
  });

  it("grows the window of whole sentences around the best one, right first, then left", () => {
    const sentences = [
      `${filler(300)}.`,
      ` ${filler(300)}.`,
      " Memory can fade.",
      ` ${filler(300)}.`,
      ` ${filler(500)}.`,
    ];
    const text = sentences.join("");
    // budget 700: the match (17) + the next (302) fit, then the previous (302): 621; the
    // 501-long one and the first no longer fit.
    expect(excerptWithBudget(text, 700, "why does memory fade")).toBe(
      sentences.slice(1, 4).join(""),
    );
  });

  it("gives a sentence longer than the budget from its start", () => {
    const text = `${filler(50)}. Memory ${filler(1200)}.`;
    expect(excerptWithBudget(text, 1000, "memory")).toBe(` Memory ${filler(1200)}`.slice(0, 1000));
  });

  it.each([
    {
      name: "after the last sentence end at or after 900",
      text: `${filler(899)}. ${filler(50)}. ${filler(1100)}`,
      expected: `${filler(899)}. ${filler(50)}.`,
    },
    {
      name: "uncut when the last end lies before 900",
      text: `${filler(500)}. ${filler(1500)}`,
      expected: `${filler(500)}. ${filler(1500)}`.slice(0, 1000),
    },
    { name: "uncut without any sentence end", text: filler(2000), expected: filler(1000) },
  ])("without a matching term cuts $name", ({ text, expected }) => {
    expect(excerptWithBudget(text, 1000, "zebra")).toBe(expected);
  });
});
