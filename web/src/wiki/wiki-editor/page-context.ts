// What every node view of an editor knows about the page it shows: the page names for its
// links, the page's own path and type, and how to open a page or a book.
import { createContext, useContext } from "react";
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
  onOpenPage(rel: string, options?: OpenPageOptions): void;
  onOpenBook?: (bookId: string) => void;
  books?: readonly LibraryBookRef[];
}

const noPages: PageNameMap<NamedPage> = new Map();

export const defaultEditorPageContext: EditorPageContext = {
  names: noPages,
  rel: "",
  fromType: null,
  onOpenPage: () => {},
};

export const editorPageContext = createContext<EditorPageContext>(defaultEditorPageContext);

export const useEditorPage = () => useContext(editorPageContext);
