import { afterEach, describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { setWindowWidth } from "../../test/viewport";
import { useIsMobile } from "./use-mobile";

const initialWidth = window.innerWidth;

function Probe({ seen }: { seen: boolean[] }) {
  seen.push(useIsMobile());
  return null;
}

describe("useIsMobile", () => {
  afterEach(() => setWindowWidth(initialWidth));

  it.each([
    { width: 767, after: true },
    { width: 768, after: false },
  ])("at $width px: false on the first render, then $after", ({ width, after }) => {
    setWindowWidth(width);
    const seen: boolean[] = [];
    render(<Probe seen={seen} />);
    expect(seen[0]).toBe(false);
    expect(seen.at(-1)).toBe(after);
  });

  it("follows the window across the 768 px line", () => {
    setWindowWidth(1024);
    const seen: boolean[] = [];
    render(<Probe seen={seen} />);
    setWindowWidth(700);
    expect(seen.at(-1)).toBe(true);
    setWindowWidth(900);
    expect(seen.at(-1)).toBe(false);
  });
});
