// Selection translation: a word or phrase is sent with its sentence and comes back with a
// part of speech and a short explanation; a longer passage comes back as a plain
// translation. An answer cut off by the token limit is used as far as it goes.
import { firstUnits } from "@/lib/utf16";
import { callLlm } from "./llm";

export interface TranslationResult {
  translation: string;
  partOfSpeech?: string;
  explanation?: string;
  // The answer hit the token limit or was rescued from broken JSON.
  truncated?: boolean;
  [key: string]: unknown;
}

const SYSTEM_PROMPT =
  "You are an English reading assistant. Respond ONLY with valid JSON, no markdown.";
const SHORT_FORM_MAX_WORDS = 4;
const CONTEXT_UNITS = 200;
const TEMPERATURE = 0.3;

export function translationTokenLimit(text: string): number {
  return Math.min(4096, Math.max(256, Math.ceil(1.2 * text.length) + 120));
}

export function translationPrompt(text: string, context: string): string {
  // An empty text, or one without white space (a Chinese passage), is one piece.
  const pieces = text.trim().split(/\s+/).length;
  if (pieces <= SHORT_FORM_MAX_WORDS)
    return [
      `Word/phrase: "${text}"`,
      `Context: "${firstUnits(context, CONTEXT_UNITS)}"`,
      'JSON format: {"translation":"中文","partOfSpeech":"noun/verb/adj/adv/phrase","explanation":"简短释义"}',
    ].join("\n");
  return [
    `Sentence: "${text}"`,
    'JSON format: {"translation":"中文翻译","partOfSpeech":"","explanation":""}',
  ].join("\n");
}

// The "translation" value of an answer that is not valid JSON, up to its closing quote or
// the end of the text; "" when there is none.
function rescueTranslation(content: string): string {
  const start = /"translation"\s*:\s*"/.exec(content);
  if (!start) return "";
  let i = start.index + start[0].length;
  const from = i;
  while (i < content.length && content[i] !== '"') i += content[i] === "\\" ? 2 : 1;
  const run = content.slice(from, Math.min(i, content.length));
  try {
    return JSON.parse(`"${run}"`) as string;
  } catch {
    return run;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export async function translateText(
  text: string,
  context: string,
  apiKey: string,
): Promise<TranslationResult> {
  const response = await callLlm(
    "translate",
    [
      { role: "system", content: SYSTEM_PROMPT },
      { role: "user", content: translationPrompt(text, context) },
    ],
    {
      responseFormat: "json",
      maxTokens: translationTokenLimit(text),
      temperature: TEMPERATURE,
      apiKey,
    },
  );
  if (!response.content) throw new Error("Empty response");
  const truncated = response.finishReason === "length";

  let parsed: unknown;
  try {
    parsed = JSON.parse(response.content);
  } catch {
    parsed = undefined;
  }
  // Only an object is a result; any other JSON value takes the rescue path like broken JSON.
  if (isObject(parsed))
    return (truncated ? { ...parsed, truncated: true } : parsed) as TranslationResult;

  const rescued = rescueTranslation(response.content);
  if (rescued.trim()) return { translation: rescued, truncated: true };
  throw new Error("翻译解析失败，请重试");
}
