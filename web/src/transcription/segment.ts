// One transcript sentence as the transcription commands answer it.
export interface Segment {
  idx: number;
  beginMs: number;
  endMs: number;
  text: string;
  speakerId: number | null;
}
