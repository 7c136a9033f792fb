// The clean-up of a stored transcript: the real LLM client against the fake chat service
// behind the real HTTP bridge, and the real native write into the book's rows.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setServiceBaseUrls } from "@/config/services";
import { getDatabase } from "@/database";
import { FAKE_AI_URL, startFakeAiServer, type FakeAiServer } from "../../test/fake-ai";
import { harness } from "../../test/harness";
import { emptyLibrary, insertBook, insertRow } from "../../test/library-db";
import { cleanTranscript } from "./cleanup";
import type { Segment } from "./segment";

// The key store is not what is tested here, and other suites clear the shared keychain.
const key = vi.hoisted(() => ({ value: "sk-clean" }));
vi.mock("@/ai/api-keys", async (original) => ({
  ...(await original<typeof import("@/ai/api-keys")>()),
  getDeepSeekKey: async () => key.value,
}));

let service: FakeAiServer;

beforeAll(async () => {
  service = await startFakeAiServer();
  setServiceBaseUrls({ llm: FAKE_AI_URL });
});
afterAll(async () => {
  setServiceBaseUrls(null);
  await service.close();
});

const segments = (count: number): Segment[] =>
  Array.from({ length: count }, (_, idx) => ({
    idx,
    beginMs: idx * 1000,
    endMs: idx * 1000 + 900,
    text: `raw ${idx}`,
    speakerId: null,
  }));

beforeEach(async () => {
  key.value = "sk-clean";
  service.requests.length = 0;
  await emptyLibrary();
  await insertBook("B", { format: "transcript" });
  for (const s of segments(250))
    await insertRow("transcript_segments", {
      book_id: "B",
      idx: s.idx,
      start_ms: s.beginMs,
      end_ms: s.endMs,
      text: s.text,
    });
});

const chat = (answer: unknown) => ({
  status: 200,
  json: {
    id: "x",
    object: "chat.completion",
    choices: [
      {
        index: 0,
        message: {
          role: "assistant",
          content: typeof answer === "string" ? answer : JSON.stringify(answer),
        },
        finish_reason: "stop",
      },
    ],
  },
});
const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => from + i);
const cleaned = (idxs: number[]) => idxs.map((idx) => ({ idx, text: ` 第${idx}句。 ` }));

async function rows(): Promise<[number, string | null, number | null][]> {
  const found = await (
    await getDatabase()
  ).select<{ idx: number; clean_text: string | null; paragraph: number | null }>(
    "SELECT idx, clean_text, paragraph FROM transcript_segments WHERE book_id = 'B' ORDER BY idx",
  );
  return found.map((r) => [r.idx, r.clean_text, r.paragraph]);
}

describe("cleaning a transcript", () => {
  it("sends 100 sentences per request and numbers the paragraphs across batches", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    service.queue(
      "/chat/completions",
      // Accepted, in two paragraphs.
      chat({ sentences: cleaned(range(0, 100)), paragraphs: [range(0, 60), range(60, 100)] }),
      // One sentence left out: the batch keeps its raw texts as one paragraph.
      chat({ sentences: cleaned(range(100, 199)), paragraphs: [range(100, 199)] }),
      // Every number, one twice and one with an empty text, and no paragraphs.
      chat({
        sentences: [...cleaned(range(200, 250)), { idx: 201, text: "later" }, { idx: 202 }],
      }),
    );
    await cleanTranscript("B", segments(250));
    warn.mockRestore();

    const sent = service.requests.filter((r) => r.path === "/chat/completions");
    expect(sent).toHaveLength(3);
    const prompts = sent.map((r) => {
      const body = r.json as {
        messages: { role: string; content: string }[];
        temperature: number;
        response_format: unknown;
      };
      expect(body).toMatchObject({ temperature: 0, response_format: { type: "json_object" } });
      expect(body.messages.map((m) => m.role)).toEqual(["user"]);
      return body.messages[0]!.content.split("\n\n")[1]!.split("\n");
    });
    expect(prompts.map((lines) => lines.length)).toEqual([100, 100, 50]);
    expect(prompts[1]![0]).toBe("100: raw 100");
    expect(sent[0]!.headers.authorization).toBe("Bearer sk-clean");

    const stored = await rows();
    expect(stored).toHaveLength(250);
    expect(stored[0]).toEqual([0, "第0句。", 0]);
    expect(stored[60]).toEqual([60, "第60句。", 1]);
    expect(stored[100]).toEqual([100, "raw 100", 2]);
    expect(stored[199]).toEqual([199, "raw 199", 2]);
    expect(stored[200]).toEqual([200, "第200句。", 3]);
    expect(stored[201]).toEqual([201, "later", 3]);
    expect(stored[202]).toEqual([202, "raw 202", 3]);
  });

  it("falls back to the raw texts of a batch whose answer is not JSON or fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    service.queue(
      "/chat/completions",
      chat("好的，这是结果："),
      { status: 400, json: { error: { message: "bad request" } } },
      chat({ sentences: [{ idx: 200, text: "x" }, null] }),
    );
    await cleanTranscript("B", segments(250));
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      "[transcription] 批清洗失败，本批回退原文：",
      "[transcription] 批清洗失败，本批回退原文：",
      "[transcription] 批清洗失败，本批回退原文：",
    ]);
    warn.mockRestore();
    const stored = await rows();
    expect(stored[0]).toEqual([0, "raw 0", 0]);
    expect(stored[100]).toEqual([100, "raw 100", 1]);
    expect(stored[249]).toEqual([249, "raw 249", 2]);
  });

  it("does nothing without an LLM key or without sentences", async () => {
    key.value = "";
    const writes = () =>
      harness().calls.filter((c) => c.command === "write_transcript_cleanup").length;
    const before = writes();
    await cleanTranscript("B", segments(250));
    key.value = "sk-clean";
    await cleanTranscript("B", []);
    expect(service.requests).toHaveLength(0);
    expect(writes()).toBe(before);
    expect((await rows()).every(([, text, paragraph]) => text === null && paragraph === null)).toBe(
      true,
    );
  });
});
