// The DSML leak guard: the service sometimes writes its tool-call markup into the answer
// text instead of returning tool calls. The markup is cut out of the content and, where it
// names tools, turned back into tool calls.
import { firstUnits } from "@/lib/utf16";
import type { LlmResponse, LlmToolCall } from "./types";

// "<", an optional "/", one or two bars (full-width or plain), "DSML", one or two bars.
const MARKER = /<\/?[｜|]{1,2}DSML[｜|]{1,2}/;
const INVOKE = /<[｜|]{1,2}DSML[｜|]{1,2}invoke\s+name="([^"]+)"\s*>/g;
const PARAMETER = /<[｜|]{1,2}DSML[｜|]{1,2}parameter\s+name="([^"]+)"[^>]*>([^<]*)/g;

function parameterValue(raw: string): string {
  const value = raw.trim();
  return value.length >= 2 && value.startsWith('"') && value.endsWith('"')
    ? value.slice(1, -1)
    : value;
}

export function salvageDsmlToolCalls(response: LlmResponse): LlmResponse {
  const content = response.content;
  const first = content ? MARKER.exec(content) : null;
  if (!first) return response;
  console.warn("[llm] 检测到 DSML 工具标记泄漏为正文，已拦截", firstUnits(content, 200));

  const invokes = [...content.matchAll(INVOKE)];
  const salvaged: LlmToolCall[] = invokes.map((tag, i) => {
    const bodyStart = tag.index + tag[0].length;
    const bodyEnd = invokes[i + 1]?.index ?? content.length;
    // A Map keeps the first position of a name while a later value replaces the earlier.
    const params = new Map<string, string>();
    for (const p of content.slice(bodyStart, bodyEnd).matchAll(PARAMETER))
      params.set(p[1]!, parameterValue(p[2]!));
    return {
      id: `dsml-salvaged-${i + 1}`,
      type: "function",
      function: { name: tag[1]!, arguments: JSON.stringify(Object.fromEntries(params)) },
    };
  });

  const cleaned = content.slice(0, first.index).trimEnd();
  if (salvaged.length === 0) return { ...response, content: cleaned };
  return {
    ...response,
    content: cleaned,
    finishReason: "tool_calls",
    toolCalls: [...(response.toolCalls ?? []), ...salvaged],
    salvaged: true,
  };
}
