// The benchmark's book, written object by object.
const escaped = (text) => "(" + text.replace(/[\\()]/g, (c) => "\\" + c) + ")";

// A book-like page: 40 lines of text and a grey picture, the picture an uncompressed
// 200 x 150 image of its own, so the file is some megabytes as scanned-and-typeset books are.
export function makeBook(pages, title) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("");
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  const line = "The tide pools at the north end of the beach fill with anemones and crabs";
  const kids = [];
  for (let p = 1; p <= pages; p++) {
    const pixels = Buffer.alloc(200 * 150);
    for (let i = 0; i < pixels.length; i++) pixels[i] = (i * 7 + p * 13) & 0xff;
    const image = add(
      `<< /Type /XObject /Subtype /Image /Width 200 /Height 150 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length ${pixels.length} >>\nstream\n${pixels.toString("latin1")}\nendstream`,
    );
    const text = Array.from(
      { length: 40 },
      (_, i) => `${escaped(`${p}.${i + 1} ${line}`)} Tj T*`,
    ).join(" ");
    const stream = `q 200 0 0 150 206 40 cm /Im1 Do Q BT /F1 11 Tf 13 TL 56 740 Td ${text} ET`;
    const content = add(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
    kids.push(
      add(
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> /XObject << /Im1 ${image} 0 R >> >> /Contents ${content} 0 R >>`,
      ),
    );
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
  const info = add(`<< /Title ${escaped(title)} >>`);
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info ${info} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}
