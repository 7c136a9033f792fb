// Excerpts: a passage cut to a character budget around the sentences that best match the
// query, with larger budgets for better-ranked passages.
import { codePointLength, takeCodePoints } from "./text";

const RANK_BUDGETS = [1400, 1000, 1000, 900, 900, 900];

const QUERY_STOP_WORDS = new Set([
  "about",
  "according",
  "author",
  "book",
  "does",
  "from",
  "have",
  "into",
  "that",
  "the",
  "their",
  "these",
  "this",
  "what",
  "when",
  "where",
  "which",
  "with",
  "why",
]);

// A run of terminators with the closing characters after it, or a run of line breaks.
const SENTENCE_BREAK = /[.!?。！？…]+["'”’)\]]*|[\r\n]+/g;
// One terminator with the closing characters after it.
const SENTENCE_END = /[.!?。！？…]["'”’)\]]*/g;
const HAN_RUN = /^\p{Script=Han}+$/u;
const WORD_RUN = /[\p{L}\p{N}]+/gu;

export interface Span {
  start: number;
  end: number;
}

const isBlank = (text: string) => text.trim() === "";

export function splitSentences(text: string): Span[] {
  const spans: Span[] = [];
  let start = 0;
  for (const match of text.matchAll(SENTENCE_BREAK)) {
    const end = match.index + match[0].length;
    if (!isBlank(text.slice(start, end))) spans.push({ start, end });
    start = end;
  }
  if (start < text.length && !isBlank(text.slice(start))) spans.push({ start, end: text.length });
  return spans;
}

// All substrings of a Han run, by code points: the 4-character ones left to right, then
// the 3- and 2-character ones.
function hanGrams(run: string): string[] {
  const chars = Array.from(run);
  const grams: string[] = [];
  for (const size of [4, 3, 2])
    for (let i = 0; i + size <= chars.length; i++) grams.push(chars.slice(i, i + size).join(""));
  return grams;
}

export function queryTerms(query: string): string[] {
  const runs = query.toLocaleLowerCase().match(WORD_RUN) ?? [];
  const terms: string[] = [];
  for (const run of runs) {
    if (HAN_RUN.test(run) && codePointLength(run) > 4) terms.push(...hanGrams(run));
    else terms.push(run);
  }
  const unique = [...new Set(terms)].filter((t) => t.length >= 2 && !QUERY_STOP_WORDS.has(t));
  // sort is stable: terms of one length keep their order.
  return unique.sort((a, b) => b.length - a.length);
}

export function bestSentence(text: string, query: string): Span | null {
  const lower = text.toLocaleLowerCase();
  const terms = queryTerms(query).filter((t) => lower.includes(t));
  if (terms.length === 0) return null;
  let best: Span | null = null;
  let bestScore = 0;
  for (const span of splitSentences(text)) {
    const sentence = text.slice(span.start, span.end).toLocaleLowerCase();
    let score = 0;
    for (const t of terms) if (sentence.includes(t)) score += t.length * t.length;
    if (score > bestScore) {
      best = span;
      bestScore = score;
    }
  }
  return best;
}

// Whole sentences around one sentence, grown right first, then left, while they fit.
export function growWindow(text: string, span: Span, budget: number): string {
  const spans = splitSentences(text);
  const at = spans.findIndex((s) => s.start === span.start && s.end === span.end);
  if (at < 0) return takeCodePoints(text, budget);
  if (codePointLength(text.slice(span.start, span.end)) > budget)
    return takeCodePoints(text.slice(span.start), budget);
  const fits = (start: number, end: number) => codePointLength(text.slice(start, end)) <= budget;
  let first = at;
  let last = at;
  let start = span.start;
  let end = span.end;
  for (let changed = true; changed;) {
    changed = false;
    const next = spans[last + 1];
    if (next && fits(start, next.end)) {
      last++;
      end = next.end;
      changed = true;
    }
    const previous = spans[first - 1];
    if (previous && fits(previous.start, end)) {
      first--;
      start = previous.start;
      changed = true;
    }
  }
  return text.slice(start, end);
}

export function excerptWithBudget(text: string, budget: number, query = ""): string {
  if (text.length <= budget) return text;
  const sentence = bestSentence(text, query);
  if (sentence) return growWindow(text, sentence, budget);
  const head = takeCodePoints(text, budget);
  let lastEnd = 0;
  for (const match of head.matchAll(SENTENCE_END)) lastEnd = match.index + match[0].length;
  return lastEnd > 0 && lastEnd >= Math.floor(0.9 * budget) ? head.slice(0, lastEnd) : head;
}

export function excerptForRank(text: string, rank: number, query = ""): string {
  const budget = RANK_BUDGETS[Math.min(Math.max(rank, 0), RANK_BUDGETS.length - 1)]!;
  return excerptWithBudget(text, budget, query);
}
