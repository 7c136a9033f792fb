export function makePdf(options: {
  title?: string;
  pages: (string | string[] | null)[];
}): Uint8Array;
