// The document a module frame loads: the module's HTML without what could reach outside it,
// behind the bridge script, which carries the module's state, texts and scripts.
import bridgePath from "virtual:reading-module-bridge";
import { checkModuleHtml, scriptType } from "./module-html";
import type { FramePayload } from "./protocol";

export const RUNTIME_PATH = "/module-runtime/react.js";

export interface CompiledModule {
  code: string;
  css: string;
}

const STRIPPED = "meta, base, iframe, frame, frameset, object, embed, link";
const BASE_STYLE =
  "html{overflow-x:hidden}body{display:flow-root;margin:0;box-sizing:border-box;min-width:0}" +
  "*,*::before,*::after{box-sizing:border-box}img,svg,canvas{max-width:100%}";

const absolute = (path: string) => new URL(path, window.location.href).href;

// Splits the module's markup at its scripts: each script becomes a numbered comment, whose
// exact text (it holds the build's token) marks where the bridge writes it back.
function payloadOf(doc: Document, token: string, compiled: CompiledModule | null): FramePayload {
  const sources: string[] = [];
  const marker = (index: number) => `reading-module-script:${token}:${index}`;
  for (const script of doc.querySelectorAll("script")) {
    if (scriptType(script) === "application/json") continue;
    const index = sources.push(script.text) - 1;
    script.replaceWith(doc.createComment(marker(index)));
  }
  if (compiled) {
    const root = doc.createElement("div");
    root.id = "reading-module-root";
    doc.body.append(root, doc.createComment(marker(sources.push(compiled.code) - 1)));
  }
  const bodyTag = doc.body.cloneNode(false) as HTMLElement;
  const text =
    `${doc.head.innerHTML}</head>${bodyTag.outerHTML.replace(/<\/body>$/, "")}` +
    `${doc.body.innerHTML}</body>`;
  const chunks = text.split(new RegExp(`<!--reading-module-script:${token}:\\d+-->`));
  return { chunks, sources, css: compiled?.css ?? "" };
}

export function buildModuleDocument(
  html: string,
  token: string,
  state: Record<string, unknown>,
  compiled: CompiledModule | null,
  texts: Record<string, string>,
): string {
  const doc = checkModuleHtml(html);
  doc.querySelectorAll(STRIPPED).forEach((element) => element.remove());
  const payload = payloadOf(doc, token, compiled);

  // Made by the parser, the document has no browsing context: nothing in it loads or runs.
  const frame = new DOMParser().parseFromString("<!doctype html>", "text/html");
  const root = frame.documentElement;
  for (const attr of doc.documentElement.attributes) root.setAttribute(attr.name, attr.value);
  root.replaceChildren(frame.head);
  const charset = frame.createElement("meta");
  charset.setAttribute("charset", "utf-8");
  const style = frame.createElement("style");
  style.textContent = BASE_STYLE;
  frame.head.replaceChildren(charset, style);
  if (compiled) {
    const runtime = frame.createElement("script");
    runtime.src = absolute(RUNTIME_PATH);
    frame.head.append(runtime);
  }
  const boot = frame.createElement("script");
  boot.src = absolute(bridgePath);
  boot.setAttribute("data-token", token);
  boot.setAttribute("data-state", JSON.stringify(state));
  boot.setAttribute("data-texts", JSON.stringify(texts));
  boot.setAttribute("data-document", JSON.stringify(payload));
  frame.head.append(boot);

  return `<!doctype html>${root.outerHTML}`;
}
