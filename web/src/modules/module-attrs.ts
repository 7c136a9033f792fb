// The record of an interactive module as its editor node keeps it, and the checks every
// stored, pasted or updated module must pass.
import { MODULE_SOURCE_LIMIT_BYTES } from "./limits";

export type ModuleFormat = "html" | "react";
export type ModuleLayout = "block" | "left" | "right";

export interface ModuleAttrs {
  version: number;
  format: ModuleFormat;
  code: string;
  html: string;
  title: string;
  state: Record<string, unknown>;
  texts: Record<string, string>;
  layout: ModuleLayout;
  width: number;
}

export const MODULE_ATTR_DEFAULTS: ModuleAttrs = {
  version: 1,
  format: "html",
  code: "",
  html: "",
  title: "自定义模块",
  state: {},
  texts: {},
  layout: "block",
  width: 100,
};

const MODULE_HTML_LIMIT_BYTES = 524_288;
const MODULE_STATE_LIMIT_BYTES = 65_536;
const TITLE_LIMIT = 120;

const encoder = new TextEncoder();
const utf8Bytes = (text: string) => encoder.encode(text).length;

// Only values that JSON keeps as they are: no NaN or Infinity, nothing JSON drops or
// refuses, and no class instances (a Date or a Map would come back as something else).
function isPlainJson(value: unknown, seen: Set<object>): boolean {
  switch (typeof value) {
    case "string":
    case "boolean":
      return true;
    case "number":
      return Number.isFinite(value);
    case "object": {
      if (value === null) return true;
      if (seen.has(value)) return false;
      seen.add(value);
      let ok: boolean;
      if (Array.isArray(value)) {
        ok = value.every((item) => isPlainJson(item, seen));
      } else {
        const proto = Object.getPrototypeOf(value);
        ok =
          (proto === Object.prototype || proto === null) &&
          Object.values(value).every((item) => isPlainJson(item, seen));
      }
      seen.delete(value);
      return ok;
    }
    default:
      return false;
  }
}

export function isModuleState(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  if (!isPlainJson(value, new Set())) return false;
  return utf8Bytes(JSON.stringify(value)) <= MODULE_STATE_LIMIT_BYTES;
}

export function isModuleTexts(value: unknown): value is Record<string, string> {
  return isModuleState(value) && Object.values(value).every((text) => typeof text === "string");
}

const has = (attrs: Record<string, unknown>, key: keyof ModuleAttrs) =>
  Object.hasOwn(attrs, key) && attrs[key] !== undefined;

// Throws the first broken rule's message; only the attributes present are checked, so an
// update of some attributes checks just those.
export function validateModuleAttrs(attrs: Record<string, unknown>): void {
  const { version, format, code, html, title, state, texts, layout, width } = attrs;
  if (has(attrs, "version") && version !== 1) throw new Error("交互模块版本不受支持");
  if (has(attrs, "format") && format !== "html" && format !== "react")
    throw new Error("模块代码格式不受支持");
  if (
    has(attrs, "code") &&
    (typeof code !== "string" || utf8Bytes(code) > MODULE_SOURCE_LIMIT_BYTES)
  )
    throw new Error("模块代码最多 512 KB");
  if (has(attrs, "html") && (typeof html !== "string" || utf8Bytes(html) > MODULE_HTML_LIMIT_BYTES))
    throw new Error("交互模块 HTML 超出限制");
  if (has(attrs, "title") && (typeof title !== "string" || [...title].length > TITLE_LIMIT))
    throw new Error("交互模块标题不合法");
  if (has(attrs, "state") && !isModuleState(state))
    throw new Error("交互模块状态必须是有效的 JSON 对象（最多 64 KB）");
  if (has(attrs, "texts") && !isModuleTexts(texts))
    throw new Error("模块文字必须是文本字典（最多 64 KB）");
  if (has(attrs, "layout") && layout !== "block" && layout !== "left" && layout !== "right")
    throw new Error("交互模块排版不受支持");
  if (
    has(attrs, "width") &&
    (typeof width !== "number" || !Number.isFinite(width) || width < 25 || width > 100)
  )
    throw new Error("交互模块宽度必须为 25–100");
}
