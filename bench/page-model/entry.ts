// What the page-model benchmark times, bundled for Node: the page's Markdown conversion and
// marked on its own.
export { parsePageMarkdown } from "@/wiki/page-markdown/markdown-parse";
export { serializePageMarkdown } from "@/wiki/page-markdown/markdown-serialize";
export { joinPageText, splitPageText } from "@/wiki/page/page-text";
export { Marked } from "marked";
