// Small import fixtures made in the tests: PDFs written object by object, EPUBs zipped
// with JSZip.
import JSZip from "jszip";

function pdfString(text: string): string {
  return "(" + text.replace(/[\\()]/g, (c) => "\\" + c) + ")";
}

// Each page is its text, or null for a page that holds only an image.
export function makePdf(options: { title?: string; pages: (string | null)[] }): Uint8Array {
  const objects: string[] = [];
  const add = (body: string) => objects.push(body) && objects.length;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add(""); // the page tree, filled in below
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids: number[] = [];
  for (const text of options.pages) {
    const stream =
      text === null
        ? "q 100 0 0 100 50 600 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q"
        : `BT /F1 12 Tf 72 720 Td ${pdfString(text)} Tj ET`;
    const content = add(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
    kids.push(
      add(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`),
    );
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
  const info = options.title === undefined ? 0 : add(`<< /Title ${pdfString(options.title)} >>`);

  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R${info ? ` /Info ${info} 0 R` : ""} >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(out);
}

export interface EpubNavEntry {
  label: string;
  href: string;
  children?: EpubNavEntry[];
}

function navList(entries: EpubNavEntry[]): string {
  return (
    "<ol>" +
    entries
      .map((e) => `<li><a href="${e.href}">${e.label}</a>${e.children?.length ? navList(e.children) : ""}</li>`)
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
