// Scrollspy: marks the navigation entry whose section is in view in a scrolling container.
import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { useLatest } from "@/lib/use-latest";
import { cn } from "@/lib/utils";

interface ScrollspyProps {
  children?: ReactNode;
  // The scrolling element; empty or the document means the page itself.
  targetRef?: RefObject<HTMLElement | Document | null>;
  onUpdate?: (id: string) => void;
  className?: string;
  offset?: number;
  smooth?: boolean;
  dataAttribute?: string;
  history?: boolean;
  getSectionElement?: (id: string) => HTMLElement | null;
}

// A kit ScrollArea scrolls in its viewport, not in its root.
function scrollElementOf(target: HTMLElement | Document | null | undefined): HTMLElement {
  if (!target || target instanceof Document) return document.documentElement;
  if (target.dataset.slot === "scroll-area") {
    const viewport = target.querySelector<HTMLElement>("[data-slot=scroll-area-viewport]");
    if (viewport) return viewport;
  }
  return target;
}

function isPage(element: HTMLElement): boolean {
  return element === document.documentElement;
}

// The section's top in the container's content coordinates (what scrollTop counts in).
function sectionTop(section: HTMLElement, container: HTMLElement): number {
  const top = section.getBoundingClientRect().top;
  if (isPage(container)) return top + window.scrollY;
  return top - container.getBoundingClientRect().top + container.scrollTop;
}

function Scrollspy({
  children,
  targetRef,
  onUpdate,
  className,
  offset = 0,
  smooth = true,
  dataAttribute = "scrollspy",
  history = true,
  getSectionElement,
}: ScrollspyProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const onUpdateRef = useLatest(onUpdate);
  const sectionOfRef = useLatest(getSectionElement);

  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const anchorAttr = `data-${dataAttribute}-anchor`;
    const offsetAttr = `data-${dataAttribute}-offset`;
    const container = scrollElementOf(targetRef?.current);
    const sectionOf = (id: string) =>
      (sectionOfRef.current ?? ((v: string) => document.getElementById(v)))(id);
    const entries = () => Array.from(root.querySelectorAll<HTMLElement>(`[${anchorAttr}]`));
    const offsetOf = (entry: HTMLElement) => {
      const own = entry.getAttribute(offsetAttr);
      const value = own === null ? NaN : Number.parseFloat(own);
      return Number.isFinite(value) ? value : offset;
    };
    const scrollTop = () => (isPage(container) ? window.scrollY : container.scrollTop);
    let previous: string | null = null;

    const activate = (id: string, force = false) => {
      for (const entry of entries()) {
        if (entry.getAttribute(anchorAttr) === id) {
          entry.setAttribute("data-active", "true");
          entry.setAttribute("aria-current", "location");
        } else {
          entry.removeAttribute("data-active");
          entry.removeAttribute("aria-current");
        }
      }
      const changed = id !== previous;
      previous = id;
      if (changed) onUpdateRef.current?.(id);
      if (history && (force || changed))
        window.history.replaceState(window.history.state, "", `#${id}`);
    };

    const update = () => {
      const list = entries();
      const [first] = list;
      if (!first) return;
      const s = scrollTop();
      let best: HTMLElement | null = null;
      let bestDistance = Infinity;
      for (const entry of list) {
        const section = sectionOf(entry.getAttribute(anchorAttr) ?? "");
        if (!section) continue;
        const top = sectionTop(section, container) - offsetOf(entry);
        if (top <= s + 1 && Math.abs(top - s) < bestDistance) {
          best = entry;
          bestDistance = Math.abs(top - s);
        }
      }
      // At the very bottom the last section cannot scroll up to the offset line: take it all the same.
      const canScroll = container.scrollHeight > container.clientHeight;
      if (canScroll && s + container.clientHeight >= container.scrollHeight - 2)
        best = list.at(-1)!;
      activate((best ?? first).getAttribute(anchorAttr) ?? "");
    };

    const scrollToEntry = (entry: HTMLElement) => {
      const id = entry.getAttribute(anchorAttr) ?? "";
      const section = sectionOf(id);
      if (section) {
        const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
        const behavior: ScrollBehavior = smooth && !reduced ? "smooth" : "auto";
        const top = sectionTop(section, container) - offsetOf(entry);
        if (isPage(container)) window.scrollTo({ top, behavior });
        else container.scrollTo({ top, behavior });
      }
      activate(id, true);
    };

    const onClick = (event: MouseEvent) => {
      const entry = (event.target as Element | null)?.closest?.<HTMLElement>(`[${anchorAttr}]`);
      if (!entry || !root.contains(entry)) return;
      event.preventDefault();
      scrollToEntry(entry);
    };
    const onScroll = (event: Event) => {
      if (!isPage(container)) {
        const target = event.target;
        if (!(target instanceof Node) || !(target === container || container.contains(target)))
          return;
      }
      update();
    };

    root.addEventListener("click", onClick);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", update);
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver !== "undefined") {
      observer = new ResizeObserver(() => update());
      observer.observe(container);
      for (const entry of entries()) {
        const parent = sectionOf(entry.getAttribute(anchorAttr) ?? "")?.parentElement;
        if (parent) observer.observe(parent);
      }
    }
    const first = window.setTimeout(() => {
      const hash = decodeURIComponent(window.location.hash.slice(1));
      const linked =
        history && hash ? entries().find((e) => e.getAttribute(anchorAttr) === hash) : undefined;
      if (linked) scrollToEntry(linked);
      update();
    }, 100);

    return () => {
      window.clearTimeout(first);
      root.removeEventListener("click", onClick);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", update);
      observer?.disconnect();
    };
  }, [targetRef, offset, smooth, dataAttribute, history, onUpdateRef, sectionOfRef]);

  return (
    <div data-slot="scrollspy" ref={rootRef} className={cn(className)}>
      {children}
    </div>
  );
}

export { Scrollspy, type ScrollspyProps };
