import { describe, expect, it } from "vitest";
import { describeTranscribeProgress } from "./progress";

describe("a progress event's percentage and label", () => {
  it.each([
    [{ phase: "extract" }, 5, "抽取音频中…"],
    [{ phase: "upload" }, 8, "上传音频中…"],
    [{ phase: "download" }, 8, "下载音频中…"],
    [{ phase: "chunked" }, 10, "准备转写 0 段"],
    [{ phase: "chunked", segments: 4 }, 10, "准备转写 4 段"],
    [{ phase: "asr" }, 15, "提交转写任务…"],
    [{ phase: "asr", done: 1, total: 3 }, 33, "转写中 1/3 段"],
    [{ phase: "asr", done: 1, total: 8 }, 13, "转写中 1/8 段"], // 12.5 goes up
    [{ phase: "asr", done: 3, total: 3 }, 99, "转写中 3/3 段"],
    [{ phase: "asr", done: 2, total: 0 }, 10, "转写中 2/0 段"],
    [{ phase: "asr", total: "x" }, 0, "转写中 0/1 段"],
    [{ phase: "asr_polling" }, 55, "云端识别中…"],
    [{ phase: "asr_sentence", sentences: 7 }, -1, "转写中…已 7 句"],
    [{ phase: "cache_hit", sentences: 2 }, 95, "命中缓存…"],
    [{ phase: "writing", sentences: 2 }, 98, "写入中…"],
    [{ phase: "done", sentences: 2, cached: false }, 100, "转写完成"],
    [{ phase: "x" }, 0, "处理中…"],
    [null, 0, "处理中…"],
  ])("%j gives %d and %s", (payload, percent, label) => {
    expect(describeTranscribeProgress(payload)).toMatchObject({ percent, label });
  });
});
