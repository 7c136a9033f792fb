// A small PDF written object by object, for import tests: each page is its text in
// Helvetica (one line, or an array of lines down the page), or null for a page that holds
// only an image. Pages are US Letter unless `sizes` gives a page number its [width, height].
function pdfString(text) {
  return "(" + text.replace(/[\\()]/g, (c) => "\\" + c) + ")";
}

export function makePdf(options) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add(""); // the page tree, filled in below
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids = [];
  for (const [i, text] of options.pages.entries()) {
    const [width, height] = options.sizes?.[i + 1] ?? [612, 792];
    const stream =
      text === null
        ? "q 100 0 0 100 50 600 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q"
        : Array.isArray(text)
          ? `BT /F1 11 Tf 14 TL 72 740 Td ${text.map((line) => `${pdfString(line)} Tj T*`).join(" ")} ET`
          : `BT /F1 12 Tf 72 720 Td ${pdfString(text)} Tj ET`;
    const content = add(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
    kids.push(
      add(
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`,
      ),
    );
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
  const info = options.title === undefined ? 0 : add(`<< /Title ${pdfString(options.title)} >>`);

  let out = "%PDF-1.4\n";
  const offsets = [];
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
