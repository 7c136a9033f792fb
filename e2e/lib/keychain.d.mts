export function lookupKey(account: string, service?: string): string | null;
export function storeKey(account: string, value: string, service?: string): void;
export function clearKey(account: string, service?: string): void;
