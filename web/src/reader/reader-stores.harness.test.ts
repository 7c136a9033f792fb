// The reader-settings and translation stores against the real bridge. (The key the
// readers translate with is checked against a keychain that fails, in its own suite: the
// keychain of scripts/test-env.sh is shared by every suite, and the key accessors' own
// suite owns its entries.)
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { DEFAULT_READER_SETTINGS } from "@/library/types";
import { emptyLibrary, insertBook, insertRow } from "../../test/library-db";
import { readerSettingsStore } from "./reader-settings-store";
import { CLOSED_BUBBLE, translationStore } from "./translation-store";

const initialSettings = readerSettingsStore.getState();
const initialTranslations = translationStore.getState();

// The first open migrates the new file: about a hundred commits.
beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  vi.restoreAllMocks();
  await emptyLibrary();
  readerSettingsStore.setState(initialSettings);
  translationStore.setState(initialTranslations);
});

describe("reader settings", () => {
  it("starts at the defaults and loads what is stored", async () => {
    expect(readerSettingsStore.getState()).toMatchObject({
      reader: DEFAULT_READER_SETTINGS,
      loaded: false,
    });
    await insertRow("settings", { key: "reader_font_size", value: "19" });
    await readerSettingsStore.getState().load();
    expect(readerSettingsStore.getState()).toMatchObject({
      reader: { fontFamily: DEFAULT_READER_SETTINGS.fontFamily, fontSize: 19 },
      loaded: true,
    });
  });

  it("shows a new font at once, and keeps showing it when saving it fails", async () => {
    const db = await getDatabase();
    await db.execute(
      "CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END",
    );
    try {
      const saving = readerSettingsStore.getState().update({ fontSize: 20 });
      expect(readerSettingsStore.getState().reader.fontSize).toBe(20);
      await expect(saving).rejects.toBe("disk full");
      expect(readerSettingsStore.getState().reader).toEqual({
        ...DEFAULT_READER_SETTINGS,
        fontSize: 20,
      });
    } finally {
      await db.execute("DROP TRIGGER no_settings");
    }
    await readerSettingsStore.getState().update({ fontFamily: "serif" });
    expect(await db.select("SELECT key, value FROM settings")).toEqual([
      { key: "reader_font_family", value: "serif" },
    ]);
  });
});

describe("saved translations", () => {
  beforeEach(async () => {
    await insertBook("A");
    await insertBook("B");
  });

  const save = (bookId: string, sourceText: string) =>
    translationStore.getState().save({
      bookId,
      sourceText,
      targetText: "",
      cfiPosition: "epubcfi(/6/2)",
      highlightType: "word",
      isFlashcard: true,
    });

  it("stores a saved selection with its ten columns and puts it in front", async () => {
    const t = await save("A", "word");
    expect(t).toMatchObject({
      bookId: "A",
      provider: "deepseek",
      highlightType: "word",
      isFlashcard: true,
    });
    expect(translationStore.getState().allTranslations).toEqual([t]);
    const db = await getDatabase();
    expect(await db.select("SELECT * FROM translations")).toEqual([
      {
        id: t.id,
        book_id: "A",
        source_text: "word",
        target_text: "",
        context_sentence: null,
        cfi_position: "epubcfi(/6/2)",
        highlight_type: "word",
        provider: "deepseek",
        created_at: t.createdAt,
        is_flashcard: 1,
      },
    ]);
  });

  it("loads a book's rows, newest first, ahead of the other books' rows held already", async () => {
    await insertRow("translations", {
      id: "a1",
      book_id: "A",
      source_text: "a1",
      target_text: "x",
      created_at: 1,
    });
    await insertRow("translations", {
      id: "a2",
      book_id: "A",
      source_text: "a2",
      target_text: "x",
      created_at: 2,
    });
    await insertRow("translations", {
      id: "b1",
      book_id: "B",
      source_text: "b1",
      target_text: "",
      created_at: 3,
      highlight_type: "sentence",
      provider: "deepseek",
      context_sentence: "ctx",
      is_flashcard: 1,
    });
    const ids = () => translationStore.getState().allTranslations.map((t) => t.id);
    await translationStore.getState().loadBookTranslations("A");
    expect(ids()).toEqual(["a2", "a1"]);
    await translationStore.getState().loadBookTranslations("B");
    expect(ids()).toEqual(["b1", "a2", "a1"]);
    expect(translationStore.getState().allTranslations[0]).toMatchObject({
      contextSentence: "ctx",
      isFlashcard: true,
    });
    expect(translationStore.getState().allTranslations[1]!.cfiPosition).toBeUndefined();
    await translationStore.getState().remove("a2");
    expect(ids()).toEqual(["b1", "a1"]);
    await translationStore.getState().loadBookTranslations("A");
    expect(ids()).toEqual(["a1", "b1"]);
  });

  it("keeps a row in memory when deleting it fails", async () => {
    const t = await save("A", "w");
    const db = await getDatabase();
    await db.execute(
      "CREATE TRIGGER keep BEFORE DELETE ON translations BEGIN SELECT RAISE(ABORT, 'locked'); END",
    );
    try {
      await expect(translationStore.getState().remove(t.id)).rejects.toBe("locked");
    } finally {
      await db.execute("DROP TRIGGER keep");
    }
    expect(translationStore.getState().allTranslations).toEqual([t]);
  });
});

describe("the bubble", () => {
  it("merges patches and closes back to its reset values", () => {
    translationStore.getState().setBubble({ showActionBar: true, x: 10, selectedText: "hi" });
    translationStore.getState().setBubble({ loading: true });
    expect(translationStore.getState().bubble).toEqual({
      ...CLOSED_BUBBLE,
      showActionBar: true,
      x: 10,
      selectedText: "hi",
      loading: true,
    });
    translationStore.getState().closeBubble();
    expect(translationStore.getState().bubble).toEqual(CLOSED_BUBBLE);
  });
});
