// The bubble's buttons in the book readers: translation with its errors and stale answers,
// and the two ways of saving a selection.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import type { TranslationResult } from "@/ai/translate";
import { CLOSED_BUBBLE, translationStore, type BubbleState } from "@/reader/translation-store";
import type { Translation, TranslationInput } from "./translations";
import { libraryBook } from "../../test/books";
import {
  bubbleActions,
  MISSING_KEY_MESSAGE,
  TRANSCRIPT_MISSING_KEY_MESSAGE,
  translationErrorText,
} from "./bubble-actions";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));
const translate = vi.hoisted(() => ({ translateText: vi.fn() }));
vi.mock("@/ai/translate", () => translate);

const initial = translationStore.getState();
const book = libraryBook("b1", {});
const save = vi.fn(async (input: TranslationInput): Promise<Translation> => ({
  ...input,
  id: `row-${save.mock.calls.length}`,
  provider: "deepseek",
  createdAt: 1,
}));

function select(text: string, patch: Partial<BubbleState> = {}) {
  translationStore.setState({
    bubble: {
      ...CLOSED_BUBBLE,
      showActionBar: true,
      selectedText: text,
      cfiRange: "epubcfi(/6/4!/4/2,/1:0,/1:5)",
      contextSentence: `In context: ${text}.`,
      ...patch,
    },
  });
}
const bubble = () => translationStore.getState().bubble;
const actions = (apiKey = "sk-test", addHighlight = vi.fn()) =>
  bubbleActions({ book, bubble: bubble(), apiKey, addHighlight });

// Resolves once every pending promise callback has run.
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  vi.clearAllMocks();
  translationStore.setState({ save });
});
afterEach(() => translationStore.setState(initial));

describe("translationErrorText", () => {
  it.each<[unknown, string]>([
    [new Error("boom"), "boom"],
    [new TypeError("Failed to fetch"), "TypeError: Failed to fetch"],
    ["Error: plain text", "plain text"],
    ["DeepSeek 400: Error: inner", "DeepSeek 400: Error: inner"],
    // A refused key or a library's network text is said as a sentence.
    [
      new Error(
        'DeepSeek 401: {"error":{"message":"Authentication Fails, Your api key is invalid"',
      ),
      "DeepSeek 拒绝了 API Key，请在设置中检查或更换",
    ],
    [
      new Error("error sending request for url (https://api.x/): Could not resolve host: api.x"),
      "找不到服务器（域名无法解析），请检查网络连接",
    ],
    [new Error("x".repeat(100)), "x".repeat(80)],
  ])("%s gives %j", (error, text) => {
    expect(translationErrorText(error)).toBe(text);
  });
});

describe("translating", () => {
  it("asks for a key without sending anything when the keychain has none either", async () => {
    translationStore.setState({ loadApiKey: async () => {} });
    select("serendipity");
    actions("").handleActionBarTranslate();
    expect(bubble()).toMatchObject({ showActionBar: false, visible: true, loading: true });
    await settle();
    expect(bubble()).toMatchObject({ loading: false, error: MISSING_KEY_MESSAGE });
    expect(translate.translateText).not.toHaveBeenCalled();

    // Its retry asks the keychain again: still none says so again, a key stored since is used.
    actions("").handleRetryTranslation();
    await settle();
    expect(bubble()).toMatchObject({ loading: false, error: MISSING_KEY_MESSAGE });
    translationStore.setState({
      loadApiKey: async () => translationStore.setState({ apiKey: "sk-stored" }),
    });
    translate.translateText.mockResolvedValueOnce({ translation: "意外发现" });
    actions("").handleRetryTranslation();
    await settle();
    expect(translate.translateText).toHaveBeenCalledWith(
      "serendipity",
      "In context: serendipity.",
      "sk-stored",
    );
    expect(bubble()).toMatchObject({
      loading: false,
      error: null,
      result: { translation: "意外发现" },
    });
  });

  it("waits for a key still being read from the keychain instead of saying there is none", async () => {
    let answer = (_key: string) => {};
    translationStore.setState({
      loadApiKey: () =>
        new Promise<void>((done) => {
          answer = (key) => {
            translationStore.setState({ apiKey: key });
            done();
          };
        }),
    });
    translate.translateText.mockResolvedValueOnce({ translation: "意外发现" });
    select("serendipity");
    actions("").handleActionBarTranslate();
    await settle();
    expect(bubble()).toMatchObject({ loading: true, error: null });
    answer("sk-late");
    await settle();
    expect(translate.translateText).toHaveBeenCalledWith(
      "serendipity",
      "In context: serendipity.",
      "sk-late",
    );
    expect(bubble()).toMatchObject({ loading: false, result: { translation: "意外发现" } });
  });

  it("shows the result, or the shortened error with a retry that asks again", async () => {
    const result: TranslationResult = { translation: "意外发现", partOfSpeech: "noun" };
    translate.translateText
      .mockRejectedValueOnce(new Error("翻译服务出错"))
      .mockResolvedValueOnce(result);
    select("serendipity");
    actions().handleActionBarTranslate();
    expect(bubble()).toMatchObject({ showActionBar: false, visible: true, loading: true });
    await settle();
    expect(bubble()).toMatchObject({ loading: false, error: "翻译服务出错", result: null });
    expect(translate.translateText).toHaveBeenCalledWith(
      "serendipity",
      "In context: serendipity.",
      "sk-test",
    );
    actions().handleRetryTranslation();
    expect(bubble()).toMatchObject({ loading: true, error: null });
    await settle();
    expect(bubble()).toMatchObject({ loading: false, error: null, result });
  });

  it("drops an answer that arrives after its bubble closed or moved to another selection", async () => {
    let answer!: (r: TranslationResult) => void;
    translate.translateText.mockReturnValueOnce(new Promise((r) => (answer = r)));
    select("first");
    actions().handleActionBarTranslate();
    translationStore.getState().closeBubble();
    select("second");
    answer({ translation: "第一" });
    await settle();
    expect(bubble()).toMatchObject({ selectedText: "second", result: null, showActionBar: true });

    // The same after a new translation started: only the latest answer shows.
    let late!: (r: TranslationResult) => void;
    translate.translateText
      .mockReturnValueOnce(new Promise((r) => (late = r)))
      .mockResolvedValueOnce({ translation: "新" });
    select("word");
    actions().handleActionBarTranslate();
    actions().handleRetryTranslation();
    await settle();
    late({ translation: "旧" });
    await settle();
    expect(bubble().result).toEqual({ translation: "新" });
  });
});

