// Failure texts from every step of the import, turned into codes and user messages.
import { describe, expect, it } from "vitest";
import { importErrorCode, importErrorMessage } from "./import-messages";

const FALLBACK = "回退文案";

describe("importErrorCode", () => {
  it.each([
    ["", "PARSE_FAILED"],
    [undefined, "PARSE_FAILED"],
    ["DUPLICATE", "DUPLICATE"],
    ["Error: DUPLICATE (wrapped)", "DUPLICATE"],
    // The earlier code of the list wins, and any code beats a status.
    ["ZHIHU_TIMEOUT after HTTP 500", "ZHIHU_TIMEOUT"],
    ["READABILITY_FAILED and DUPLICATE", "DUPLICATE"],
    ["XIAOYUZHOU_AUDIO_NOT_FOUND", "AUDIO_NOT_FOUND"],
    ["RSS_ENCLOSURE_NOT_FOUND", "ENCLOSURE_NOT_FOUND"],
    ["HTTP 502 Bad Gateway", "HTTP_502"],
    ["HTTP 404: 无法访问 http://x/y", "HTTP_404"],
    ["HTTP  404", "PARSE_FAILED"],
    ["Unsupported format: .docx", "PARSE_FAILED"],
    ["NOT_A_WEB_PAGE: image/png", "NOT_A_WEB_PAGE"],
  ])("%j gives %s", (text, code) => {
    expect(importErrorCode(text)).toBe(code);
  });
});

describe("importErrorMessage", () => {
  it.each([
    [
      "UNSUPPORTED_PODCAST_SOURCE",
      "暂不支持该播客来源（如 Apple / Spotify），目前支持小宇宙和标准 RSS / Fireside",
    ],
    ["XIAOYUZHOU_PRIVATE_MEDIA", "该单集为付费 / 会员内容，无法获取音频"],
    ["RSS_EPISODE_NOT_FOUND", "未在该播客 RSS 中找到这一期，请确认是单集链接"],
    ["XIAOYUZHOU_AUDIO_NOT_FOUND", "未能从该链接解析出播客音频，请确认地址是否正确"],
    ["RSS_ENCLOSURE_NOT_FOUND", "未能从该链接解析出播客音频，请确认地址是否正确"],
    ["RSS_NO_ITEMS", "未能从该链接解析出播客音频，请确认地址是否正确"],
    ["RSS_PARSE_FAILED", "未能从该链接解析出播客音频，请确认地址是否正确"],
    ["ZHIHU_LOGIN_REQUIRED", "该知乎回答需要登录才能查看，暂时无法导入"],
    ["ZHIHU_RISK_WALL", "知乎触发了安全验证，请稍后再试"],
    ["ZHIHU_CHALLENGE_FAILED", "知乎安全验证未通过，请稍后重试"],
    ["ZHIHU_TIMEOUT HTTP 500", "抓取知乎回答超时，请检查网络后重试"],
    ["ZHIHU_ANSWER_MISSING", "知乎回答抓取失败，请稍后重试"],
    // The login rule comes before the general status rule and before the extraction rule.
    ["HTTP 403 READABILITY_FAILED", "该网页需要登录才能访问，无法导入"],
    ["HTTP 401", "该网页需要登录才能访问，无法导入"],
    ["HTTP 404: 无法访问 http://localhost:3001/x", "网页访问失败（HTTP 404），请检查地址是否正确"],
    ["READABILITY_FAILED: 无法提取文章正文", "无法提取正文，该页面可能需要 JavaScript 渲染或登录"],
    ["Unsupported format: .docx", "暂不支持这种格式"],
    ["NOT_A_WEB_PAGE: binary", "该链接打开的不是网页，而是图片、压缩包等文件，无法作为文章导入"],
    // A time limit that ran out is the door's own fallback.
    ["Request timed out after 30 s", FALLBACK],
    ["NOT_A_PODCAST", FALLBACK],
    ["network down", FALLBACK],
    ["", FALLBACK],
    [null, FALLBACK],
  ])("%j gives %s", (text, message) => {
    expect(importErrorMessage(text, FALLBACK)).toBe(message);
  });
});
