// Records the reader views and the reader shell pass between them.

// Where an EPUB rendition stands.
export interface ReaderLocation {
  // Start CFI of the page shown; "" when missing.
  cfi: string;
  // Whole percent, 0-100.
  percentage: number;
  // False until the book's locations exist: `percentage` is 0 until then and says nothing.
  percentageKnown: boolean;
  // Href of the book section shown, without fragment; "" when missing.
  href: string;
  atStart: boolean;
  atEnd: boolean;
}

// A text selection as a view reports it: its position as the view can express it, the
// trimmed text, a context text, and where it stands (horizontal centre, top and bottom, in
// pixels of the area that shows the bubble).
export interface SelectionInfo {
  cfiRange: string;
  selectedText: string;
  contextSentence: string;
  x: number;
  y: number;
  yBottom: number;
}

// What the reader shell can ask of the PDF and article views.
export interface NonEpubReaderHandle {
  jumpTo(position: string): void;
  removeHighlight(): void;
  getProgress(): number;
  getCurrentPosition(): string;
}
