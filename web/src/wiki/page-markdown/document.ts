// The editor document as JSON (ProseMirror's form): what topic documents store and what
// the Markdown conversion reads and writes.
export interface DocMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface DocNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  marks?: DocMark[];
  text?: string;
}

export const emptyParagraph = (): DocNode => ({ type: "paragraph" });
