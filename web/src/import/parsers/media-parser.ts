// Local audio and video: the book is a transcript to be, its text comes from transcription.
import { stemOf } from "../source-file";
import type { BookParser } from "../types";

export const MediaParser: BookParser = {
  supportedExtensions: ["mp4", "mov", "m4a", "mp3", "wav"],
  async quickParse(source) {
    return {
      title: stemOf(source.path) || "未命名媒体",
      author: "",
      language: "",
      coverData: null,
      toc: [],
      format: "transcript",
      mediaPath: source.path,
    };
  },
  async deepParse() {
    return { totalChars: 0 };
  },
};
