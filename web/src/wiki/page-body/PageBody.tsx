// A page's body: its editor, or the page read-only; while an outside edit waits for review,
// the change cards stand between the blocks they concern, each block drawn read-only.
import { Fragment, type ReactNode } from "react";
import { toast } from "sonner";
import type { DocNode } from "../page-markdown/document";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { parseTopicDocument } from "../page/topic-document";
import { splitReviewBlocks } from "../review/review-blocks";
import type { ReviewChange } from "../review/review-diff";
import { ReviewChangeCard } from "../review/ReviewChangeCard";
import { WikiEditor } from "../wiki-editor/WikiEditor";
import { MarkdownPageBody } from "./MarkdownPageBody";

export const UNREVIEWED_COPY_NOTICE = "这页有未审查改动，审查完才能带出处引用";

export interface PageBodyProps {
  content: string;
  body: string;
  editor?: ReactNode;
  names: PageNameMap<NamedPage>;
  fromType: PageType | null;
  rel: string;
  changes: readonly ReviewChange[];
  busy: boolean;
  onAccept(id: string): void;
  onRevert(id: string): void;
  onOpenPage(rel: string): void;
  onOpenBook?: (bookId: string) => void;
}

// The cards before each block, those of the front matter first and those after the last
// block at the end.
export function interleaveChanges<T>(
  blockCount: number,
  changes: readonly ReviewChange[],
  block: (index: number) => T,
  card: (change: ReviewChange) => T,
): T[] {
  const at = (c: ReviewChange) => Math.min(blockCount, Math.max(0, c.anchorIndex));
  const out: T[] = changes.filter((c) => c.isFrontmatter).map(card);
  const rest = changes.filter((c) => !c.isFrontmatter);
  for (let i = 0; i <= blockCount; i++) {
    for (const c of rest) if (at(c) === i) out.push(card(c));
    if (i < blockCount) out.push(block(i));
  }
  return out;
}

export function PageBody(props: PageBodyProps) {
  const { content, body, editor, names, fromType, rel, changes, busy } = props;
  const readOnlyEditor = (extra: { document: DocNode } | { body: string }, citable = true) => (
    <WikiEditor
      readOnly
      citable={citable}
      rel={rel}
      fromType={fromType}
      names={names}
      onOpenPage={props.onOpenPage}
      onOpenBook={props.onOpenBook}
      {...extra}
    />
  );
  if (changes.length === 0) {
    if (editor) return <>{editor}</>;
    const topic = parseTopicDocument(content);
    return readOnlyEditor(topic ? { document: topic.doc } : { body });
  }
  const split = splitReviewBlocks(content);
  const parts = interleaveChanges<ReactNode>(
    split.blocks.length,
    changes,
    (i) => {
      // i is under the block count given above.
      const block = split.blocks[i]!;
      if (block.kind === "frontmatter") return null;
      if (block.kind === "tiptap") {
        const node = JSON.parse(block.text) as DocNode;
        return (
          <Fragment key={`b${i}`}>
            {readOnlyEditor({ document: { type: "doc", content: [node] } }, false)}
          </Fragment>
        );
      }
      return (
        <MarkdownPageBody
          key={`b${i}`}
          body={block.text}
          names={names}
          fromType={fromType}
          rel={rel}
          onOpenPage={props.onOpenPage}
          onOpenBook={props.onOpenBook}
        />
      );
    },
    (change) => (
      <ReviewChangeCard
        key={change.id}
        change={change}
        busy={busy}
        onAccept={() => props.onAccept(change.id)}
        onRevert={() => props.onRevert(change.id)}
      />
    ),
  );
  return (
    <div
      className="space-y-2"
      data-slot="page-body-review"
      onCopy={() => toast(UNREVIEWED_COPY_NOTICE, { duration: 2500 })}
    >
      {parts}
    </div>
  );
}
