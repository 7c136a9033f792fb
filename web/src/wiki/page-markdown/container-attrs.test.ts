import { expect, test } from "vitest";
import { formatContainerAttrs, parseContainerAttrs } from "./container-attrs";

test.each([
  ["{cols=3}", { cols: "3" }],
  ['{src="sources/a b.md" block = k3j9x2}', { src: "sources/a b.md", block: "k3j9x2" }],
  ["{t='它说 \"好\"' cols=1 cols=2}", { t: '它说 "好"', cols: "2" }],
  ["{broken= cols}", { broken: "cols" }],
  ["{=3 -}", {}],
  ["", {}],
])("parseContainerAttrs(%j)", (text, attrs) => {
  expect(parseContainerAttrs(text)).toEqual(attrs);
});

test.each([
  [{ cols: "3" }, "{cols=3}"],
  [{ src: "a b.md", block: "k3j9x2", empty: "" }, '{src="a b.md" block=k3j9x2}'],
  [{ t: 'say "hi"' }, '{t="say hi"}'],
  [{ empty: "" }, ""],
])("formatContainerAttrs(%j)", (attrs, text) => {
  expect(formatContainerAttrs(attrs)).toBe(text);
  expect(parseContainerAttrs(text)).toEqual(
    Object.fromEntries(
      Object.entries(attrs)
        .filter(([, v]) => v !== "")
        .map(([k, v]) => [k, v.replaceAll('"', "")]),
    ),
  );
});
