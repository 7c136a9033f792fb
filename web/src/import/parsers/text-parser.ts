// Plain text files: stored as an article whose raw content is the whole text.
import { readSourceText, stemOf } from "../source-file";
import type { BookParser } from "../types";

export const TextParser: BookParser = {
  supportedExtensions: ["txt"],
  async quickParse(source) {
    const text = await readSourceText(source);
    return {
      title: stemOf(source.path) || "未命名文本",
      author: "",
      language: "",
      coverData: null,
      toc: [],
      format: "article",
      rawText: text,
    };
  },
  async deepParse(source) {
    try {
      return { totalChars: (await readSourceText(source)).length };
    } catch {
      return { totalChars: 0 };
    }
  },
};
