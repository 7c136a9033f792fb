// Per-device interface state in web storage. A storage that is missing or throws reads as
// empty, and writes to it are dropped: these values are conveniences, never data.

export function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // dropped on purpose
  }
}
