// The decisions of a page's edit state, apart from React: what a save writes, when the
// autosave and the focus re-read may run, and what a finished save settles.
import type { DocNode } from "./page-markdown/document";
import type { MaterialsTree } from "./page/materials-tree";
import { joinPageText, splitPageText, type PageTextParts } from "./page/page-text";
import {
  parseTopicDocument,
  serializeTopicDocument,
  toTopicDocument,
  type TopicDocument,
} from "./page/topic-document";
import type { SaveState } from "./review/autosave";
import type { ReviewState } from "./review/review-diff";

export const FOCUS_REREAD_MS = 2000;

export interface LoadedPage {
  key: string;
  content: string;
  // Markdown pages: their parts; question pages: the page as a topic document.
  parts: PageTextParts | null;
  topic: TopicDocument | null;
  // Whether the file on disk was Markdown (a question page converted on opening).
  wasMarkdown: boolean;
}

export interface EditedText {
  draft: string;
  document: DocNode | null;
  headOverride: string | null;
  materialsOverride: MaterialsTree | null;
}

// The text a save writes: a question page's topic document with the current head, document
// and (when changed) folders; any other page's head, edited body and closing white space.
export function fullTextOf(page: LoadedPage, edited: EditedText): string {
  if (page.topic && edited.document) {
    const next: TopicDocument = {
      ...page.topic,
      head: edited.headOverride ?? page.topic.head,
      doc: edited.document,
    };
    if (edited.materialsOverride) next.materials = edited.materialsOverride;
    return serializeTopicDocument(next);
  }
  if (page.parts) {
    const text = joinPageText(page.parts, edited.draft);
    return edited.headOverride === null
      ? text
      : edited.headOverride + text.slice(page.parts.head.length);
  }
  return page.content;
}

export const autosaveEnabled = (
  loaded: boolean,
  error: string | null,
  review: ReviewState | null,
) => loaded && error === null && review !== "dirty";

export interface RereadInput {
  root: string | null;
  loaded: boolean;
  unsaved: boolean;
  saveState: SaveState;
  now: number;
  lastReread: number;
}

// A window focus reads the file again only for a page with nothing pending, at most every 2 s.
export const focusRereadDue = (s: RereadInput) =>
  s.root !== null &&
  s.loaded &&
  !s.unsaved &&
  s.saveState === "saved" &&
  s.now - s.lastReread >= FOCUS_REREAD_MS;

export interface SavedSettlement {
  page: LoadedPage;
  dropHeadOverride: boolean;
  dropMaterialsOverride: boolean;
  // Whether the saved text becomes what the user has seen.
  noteUserSave: boolean;
}

// After a save of `text`: the page's base becomes the saved text; an override the text now
// holds is dropped; the user's own save moves the review snapshot, but a save that only
// turned a Markdown question page into its topic document does not.
export function settleSave(
  page: LoadedPage,
  text: string,
  edited: Pick<EditedText, "headOverride" | "materialsOverride">,
  review: ReviewState | null,
  hasSnapshot: boolean,
): SavedSettlement {
  const savedTopic = page.topic && (parseTopicDocument(text) ?? page.topic);
  const next: LoadedPage = {
    ...page,
    content: text,
    parts: page.parts && splitPageText(text),
    topic: savedTopic,
  };
  const dropHeadOverride =
    edited.headOverride !== null && splitPageText(text).head === edited.headOverride;
  const dropMaterialsOverride =
    edited.materialsOverride !== null &&
    savedTopic !== null &&
    JSON.stringify(savedTopic.materials) === JSON.stringify(edited.materialsOverride);
  const conversionOnly =
    page.wasMarkdown &&
    page.topic !== null &&
    text === serializeTopicDocument(toTopicDocument(page.content));
  return {
    page: next,
    dropHeadOverride,
    dropMaterialsOverride,
    noteUserSave: !conversionOnly && review !== "dirty" && hasSnapshot,
  };
}

export const cleanBookIds = (ids: readonly string[]) => [
  ...new Set(ids.map((id) => id.trim()).filter((id) => id !== "")),
];
