// What a transcript book's card says about its transcription, by the books store's state,
// and where its actions lead.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keySettingsStore } from "@/ai/key-settings";
import { libraryBook } from "../../test/books";
import { booksStore } from "./books-store";
import { TranscriptionStatus } from "./TranscriptionStatus";

const initial = booksStore.getState();
const book = libraryBook("v", { format: "transcript", mediaPath: "/m/v.mp4", title: "潮汐" });

afterEach(() => {
  booksStore.setState(initial);
  keySettingsStore.setState({ open: false });
});

describe("a transcript book's transcription", () => {
  it.each([
    {
      name: "a running one shows its label and percentage",
      state: {
        transcribingIds: new Set(["v"]),
        transcribeProgress: new Map([
          ["v", { phase: "asr_polling", percent: 55, label: "云端识别中…" }],
        ]),
      },
      text: "云端识别中…55%",
      buttons: [],
    },
    {
      name: "a failed one shows its error with a retry",
      state: { transcribeErrors: new Map([["v", "转写任务失败: 音频解码失败"]]) },
      text: "转写任务失败: 音频解码失败",
      buttons: ["重试转写：潮汐"],
    },
    {
      name: "a missing key adds the way to the key settings",
      state: { transcribeErrors: new Map([["v", "未配置阿里云百炼 API Key，请在设置中填写"]]) },
      text: "未配置阿里云百炼 API Key，请在设置中填写",
      buttons: ["重试转写：潮汐", "去设置"],
    },
    {
      name: "one left without a transcript offers the retry",
      state: {},
      text: "尚未转写完成",
      buttons: ["重试转写：潮汐"],
    },
  ])("$name", ({ state, text, buttons }) => {
    booksStore.setState({ books: [book], ...state });
    const { container } = render(<TranscriptionStatus book={book} />);
    expect(container.textContent).toContain(text);
    expect(
      screen.queryAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent),
    ).toEqual(buttons);
  });

  it("shows nothing for a ready transcript or another format", () => {
    const { container } = render(
      <>
        <TranscriptionStatus book={{ ...book, transcriptReady: true }} />
        <TranscriptionStatus book={libraryBook("e")} />
      </>,
    );
    expect(container.textContent).toBe("");
  });

  it("retries through the store and opens the key settings", async () => {
    const retry = vi.fn(async () => {});
    booksStore.setState({
      books: [book],
      retryTranscription: retry,
      transcribeErrors: new Map([["v", "[AUTH] 百炼 API Key 无效或未授权（HTTP 401）"]]),
    });
    render(<TranscriptionStatus book={book} />);
    await userEvent.click(screen.getByRole("button", { name: "重试转写：潮汐" }));
    expect(retry).toHaveBeenCalledWith("v");
    await userEvent.click(screen.getByRole("button", { name: "去设置" }));
    expect(keySettingsStore.getState().open).toBe(true);
  });
});
