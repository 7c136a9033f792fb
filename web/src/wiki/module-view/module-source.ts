// A module's source is its code or its html, as its format says.
import type { ModuleAttrs, ModuleFormat } from "@/modules/module-attrs";

export const sourceOf = (attrs: ModuleAttrs) =>
  attrs.format === "react" ? attrs.code : attrs.html;

// The attributes that set a format and its source.
export const sourceAttrs = (format: ModuleFormat, text: string) =>
  format === "react" ? { format, code: text } : { format, html: text };
