// The dialog bridge: native file pickers and message dialogs. A picked file or folder is
// admitted to the file and asset scopes (and stays admitted after a restart).
import { anything, arrayOf, nothing, oneOf, string } from "./answer-check";
import { callBridge } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
  // The folder picked becomes the knowledge base's, the one folder the shell lets the
  // knowledge-base commands act in (remembered across starts).
  knowledgeBase?: boolean;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

// The chosen path, the chosen paths with `multiple`, or null when the user cancels.
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callBridge<string | string[] | null>(
    "plugin:dialog|open",
    { ...options },
    oneOf(string, arrayOf(string), nothing),
  );
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return callBridge<string | null>("plugin:dialog|save", { ...options }, oneOf(string, nothing));
}

export async function message(text: string, options: MessageDialogOptions = {}): Promise<void> {
  await callBridge("plugin:dialog|message", { message: text, ...options });
}

// A yes/no question with two buttons; true when the OK button ("确定" unless told
// otherwise) was pressed. Any other answer is "no", the answer that changes nothing.
export async function confirm(text: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  const answer = await callBridge("plugin:dialog|message", {
    message: text,
    okLabel: "确定",
    cancelLabel: "取消",
    ...options,
  });
  return answer === true;
}

// Automation runs only: queues the answer of the next dialog (a path, a list of paths,
// null for cancel, or true/false for a question) and lists the dialogs shown so far.
export const dialogResponder = {
  async respond(answer: string | string[] | boolean | null): Promise<void> {
    await callBridge("plugin:dialog|e2e_respond", { answer });
  },
  shown(): Promise<unknown[]> {
    return callBridge<unknown[]>("plugin:dialog|e2e_shown", {}, arrayOf(anything));
  },
};
