// The plain text of an editor node, with the pieces kept as source written as their source.
import type { DocNode } from "../page-markdown/document";

export function nodePlainText(node: DocNode): string {
  const attrs = node.attrs ?? {};
  switch (node.type) {
    case "hardBreak":
      return "\n";
    case "wikiLink":
      return typeof attrs.raw === "string" && attrs.raw !== ""
        ? attrs.raw
        : `[[${String(attrs.target ?? "")}]]`;
    case "mathInline":
    case "wikiRawInline":
      return String(attrs.raw ?? "");
    case "image":
      return `![${String(attrs.alt ?? "")}](${String(attrs.src ?? "")})`;
    case "text":
      return node.text ?? "";
    default:
      return (node.content ?? []).map(nodePlainText).join("");
  }
}
