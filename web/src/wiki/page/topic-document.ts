// A learning topic stored as the editor's document: the page's front matter as text (its
// head), the document as JSON and the topic's material folders.
import { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { DocNode } from "../page-markdown/document";
import { parsePageMarkdown } from "../page-markdown/markdown-parse";
import { editorSchema } from "../page-markdown/schema";
import { validateModuleAttrs } from "@/modules/module-attrs";
import { markdownHeadAndBody } from "./frontmatter-split";
import { validateMaterialsTree, type MaterialsTree } from "./materials-tree";

export const TOPIC_DOCUMENT_FORMAT = "reading-topic";

export interface TopicDocument {
  format: typeof TOPIC_DOCUMENT_FORMAT;
  version: 1;
  head: string;
  doc: DocNode;
  materials?: MaterialsTree;
}

const UNSUPPORTED = "主题文档格式不受支持，未修改原文件";

// Null for a text that is not a topic document (Markdown); throws for one that declares the
// format but breaks its shape, so that it is never taken for Markdown.
export function parseTopicDocument(text: string): TopicDocument | null {
  if (!/^\s*\{/.test(text)) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (v.format !== TOPIC_DOCUMENT_FORMAT) return null;
  const doc = v.doc as Record<string, unknown> | null;
  if (
    v.version !== 1 ||
    typeof v.head !== "string" ||
    typeof doc !== "object" ||
    doc === null ||
    doc.type !== "doc" ||
    !Array.isArray(doc.content)
  )
    throw new Error(UNSUPPORTED);
  if (v.materials !== undefined) validateMaterialsTree(v.materials);
  return value as TopicDocument;
}

// Keys in their fixed order, two-space indentation and a final line break.
export function serializeTopicDocument(document: TopicDocument): string {
  const ordered: Record<string, unknown> = {
    format: document.format,
    version: document.version,
    head: document.head,
    doc: document.doc,
  };
  if (document.materials !== undefined) ordered.materials = document.materials;
  return `${JSON.stringify(ordered, null, 2)}\n`;
}

// A Markdown page becomes a topic document: its front matter the head, its body the
// document, every attribute spelled out by the schema.
export function toTopicDocument(text: string): TopicDocument {
  const document = parseTopicDocument(text);
  if (document) return document;
  const { head, body } = markdownHeadAndBody(text);
  const doc = ProseMirrorNode.fromJSON(editorSchema(), parsePageMarkdown(body)).toJSON() as DocNode;
  return { format: TOPIC_DOCUMENT_FORMAT, version: 1, head, doc };
}

// Every node type, attribute and mark must be known to the editor, module attributes must
// pass their checks, and the document must meet the schema's content rules.
export function checkTopicDocumentSchema(doc: DocNode): void {
  const schema = editorSchema();
  const visit = (node: DocNode) => {
    if (typeof node !== "object" || node === null)
      throw new Error(`主题包含暂不支持的内容类型：${String(node)}`);
    const type = schema.nodes[node.type];
    if (!type) throw new Error(`主题包含暂不支持的内容类型：${node.type}`);
    if (node.type === "interactiveModule") validateModuleAttrs(node.attrs ?? {});
    for (const name of Object.keys(node.attrs ?? {}))
      if (!Object.hasOwn(type.spec.attrs ?? {}, name))
        throw new Error(`主题包含暂不支持的属性：${name}`);
    for (const mark of node.marks ?? []) {
      const markType = schema.marks[mark.type];
      if (!markType) throw new Error(`主题包含暂不支持的格式：${mark.type}`);
      for (const name of Object.keys(mark.attrs ?? {}))
        if (!Object.hasOwn(markType.spec.attrs ?? {}, name))
          throw new Error(`主题包含暂不支持的格式属性：${name}`);
    }
    node.content?.forEach(visit);
  };
  visit(doc);
  ProseMirrorNode.fromJSON(schema, doc).check();
}
