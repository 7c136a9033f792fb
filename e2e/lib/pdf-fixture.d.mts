export function makePdf(options: { title?: string; pages: (string | null)[] }): Uint8Array;
