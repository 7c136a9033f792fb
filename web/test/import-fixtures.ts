// Small import fixtures made in the tests: EPUBs zipped with JSZip, and the PDFs the
// end-to-end tests write too.
import JSZip from "jszip";

export { makePdf } from "../../e2e/lib/pdf-fixture.mjs";

export interface EpubNavEntry {
  label: string;
  href: string;
  children?: EpubNavEntry[];
}

function navList(entries: EpubNavEntry[]): string {
  return (
    "<ol>" +
    entries
      .map(
        (e) =>
          `<li><a href="${e.href}">${e.label}</a>${e.children?.length ? navList(e.children) : ""}</li>`,
      )
      .join("") +
    "</ol>"
  );
}

// NCX navPoints as EPUB 2 books write them: each id from `id` (unique ones, or one shared by
// all as many real books have), the label inside navLabel/text, children nested inside.
function navPoints(entries: EpubNavEntry[], id: (n: number) => string, counter = { n: 0 }): string {
  return entries
    .map((e) => {
      const n = ++counter.n;
      return (
        `<navPoint id="${id(n)}" playOrder="${n}"><navLabel><text>${e.label}</text></navLabel>` +
        `<content src="${e.href}"/>${navPoints(e.children ?? [], id, counter)}</navPoint>`
      );
    })
    .join("");
}

export async function makeEpub(options: {
  title?: string;
  creator?: string;
  language?: string;
  // A chapter's body, its bytes (a picture, with its media type), or null for a file the
  // package names and the archive lacks.
  chapters: { file: string; body: string | Uint8Array | null; type?: string }[];
  // Files of the manifest outside the spine (pictures, style sheets).
  files?: { file: string; body: string | Uint8Array; type: string }[];
  nav: EpubNavEntry[];
  // An EPUB 2 book with an NCX instead of a navigation document; navPoint ids from ncxId.
  ncxId?: (n: number) => string;
  // Leave META-INF/container.xml out.
  noContainer?: boolean;
  // Name the contents file in the package but leave it out of the archive.
  contentsMissing?: boolean;
}): Promise<Uint8Array> {
  const zip = new JSZip();
  zip.file("mimetype", "application/epub+zip", { compression: "STORE" });
  if (!options.noContainer)
    zip.file(
      "META-INF/container.xml",
      '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">' +
        '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
    );
  const ncx = options.ncxId;
  const manifest = options.chapters
    .map(
      (c, i) =>
        `<item id="c${i}" href="${c.file}" media-type="${c.type ?? "application/xhtml+xml"}"/>`,
    )
    .join("");
  const extra = (options.files ?? [])
    .map((f, i) => `<item id="f${i}" href="${f.file}" media-type="${f.type}"/>`)
    .join("");
  const spine = options.chapters.map((_, i) => `<itemref idref="c${i}"/>`).join("");
  const navItem = ncx
    ? '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
    : '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>';
  zip.file(
    "OEBPS/content.opf",
    '<?xml version="1.0" encoding="UTF-8"?>' +
      `<package xmlns="http://www.idpf.org/2007/opf" version="${ncx ? "2.0" : "3.0"}" unique-identifier="id">` +
      '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:test</dc:identifier>' +
      (options.title !== undefined ? `<dc:title>${options.title}</dc:title>` : "") +
      (options.creator ? `<dc:creator>${options.creator}</dc:creator>` : "") +
      (options.language ? `<dc:language>${options.language}</dc:language>` : "") +
      `</metadata><manifest>${navItem}${manifest}${extra}</manifest>` +
      `<spine${ncx ? ' toc="ncx"' : ""}>${spine}</spine></package>`,
  );
  if (!options.contentsMissing) {
    if (ncx)
      zip.file(
        "OEBPS/toc.ncx",
        '<?xml version="1.0" encoding="UTF-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">' +
          '<head><meta name="dtb:uid" content="urn:test"/></head><docTitle><text>T</text></docTitle>' +
          `<navMap>${navPoints(options.nav, ncx)}</navMap></ncx>`,
      );
    else
      zip.file(
        "OEBPS/nav.xhtml",
        '<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">' +
          `<head><title>nav</title></head><body><nav epub:type="toc">${navList(options.nav)}</nav></body></html>`,
      );
  }
  for (const c of options.chapters) {
    if (c.body === null) continue;
    const content =
      c.body instanceof Uint8Array
        ? c.body
        : `<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>${c.file}</title></head><body>${c.body}</body></html>`;
    zip.file(`OEBPS/${c.file}`, content, { compression: "DEFLATE" });
  }
  for (const f of options.files ?? []) zip.file(`OEBPS/${f.file}`, f.body);
  return zip.generateAsync({ type: "uint8array" });
}

// The archive with one entry's compressed data overwritten, so that it no longer inflates.
export function corruptEntry(bytes: Uint8Array, name: string): Uint8Array {
  const out = bytes.slice();
  const view = new DataView(out.buffer);
  const wanted = new TextEncoder().encode(name);
  for (let at = 0; at + 30 < out.length; at++) {
    if (view.getUint32(at, true) !== 0x04034b50) continue;
    const nameLength = view.getUint16(at + 26, true);
    const extraLength = view.getUint16(at + 28, true);
    const found = out.subarray(at + 30, at + 30 + nameLength);
    if (nameLength !== wanted.length || !found.every((b, i) => b === wanted[i])) continue;
    const start = at + 30 + nameLength + extraLength;
    out.fill(0xff, start, start + view.getUint32(at + 18, true));
    return out;
  }
  throw new Error(`no entry ${name}`);
}
