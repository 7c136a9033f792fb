// What the assistant tools share: their error type, the record of what they use of the
// library and the import, and how they read their arguments.
import type { LibraryBook, Topic } from "@/library/types";

// A failure whose message is meant for the tool's caller.
export class McpToolError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "McpToolError";
  }
}

// The page's answer to one call.
export interface ToolReply {
  id: number;
  ok: boolean;
  result?: unknown;
  error?: string;
}

// One source as the chat import takes it: "url" for a web address.
export interface ToolImportSource {
  kind: string;
  value: string;
}

export interface ToolImportResult {
  status: string;
  title: string;
  bookId?: string;
  importedAgo?: string;
  errorCode?: string;
  reason?: string;
}

export interface McpToolDeps {
  listBooks(): Promise<LibraryBook[]>;
  listTopics(): Promise<Topic[]>;
  getBookRawText(bookId: string): Promise<string>;
  findBookBySourceUrl(url: string): Promise<LibraryBook | null>;
  importToBookshelf(sources: ToolImportSource[]): Promise<ToolImportResult[]>;
  reportResult(reply: ToolReply): Promise<void>;
}

export type ToolArgs = Record<string, unknown>;

// The first of the two keys whose value is text that is not blank, trimmed; "" when neither is.
export function optionalStringArg(args: ToolArgs, key: string, secondKey: string): string {
  for (const k of [key, secondKey]) {
    const value = args[k];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  return "";
}

export function requireStringArg(args: ToolArgs, key: string, secondKey: string): string {
  const value = optionalStringArg(args, key, secondKey);
  if (!value) throw new McpToolError(`缺少 ${key} 参数`);
  return value;
}

function numberOf(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Number(value.trim());
  return Number.NaN;
}

function clamp(value: unknown, fallback: number, min: number, max: number): number {
  const n = numberOf(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.floor(n)));
}

export function clampMaxChars(value: unknown, fallback: number, max: number): number {
  return clamp(value, fallback, 1, max);
}

export function clampOffset(value: unknown, fallback: number, max: number): number {
  return clamp(value, fallback, 0, max);
}
