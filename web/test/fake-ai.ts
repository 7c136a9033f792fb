// The fake AI services of the end-to-end suites (e2e/lib/fake-ai-server.mjs), typed for
// the suites that drive the real HTTP bridge from Vitest.
// @ts-expect-error -- plain JavaScript shared with the end-to-end suites
import { FAKE_AI_URL as URL, startFakeAiServer as start } from "../../e2e/lib/fake-ai-server.mjs";

export interface FakeAiRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: string;
  json: unknown;
}

export type FakeAiReply = { status?: number; json?: unknown; text?: string } | { hang: true };

export interface FakeAiServer {
  url: string;
  requests: FakeAiRequest[];
  queue(path: string, ...replies: FakeAiReply[]): void;
  close(): Promise<void>;
}

export const FAKE_AI_URL: string = URL;
export const startFakeAiServer: () => Promise<FakeAiServer> = start;
