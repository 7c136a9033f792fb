// The OPML export and import behind the inbox's buttons: the file dialogs, the file itself and
// the store. Inside the desktop shell only; in a plain browser they do nothing. The views turn
// the answers into their messages.
import { isDesktopApp } from "@/lib/shell";
import { decodeText, xmlDeclaredEncoding } from "@/lib/shell/text-decoding";
import { feedStore } from "./feed-store";
import { buildOpml, parseOpmlFeeds } from "./opml";

export const OPML_FILE_NAME = "岚笺订阅源.opml";

// False when the dialog was cancelled (or outside the shell).
export async function exportSubscriptions(): Promise<boolean> {
  if (!isDesktopApp()) return false;
  const { save } = await import("@/lib/shell/dialog");
  const path = await save({
    defaultPath: OPML_FILE_NAME,
    filters: [{ name: "OPML", extensions: ["opml"] }],
  });
  if (!path) return false;
  const { writeTextFile } = await import("@/lib/shell/fs");
  await writeTextFile(path, buildOpml(feedStore.getState().feeds));
  return true;
}

export type OpmlImportResult =
  | { status: "cancelled" }
  // The file holds no subscription.
  | { status: "empty" }
  | { status: "imported"; added: number };

export async function importSubscriptions(): Promise<OpmlImportResult> {
  if (!isDesktopApp()) return { status: "cancelled" };
  const { open } = await import("@/lib/shell/dialog");
  const path = await open({
    multiple: false,
    filters: [{ name: "OPML", extensions: ["opml", "xml"] }],
  });
  if (!path) return { status: "cancelled" };
  const { readFile } = await import("@/lib/shell/fs");
  const bytes = await readFile(path);
  // Lists from other readers come in any encoding: a byte-order mark, else the XML
  // declaration, else the detector.
  const entries = parseOpmlFeeds(await decodeText(bytes, [xmlDeclaredEncoding(bytes)]));
  if (entries.length === 0) return { status: "empty" };
  return { status: "imported", added: await feedStore.getState().importFeeds(entries) };
}
