// The `raw` attribute of the atoms that keep their Markdown source: written to HTML as
// "data-raw" (and as the element's text), read back from it or, without it, from the text.
import type { Attribute } from "@tiptap/core";

export function rawAttribute(): Attribute {
  return {
    default: "",
    parseHTML: (element) => element.getAttribute("data-raw") ?? element.textContent ?? "",
    renderHTML: (attrs) => ({ "data-raw": attrs.raw }),
  };
}

// An attribute that lives in the document only: never written to HTML, never read from it.
export function documentOnlyAttribute(defaultValue: unknown): Attribute {
  return { default: defaultValue, parseHTML: () => null, renderHTML: () => ({}) };
}

// An attribute written to HTML under its own name when set.
export function namedAttribute(name: string, defaultValue: unknown): Attribute {
  return {
    default: defaultValue,
    parseHTML: (element) => element.getAttribute(name) ?? defaultValue,
    renderHTML: (attrs) => (attrs[name] == null ? {} : { [name]: attrs[name] }),
  };
}
