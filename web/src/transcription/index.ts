// Transcription from the page's side: a book's run through the native commands, its
// progress labels and the LLM clean-up of the transcript, handed to the books store.
import type { Transcriber } from "@/library/books-store";
import { describeTranscribeProgress } from "./progress";
import { transcribeLocalMedia, transcribePodcast } from "./transcribe";

export const transcriber: Transcriber = {
  transcribeLocalMedia,
  transcribePodcast,
  describeProgress: describeTranscribeProgress,
};
