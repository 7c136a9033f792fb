import { describe, expect, it } from "vitest";
import { cn } from "./utils";

describe("cn", () => {
  it.each([
    { inputs: ["px-2", "px-4"], out: "px-4" },
    { inputs: ["text-sm", false, undefined, "font-medium"], out: "text-sm font-medium" },
    { inputs: [["h-8", { "opacity-50": true, hidden: false }], null, ""], out: "h-8 opacity-50" },
    {
      inputs: ["bg-primary text-primary-foreground", "bg-muted"],
      out: "text-primary-foreground bg-muted",
    },
    {
      inputs: ["rounded-lg", "rounded-[min(var(--radius-md),10px)]"],
      out: "rounded-[min(var(--radius-md),10px)]",
    },
  ])("$inputs -> $out", ({ inputs, out }) => {
    expect(cn(...inputs)).toBe(out);
  });
});
