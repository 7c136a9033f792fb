// Library texts said as the sentences users read, and which failures a key would mend.
import { describe, expect, it } from "vitest";
import { failureNeedsKey, failureSentence } from "./failure-sentence";

describe("failure sentences", () => {
  it.each([
    [
      'DeepSeek 401: {"error":{"message":"Authentication Fails, Your api key: ****abcd is invalid"',
      "DeepSeek 拒绝了 API Key，请在设置中检查或更换",
    ],
    ["DeepSeek 402: Insufficient Balance", "DeepSeek 账户余额不足，请充值后重试"],
    ["DeepSeek 503: upstream down", "DeepSeek 服务暂时不可用（HTTP 503），请稍后重试"],
    [
      "error sending request for url (https://api.deepseek.com/chat/completions): Could not resolve host: api.deepseek.com",
      "找不到服务器（域名无法解析），请检查网络连接",
    ],
    [
      "error sending request for url (https://x/): Failed to connect to x port 443 after 3 ms: Couldn't connect to server",
      "连不上服务器，请检查网络连接，或稍后再试",
    ],
    [
      "error sending request for url (https://x/): Operation timed out after 30000 milliseconds",
      "连接服务器超时，请检查网络后重试",
    ],
    [
      "下载音频失败: Could not resolve host: cdn.example",
      "下载音频失败：找不到服务器（域名无法解析），请检查网络连接",
    ],
    // The system's own texts stand.
    ["AI 请求超时（60 秒无响应），请重试", null],
    ["翻译解析失败，请重试", null],
    ["DeepSeek 400: bad request", null],
  ])("%s", (text, sentence) => {
    expect(failureSentence(text)).toBe(sentence);
  });

  it.each([
    ["未配置 DeepSeek API Key，请在设置中填写。", true],
    ["请先在右上角设置中填写 DeepSeek API Key", true],
    ["[AUTH] 百炼 API Key 无效或未授权（HTTP 401）", true],
    ['DeepSeek 401: {"error": {"message": "Authentication Fails"}}', true],
    ["DeepSeek 500: oops", false],
    ["转写任务失败: 音频解码失败", false],
  ])("%s needs a key: %s", (text, needed) => {
    expect(failureNeedsKey(text)).toBe(needed);
  });
});
