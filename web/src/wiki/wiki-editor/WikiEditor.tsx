// The knowledge base's rich-text editor: a page body in Markdown or a topic document, edited
// or shown read-only, reporting every change in the form it was given.
import { EditorContent } from "@tiptap/react";
import { useCallback, useEffect, useImperativeHandle, useRef, useState, type Ref } from "react";
import { cn } from "@/lib/utils";
import type { DocNode } from "../page-markdown/document";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { caretBox, type CaretBox } from "./caret-box";
import { CitationPicker, type CitationMode } from "./CitationPicker";
import { insertCitation } from "./citation-insert";
import { ImageBox } from "./ImageBox";
import { insertWikiLink } from "./insert-wiki-link";
import { LinkSuggestionMenu, pagesOfNames } from "./LinkSuggestionMenu";
import type { SuggestionLibrary } from "./link-suggestions";
import type { OpenPageOptions } from "./page-context";
import { SelectionToolbar } from "./SelectionToolbar";
import type { EditorKind } from "./slash-items";
import { SlashMenuView } from "./SlashMenuView";
import { usePageEditor } from "./use-page-editor";
import "./wiki-editor.css";

export interface WikiEditorHandle {
  insertWikiLink(target: string, title?: string): void;
}

export interface WikiEditorProps {
  body?: string;
  onChange?: (text: string) => void;
  document?: DocNode | null;
  onDocumentChange?: (document: DocNode) => void;
  readOnly?: boolean;
  citable?: boolean;
  names?: PageNameMap<NamedPage>;
  rel?: string;
  fromType?: PageType | null;
  onOpenPage?: (rel: string, options?: OpenPageOptions) => void;
  onOpenBook?: (bookId: string) => void;
  library?: SuggestionLibrary | null;
  onSuggestingChange?: (suggesting: boolean) => void;
  kind?: EditorKind;
  locate?: { blockId: string; seq: number } | null;
  onLocated?: () => void;
  editorRef?: Ref<WikiEditorHandle>;
}

const NO_PAGES: PageNameMap<NamedPage> = new Map();

export function WikiEditor({
  body = "",
  onChange,
  document: topicDocument,
  onDocumentChange,
  readOnly = false,
  citable = true,
  names = NO_PAGES,
  rel = "",
  fromType = null,
  onOpenPage,
  onOpenBook,
  library,
  onSuggestingChange,
  kind = "wiki",
  locate,
  onLocated,
  editorRef,
}: WikiEditorProps) {
  const topicMode = topicDocument != null;
  const editor = usePageEditor({
    body,
    onChange,
    topicDocument,
    onDocumentChange,
    readOnly,
    citable,
    names,
    rel,
    fromType,
    onOpenPage,
    onOpenBook,
    library,
    locate,
    onLocated,
  });

  useImperativeHandle(
    editorRef,
    () => ({
      insertWikiLink: (target, title) =>
        insertWikiLink(editor, { names, fromType, books: library?.books }, target, title),
    }),
    [editor, names, fromType, library],
  );

  // Either menu open counts as suggesting.
  const [menus, setMenus] = useState({ slash: false, link: false });
  const suggesting = menus.slash || menus.link;
  const reportedSuggesting = useRef(false);
  useEffect(() => {
    if (reportedSuggesting.current === suggesting) return;
    reportedSuggesting.current = suggesting;
    onSuggestingChange?.(suggesting);
  }, [suggesting, onSuggestingChange]);
  const onSlashOpenChange = useCallback(
    (open: boolean) => setMenus((m) => (m.slash === open ? m : { ...m, slash: open })),
    [],
  );
  const onLinkOpenChange = useCallback(
    (open: boolean) => setMenus((m) => (m.link === open ? m : { ...m, link: open })),
    [],
  );
  // The citation picker and where its citation goes.
  const [picker, setPicker] = useState<{ mode: CitationMode; at: number } | null>(null);
  const openCitationPicker = (mode: CitationMode) =>
    setPicker({ mode, at: editor.state.selection.to });
  const [imageBox, setImageBox] = useState<CaretBox | null>(null);

  return (
    <>
      <div
        data-slot="wiki-editor"
        className={cn(
          "mx-auto w-full max-w-[720px] px-6",
          !readOnly && "min-h-0 flex-1 overflow-y-auto",
        )}
      >
        <EditorContent editor={editor} className="wiki-prose" />
      </div>
      {!readOnly && (
        <>
          <SlashMenuView
            editor={editor}
            kind={kind}
            topicMode={topicMode}
            onOpenChange={onSlashOpenChange}
            openImageBox={() => setImageBox(caretBox(editor))}
            openCitationPicker={() => openCitationPicker("block")}
          />
          {/* Books are offered on topic pages only; every other page links pages. */}
          <LinkSuggestionMenu
            editor={editor}
            names={names}
            library={topicMode ? library : null}
            rel={rel}
            onOpenChange={onLinkOpenChange}
          />
          <SelectionToolbar
            editor={editor}
            hidden={suggesting || picker !== null}
            onCiteParagraph={kind === "output" ? () => openCitationPicker("inline") : undefined}
          />
          {picker && (
            <CitationPicker
              pages={pagesOfNames(names)}
              currentRel={rel}
              mode={picker.mode}
              onCancel={() => {
                setPicker(null);
                editor.commands.focus();
              }}
              onPick={(pick) => {
                setPicker(null);
                insertCitation(editor, picker.mode, pick, picker.at);
              }}
            />
          )}
          {imageBox && <ImageBox editor={editor} at={imageBox} onClose={() => setImageBox(null)} />}
        </>
      )}
    </>
  );
}
