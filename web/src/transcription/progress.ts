// The page's view of a "transcribe-progress" event: a percentage and a label per phase.
import type { TranscribeProgress } from "@/library/books-store";

function field(payload: unknown, key: string): unknown {
  return payload !== null && typeof payload === "object"
    ? (payload as Record<string, unknown>)[key]
    : undefined;
}

// A number field, or the default when it is missing or not a number.
function num(payload: unknown, key: string, fallback: number): number {
  const value = field(payload, key);
  return typeof value === "number" ? value : fallback;
}

export function describeTranscribeProgress(payload: unknown): TranscribeProgress {
  const phase = field(payload, "phase");
  const at = (percent: number, label: string): TranscribeProgress => ({
    phase: typeof phase === "string" ? phase : "",
    percent,
    label,
  });
  switch (phase) {
    case "extract":
      return at(5, "抽取音频中…");
    case "upload":
      return at(8, "上传音频中…");
    case "download":
      return at(8, "下载音频中…");
    case "chunked":
      return at(10, `准备转写 ${num(payload, "segments", 0)} 段`);
    case "asr": {
      if (field(payload, "total") === undefined) return at(15, "提交转写任务…");
      const done = num(payload, "done", 0);
      const total = num(payload, "total", 1);
      // Math.round takes halves upwards.
      const percent = total > 0 ? Math.min(99, Math.round((done / total) * 100)) : 10;
      return at(percent, `转写中 ${done}/${total} 段`);
    }
    case "asr_polling":
      return at(55, "云端识别中…");
    case "asr_sentence":
      return at(-1, `转写中…已 ${num(payload, "sentences", 0)} 句`);
    case "cache_hit":
      return at(95, "命中缓存…");
    case "writing":
      return at(98, "写入中…");
    case "done":
      return at(100, "转写完成");
    default:
      return at(0, "处理中…");
  }
}
