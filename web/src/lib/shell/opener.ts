// Opens an address (http, https, mailto, tel) in the system's default application.
import { callBridge } from "./core";

export async function openExternalUrl(url: string, openWith?: string): Promise<void> {
  await callBridge(
    "plugin:opener|open_url",
    openWith === undefined ? { url } : { url, with: openWith },
  );
}
