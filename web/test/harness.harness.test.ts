import { describe, expect, it } from "vitest";
import { emit, invoke, isDesktopApp, listen } from "@/lib/shell";
import { harness } from "./harness";

describe("the test harness as the page's native side", () => {
  it("answers commands like the shell and passes events to listeners", async () => {
    expect(isDesktopApp()).toBe(true);
    // @ts-expect-error -- not a command: the native side refuses the name
    await expect(invoke("no_such_command")).rejects.toBe("Command no_such_command not found");
    // @ts-expect-error -- the provider is missing: the native side names it
    await expect(invoke("get_api_key", {})).rejects.toBe(
      "invalid args `provider` for command `get_api_key`: command get_api_key missing required key provider",
    );
    const seen: unknown[] = [];
    const unlisten = await listen<{ n: number }>("probe", (e) => seen.push(e.payload));
    await emit("probe", { n: 1 });
    unlisten();
    await emit("probe", { n: 2 });
    expect(seen).toEqual([{ n: 1 }]);
    expect(harness().dirs.config.startsWith(harness().dirs.root)).toBe(true);
  });
});
