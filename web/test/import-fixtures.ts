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

export async function makeEpub(options: {
  title?: string;
  creator?: string;
  language?: string;
  chapters: { file: string; body: string }[];
  nav: EpubNavEntry[];
}): Promise<Uint8Array> {
  const zip = new JSZip();
  zip.file("mimetype", "application/epub+zip", { compression: "STORE" });
  zip.file(
    "META-INF/container.xml",
    '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">' +
      '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
  );
  const manifest = options.chapters
    .map((c, i) => `<item id="c${i}" href="${c.file}" media-type="application/xhtml+xml"/>`)
    .join("");
  const spine = options.chapters.map((_, i) => `<itemref idref="c${i}"/>`).join("");
  zip.file(
    "OEBPS/content.opf",
    '<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">' +
      '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:test</dc:identifier>' +
      (options.title !== undefined ? `<dc:title>${options.title}</dc:title>` : "") +
      (options.creator ? `<dc:creator>${options.creator}</dc:creator>` : "") +
      (options.language ? `<dc:language>${options.language}</dc:language>` : "") +
      `</metadata><manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>${manifest}</manifest>` +
      `<spine>${spine}</spine></package>`,
  );
  zip.file(
    "OEBPS/nav.xhtml",
    '<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">' +
      `<head><title>nav</title></head><body><nav epub:type="toc">${navList(options.nav)}</nav></body></html>`,
  );
  for (const c of options.chapters) {
    zip.file(
      `OEBPS/${c.file}`,
      `<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>${c.file}</title></head><body>${c.body}</body></html>`,
    );
  }
  return zip.generateAsync({ type: "uint8array" });
}