describe("saving", () => {
  it.each<[string, string, "word" | "sentence"]>([
    ["an English word", "serendipity", "word"],
    ["four words", "one two  three four", "word"],
    ["five words", "one two three four five", "sentence"],
    ["a Chinese sentence without spaces", "春眠不觉晓处处闻啼鸟", "word"],
  ])("from the action bar stores %s as a flashcard without translation", async (_n, text, type) => {
    const addHighlight = vi.fn();
    select(text);
    actions("sk", addHighlight).handleActionBarSave();
    expect(bubble()).toEqual(CLOSED_BUBBLE);
    await settle();
    expect(save).toHaveBeenCalledWith({
      bookId: "b1",
      sourceText: text,
      targetText: "",
      contextSentence: `In context: ${text}.`,
      cfiPosition: "epubcfi(/6/4!/4/2,/1:0,/1:5)",
      highlightType: type,
      isFlashcard: true,
    });
    expect(addHighlight).toHaveBeenCalledWith("epubcfi(/6/4!/4/2,/1:0,/1:5)", "row-1");
  });

  it("from the action bar says when the save failed, and marks nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    save.mockRejectedValueOnce(new Error("disk full"));
    const addHighlight = vi.fn();
    select("serendipity");
    actions("sk", addHighlight).handleActionBarSave();
    await settle();
    expect(bubble()).toEqual(CLOSED_BUBBLE);
    expect(toast.error).toHaveBeenCalledWith("收藏失败，请重试");
    expect(addHighlight).not.toHaveBeenCalled();
  });

  it.each<[string, boolean]>([
    ["serendipity", true],
    ["one two three four five", false],
  ])("a translation of %j once, a flashcard only for a word", async (text, flashcard) => {
    const addHighlight = vi.fn();
    const result = { translation: "译文" };
    select(text, { showActionBar: false, visible: true, result });
    actions("sk", addHighlight).handleSaveTranslation();
    actions("sk", addHighlight).handleSaveTranslation();
    await settle();
    expect(save).toHaveBeenCalledTimes(1);
    expect(save.mock.calls[0]![0]).toMatchObject({ targetText: "译文", isFlashcard: flashcard });
    expect(bubble().savedId).toBe("row-1");
    expect(addHighlight).toHaveBeenCalledWith("epubcfi(/6/4!/4/2,/1:0,/1:5)", "row-1");
    actions("sk", addHighlight).handleSaveTranslation();
    await settle();
    expect(save).toHaveBeenCalledTimes(1);
  });

  it("a translation whose save fails leaves the card as it was", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    save.mockRejectedValueOnce(new Error("locked"));
    select("serendipity", { showActionBar: false, visible: true, result: { translation: "x" } });
    const before = bubble();
    actions().handleSaveTranslation();
    await settle();
    expect(bubble()).toEqual(before);
  });
});

describe("the transcript's variant", () => {
  const transcriptActions = (apiKey = "sk") =>
    bubbleActions({ book, bubble: bubble(), apiKey, variant: "transcript" });

  it("asks for the key in its own words", async () => {
    translationStore.setState({ loadApiKey: async () => {} });
    select("你好", { cfiRange: "" });
    transcriptActions("").handleActionBarTranslate();
    await settle();
    expect(bubble().error).toBe(TRANSCRIPT_MISSING_KEY_MESSAGE);
  });

  it.each<[string, "word" | "sentence", boolean]>([
    ["春眠不觉", "word", true],
    ["春眠不觉晓", "sentence", false],
    ["one two", "sentence", false],
  ])("saves %j as a %s without a position", async (text, type, flashcard) => {
    select(text, {
      cfiRange: "",
      showActionBar: false,
      visible: true,
      result: { translation: "t" },
    });
    transcriptActions().handleSaveTranslation();
    await settle();
    const saved = save.mock.calls[0]![0];
    expect(saved).toMatchObject({ highlightType: type, isFlashcard: flashcard });
    expect(saved.cfiPosition).toBeUndefined();
    expect(bubble().savedId).toBe("row-1");
  });
});
