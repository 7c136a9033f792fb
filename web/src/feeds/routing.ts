// Routing-service addresses ("rsshub://" and a route) are stored as they are and rewritten
// onto this device's service instance at each request, so a change of instance applies to
// every later fetch.
import { readStorage, writeStorage } from "@/lib/web-storage";

export const ROUTE_SCHEME = "rsshub://";
export const ROUTING_INSTANCE_KEY = "inbox.rsshubInstance";
export const DEFAULT_ROUTING_INSTANCE = "https://rsshub.app";

export function isRoute(address: string): boolean {
  return address.trim().toLowerCase().startsWith(ROUTE_SCHEME);
}

// The trimmed address when it is an absolute http(s) one, else null. Whatever else a feed
// or a subscription list may name (file:, data:, javascript:, the app's own scheme) is
// never fetched, followed or subscribed.
export function webAddress(address: string): string | null {
  const trimmed = address.trim();
  if (!/^https?:\/\//i.test(trimmed)) return null;
  try {
    new URL(trimmed);
    return trimmed;
  } catch {
    return null;
  }
}

// What may be subscribed: a web address or a routing-service address.
export function isFeedAddress(address: string): boolean {
  return isRoute(address) || webAddress(address) !== null;
}

function normaliseInstance(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return DEFAULT_ROUTING_INSTANCE;
  const withScheme = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  return withScheme.replace(/\/+$/, "");
}

export function getRoutingInstance(): string {
  return readStorage(ROUTING_INSTANCE_KEY) || DEFAULT_ROUTING_INSTANCE;
}

export function setRoutingInstance(text: string): string {
  const instance = normaliseInstance(text);
  writeStorage(ROUTING_INSTANCE_KEY, instance);
  return instance;
}

export function resolveFeedUrl(address: string): string {
  if (!isRoute(address)) return address;
  const route = address.trim().slice(ROUTE_SCHEME.length).replace(/^\/+/, "");
  return `${normaliseInstance(getRoutingInstance())}/${route}`;
}
