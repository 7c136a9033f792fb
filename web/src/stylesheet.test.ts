import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

// The module compiler reads this file as text and lifts the first inline theme block and the
// first root block, so these checks work on the text too.
const css = readFileSync(path.join(import.meta.dirname, "index.css"), "utf8");

function firstBlock(opener: string): string {
  const start = css.indexOf(opener);
  expect(start, `${opener} is missing`).toBeGreaterThanOrEqual(0);
  const open = css.indexOf("{", start);
  expect(
    css.slice(start + opener.length, open).trim(),
    `${opener} is not followed by its brace`,
  ).toBe("");
  const close = css.indexOf("}", open);
  return css.slice(open + 1, close);
}

function declarations(block: string): Map<string, string> {
  const map = new Map<string, string>();
  for (const part of block.split(";")) {
    const colon = part.indexOf(":");
    if (colon < 0) continue;
    map.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
  }
  return map;
}

const tokens: Record<string, string> = {
  "--radius": "0.625rem",
  "--background": "oklch(1 0 0)",
  "--foreground": "oklch(0.145 0 0)",
  "--card": "oklch(1 0 0)",
  "--popover": "oklch(1 0 0)",
  "--card-foreground": "oklch(0.145 0 0)",
  "--popover-foreground": "oklch(0.145 0 0)",
  "--primary": "#3457D5",
  "--primary-foreground": "oklch(0.985 0 0)",
  "--secondary": "oklch(0.97 0 0)",
  "--muted": "oklch(0.97 0 0)",
  "--accent": "oklch(0.97 0 0)",
  "--secondary-foreground": "oklch(0.205 0 0)",
  "--accent-foreground": "oklch(0.205 0 0)",
  "--muted-foreground": "oklch(0.556 0 0)",
  "--destructive": "#D53457",
  "--danger": "#D53457",
  "--border": "oklch(0.922 0 0)",
  "--input": "oklch(0.922 0 0)",
  "--ring": "#3457D5",
  "--chart-1": "oklch(0.646 0.222 41.116)",
  "--chart-2": "oklch(0.6 0.118 184.704)",
  "--chart-3": "oklch(0.398 0.07 227.392)",
  "--chart-4": "oklch(0.828 0.189 84.429)",
  "--chart-5": "oklch(0.769 0.188 70.08)",
  "--sidebar": "oklch(0.985 0 0)",
  "--sidebar-foreground": "oklch(0.145 0 0)",
  "--sidebar-primary": "oklch(0.205 0 0)",
  "--sidebar-primary-foreground": "oklch(0.985 0 0)",
  "--sidebar-accent": "oklch(0.97 0 0)",
  "--sidebar-accent-foreground": "oklch(0.205 0 0)",
  "--sidebar-border": "oklch(0.922 0 0)",
  "--sidebar-ring": "oklch(0.708 0 0)",
  "--anchor": "oklch(0.55 0.2 277)",
  "--brand": "#3457D5",
  "--progress": "#3457D5",
  "--success": "#0E9F6E",
  "--warning": "#C88A0A",
  "--type-epub": "#6879A6",
  "--type-pdf": "#C87A42",
  "--type-article": "#7E6FE3",
  "--type-video": "#2E9E96",
};

describe("the application stylesheet", () => {
  it("loads Tailwind, the animation utilities and the typography plugin", () => {
    expect(css).toContain('@import "tailwindcss";');
    expect(css).toContain('@import "tw-animate-css";');
    expect(css).toContain('@plugin "@tailwindcss/typography";');
  });

  it.each(["@theme inline", ":root"])("the first %s block is flat", (opener) => {
    expect(firstBlock(opener)).not.toContain("{");
  });

  it("the root block holds every token with its value, and nothing else", () => {
    expect(Object.fromEntries(declarations(firstBlock(":root")))).toEqual(tokens);
  });

  it("the theme maps every colour token and derives the radius scale", () => {
    const theme = declarations(firstBlock("@theme inline"));
    for (const token of Object.keys(tokens).filter((t) => t !== "--radius")) {
      expect(theme.get(`--color-${token.slice(2)}`), token).toBe(`var(${token})`);
    }
    expect(theme.get("--radius-sm")).toBe("calc(var(--radius) - 4px)");
    expect(theme.get("--radius-md")).toBe("calc(var(--radius) - 2px)");
    expect(theme.get("--radius-lg")).toBe("var(--radius)");
    expect(theme.get("--radius-xl")).toBe("calc(var(--radius) + 4px)");
  });
});
