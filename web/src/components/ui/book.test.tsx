import { describe, expect, it, vi } from "vitest";
import { fireEvent, render } from "@testing-library/react";
import { Book, BOOK_COLOR_MAP, BOOK_SIZE_MAP, BookTitle } from "./book";

// The stage holds the body, which holds back cover, pages and front cover in that order.
function faces(container: HTMLElement) {
  const stage = container.firstElementChild as HTMLElement;
  const body = stage.firstElementChild as HTMLElement;
  const [back, pages, front] = Array.from(body.children) as [HTMLElement, HTMLElement, HTMLElement];
  return { stage, body, front, pages, back };
}

function classesOf(element: Element): string[] {
  return element.className.split(" ");
}

describe("Book", () => {
  it.each([
    { color: "nope", from: "from-zinc-900", to: "to-zinc-700", text: "text-white" },
    { color: "constructor", from: "from-zinc-900", to: "to-zinc-700", text: "text-white" },
    { color: "paper", from: "from-neutral-300", to: "to-neutral-100", text: "text-neutral-900" },
    { color: "rose", from: "from-rose-900", to: "to-rose-700", text: "text-white" },
  ])("color $color draws $from to $to with $text", ({ color, from, to, text }) => {
    const { container } = render(<Book color={color}>x</Book>);
    const { front, back } = faces(container);
    expect(classesOf(front)).toEqual(expect.arrayContaining(["bg-linear-to-tr", from, to, text]));
    expect(classesOf(back)).toEqual(expect.arrayContaining([from, to, "text-white"]));
  });

  it("has 23 colours: 22 dark ones at 900 to 700 with white text, and paper", () => {
    const entries = Object.entries(BOOK_COLOR_MAP);
    expect(entries).toHaveLength(23);
    for (const [name, entry] of entries.filter(([name]) => name !== "paper")) {
      expect(entry).toEqual({ from: `from-${name}-900`, to: `to-${name}-700`, text: "text-white" });
    }
  });

  it("a cover replaces gradient, padding and children, and keeps the overlay", () => {
    const { container, queryByText } = render(
      <Book cover="data:image/png;base64,AAAA" overlay={<span>mark</span>}>
        <BookTitle>Title</BookTitle>
      </Book>,
    );
    const { front } = faces(container);
    expect(front.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(classesOf(front)).not.toContain("bg-linear-to-tr");
    expect(classesOf(front)).not.toContain("p-6");
    expect(queryByText("Title")).toBeNull();
    expect(queryByText("mark")).not.toBeNull();
  });

  it("without a cover it shows children and the overlay on the gradient", () => {
    const { container, queryByText } = render(
      <Book overlay={<span>mark</span>}>
        <BookTitle>Title</BookTitle>
      </Book>,
    );
    expect(faces(container).front.querySelector("img")).toBeNull();
    expect(queryByText("Title")!.tagName).toBe("H1");
    expect(queryByText("mark")).not.toBeNull();
  });

  it("calls onCoverError once per failed load and stays without gradient until the cover goes", () => {
    const onCoverError = vi.fn();
    const { container, rerender } = render(
      <Book cover="asset://localhost/missing.jpg" onCoverError={onCoverError} />,
    );
    const image = faces(container).front.querySelector("img")!;
    fireEvent.error(image);
    expect(onCoverError).toHaveBeenCalledTimes(1);
    expect(classesOf(faces(container).front)).not.toContain("bg-linear-to-tr");
    rerender(<Book cover="asset://localhost/other.jpg" onCoverError={onCoverError} />);
    fireEvent.error(faces(container).front.querySelector("img")!);
    expect(onCoverError).toHaveBeenCalledTimes(2);
    rerender(<Book onCoverError={onCoverError} />);
    expect(classesOf(faces(container).front)).toContain("bg-linear-to-tr");
  });

  it.each([
    { isStatic: false, has: ["rotate-y-0", "group-hover/book:-rotate-y-30"] },
    { isStatic: true, has: ["-rotate-y-30"] },
  ])("isStatic $isStatic turns with $has", ({ isStatic, has }) => {
    const { container } = render(<Book isStatic={isStatic} />);
    const classes = classesOf(faces(container).body);
    expect(classes).toEqual(expect.arrayContaining(has));
    if (isStatic) expect(classes).not.toContain("group-hover/book:-rotate-y-30");
  });

  it.each([
    { size: "xs" as const, width: "144px", spine: "116px", padding: "p-4" },
    { size: "md" as const, width: "220px", spine: "192px", padding: "p-6" },
    { size: "xl" as const, width: "300px", spine: "272px", padding: "p-6" },
  ])(
    "size $size: $width wide, pages at $spine, faces padded $padding",
    ({ size, width, spine, padding }) => {
      const { container } = render(
        <Book size={size} duration={250} shadowSize="xs" radius="xl" className="mx-2" />,
      );
      const { stage, body, front, pages, back } = faces(container);
      expect(BOOK_SIZE_MAP[size].width).toBe(width);
      expect(body.style.width).toBe(width);
      expect(body.style.transitionDuration).toBe("250ms");
      expect(pages.style.transform).toBe(`translateX(${spine}) rotateY(90deg)`);
      expect(classesOf(front)).toContain(padding);
      expect(classesOf(back)).toEqual(expect.arrayContaining([padding, "rounded-xl"]));
      expect(back.style.boxShadow).toBe("-2px 0 6.5px 2px var(--shadowColor)");
      expect(classesOf(stage)).toContain("mx-2");
      expect(stage.style.getPropertyValue("--shadowColor")).toBe("rgba(0,0,0,0.13)");
    },
  );
});
