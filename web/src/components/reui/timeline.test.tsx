import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { Timeline, TimelineItem, useTimeline } from "./timeline";

function StepButton({ step }: { step: number }) {
  const { setActiveStep } = useTimeline();
  return <button onClick={() => setActiveStep(step)}>go {step}</button>;
}

function completed() {
  return Array.from(document.querySelectorAll("[data-slot=timeline-item]"), (e) =>
    e.hasAttribute("data-completed"),
  );
}

function Steps(props: {
  value?: number;
  defaultValue?: number;
  onValueChange?: (step: number) => void;
}) {
  return (
    <Timeline {...props}>
      {[1, 2, 3].map((step) => (
        <TimelineItem key={step} step={step}>
          <StepButton step={step} />
        </TimelineItem>
      ))}
    </Timeline>
  );
}

describe("Timeline", () => {
  it("controlled: items follow value, and a step change is only reported", () => {
    const onValueChange = vi.fn();
    render(<Steps value={2} onValueChange={onValueChange} />);
    expect(completed()).toEqual([true, true, false]);
    fireEvent.click(screen.getByText("go 3"));
    expect(onValueChange).toHaveBeenCalledWith(3);
    expect(completed()).toEqual([true, true, false]);
  });

  it("uncontrolled: starts at step 1, moves and reports", () => {
    const onValueChange = vi.fn();
    render(<Steps onValueChange={onValueChange} />);
    expect(completed()).toEqual([true, false, false]);
    fireEvent.click(screen.getByText("go 3"));
    expect(completed()).toEqual([true, true, true]);
    expect(onValueChange).toHaveBeenCalledWith(3);
  });

  it("an item outside a timeline throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<TimelineItem step={1} />)).toThrow(
      "useTimeline must be used within a Timeline",
    );
    vi.restoreAllMocks();
  });

  it("every part takes a render element", () => {
    render(
      <Timeline render={<ol />}>
        <TimelineItem step={1} render={<li />} className="extra" />
      </Timeline>,
    );
    const item = document.querySelector("[data-slot=timeline-item]")!;
    expect(item.tagName).toBe("LI");
    expect(item.parentElement!.tagName).toBe("OL");
    expect(item.className.split(" ")).toContain("extra");
  });
});
