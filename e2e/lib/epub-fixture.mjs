// EPUB files written entry by entry for reader tests and benchmarks: a zip with "mimetype"
// first and stored, the rest deflated; an EPUB 3 package with a navigation document.
import { deflateRawSync, deflateSync } from "node:zlib";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// entries: [name, text or bytes, {store}] in order.
export function makeZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content, options = {}] of entries) {
    const data = typeof content === "string" ? Buffer.from(content, "utf8") : Buffer.from(content);
    const nameBytes = Buffer.from(name, "utf8");
    const stored = options.store ?? false;
    const body = stored ? data : deflateRawSync(data);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // UTF-8 names
    local.writeUInt16LE(stored ? 0 : 8, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, body);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(stored ? 0 : 8, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + body.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A PNG of the given size whose pixels come from a seeded generator (so it does not
// compress away), for books of a realistic size.
export function makePng(width, height, seed = 1) {
  let x = seed >>> 0 || 1;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let i = 0; i < raw.length; i++) {
    if (i % (width * 3 + 1) === 0) continue; // filter byte 0
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    raw[i] = x & 0xff;
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const escape = (text) =>
  text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);

const LOREM =
  "The tide pools at the north end of the beach fill with anemones, crabs and small fish every morning, " +
  "and the children who come down the cliff path count them before the water returns. ";

// A chapter's paragraphs: the first words name the chapter and paragraph so tests can find them.
export function paragraphText(chapter, index, repeat = 3) {
  return `Chapter ${chapter} paragraph ${index}. ${LOREM.repeat(repeat)}`.trim();
}

const navList = (entries) =>
  `<ol>${entries
    .map(
      (e) =>
        `<li><a href="${escape(e.href)}">${escape(e.label)}</a>${e.children?.length ? navList(e.children) : ""}</li>`,
    )
    .join("")}</ol>`;

function ncxPoints(entries, counter) {
  return entries
    .map((e) => {
      const n = ++counter.n;
      return `<navPoint id="np${n}" playOrder="${n}"><navLabel><text>${escape(e.label)}</text></navLabel><content src="${escape(e.href)}"/>${ncxPoints(e.children ?? [], counter)}</navPoint>`;
    })
    .join("");
}

// A book from its parts, for the kinds of book the reader must open:
// - sections: spine items in order, {href, text, type (the media type, XHTML when not
//   given), properties (of the spine item, e.g. "page-spread-left")};
// - files: other files of the book, [href, text or bytes, media type];
// - toc: the contents, nested [{label, href, children}], written as a navigation document
//   (nav: true, the default) and/or an NCX (ncx: true); null for a book without contents;
// - spine: attributes of the spine element (e.g. 'page-progression-direction="rtl"'),
//   metadata: extra elements of the metadata (e.g. rendition:layout), missing: names the
//   manifest lists that the book does not hold.
export function bookEntries({
  title = "A Book",
  author = "A. Writer",
  language = "en",
  sections,
  files = [],
  toc = null,
  nav = true,
  ncx = false,
  spine = "",
  metadata = "",
  missing = [],
}) {
  const manifest = [];
  const itemrefs = [];
  const entries = [];
  sections.forEach((section, i) => {
    const type = section.type ?? "application/xhtml+xml";
    manifest.push(`<item id="s${i}" href="${escape(section.href)}" media-type="${type}"/>`);
    itemrefs.push(
      `<itemref idref="s${i}"${section.properties ? ` properties="${section.properties}"` : ""}/>`,
    );
    // A section whose text is null is named by the package and missing from the archive.
    if (section.text !== null) entries.push([`OEBPS/${section.href}`, section.text]);
  });
  files.forEach(([href, content, type], i) => {
    manifest.push(`<item id="f${i}" href="${escape(href)}" media-type="${type}"/>`);
    entries.push([`OEBPS/${href}`, content]);
  });
  missing.forEach((href, i) =>
    manifest.push(`<item id="m${i}" href="${escape(href)}" media-type="application/xhtml+xml"/>`),
  );
  if (toc && nav) {
    manifest.push(
      `<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>`,
    );
    entries.push([
      "OEBPS/nav.xhtml",
      `<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body><nav epub:type="toc">${navList(toc)}</nav></body></html>`,
    ]);
  }
  if (toc && ncx) {
    manifest.push(`<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>`);
    entries.push([
      "OEBPS/toc.ncx",
      `<?xml version="1.0" encoding="utf-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head/><docTitle><text>${escape(title)}</text></docTitle><navMap>${ncxPoints(toc, { n: 0 })}</navMap></ncx>`,
    ]);
  }
  const opf = `<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="uid">urn:uuid:${crc32(Buffer.from(title)).toString(16)}-fixture</dc:identifier>
    <dc:title>${escape(title)}</dc:title>
    <dc:creator>${escape(author)}</dc:creator>
    <dc:language>${language}</dc:language>
    <meta property="dcterms:modified">2024-01-01T00:00:00Z</meta>
    ${metadata}
  </metadata>
  <manifest>${manifest.join("")}</manifest>
  <spine${toc && ncx ? ' toc="ncx"' : ""}${spine ? ` ${spine}` : ""}>${itemrefs.join("")}</spine>
</package>`;
  return [
    ["mimetype", "application/epub+zip", { store: true }],
    [
      "META-INF/container.xml",
      `<?xml version="1.0"?>\n<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`,
    ],
    ["OEBPS/content.opf", opf],
    ...entries,
  ];
}

// An XHTML section with the given title and body.
export const xhtml = (title, body, { head = "", lang = "en", dir = "" } = {}) =>
  `<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="${lang}"${dir ? ` dir="${dir}"` : ""}><head><title>${escape(title)}</title>${head}</head><body>${body}</body></html>`;

// options: title, author, chapters (count), paragraphs (per chapter), repeat (lorem per
// paragraph), images (list of PNG bytes, one per chapter from the first), encrypted (list the
// chapters in META-INF/encryption.xml as AES-encrypted), noNav (a book without contents),
// scripts (script elements, inline and from a file, and an inline handler in the first
// chapter).
export function makeEpub(options = {}) {
  const {
    title = "Tide Pools",
    author = "A. Writer",
    chapters = 3,
    paragraphs = 40,
    repeat = 3,
    images = [],
    encrypted = false,
    scripts = false,
  } = options;
  const sections = [];
  const files = [];
  const toc = [];
  for (let c = 1; c <= chapters; c++) {
    const href = `ch${c}.xhtml`;
    const body = [`<h1 id="c${c}">Chapter ${c}</h1>`];
    // A link whose content is a block: a page area, not a link to follow.
    // And one in the text, which the book follows.
    if (c === 1)
      body.push(
        `<a href="ch2.xhtml"><p>Chapter 1 block link.</p></a>`,
        `<p>See <a id="inline-link" href="ch${chapters}.xhtml#s${chapters}">the last section</a>.</p>`,
      );
    // The book's own scripts, which must never run: they would reach the app's page.
    if (c === 1 && scripts)
      body.push(
        `<script>window.parent.__bookScript = "script";</script>`,
        `<script src="book.js"></script>`,
        `<p><img src="missing.png" alt="" onerror="window.parent.__bookScript = 'handler'"/></p>`,
      );
    if (images[c - 1]) body.push(`<p><img src="images/img${c}.png" alt="picture ${c}"/></p>`);
    for (let p = 1; p <= paragraphs; p++) {
      if (p === Math.ceil(paragraphs / 2)) body.push(`<h2 id="s${c}">Section ${c}.2</h2>`);
      body.push(`<p>${escape(paragraphText(c, p, repeat))}</p>`);
    }
    sections.push({ href, text: xhtml(`Chapter ${c}`, body.join("\n")) });
    toc.push({
      label: `Chapter ${c}`,
      href,
      children: [{ label: `Section ${c}.2`, href: `${href}#s${c}` }],
    });
  }
  if (scripts)
    files.push(["book.js", `window.parent.__bookScript = "file";`, "application/javascript"]);
  images.forEach((png, i) => files.push([`images/img${i + 1}.png`, png, "image/png"]));
  const entries = bookEntries({
    title,
    author,
    sections,
    files,
    toc: options.noNav ? null : toc,
  });
  if (encrypted) {
    const data = Array.from(
      { length: chapters },
      (_, i) =>
        `<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#"><EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><CipherData><CipherReference URI="OEBPS/ch${i + 1}.xhtml"/></CipherData></EncryptedData>`,
    ).join("");
    entries.splice(2, 0, [
      "META-INF/encryption.xml",
      `<?xml version="1.0"?>\n<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container">${data}</encryption>`,
    ]);
  }
  return makeZip(entries);
}

// The EPUB file of bookEntries' parts.
export const makeBook = (parts) => makeZip(bookEntries(parts));

// A WAV file of silence, for sections that hold only a sound.
export function makeWav(samples = 800) {
  const data = Buffer.alloc(samples);
  data.fill(0x80);
  const head = Buffer.alloc(44);
  head.write("RIFF", 0, "ascii");
  head.writeUInt32LE(36 + data.length, 4);
  head.write("WAVEfmt ", 8, "ascii");
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(8000, 24);
  head.writeUInt32LE(8000, 28);
  head.writeUInt16LE(1, 32);
  head.writeUInt16LE(8, 34);
  head.write("data", 36, "ascii");
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

const JAPANESE =
  "潮が引くと、岩の上には小さな蟹がたくさん残された。子どもたちは崖の小道を下りてきて、それを数えた。";
const ARABIC =
  "عندما ينحسر المد تبقى على الصخور سرطانات صغيرة كثيرة، وينزل الأطفال درب الجرف ليعدّوها. ";

// Books of the kinds whose pages run otherwise than left to right, each with chapters of
// numbered paragraphs ("<chapter>-<paragraph>" opens every paragraph) so a page can be told
// by the first paragraph that starts on it:
// - "vertical": Japanese in vertical lines (writing-mode vertical-rl), pages right to left;
// - "rtl": Arabic, right to left;
// - "ltr": English; media: true puts a section holding only a picture and one holding only
//   a sound after the first chapter.
export function makeDirectedEpub({ title, kind, chapters = 2, paragraphs = 30, media = false }) {
  const language = { vertical: "ja", rtl: "ar", ltr: "en" }[kind];
  const sentence = { vertical: JAPANESE, rtl: ARABIC, ltr: LOREM }[kind];
  const head =
    kind === "vertical" ? `<link rel="stylesheet" type="text/css" href="vertical.css"/>` : "";
  const sections = [];
  const toc = [];
  for (let c = 1; c <= chapters; c++) {
    const body = [`<h1>${c}-0</h1>`];
    for (let p = 1; p <= paragraphs; p++)
      body.push(`<p>${c}-${p} ${escape(sentence.repeat(kind === "ltr" ? 2 : 3))}</p>`);
    const href = `ch${c}.xhtml`;
    sections.push({
      href,
      text: xhtml(`Chapter ${c}`, body.join("\n"), {
        head,
        lang: language,
        dir: kind === "rtl" ? "rtl" : "",
      }),
    });
    toc.push({ label: `Chapter ${c}`, href });
    if (media && c === 1)
      sections.push(
        {
          href: "picture.xhtml",
          text: xhtml("Picture", `<div><img src="picture.png" alt=""/></div>`),
        },
        {
          href: "sound.xhtml",
          text: xhtml("Sound", `<audio controls="controls" src="sound.wav"></audio>`),
        },
      );
  }
  const files = [];
  if (kind === "vertical")
    files.push([
      "vertical.css",
      "html { writing-mode: vertical-rl; -webkit-writing-mode: vertical-rl; }",
      "text/css",
    ]);
  if (media)
    files.push(
      ["picture.png", makePng(300, 400), "image/png"],
      ["sound.wav", makeWav(), "audio/wav"],
    );
  return makeBook({
    title,
    language,
    sections,
    files,
    toc,
    spine: kind === "ltr" ? "" : 'page-progression-direction="rtl"',
  });
}

// A fixed-layout book: pages of 600 × 800 CSS pixels as their viewports declare, each a
// block filling the page with its number in large type at the bottom right corner; the
// block is coloured, except on the last page, whose picture is its body's background.
export function makeFixedLayoutEpub({ title, pages = 3 }) {
  const sections = [];
  const toc = [];
  for (let n = 1; n <= pages; n++) {
    const href = `page${n}.xhtml`;
    sections.push({
      href,
      properties: n % 2 ? "page-spread-right" : "page-spread-left",
      text: xhtml(
        `Page ${n}`,
        `<div id="sheet" style="position:absolute;left:0;top:0;width:600px;height:800px;${n < pages ? "background:#c8e0f0" : ""}">` +
          `<p id="corner" style="position:absolute;right:10px;bottom:10px;margin:0;font-size:60px">P${n}</p></div>`,
        {
          head: `<meta name="viewport" content="width=600, height=800"/><style>html, body { margin: 0; padding: 0; width: 600px; height: 800px; }${n === pages ? " body { background: url(backdrop.png) no-repeat; }" : ""}</style>`,
        },
      ),
    });
    toc.push({ label: `Page ${n}`, href });
  }
  return makeBook({
    title,
    sections,
    files: [["backdrop.png", makePng(60, 80), "image/png"]],
    toc,
    metadata: `<meta property="rendition:layout">pre-paginated</meta><meta property="rendition:spread">none</meta>`,
  });
}
