// The editor's schema, built once from the extension list on first use and shared by every
// editor, read-only view and conversion.
import { getSchema } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import { editorExtensions } from "./extensions";

let schema: Schema | null = null;

export function editorSchema(): Schema {
  schema ??= getSchema(editorExtensions);
  return schema;
}
