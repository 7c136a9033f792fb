// The messages between a module frame and the page that hosts it. Both sides check every
// message: the channel, the build's token, the type and the value's shape and size.
import { firstUnits } from "@/lib/utf16";
import { isModuleState, isModuleTexts } from "./module-attrs";

export const MODULE_CHANNEL = "reading-module-v1";

export const ERROR_TEXT_LIMIT = 300;
export const FRAME_MIN_HEIGHT = 80;
export const FRAME_MAX_HEIGHT = 1200;

export type FrameMessage =
  | { type: "ready" }
  | { type: "height"; value: number }
  | { type: "state"; value: Record<string, unknown> }
  | { type: "texts"; value: Record<string, string> }
  | { type: "error"; value: string };

export type HostMessage =
  | { type: "state"; value: Record<string, unknown> }
  | { type: "texts"; value: Record<string, string> }
  | { type: "textEditing"; value: boolean };

export interface Envelope {
  channel: typeof MODULE_CHANNEL;
  token: string;
  type: string;
  value?: unknown;
}

export function envelope(token: string, type: string, value?: unknown): Envelope {
  return { channel: MODULE_CHANNEL, token, type, value };
}

function isEnvelope(data: unknown, token: string): data is Envelope {
  if (typeof data !== "object" || data === null || Array.isArray(data)) return false;
  const d = data as Record<string, unknown>;
  return d.channel === MODULE_CHANNEL && d.token === token && typeof d.type === "string";
}

// A frame's message for this build, or null for anything else. Invalid states and text
// dictionaries are dropped here, so that nothing of the wrong shape reaches the node.
export function readFrameMessage(data: unknown, token: string): FrameMessage | null {
  if (!isEnvelope(data, token)) return null;
  const { type, value } = data;
  switch (type) {
    case "ready":
      return { type };
    case "height":
      return typeof value === "number" && Number.isFinite(value) ? { type, value } : null;
    case "state":
      return isModuleState(value) ? { type, value } : null;
    case "texts":
      return isModuleTexts(value) ? { type, value } : null;
    case "error":
      return typeof value === "string"
        ? { type, value: firstUnits(value, ERROR_TEXT_LIMIT) }
        : null;
    default:
      return null;
  }
}

// The host's message for this build, or null (the bridge's side of the check).
export function readHostMessage(data: unknown, token: string): HostMessage | null {
  if (!isEnvelope(data, token)) return null;
  const { type, value } = data;
  switch (type) {
    case "state":
      return isModuleState(value) ? { type, value } : null;
    case "texts":
      return isModuleTexts(value) ? { type, value } : null;
    case "textEditing":
      return { type, value: value === true };
    default:
      return null;
  }
}

export function frameHeight(value: number): number {
  return Math.min(FRAME_MAX_HEIGHT, Math.max(FRAME_MIN_HEIGHT, Math.ceil(value)));
}

// The frame's content-security policy. The bridge puts it in place before any module code
// runs and after the bridge and the runtime have loaded: in an opaque-origin document
// WebKitGTK matches no source expression against the app's own scheme, so once a policy of
// the document's own exists, only scripts the frame makes itself (blob:) can load.
export const FRAME_POLICY =
  "default-src 'none'; script-src blob:; style-src 'unsafe-inline'; img-src data: blob:; " +
  "font-src data:; connect-src 'none'; frame-src 'none'; worker-src 'none'; base-uri 'none'; " +
  "form-action 'none'";

// What the boot script carries: the module's document split at its scripts, which the
// bridge writes back with each script's source in a frame-made blob: address, and a React
// module's style sheet (set as text, so no markup of its own can reach the document).
export interface FramePayload {
  chunks: string[];
  sources: string[];
  css: string;
}
