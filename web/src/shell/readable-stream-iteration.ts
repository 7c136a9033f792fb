// Adds async iteration to ReadableStream where the web view lacks it (`for await` over a
// response body). The reader's lock is released however the loop ends, also on break.
export function installReadableStreamIteration(): void {
  if (typeof ReadableStream === "undefined") return;
  const proto = ReadableStream.prototype as ReadableStream & { [Symbol.asyncIterator]?: unknown };
  if (typeof proto[Symbol.asyncIterator] === "function") return;
  Object.defineProperty(proto, Symbol.asyncIterator, {
    configurable: true,
    writable: true,
    value: async function* iterate<T>(this: ReadableStream<T>): AsyncGenerator<T, void, undefined> {
      const reader = this.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return;
          yield value;
        }
      } finally {
        reader.releaseLock();
      }
    },
  });
}
