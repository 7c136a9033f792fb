// Import failures travel as texts holding an upper-case code (or "HTTP" and a status); every
// door of the import recognises them by substring and turns them into a code or a user text.
import { failureSentence } from "@/lib/failure-sentence";
import { IMPORT_SOURCE_LIMIT_MS } from "@/library/books-store";

// The order decides when a text holds several codes. The resolvers' longer codes
// ("XIAOYUZHOU_AUDIO_NOT_FOUND", "RSS_ENCLOSURE_NOT_FOUND") count as the shorter ones.
export const IMPORT_ERROR_CODES = [
  "DUPLICATE",
  "ZHIHU_LOGIN_REQUIRED",
  "ZHIHU_RISK_WALL",
  "ZHIHU_CHALLENGE_FAILED",
  "ZHIHU_TIMEOUT",
  "UNSUPPORTED_PODCAST_SOURCE",
  "XIAOYUZHOU_PRIVATE_MEDIA",
  "RSS_EPISODE_NOT_FOUND",
  "AUDIO_NOT_FOUND",
  "ENCLOSURE_NOT_FOUND",
  "RSS_NO_ITEMS",
  "RSS_PARSE_FAILED",
  "READABILITY_FAILED",
  "SCANNED_PDF",
  "IMPORT_TIMEOUT",
  "FILE_TOO_LARGE",
  "NOT_A_WEB_PAGE",
] as const;

const HTTP_STATUS = /\bHTTP \d+/;

export function importErrorCode(text: string | null | undefined): string {
  if (!text) return "PARSE_FAILED";
  const code = IMPORT_ERROR_CODES.find((c) => text.includes(c));
  if (code) return code;
  const http = HTTP_STATUS.exec(text);
  return http ? http[0].replace(" ", "_") : "PARSE_FAILED";
}

// Tried in order: the first rule whose test holds gives the message.
const MESSAGE_RULES: { test: (text: string) => string | null }[] = [
  rule(
    ["UNSUPPORTED_PODCAST_SOURCE"],
    "暂不支持该播客来源（如 Apple / Spotify），目前支持小宇宙和标准 RSS / Fireside",
  ),
  rule(["XIAOYUZHOU_PRIVATE_MEDIA"], "该单集为付费 / 会员内容，无法获取音频"),
  rule(["RSS_EPISODE_NOT_FOUND"], "未在该播客 RSS 中找到这一期，请确认是单集链接"),
  rule(
    ["AUDIO_NOT_FOUND", "ENCLOSURE_NOT_FOUND", "RSS_NO_ITEMS", "RSS_PARSE_FAILED"],
    "未能从该链接解析出播客音频，请确认地址是否正确",
  ),
  rule(["ZHIHU_LOGIN_REQUIRED"], "该知乎回答需要登录才能查看，暂时无法导入"),
  rule(["ZHIHU_RISK_WALL"], "知乎触发了安全验证，请稍后再试"),
  rule(["ZHIHU_CHALLENGE_FAILED"], "知乎安全验证未通过，请稍后重试"),
  rule(["ZHIHU_TIMEOUT"], "抓取知乎回答超时，请检查网络后重试"),
  rule(["ZHIHU_"], "知乎回答抓取失败，请稍后重试"),
  rule(["HTTP 403", "HTTP 401"], "该网页需要登录才能访问，无法导入"),
  {
    test: (text) => {
      const http = HTTP_STATUS.exec(text);
      return http ? "网页访问失败（" + http[0] + "），请检查地址是否正确" : null;
    },
  },
  rule(["READABILITY_FAILED"], "无法提取正文，该页面可能需要 JavaScript 渲染或登录"),
  rule(["NOT_A_WEB_PAGE"], "该链接打开的不是网页，而是图片、压缩包等文件，无法作为文章导入"),
  rule(["Unsupported format"], "暂不支持这种格式"),
  rule(["IMPORT_TIMEOUT"], "处理超过 " + IMPORT_SOURCE_LIMIT_MS / 60_000 + " 分钟仍未完成，已跳过"),
  {
    test: (text) => {
      const sizes = /FILE_TOO_LARGE: (\d+) MB > (\d+) MB/.exec(text);
      return sizes ? `文件太大（${sizes[1]} MB），文本文件最大支持 ${sizes[2]} MB` : null;
    },
  },
];

function rule(needles: string[], message: string) {
  return { test: (text: string) => (needles.some((n) => text.includes(n)) ? message : null) };
}

export function importErrorMessage(text: string | null | undefined, fallback: string): string {
  if (!text) return fallback;
  for (const r of MESSAGE_RULES) {
    const message = r.test(text);
    if (message !== null) return message;
  }
  return fallback;
}

// Why one file of a batch failed, for the list beside the batch's toasts: the user text of a
// known failure, else the failure's own text (a library's said as a sentence).
export function importFailureReason(text: string): string {
  const own = text.replace(/^(Error: )+/, "").trim();
  return importErrorMessage(text, failureSentence(own) ?? (own || "解析失败"));
}
