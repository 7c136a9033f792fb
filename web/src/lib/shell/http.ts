// appFetch: the front end's fetch. Inside the shell the request is made natively by the
// HTTP bridge (no cross-origin rule; every header the page sets, User-Agent included, goes
// out as given) and resolves once the status and headers are in; the body is read from the
// bridge only when the page reads it. In a plain browser it is the page's own fetch.
import { bytesToBase64 } from "../base64";
import { arrayOf, bytes, integer, object, string } from "./answer-check";
import { callBridge, isDesktopApp } from "./core";

export interface AppFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
  signal?: AbortSignal | null;
  // Native only: milliseconds allowed for connecting, and the most redirects followed.
  connectTimeout?: number;
  maxRedirections?: number;
}

interface FetchHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const fetchHead = object({
  status: integer,
  statusText: string,
  url: string,
  headers: arrayOf(arrayOf(string)),
  rid: integer,
});

export const REQUEST_CANCELLED = "Request cancelled";

function cancelled(): Error {
  const e = new Error(REQUEST_CANCELLED);
  e.name = "AbortError";
  return e;
}

// Header pairs with the names as the page wrote them (a Headers object lower-cases them).
function headerPairs(init: HeadersInit | undefined): [string, string][] {
  if (!init) return [];
  if (init instanceof Headers) return [...init.entries()];
  if (Array.isArray(init)) return init.map(([k, v]) => [String(k), String(v)]);
  return Object.entries(init).map(([k, v]) => [k, String(v)]);
}

function hasHeader(pairs: [string, string][], name: string): boolean {
  const n = name.toLowerCase();
  return pairs.some(([k]) => k.toLowerCase() === n);
}

// Responses whose status forbids a body.
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

export async function appFetch(
  input: string | URL | Request,
  init: AppFetchInit = {},
): Promise<Response> {
  if (!isDesktopApp()) {
    const { connectTimeout: _c, maxRedirections: _m, ...rest } = init;
    return fetch(input, rest);
  }
  const signal = init.signal ?? (input instanceof Request ? input.signal : null);
  if (signal?.aborted) throw cancelled();

  const url = input instanceof Request ? input.url : String(input);
  const method = (init.method ?? (input instanceof Request ? input.method : "GET")).toUpperCase();
  const headers = headerPairs(
    init.headers ?? (input instanceof Request ? input.headers : undefined),
  );
  let body: BodyInit | null | undefined = init.body;
  if (body === undefined && input instanceof Request && input.body)
    body = await input.arrayBuffer();

  const args: Record<string, unknown> = { method, url, headers };
  if (typeof body === "string") {
    args.body = body;
    if (!hasHeader(headers, "content-type"))
      headers.push(["Content-Type", "text/plain;charset=UTF-8"]);
  } else if (body != null) {
    // The browser's own encoding of every other body kind, with its default content type.
    const encoded = new Response(body);
    args.bodyBase64 = bytesToBase64(new Uint8Array(await encoded.arrayBuffer()));
    const type = encoded.headers.get("Content-Type");
    if (type && !hasHeader(headers, "content-type")) headers.push(["Content-Type", type]);
  }
  if (init.connectTimeout !== undefined) args.connectTimeout = init.connectTimeout;
  if (init.maxRedirections !== undefined) args.maxRedirections = init.maxRedirections;

  const asError = (e: unknown) => new Error(typeof e === "string" ? e : String(e));
  let rid: number;
  try {
    rid = await callBridge<number>("plugin:http|fetch", args, integer);
  } catch (e) {
    throw asError(e);
  }
  let aborted = false;
  const onAbort = () => {
    aborted = true;
    // The request may have ended already; the caller hears of the abort either way.
    callBridge("plugin:http|fetch_cancel", { rid }).catch(() => {});
  };
  signal?.addEventListener("abort", onAbort, { once: true });
  if (signal?.aborted) onAbort();

  let head: FetchHead;
  try {
    head = await callBridge<FetchHead>("plugin:http|fetch_send", { rid }, fetchHead);
  } catch (e) {
    signal?.removeEventListener("abort", onAbort);
    if (aborted) throw cancelled();
    throw asError(e);
  }
  if (aborted) throw cancelled();

  const nullBody = NULL_BODY.has(head.status) || method === "HEAD";
  let stream: ReadableStream<Uint8Array> | null = null;
  if (nullBody) {
    signal?.removeEventListener("abort", onAbort);
    // Best effort: frees a body nobody reads; one already gone needs no freeing.
    callBridge("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
  } else {
    // highWaterMark 0: nothing is fetched from the bridge before the page reads.
    stream = new ReadableStream<Uint8Array>(
      {
        async pull(controller) {
          try {
            const chunk = await callBridge<Uint8Array>(
              "plugin:http|fetch_read_body",
              { rid },
              bytes,
            );
            if (aborted) throw cancelled();
            if (chunk.length === 0) {
              signal?.removeEventListener("abort", onAbort);
              controller.close();
            } else {
              controller.enqueue(chunk);
            }
          } catch (e) {
            signal?.removeEventListener("abort", onAbort);
            controller.error(aborted ? cancelled() : asError(e));
          }
        },
        cancel() {
          signal?.removeEventListener("abort", onAbort);
          // Best effort, as for a body nobody reads.
          callBridge("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
        },
      },
      { highWaterMark: 0 },
    );
  }

  const responseHeaders = new Headers();
  for (const [k, v] of head.headers) responseHeaders.append(k, v);
  // The Response constructor takes statuses 200 to 599 only; the bridge may see others.
  const status = head.status >= 200 && head.status <= 599 ? head.status : 502;
  const response = new Response(stream, {
    status,
    statusText: head.statusText,
    headers: responseHeaders,
  });
  Object.defineProperty(response, "url", { value: head.url });
  Object.defineProperty(response, "redirected", { value: head.url !== url });
  return response;
}
