// What an import starts from: a local path or web address, a file picked in a plain
// browser, or a page the browser extension captured.
export interface ImportSource {
  type: "path" | "file" | "extension";
  // The file path or web address ("path"), the file's name ("file"), the page address ("extension").
  path: string;
  file?: File;
  // The extension's capture; its shape arrives with the extension endpoint.
  extensionPayload?: unknown;
}

// What the background parse of an import reports for a scanned PDF.
export type ScanStatus = "SCANNED_PDF" | "SCANNED_PDF_LOW_INFO" | "AI_SKIPPED";
