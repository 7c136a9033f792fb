// Failures whose text a library wrote for developers (libcurl's messages, a service's HTTP
// status with its JSON body) said as a Chinese sentence a user can act on. The original text
// stays with the caller, for the log.

const NETWORK: [RegExp, string][] = [
  [
    /Could not resolve (host|proxy)|Couldn't resolve host|Name or service not known|Temporary failure in name resolution/i,
    "找不到服务器（域名无法解析），请检查网络连接",
  ],
  [
    /Connection refused|Couldn't connect to server|Failed to connect|Network is unreachable|No route to host/i,
    "连不上服务器，请检查网络连接，或稍后再试",
  ],
  [/timed out|Timeout was reached/i, "连接服务器超时，请检查网络后重试"],
  [/SSL|TLS|certificate/i, "无法与服务器建立安全连接（证书或加密协商失败）"],
  [
    /Connection reset|Recv failure|Send failure|Empty reply from server|transfer closed/i,
    "与服务器的连接中断了，请重试",
  ],
];

// "DeepSeek 401: {…}", the LLM client's failure for an answer outside 2xx.
const SERVICE_STATUS = /^(DeepSeek|硅基流动|SiliconFlow) (\d{3}): /;

function statusSentence(service: string, status: number): string | null {
  if (status === 401 || status === 403) return `${service} 拒绝了 API Key，请在设置中检查或更换`;
  if (status === 402) return `${service} 账户余额不足，请充值后重试`;
  if (status === 429) return `${service} 请求过多或额度已用尽，请稍后重试`;
  if (status >= 500) return `${service} 服务暂时不可用（HTTP ${status}），请稍后重试`;
  return null;
}

const CJK = /[\u3400-\u9fff]/;

// The sentence for a failure text, or null when the text is already the system's own. A
// Chinese lead-in before a library's detail ("下载音频失败: Could not resolve host: …") is
// kept in front of the sentence.
export function failureSentence(text: string): string | null {
  const status = SERVICE_STATUS.exec(text);
  if (status) return statusSentence(status[1]!, Number(status[2]));
  const rule = NETWORK.find(([pattern]) => pattern.test(text));
  if (!rule) return null;
  const colon = text.search(/[:：]/);
  const lead = colon > 0 ? text.slice(0, colon).trim() : "";
  return lead && CJK.test(lead) ? `${lead}：${rule[1]}` : rule[1];
}

// Whether a key in the settings would mend the failure: a missing key ("未配置 … API Key",
// "请先在…设置中填写 DeepSeek API Key") or one the service refused.
export function failureNeedsKey(text: string): boolean {
  return (
    /API Key/.test(text) ||
    /^(DeepSeek|硅基流动|SiliconFlow) 40[13]: /.test(text) ||
    /InvalidApiKey|Authentication Fails/i.test(text)
  );
}
