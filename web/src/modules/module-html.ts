// The checks an HTML module passes before it is shown: its size, no outside scripts and no
// inline event handlers. They keep modules self-contained; the frame's sandbox and policy,
// not these checks, are what keep a module away from the application.
const HTML_LIMIT_BYTES = 524_288;
const SCRIPT_TYPES = new Set(["", "text/javascript", "application/javascript", "application/json"]);

export const HTML_TOO_LARGE = "模块 HTML 最多 512 KB";
export const OUTSIDE_SCRIPT = "请使用自包含 HTML 和普通 JavaScript；外部脚本与模块导入暂不支持";
export const INLINE_HANDLER = "请使用 addEventListener 绑定交互事件";

export function scriptType(script: Element): string {
  return (script.getAttribute("type") ?? "").trim().toLowerCase();
}

export function checkModuleHtml(html: string): Document {
  if (new TextEncoder().encode(html).length > HTML_LIMIT_BYTES) throw new Error(HTML_TOO_LARGE);
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const script of doc.querySelectorAll("script")) {
    if (script.hasAttribute("src") || !SCRIPT_TYPES.has(scriptType(script)))
      throw new Error(OUTSIDE_SCRIPT);
  }
  for (const element of doc.querySelectorAll("*")) {
    for (const attr of element.attributes) {
      if (/^on/i.test(attr.name) || /^\s*javascript:/i.test(attr.value))
        throw new Error(INLINE_HANDLER);
    }
  }
  return doc;
}
