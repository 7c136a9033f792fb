// Thrown before any request when the provider's key is missing.
export class NoApiKeyError extends Error {
  constructor(label: string) {
    super(`未配置 ${label} API Key，请在设置中填写。`);
    this.name = "NoApiKeyError";
  }
}
