// The first script of a module frame. It gives the module `window.readingModule` (its saved
// state and texts), puts the frame's content-security policy in place, writes the module's
// document back with every script loaded from a blob: address made here, and reports
// readiness, height, state, texts and errors to the hosting page.
import { isModuleState, isModuleTexts } from "../module-attrs";
import { envelope, FRAME_POLICY, readHostMessage, type FramePayload } from "../protocol";

const STATE_LIMIT_BYTES = 65_536;
const OVERLAYS =
  '[role="dialog"], [role="listbox"], [role="menu"], [role="tooltip"], [data-slot="popover-content"]';
const OVERLAY_ROOM = 48;
const STRETCHED_OVERLAY = 480;

const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

function boot(script: HTMLScriptElement): void {
  const token = script.getAttribute("data-token") ?? "";
  let state = JSON.parse(script.getAttribute("data-state") ?? "{}") as Record<string, unknown>;
  let texts = JSON.parse(script.getAttribute("data-texts") ?? "{}") as Record<string, string>;
  const payload = JSON.parse(script.getAttribute("data-document") ?? "null") as FramePayload;
  let textEditing = false;

  const send = (type: string, value?: unknown) =>
    window.parent.postMessage(envelope(token, type, value), "*");
  const dispatch = (name: string) => window.dispatchEvent(new Event(name));

  const policy = document.createElement("meta");
  policy.httpEquiv = "Content-Security-Policy";
  policy.content = FRAME_POLICY;
  document.head.prepend(policy);

  Object.defineProperty(window, "readingModule", {
    value: Object.freeze({
      getState: () => JSON.parse(JSON.stringify(state)) as Record<string, unknown>,
      isTextEditing: () => textEditing,
      getText: (id: string, fallback: string) => (Object.hasOwn(texts, id) ? texts[id] : fallback),
      setText(id: unknown, value: unknown) {
        if (!textEditing) return;
        if (typeof id !== "string" || id === "" || typeof value !== "string")
          throw new Error("文字需要稳定 ID 和文本内容");
        const next = { ...texts, [id]: value };
        if (utf8Bytes(JSON.stringify(next)) > STATE_LIMIT_BYTES)
          throw new Error("模块文字最多 64 KB");
        texts = next;
        dispatch("reading:texts");
        send("texts", texts);
      },
      setState(next: unknown) {
        let copy: unknown;
        try {
          copy = JSON.parse(JSON.stringify(next));
        } catch {
          copy = null;
        }
        if (
          typeof copy !== "object" ||
          copy === null ||
          Array.isArray(copy) ||
          utf8Bytes(JSON.stringify(copy)) > STATE_LIMIT_BYTES
        )
          throw new Error("状态必须是 JSON 对象（最多 64 KB）");
        state = copy as Record<string, unknown>;
        dispatch("reading:state");
        send("state", state);
      },
    }),
    writable: false,
    configurable: false,
    enumerable: true,
  });

  window.addEventListener("message", (event) => {
    if (event.source !== window.parent) return;
    const message = readHostMessage(event.data, token);
    if (!message) return;
    if (message.type === "state" && isModuleState(message.value)) {
      state = message.value;
      dispatch("reading:state");
    } else if (message.type === "texts" && isModuleTexts(message.value)) {
      texts = message.value;
      dispatch("reading:texts");
    } else if (message.type === "textEditing") {
      textEditing = message.value;
      dispatch("reading:text-editing");
    }
  });

  // While texts are edited the module's own interactions pause; the browser's selection and
  // typing into text fields go on.
  const pause = (event: Event) => {
    if (!textEditing) return;
    event.stopImmediatePropagation();
    if (event.type === "click") event.preventDefault();
  };
  for (const type of ["click", "pointerdown", "mousedown", "keydown"])
    document.addEventListener(type, pause, true);

  window.addEventListener(
    "error",
    (event) => send("error", (event as ErrorEvent).message || "模块资源加载失败"),
    true,
  );
  window.addEventListener("unhandledrejection", (event) => {
    const reason: unknown = event.reason;
    send("error", reason instanceof Error ? reason.message : String(reason));
  });

  document.addEventListener("DOMContentLoaded", () => measureHeights(send));

  // The module's scripts keep their parse order and the normal DOM-ready timing: they are
  // written into the parser at this point. Each written tag holds only a generated address.
  const urls = payload.sources.map((source) =>
    URL.createObjectURL(new Blob([source], { type: "text/javascript" })),
  );
  window.addEventListener("load", () => urls.forEach((url) => URL.revokeObjectURL(url)));
  let text = payload.chunks[0] ?? "";
  urls.forEach((url, i) => {
    text += `<script src="${url}"></script>${payload.chunks[i + 1] ?? ""}`;
  });
  if (payload.css) {
    const style = document.createElement("style");
    style.textContent = payload.css;
    document.head.append(style);
  }
  document.write(text);
}

function overlayExtent(): number {
  let largest = -1;
  for (const element of document.querySelectorAll<HTMLElement>(OVERLAYS)) {
    if (element.getClientRects().length === 0) continue;
    const style = getComputedStyle(element);
    if (style.visibility === "hidden") continue;
    const stretched = style.position === "fixed" && style.top !== "auto" && style.bottom !== "auto";
    const extent = stretched
      ? STRETCHED_OVERLAY
      : Math.max(element.scrollHeight, element.getBoundingClientRect().height);
    largest = Math.max(largest, extent);
  }
  return largest < 0 ? 0 : largest + OVERLAY_ROOM;
}

function measureHeights(send: (type: string, value?: unknown) => void): void {
  const body = document.body;
  const root = document.getElementById("reading-module-root");
  let last = -1;
  let ready = false;
  const measure = () => {
    let height: number;
    if (root) {
      const style = getComputedStyle(body);
      height =
        root.getBoundingClientRect().height +
        parseFloat(style.paddingTop) +
        parseFloat(style.paddingBottom) +
        overlayExtent();
    } else {
      height = body.getBoundingClientRect().height;
    }
    height = Math.ceil(height);
    if (height !== last) {
      last = height;
      send("height", height);
    }
    if (!ready) {
      ready = true;
      send("ready");
    }
  };
  measure();
  const sizes = new ResizeObserver(measure);
  sizes.observe(body);
  if (root) {
    sizes.observe(root);
    new MutationObserver(measure).observe(body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["class", "style", "hidden"],
    });
  }
}

const self = document.currentScript;
if (self instanceof HTMLScriptElement) boot(self);
