// What every node view of an editor knows about the page it shows: the page names for its
// links, the page's own path and type, the knowledge base's folder, and how to open a page or
// a book. Held once per editor rather than in a React context, so that thousands of plain
// node views read it without a subscription each; a change draws the views that asked for it.
import type { Editor } from "@tiptap/core";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";

export interface OpenPageOptions {
  background?: boolean;
  blockId?: string;
}

export interface LibraryBookRef {
  id: string;
  title: string;
}

export interface EditorPageContext {
  names: PageNameMap<NamedPage>;
  rel: string;
  fromType: PageType | null;
  root: string | null;
  onOpenPage(rel: string, options?: OpenPageOptions): void;
  onOpenBook?: (bookId: string) => void;
  books?: readonly LibraryBookRef[];
}

const noPages: PageNameMap<NamedPage> = new Map();

export const defaultEditorPageContext: EditorPageContext = {
  names: noPages,
  rel: "",
  fromType: null,
  root: null,
  onOpenPage: () => {},
};

// What a page view passes for its editor's views.
export type EditorPageFacts = Omit<EditorPageContext, "onOpenPage" | "onOpenBook"> & {
  hasOpenBook: boolean;
};

export type EditorPageActions = Pick<EditorPageContext, "onOpenPage" | "onOpenBook">;

// Whether two name maps resolve every link alike: the same keys, each to pages of the same
// path, type and title in the same order. The index rebuilds the map after each save of the
// page, and drawing its thousands of views again for nothing would hold the next keystroke.
function sameNames(a: PageNameMap<NamedPage>, b: PageNameMap<NamedPage>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const [key, pages] of a) {
    const others = b.get(key);
    if (others?.length !== pages.length) return false;
    const differs = pages.some((p, i) => {
      const q = others[i]!;
      return p.rel !== q.rel || p.type !== q.type || p.title !== q.title;
    });
    if (differs) return false;
  }
  return true;
}

export class EditorPage {
  context: EditorPageContext = defaultEditorPageContext;
  private readonly readers = new Set<() => void>();
  private actions: EditorPageActions = { onOpenPage: () => {} };
  private readonly onOpenPage = (rel: string, options?: OpenPageOptions) =>
    this.actions.onOpenPage(rel, options);
  private readonly onOpenBook = (bookId: string) => this.actions.onOpenBook?.(bookId);

  // Takes the page's facts and the latest actions; the views that read the facts draw again
  // when one of them changed.
  set(facts: EditorPageFacts, actions?: EditorPageActions): void {
    if (actions) this.actions = actions;
    const { hasOpenBook, ...data } = facts;
    const now = this.context;
    const same =
      now !== defaultEditorPageContext &&
      now.rel === data.rel &&
      now.fromType === data.fromType &&
      now.root === data.root &&
      now.books === data.books &&
      (now.onOpenBook !== undefined) === hasOpenBook &&
      sameNames(now.names, data.names);
    if (same) {
      // The views read the newest map whenever they draw for a change of their own.
      if (now.names !== data.names) this.context = { ...now, names: data.names };
      return;
    }
    this.context = {
      ...data,
      onOpenPage: this.onOpenPage,
      onOpenBook: hasOpenBook ? this.onOpenBook : undefined,
    };
    for (const draw of [...this.readers]) draw();
  }

  // Calls `draw` whenever the page context changes; returns the way to stop.
  watch(draw: () => void): () => void {
    this.readers.add(draw);
    return () => void this.readers.delete(draw);
  }
}

const pages = new WeakMap<Editor, EditorPage>();

// Called as the editor is made, before its view draws any node.
export function attachEditorPage(editor: Editor, page: EditorPage): void {
  pages.set(editor, page);
}

function pageOf(editor: Editor): EditorPage {
  let page = pages.get(editor);
  if (!page) pages.set(editor, (page = new EditorPage()));
  return page;
}

export const editorPage = (editor: Editor): EditorPageContext => pageOf(editor).context;

export const watchEditorPage = (editor: Editor, draw: () => void): (() => void) =>
  pageOf(editor).watch(draw);
