// Resizes happy-dom's window: innerWidth, the resize event and media-query changes together.
import { act } from "@testing-library/react";

interface HappyDomWindow {
  happyDOM: { setViewport(viewport: { width?: number; height?: number }): void };
}

export function setWindowWidth(width: number): void {
  act(() => (window as unknown as HappyDomWindow).happyDOM.setViewport({ width }));
}
