// What the selection bubble's buttons do in the book readers: translate the selection, save
// it as a highlight, save its translation, retry a failed translation.
import { toast } from "sonner";
import { translateText, type TranslationResult } from "@/ai/translate";
import { translationStore, type BubbleState } from "@/reader/translation-store";
import type { LibraryBook } from "@/library/types";
import { failureSentence } from "@/lib/failure-sentence";
import { firstUnits } from "@/lib/utf16";
import type { SelectionInfo } from "./types";

export const MISSING_KEY_MESSAGE = "请先在右上角设置中填写 DeepSeek API Key";
// The transcript view has no settings button of its own in the corner.
export const TRANSCRIPT_MISSING_KEY_MESSAGE = "请先在设置中填写 DeepSeek API Key";
const ERROR_TEXT_UNITS = 80;

// A failed translation as the card shows it: "name: message" of an error, without a leading
// "Error: ", cut to 80 characters; a library's or service's text (a refused key, no network)
// is said as a sentence instead, the text itself going to the log.
export function translationErrorText(error: unknown): string {
  let text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  if (text.startsWith("Error: ")) text = text.slice("Error: ".length);
  const sentence = failureSentence(text);
  if (sentence === null) return firstUnits(text, ERROR_TEXT_UNITS);
  console.warn("[translate] 翻译失败:", text);
  return sentence;
}

// Up to four pieces between runs of white space; a Chinese sentence without spaces is one.
export function isWordSelection(text: string): boolean {
  return text.trim().split(/\s+/).length <= 4;
}

// In a transcript, where sentences run on without spaces, a word is at most four characters.
export function isTranscriptWordSelection(text: string): boolean {
  return text.trim().length <= 4;
}

// The translation being saved from its card, so a second press saves nothing more.
let savingResult: TranslationResult | null = null;

// The bubble carries no identity of its request: every translation takes a ticket, and its
// result is shown only while it holds the latest one and the bubble is still waiting for it.
let latestTicket = 0;

export async function requestTranslation(
  selectedText: string,
  contextSentence: string,
  apiKey: string,
  patch: Partial<BubbleState> = {},
  missingKeyMessage = MISSING_KEY_MESSAGE,
): Promise<void> {
  const ticket = ++latestTicket;
  translationStore.getState().setBubble({ ...patch, loading: true, error: null });
  const stillWanted = () => {
    const bubble = translationStore.getState().bubble;
    return (
      ticket === latestTicket &&
      bubble.visible &&
      bubble.loading &&
      bubble.selectedText === selectedText
    );
  };
  // Without a key in hand the keychain is asked first: a translation pressed while the
  // reader's own read of it is still out must not say there is none.
  const key = apiKey || (await translationStore.getState().currentApiKey());
  if (!key) {
    if (stillWanted())
      translationStore.getState().setBubble({ loading: false, error: missingKeyMessage });
    return;
  }
  try {
    const result = await translateText(selectedText, contextSentence, key);
    if (stillWanted()) translationStore.getState().setBubble({ result, loading: false });
  } catch (e) {
    if (stillWanted())
      translationStore.getState().setBubble({ loading: false, error: translationErrorText(e) });
  }
}

// A fresh selection brings the action bar, with nothing of the previous card left.
export function showActionBar(s: SelectionInfo): void {
  translationStore.getState().setBubble({
    showActionBar: true,
    visible: false,
    x: s.x,
    y: s.y,
    yBottom: s.yBottom,
    selectedText: s.selectedText,
    cfiRange: s.cfiRange,
    contextSentence: s.contextSentence,
    result: null,
    loading: false,
    error: null,
    savedId: null,
  });
}

export interface BubbleActionsInput {
  book: LibraryBook | undefined;
  bubble: BubbleState;
  apiKey: string;
  // Marks a saved selection in the view; the transcript view marks nothing and saves no
  // position.
  addHighlight?(cfi: string, id: string): void;
  variant?: "book" | "transcript";
}

export interface BubbleActions {
  handleActionBarTranslate(): void;
  handleActionBarSave(): void;
  handleSaveTranslation(): void;
  handleRetryTranslation(): void;
}

// Translating the selection and retrying a failed translation, alike in every reader.
export function translationActions(
  bubble: BubbleState,
  apiKey: string,
  missingKeyMessage = MISSING_KEY_MESSAGE,
): Pick<BubbleActions, "handleActionBarTranslate" | "handleRetryTranslation"> {
  return {
    handleActionBarTranslate() {
      void requestTranslation(
        bubble.selectedText,
        bubble.contextSentence,
        apiKey,
        { showActionBar: false, visible: true },
        missingKeyMessage,
      );
    },

    // Also on the card that asked for a key: the keychain is asked again, so a key stored
    // since is used, and without one the card says so again.
    handleRetryTranslation() {
      if (!bubble.selectedText) return;
      void requestTranslation(
        bubble.selectedText,
        bubble.contextSentence,
        apiKey,
        {},
        missingKeyMessage,
      );
    },
  };
}

export function bubbleActions({
  book,
  bubble,
  apiKey,
  addHighlight,
  variant = "book",
}: BubbleActionsInput): BubbleActions {
  const store = () => translationStore.getState();
  const transcript = variant === "transcript";
  const isWord = transcript ? isTranscriptWordSelection : isWordSelection;
  const highlightType = (text: string) => (isWord(text) ? "word" : "sentence");
  const position = (cfiRange: string) => (transcript ? undefined : cfiRange);
  const mark = (cfiRange: string, id: string) => addHighlight?.(cfiRange, id);

  return {
    ...translationActions(
      bubble,
      apiKey,
      transcript ? TRANSCRIPT_MISSING_KEY_MESSAGE : MISSING_KEY_MESSAGE,
    ),

    handleActionBarSave() {
      const { selectedText, contextSentence, cfiRange } = bubble;
      store().closeBubble();
      if (!book || !selectedText) return;
      store()
        .save({
          bookId: book.id,
          sourceText: selectedText,
          targetText: "",
          contextSentence,
          cfiPosition: position(cfiRange),
          highlightType: highlightType(selectedText),
          isFlashcard: true,
        })
        .then(
          (saved) => mark(cfiRange, saved.id),
          (e) => {
            console.error("[reader] 收藏失败:", e);
            toast.error("收藏失败，请重试");
          },
        );
    },

    handleSaveTranslation() {
      const { result, selectedText, contextSentence, cfiRange } = bubble;
      if (!result || !book || bubble.savedId || savingResult === result) return;
      savingResult = result;
      const word = isWord(selectedText);
      store()
        .save({
          bookId: book.id,
          sourceText: selectedText,
          targetText: result.translation,
          contextSentence,
          cfiPosition: position(cfiRange),
          highlightType: highlightType(selectedText),
          isFlashcard: word,
        })
        .then(
          (saved) => {
            savingResult = null;
            const current = store().bubble;
            if (
              current.visible &&
              current.selectedText === selectedText &&
              current.result === result
            )
              store().setBubble({ savedId: saved.id });
            mark(cfiRange, saved.id);
          },
          // The card keeps its save button for another try.
          (e) => {
            savingResult = null;
            console.error("[reader] 保存翻译失败:", e);
          },
        );
    },
  };
}
