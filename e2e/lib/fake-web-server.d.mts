export interface FakeWebRequest {
  method: string;
  path: string;
  userAgent: string;
}
export interface FakeWebServer {
  port: number;
  base: string;
  requests: FakeWebRequest[];
  close(): Promise<void>;
}
export function startFakeWebServer(options?: {
  port?: number;
  host?: string;
}): Promise<FakeWebServer>;
export const EPISODE_AUDIO: Buffer;
export function paragraphArticle(name: string): {
  title: string;
  paragraphs: string[];
  page(meta: string): string;
};
