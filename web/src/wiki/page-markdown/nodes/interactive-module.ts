// An interactive module: one block holding a small program with its state and texts. Its
// HTML carries every attribute as one JSON text, accepted back only when it passes the
// module checks, so a module survives copy and paste between topic documents.
import { mergeAttributes, Node } from "@tiptap/core";
import { MODULE_ATTR_DEFAULTS, validateModuleAttrs } from "@/modules/module-attrs";
import { documentOnlyAttribute } from "./raw-attribute";

function moduleAttrsOf(element: HTMLElement): Record<string, unknown> | false {
  try {
    const value: unknown = JSON.parse(element.getAttribute("data-interactive-module") ?? "");
    if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
    const attrs = value as Record<string, unknown>;
    validateModuleAttrs(attrs);
    const known = Object.keys(MODULE_ATTR_DEFAULTS);
    return Object.fromEntries(Object.entries(attrs).filter(([key]) => known.includes(key)));
  } catch {
    return false;
  }
}

export const InteractiveModule = Node.create({
  name: "interactiveModule",
  group: "block",
  atom: true,
  isolating: true,
  draggable: true,

  addAttributes() {
    return Object.fromEntries(
      Object.entries(MODULE_ATTR_DEFAULTS).map(([key, value]) => [
        key,
        documentOnlyAttribute(value),
      ]),
    );
  },

  parseHTML() {
    return [{ tag: "div[data-interactive-module]", getAttrs: moduleAttrsOf }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "div",
      mergeAttributes({ "data-interactive-module": JSON.stringify(node.attrs) }, HTMLAttributes),
      String(node.attrs.title ?? ""),
    ];
  },
});
