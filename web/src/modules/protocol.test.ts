import { describe, expect, test } from "vitest";
import { envelope, frameHeight, readFrameMessage, readHostMessage } from "./protocol";

const T = "token-1";

describe("frame messages", () => {
  test.each([
    ["ready", envelope(T, "ready"), { type: "ready" }],
    ["height", envelope(T, "height", 5000.2), { type: "height", value: 5000.2 }],
    ["state", envelope(T, "state", { count: 1 }), { type: "state", value: { count: 1 } }],
    ["texts", envelope(T, "texts", { a: "文字" }), { type: "texts", value: { a: "文字" } }],
    ["error", envelope(T, "error", "坏了"), { type: "error", value: "坏了" }],
    // Anything of another build, channel or shape is dropped.
    ["another token", envelope("token-2", "ready"), null],
    ["another channel", { ...envelope(T, "ready"), channel: "reading-module-v2" }, null],
    ["not an object", "ready", null],
    ["an array", [envelope(T, "ready")], null],
    ["no type", { channel: "reading-module-v1", token: T }, null],
    ["unknown type", envelope(T, "navigate", "https://example.invalid/"), null],
    ["height not finite", envelope(T, "height", Infinity), null],
    ["height as text", envelope(T, "height", "300"), null],
    ["state array", envelope(T, "state", [1]), null],
    ["state too large", envelope(T, "state", { s: "x".repeat(65_530) }), null],
    ["texts not strings", envelope(T, "texts", { a: 1 }), null],
    ["error not text", envelope(T, "error", { message: "x" }), null],
    // Only the host sends these.
    ["textEditing from the frame", envelope(T, "textEditing", true), null],
  ])("%s", (_name, data, expected) => {
    expect(readFrameMessage(data, T)).toEqual(expected);
  });

  test("an error text is cut to 300 units without splitting a pair", () => {
    const message = readFrameMessage(envelope(T, "error", `${"a".repeat(299)}😀tail`), T);
    expect(message).toEqual({ type: "error", value: "a".repeat(299) });
  });
});

test.each([
  [envelope(T, "state", { n: 1 }), { type: "state", value: { n: 1 } }],
  [envelope(T, "texts", { a: "b" }), { type: "texts", value: { a: "b" } }],
  [envelope(T, "textEditing", true), { type: "textEditing", value: true }],
  [envelope(T, "textEditing", "true"), { type: "textEditing", value: false }],
  [envelope(T, "ready"), null],
  [envelope("other", "state", { n: 1 }), null],
])("host message %#", (data, expected) => {
  expect(readHostMessage(data, T)).toEqual(expected);
});

test.each([
  [5000, 1200],
  [10, 80],
  [300.2, 301],
])("a height of %d gives a %d px frame", (value, height) => {
  expect(frameHeight(value)).toBe(height);
});
