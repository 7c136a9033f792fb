// Puts a wiki link to a page or a library book at the caret, titled with the page's or the
// book's name unless that is the target itself.
import type { Editor } from "@tiptap/core";
import { resolveLinkTarget, type PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { bookIdOfTarget } from "../page/wiki-links";
import type { LibraryBookRef } from "./page-context";

export interface LinkContext {
  names: PageNameMap;
  fromType: PageType | null;
  books?: readonly LibraryBookRef[];
}

// A block break or an atom before the caret counts as white space.
function needsSpace(editor: Editor): boolean {
  const before = editor.state.selection.$from.nodeBefore;
  return !!before && before.isText && !/\s$/.test(before.text!);
}

export function insertWikiLink(
  editor: Editor,
  context: LinkContext,
  target: string,
  title?: string,
) {
  const bookId = bookIdOfTarget(target);
  const known =
    bookId !== null
      ? context.books?.find((b) => b.id === bookId)?.title
      : resolveLinkTarget(context.names, target, context.fromType)?.title;
  const alias = title ?? (known !== undefined && known !== target ? known : null);
  const raw = alias ? `[[${target}|${alias}]]` : `[[${target}]]`;
  const chain = editor.chain().focus();
  if (needsSpace(editor)) chain.insertContent(" ");
  chain
    .insertContent({ type: "wikiLink", attrs: { raw, target, alias, bookId, blockId: null } })
    .run();
}
