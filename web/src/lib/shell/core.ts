import {
  answerChecks,
  type CommandAnswers,
  type CommandArgs,
  type CommandName,
} from "./commands.generated";
import type { Check } from "./answer-check";
import { bootstrap, transport, type CallArgs } from "./ipc";

// True inside the desktop shell, false in a plain browser.
export function isDesktopApp(): boolean {
  return bootstrap() !== undefined;
}

// A command's arguments may be left out when it takes none or all of them are optional.
type ArgsOf<C extends CommandName> =
  Record<string, never> extends CommandArgs[C] ? [args?: CommandArgs[C]] : [args: CommandArgs[C]];

// Calls one of the system's commands. The native error rejects as its text itself (not an
// Error); an answer not of the command's shape rejects with an Error naming the command,
// before any caller sees it.
export async function invoke<C extends CommandName>(
  command: C,
  ...[args]: ArgsOf<C>
): Promise<CommandAnswers[C]> {
  const answer = await transport().call(command, args ?? {});
  const wrong = answerChecks[command](answer, "");
  if (wrong !== undefined) throw new Error(`the answer of ${command} is not as expected: ${wrong}`);
  return answer as CommandAnswers[C];
}

// Calls a bridge operation ("plugin:<bridge>|<operation>"); rejects with the error text itself.
// Bridge answers are not in the command table: a wrapper that reads the answer gives the
// check of its shape, and an answer not of it rejects with an Error naming the operation.
export function callBridge(operation: `plugin:${string}`, args?: CallArgs): Promise<unknown>;
export function callBridge<T>(
  operation: `plugin:${string}`,
  args: CallArgs,
  check: Check,
): Promise<T>;
export async function callBridge(
  operation: `plugin:${string}`,
  args: CallArgs = {},
  check?: Check,
): Promise<unknown> {
  const answer = await transport().call(operation, args);
  const wrong = check?.(answer, "");
  if (wrong !== undefined)
    throw new Error(`the answer of ${operation} is not as expected: ${wrong}`);
  return answer;
}

// Audio and video play only over http(s) in the web view, so inside the shell they go to
// its loopback media server (same scope as the asset protocol). Keep in step with the
// native list of media types.
const MEDIA_EXTENSIONS = new Set([
  "mp3",
  "m4a",
  "aac",
  "wav",
  "ogg",
  "oga",
  "opus",
  "flac",
  "mp4",
  "m4v",
  "webm",
  "mov",
  "mkv",
  "ogv",
  "avi",
]);

function isMediaPath(path: string): boolean {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 && MEDIA_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

// The address under which the web view loads a local file of the asset scope.
export function convertFileSrc(path: string, protocol = "asset"): string {
  const media = bootstrap()?.mediaBase;
  if (protocol === "asset" && media && isMediaPath(path))
    return `${media}${encodeURIComponent(path)}`;
  return `${protocol}://localhost/${encodeURIComponent(path)}`;
}

// The label of the window this page runs in ("main" unless told otherwise).
export function currentWindowLabel(): string {
  return bootstrap()?.label ?? "main";
}
