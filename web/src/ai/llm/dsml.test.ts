import { afterEach, describe, expect, it, vi } from "vitest";
import { salvageDsmlToolCalls } from "./dsml";
import type { LlmResponse, LlmToolCall } from "./types";

const O = "<｜DSML｜"; // opening marker, full-width bars
const C = "</｜DSML｜"; // closing marker
const invoke = (name: string, body = "") => `${O}invoke name="${name}">${body}${C}invoke>`;
const param = (name: string, value: string, attrs = "") =>
  `${O}parameter name="${name}"${attrs}>${value}${C}parameter>`;
const call = (n: number, name: string, args: string): LlmToolCall => ({
  id: `dsml-salvaged-${n}`,
  type: "function",
  function: { name, arguments: args },
});
const own: LlmToolCall = {
  id: "call_0",
  type: "function",
  function: { name: "own", arguments: "{}" },
};

afterEach(() => vi.restoreAllMocks());

describe("the DSML leak guard", () => {
  const cases: { name: string; response: LlmResponse; expected: LlmResponse }[] = [
    {
      name: "a closing marker alone is cut, nothing else changes",
      response: { content: `Some text ${C}function_calls>`, finishReason: "stop" },
      expected: { content: "Some text", finishReason: "stop" },
    },
    {
      name: "one invoke with a quoted parameter",
      response: {
        content: `a${O}invoke name="search">${O}parameter name="q">"abc"`,
        finishReason: "stop",
      },
      expected: {
        content: "a",
        finishReason: "tool_calls",
        toolCalls: [call(1, "search", '{"q":"abc"}')],
        salvaged: true,
      },
    },
    {
      name: "two invokes follow the service's own tool calls",
      response: {
        content: `Checking.\n${O}function_calls>\n${invoke("search", param("q", " rust ") + param("limit", "5", ' string="false"'))}\n${invoke("now")}\n${C}function_calls>`,
        finishReason: "tool_calls",
        toolCalls: [own],
      },
      expected: {
        content: "Checking.",
        finishReason: "tool_calls",
        toolCalls: [own, call(1, "search", '{"q":"rust","limit":"5"}'), call(2, "now", "{}")],
        salvaged: true,
      },
    },
    {
      name: "plain and doubled bars are markers too",
      response: {
        content: `x <||DSML||invoke name="a"><|DSML|parameter name="p">1`,
        finishReason: "",
      },
      expected: {
        content: "x",
        finishReason: "tool_calls",
        toolCalls: [call(1, "a", '{"p":"1"}')],
        salvaged: true,
      },
    },
    {
      name: "a repeated parameter keeps its place and takes the later value; only one pair of quotes goes",
      response: {
        content: invoke(
          "f",
          param("a", "1") +
            param("b", '"x"y"') +
            param("a", '""2""') +
            param("c", '"') +
            param("__proto__", "p"),
        ),
        finishReason: "stop",
      },
      expected: {
        content: "",
        finishReason: "tool_calls",
        toolCalls: [call(1, "f", '{"a":"\\"2\\"","b":"x\\"y","c":"\\"","__proto__":"p"}')],
        salvaged: true,
      },
    },
    {
      name: "an invoke tag without a name is no tool call",
      response: { content: `keep ${O}invoke>oops`, finishReason: "length" },
      expected: { content: "keep", finishReason: "length" },
    },
  ];

  it.each(cases)("$name", ({ response, expected }) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(salvageDsmlToolCalls(response)).toStrictEqual(expected);
  });

  it.each([{ content: "" }, { content: "no markup, only <DSML> look-alikes and ｜DSML｜" }])(
    "returns a response without markers as it is: $content",
    ({ content }) => {
      const warn = vi.spyOn(console, "warn");
      const response = { content, finishReason: "stop" };
      expect(salvageDsmlToolCalls(response)).toBe(response);
      expect(warn).not.toHaveBeenCalled();
    },
  );

  it("warns with the first 200 characters of the content", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const content = "y".repeat(300) + C + "x>";
    salvageDsmlToolCalls({ content, finishReason: "" });
    expect(warn).toHaveBeenCalledWith(
      "[llm] 检测到 DSML 工具标记泄漏为正文，已拦截",
      "y".repeat(200),
    );
  });
});
