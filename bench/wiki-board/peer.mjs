// The peer of the board benchmark: a small program that walks a knowledge-base folder,
// reads every page and parses its front matter (keys, nested keys, inline lists) and its
// wiki links, then prints how many pages, fields and links it found.
//   node peer.mjs DIR
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

const LINK = /\[\[([^[\]|#\n]+)[^[\]\n]*\]\]/g;

function frontMatter(text) {
  const fields = new Map();
  if (!text.startsWith("---\n")) return { fields, body: text };
  const end = text.indexOf("\n---", 4);
  if (end < 0) return { fields, body: text };
  let parent = null;
  for (const line of text.slice(4, end).split("\n")) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const nested = line.startsWith("  ");
    const key = line.slice(0, colon).trim();
    let value = line.slice(colon + 1).trim();
    if (value.startsWith("[") && value.endsWith("]"))
      value = value
        .slice(1, -1)
        .split(",")
        .map((v) => v.trim())
        .filter((v) => v !== "");
    if (!nested) parent = key;
    fields.set(nested ? `${parent}.${key}` : key, value);
  }
  return { fields, body: text.slice(end + 4) };
}

let pages = 0;
let fields = 0;
let links = 0;
function walk(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith(".")) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (entry.name.endsWith(".md")) {
      const page = frontMatter(readFileSync(full, "utf8"));
      pages++;
      fields += page.fields.size;
      for (const m of page.body.matchAll(LINK)) if (m[1].trim() !== "") links++;
    }
  }
}
walk(process.argv[2]);
console.log(`${pages} pages, ${fields} front-matter fields, ${links} links`);
