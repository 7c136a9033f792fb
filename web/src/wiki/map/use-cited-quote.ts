// The text of the first block an output document quotes from the focused page, read from
// that page; null while it is read, when the document quotes none, or when it is not found.
import { useEffect, useState } from "react";
import { findBlockText } from "../page/block-ids";
import type { MapNode } from "./graph";

export function useCitedQuote(
  citedBlocks: Map<string, string[]> | undefined,
  focused: MapNode | null,
  readPage: ((rel: string) => Promise<string>) | undefined,
): string | null {
  const firstBlock =
    citedBlocks && focused?.page ? (citedBlocks.get(focused.page.rel)?.[0] ?? null) : null;
  const quoteRel = firstBlock !== null ? focused!.page!.rel : null;
  const [quoted, setQuoted] = useState<{ rel: string; id: string; text: string | null } | null>(
    null,
  );
  useEffect(() => {
    if (quoteRel === null || firstBlock === null || !readPage) return;
    let live = true;
    readPage(quoteRel).then(
      (text) =>
        live && setQuoted({ rel: quoteRel, id: firstBlock, text: findBlockText(text, firstBlock) }),
      () => live && setQuoted({ rel: quoteRel, id: firstBlock, text: null }),
    );
    return () => {
      live = false;
    };
  }, [quoteRel, firstBlock, readPage]);
  return quoted !== null && quoted.rel === quoteRel && quoted.id === firstBlock
    ? quoted.text
    : null;
}
