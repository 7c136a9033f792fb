// What the index benchmark times, bundled for Node: loading a folder into the index.
export { loadWikiIndex } from "@/wiki/index/wiki-index";
