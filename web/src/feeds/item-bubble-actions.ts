// The selection bubble's buttons in the feed item reader. Translating works as in the book
// readers; saving a selection first turns the item into a library book, then keeps the
// selection as that book's highlight and opens the book in the item's place.
import { booksStore } from "@/library/books-store";
import { isWordSelection, translationActions, type BubbleActions } from "@/reader/bubble-actions";
import { translationStore, type BubbleState } from "@/reader/translation-store";
import { feedStore } from "./feed-store";

export interface ItemBubbleInput {
  itemId: string;
  bubble: BubbleState;
  apiKey: string;
  // The last position the article reported.
  position(): string;
  // One save at a time; true while one runs.
  saving(): boolean;
  setSaving(saving: boolean): void;
  onSaved(bookId: string): void;
  onError(error: unknown): void;
}

export async function saveSelectionWithItem(
  itemId: string,
  bubble: BubbleState,
  position: string,
  fromCard: boolean,
): Promise<string> {
  const { selectedText, contextSentence, cfiRange, result } = bubble;
  const word = isWordSelection(selectedText);
  const bookId = await feedStore.getState().save(itemId);
  const books = booksStore.getState();
  await books.saveProgress(bookId, {
    cfiPosition: position,
    progressPercent: 1,
    lastReadAt: Date.now(),
  });
  await translationStore.getState().save({
    bookId,
    sourceText: selectedText,
    targetText: fromCard && result ? result.translation : "",
    contextSentence,
    cfiPosition: cfiRange,
    highlightType: word ? "word" : "sentence",
    isFlashcard: fromCard ? word : true,
  });
  translationStore.getState().closeBubble();
  await booksStore.getState().loadBooks();
  booksStore.getState().markOpened(bookId);
  return bookId;
}

export function itemBubbleActions(input: ItemBubbleInput): BubbleActions {
  const { bubble, apiKey } = input;
  const save = (fromCard: boolean) => {
    if (input.saving() || !bubble.selectedText) return;
    if (fromCard && !bubble.result) return;
    input.setSaving(true);
    saveSelectionWithItem(input.itemId, bubble, input.position(), fromCard).then(
      (bookId) => {
        input.setSaving(false);
        input.onSaved(bookId);
      },
      (e: unknown) => {
        input.setSaving(false);
        input.onError(e);
      },
    );
  };
  return {
    ...translationActions(bubble, apiKey),
    handleActionBarSave: () => save(false),
    handleSaveTranslation: () => save(true),
  };
}
