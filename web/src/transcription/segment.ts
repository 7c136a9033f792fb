// One transcript sentence as the transcription commands answer it.
export interface Segment {
  idx: number;
  beginMs: number;
  endMs: number;
  text: string;
  speakerId: number | null;
}

function isSegment(value: unknown): value is Segment {
  if (value === null || typeof value !== "object") return false;
  const s = value as Record<string, unknown>;
  return (
    typeof s.idx === "number" &&
    typeof s.beginMs === "number" &&
    typeof s.endMs === "number" &&
    typeof s.text === "string" &&
    (s.speakerId === null || typeof s.speakerId === "number")
  );
}

// The segments of a command's answer; anything else is a fault of the native side.
export function readSegments(value: unknown): Segment[] {
  if (!Array.isArray(value) || !value.every(isSegment))
    throw new Error("转写结果格式异常：" + JSON.stringify(value)?.slice(0, 80));
  return value;
}
