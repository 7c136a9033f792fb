// After a transcription the LLM service completes each sentence's punctuation and groups
// the sentences into paragraphs, 100 sentences per request. A batch whose answer does not
// hold exactly its sentence numbers keeps its raw texts as one paragraph; the outcome is
// stored in the book's transcript rows in one native transaction.
import { getDeepSeekKey } from "@/ai/api-keys";
import { callLlm } from "@/ai/llm";
import { invoke } from "@/lib/shell";
import type { Segment } from "./segment";

export const CLEAN_BATCH_SIZE = 100;

export interface CleanupUpdate {
  idx: number;
  cleanText: string;
  paragraph: number;
}

export interface CleanupBatch {
  idxs: number[];
  cleanText: Map<number, string>;
  // The paragraphs as the answer gave them; entries that are not lists count as empty.
  groups: unknown[];
}

export interface CleanedBatch {
  cleaned: Map<number, string>;
  paragraphs: unknown[];
}

const PROMPT = [
  "下面是语音转写的逐句结果，每行格式为「序号: 文本」。",
  "只做两件事：①为每句补全标点；②把连续的句子归拢成自然段。",
  "严禁合并、拆分、增删或改写句子，序号与句子必须一一对应保持不变。",
  '返回 JSON：{"sentences":[{"idx":0,"text":"补标点后的文本"}...],"paragraphs":[[0,1],[2,3,4]]}（paragraphs 为每段包含的句子序号，序号沿用上面给出的原序号）。',
  "",
].join("\n");

export function buildCleanPrompt(lines: string): string {
  return PROMPT + "\n" + lines;
}

export function isSameIdxSet(numbers: number[], returned: number[]): boolean {
  if (numbers.length !== returned.length) return false;
  const answered = new Set(returned);
  return answered.size === returned.length && numbers.every((n) => answered.has(n));
}

export async function cleanTranscriptBatch(batch: Segment[], key: string): Promise<CleanedBatch> {
  const lines = batch.map((s) => `${s.idx}: ${s.text}`).join("\n");
  const response = await callLlm(
    "transcriptClean",
    [{ role: "user", content: buildCleanPrompt(lines) }],
    { temperature: 0, responseFormat: "json", apiKey: key },
  );
  const answer: unknown = JSON.parse(response.content || "{}");
  const fields = (answer ?? {}) as { sentences?: unknown; paragraphs?: unknown };
  const sentences = fields.sentences ?? [];
  if (!Array.isArray(sentences)) throw new Error("sentences 不是数组");
  const cleaned = new Map<number, string>();
  for (const sentence of sentences as { idx?: unknown; text?: unknown }[]) {
    const text = sentence.text ?? "";
    cleaned.set(Number(sentence.idx), String(text).trim());
  }
  return { cleaned, paragraphs: Array.isArray(fields.paragraphs) ? fields.paragraphs : [] };
}

// Paragraph numbers run on across batches: a batch starts after the last paragraph of
// the one before it.
export function buildCleanupUpdates(batches: CleanupBatch[]): CleanupUpdate[] {
  const updates: CleanupUpdate[] = [];
  let base = 0;
  for (const batch of batches) {
    const assigned = new Map<number, number>();
    let count = 0;
    batch.groups.forEach((group, position) => {
      if (!Array.isArray(group) || group.length === 0) return;
      for (const n of group) assigned.set(Number(n), base + position);
      count = position + 1;
    });
    for (const idx of batch.idxs)
      updates.push({
        idx,
        cleanText: batch.cleanText.get(idx) ?? "",
        paragraph: assigned.get(idx) ?? base,
      });
    base += Math.max(count, 1);
  }
  return updates;
}

async function deepSeekKey(): Promise<string> {
  try {
    return await getDeepSeekKey();
  } catch {
    return "";
  }
}

// Rejects only when the final write fails. Without an LLM key nothing is done.
export async function cleanTranscript(bookId: string, segments: Segment[]): Promise<void> {
  if (segments.length === 0) return;
  const key = await deepSeekKey();
  if (!key) return;
  const batches: CleanupBatch[] = [];
  // One request after the other, never in parallel.
  for (let start = 0; start < segments.length; start += CLEAN_BATCH_SIZE) {
    const batch = segments.slice(start, start + CLEAN_BATCH_SIZE);
    const idxs = batch.map((s) => s.idx);
    const raw = new Map(batch.map((s) => [s.idx, s.text]));
    const asRaw: CleanupBatch = { idxs, cleanText: raw, groups: [idxs] };
    let result: CleanedBatch;
    try {
      result = await cleanTranscriptBatch(batch, key);
    } catch (e) {
      console.warn("[transcription] 批清洗失败，本批回退原文：", e);
      batches.push(asRaw);
      continue;
    }
    if (!isSameIdxSet(idxs, [...result.cleaned.keys()])) {
      batches.push(asRaw);
      continue;
    }
    batches.push({
      idxs,
      cleanText: new Map(idxs.map((n) => [n, result.cleaned.get(n) || (raw.get(n) ?? "")])),
      groups: result.paragraphs.length > 0 ? result.paragraphs : [idxs],
    });
  }
  await invoke("write_transcript_cleanup", { bookId, updates: buildCleanupUpdates(batches) });
}
