import { afterEach, describe, expect, it } from "vitest";
import { installReadableStreamIteration } from "./readable-stream-iteration";

const proto = ReadableStream.prototype as unknown as Record<symbol, unknown>;
const native = proto[Symbol.asyncIterator];

afterEach(() => {
  proto[Symbol.asyncIterator] = native;
});

function numbers(n: number) {
  let i = 0;
  return new ReadableStream<number>({
    pull(c) {
      if (i < n) c.enqueue(i++);
      else c.close();
    },
  });
}

describe("ReadableStream iteration where the web view lacks it", () => {
  it("yields every chunk and releases the lock, also when the loop stops early", async () => {
    delete proto[Symbol.asyncIterator];
    installReadableStreamIteration();
    expect(proto[Symbol.asyncIterator]).not.toBe(native);

    const all: number[] = [];
    const whole = numbers(3);
    for await (const v of whole as unknown as AsyncIterable<number>) all.push(v);
    expect(all).toEqual([0, 1, 2]);
    expect(whole.locked).toBe(false);

    const partial = numbers(5);
    for await (const v of partial as unknown as AsyncIterable<number>) if (v === 1) break;
    expect(partial.locked).toBe(false);
    // The rest of the stream is still readable by someone else.
    expect((await partial.getReader().read()).value).toBe(2);
  });

  it("leaves a native iteration alone", () => {
    installReadableStreamIteration();
    expect(proto[Symbol.asyncIterator]).toBe(native);
  });
});
