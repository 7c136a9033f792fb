import { describe, expect, it } from "vitest";
import { deepSeekAdapter } from "./deepseek-adapter";

describe("reading streamed chunks", () => {
  const chunk = (delta: unknown, extra: Record<string, unknown> = {}) =>
    JSON.stringify({ choices: [{ index: 0, delta, ...extra }] });

  it.each([
    { name: "text that is not JSON", text: "[DONE]", expected: undefined },
    { name: "a content delta", text: chunk({ content: "he" }), expected: { contentDelta: "he" } },
    {
      name: "reasoning, finish reason and usage",
      text: JSON.stringify({
        choices: [{ delta: { reasoning_content: "r" }, finish_reason: "stop" }],
        usage: { total_tokens: 7 },
      }),
      expected: {
        reasoningDelta: "r",
        finishReason: "stop",
        usage: { promptTokens: 0, completionTokens: 0, totalTokens: 7 },
      },
    },
    {
      name: "an empty tool-call list",
      text: chunk({ content: "", tool_calls: [] }),
      expected: { contentDelta: "" },
    },
    {
      name: "tool-call fragments, index 0 when missing or not a number",
      text: chunk({
        tool_calls: [
          { index: 1, id: "c1", function: { name: "search", arguments: '{"q"' } },
          { function: { arguments: ':"x"}' } },
          { index: "2" },
        ],
      }),
      expected: {
        toolCallDeltas: [
          { index: 1, id: "c1", name: "search", argumentsDelta: '{"q"' },
          { index: 0, argumentsDelta: ':"x"}' },
          { index: 0 },
        ],
      },
    },
    { name: "a chunk without choices", text: "{}", expected: {} },
  ])("$name", ({ text, expected }) => {
    expect(deepSeekAdapter.parseStreamData(text)).toStrictEqual(expected);
  });
});

describe("the streaming request", () => {
  it("asks for a stream with usage, last in the body", () => {
    const request = deepSeekAdapter.buildRequest("m", [], { maxTokens: 5 }, true, "k");
    expect(request.body).toBe(
      '{"model":"m","messages":[],"max_tokens":5,"stream":true,"stream_options":{"include_usage":true}}',
    );
  });
});
