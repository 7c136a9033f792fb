import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { useRef, type RefObject } from "react";
import { Scrollspy } from "./scrollspy";
import { ScrollArea } from "./ui/scroll-area";

// happy-dom has no layout: the scrolling element gets a fixed geometry, and every section reports
// its top relative to the element's current scroll position.
const sections = { intro: 0, usage: 400, api: 900, notes: 1300 };
const viewHeight = 500;
const contentHeight = 1500;

function layOut(container: HTMLElement) {
  Object.defineProperty(container, "clientHeight", { configurable: true, value: viewHeight });
  Object.defineProperty(container, "scrollHeight", { configurable: true, value: contentHeight });
  container.getBoundingClientRect = () =>
    DOMRect.fromRect({ x: 0, y: 0, width: 300, height: viewHeight });
  container.scrollTo = ((options: ScrollToOptions) => {
    container.scrollTop = options.top ?? 0;
  }) as typeof container.scrollTo;
  for (const [id, top] of Object.entries(sections)) {
    const section = container.querySelector<HTMLElement>(`#${id}`)!;
    section.getBoundingClientRect = () =>
      DOMRect.fromRect({ x: 0, y: top - container.scrollTop, width: 300, height: 100 });
  }
}

function Page(props: {
  onUpdate?: (id: string) => void;
  history?: boolean;
  offset?: number;
  notesOffset?: string;
  scrollArea?: boolean;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const body = Object.keys(sections).map((id) => <section key={id} id={id} />);
  return (
    <>
      <Scrollspy
        targetRef={ref as RefObject<HTMLElement | null>}
        onUpdate={props.onUpdate}
        history={props.history}
        offset={props.offset}
        smooth={false}
      >
        {Object.keys(sections).map((id) => (
          <a
            key={id}
            href={`#${id}`}
            data-scrollspy-anchor={id}
            data-scrollspy-offset={id === "notes" ? props.notesOffset : undefined}
          >
            {id}
          </a>
        ))}
      </Scrollspy>
      {props.scrollArea ? (
        <ScrollArea ref={ref}>{body}</ScrollArea>
      ) : (
        <div ref={ref} data-testid="scroller">
          {body}
        </div>
      )}
    </>
  );
}

function scroller(): HTMLElement {
  return document.querySelector<HTMLElement>(
    "[data-testid=scroller], [data-slot=scroll-area-viewport]",
  )!;
}

function active(): string[] {
  return Array.from(
    document.querySelectorAll("[data-active=true]"),
    (e) => e.getAttribute("data-scrollspy-anchor") ?? "",
  );
}

async function mount(props: Parameters<typeof Page>[0] = {}) {
  const view = render(<Page {...props} />);
  layOut(scroller());
  await act(async () => {
    vi.advanceTimersByTime(100);
  });
  return view;
}

function scrollTo(top: number) {
  const element = scroller();
  element.scrollTop = top;
  fireEvent.scroll(element);
}

beforeEach(() => {
  vi.useFakeTimers();
  window.history.replaceState(null, "", "/page");
});
afterEach(() => vi.useRealTimers());

describe("Scrollspy", () => {
  it.each([
    { top: 0, id: "intro" },
    { top: 398, id: "intro" },
    { top: 399, id: "usage" },
    { top: 420, id: "usage" },
    { top: 900, id: "api" },
  ])("scrolled to $top marks $id", async ({ top, id }) => {
    await mount();
    scrollTo(top);
    expect(active()).toEqual([id]);
    expect(document.querySelector("[data-active=true]")!.getAttribute("aria-current")).toBe(
      "location",
    );
    expect(window.location.hash).toBe(`#${id}`);
  });

  it("at the very bottom marks the last entry though its section starts lower", async () => {
    await mount();
    scrollTo(contentHeight - viewHeight);
    expect(active()).toEqual(["notes"]);
  });

  it("reports each change of entry once", async () => {
    const onUpdate = vi.fn();
    await mount({ onUpdate });
    scrollTo(420);
    scrollTo(430);
    scrollTo(950);
    expect(onUpdate.mock.calls.map(([id]) => id)).toEqual(["intro", "usage", "api"]);
  });

  it("with history off the location never changes", async () => {
    await mount({ history: false });
    scrollTo(950);
    fireEvent.click(document.querySelector("[data-scrollspy-anchor=usage]")!);
    expect(active()).toEqual(["usage"]);
    expect(window.location.pathname + window.location.hash).toBe("/page");
  });

  it("a click scrolls the section to the offset line and marks it", async () => {
    await mount({ offset: 50 });
    const link = document.querySelector("[data-scrollspy-anchor=api]")!;
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(scroller().scrollTop).toBe(850);
    expect(active()).toEqual(["api"]);
    expect(window.location.hash).toBe("#api");
  });

  it("an entry's own offset replaces the common one for its section", async () => {
    await mount({ notesOffset: "500" });
    scrollTo(820);
    expect(active()).toEqual(["notes"]);
  });

  it("follows the location's fragment once after mounting", async () => {
    window.history.replaceState(null, "", "/page#api");
    await mount();
    expect(scroller().scrollTop).toBe(900);
    expect(active()).toEqual(["api"]);
  });

  it("scrolls a kit scroll area in its viewport", async () => {
    await mount({ scrollArea: true });
    scrollTo(920);
    expect(active()).toEqual(["api"]);
  });
});
