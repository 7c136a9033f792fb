// Timeline (MIT licence): a list of steps; every item up to the active step is completed.
import { createContext, useCallback, useContext, useMemo, useState } from "react";
import { useRender } from "@base-ui/react/use-render";
import { cn } from "@/lib/utils";

interface TimelineContextValue {
  activeStep: number;
  setActiveStep: (step: number) => void;
}

const TimelineContext = createContext<TimelineContextValue | null>(null);

function useTimeline(): TimelineContextValue {
  const context = useContext(TimelineContext);
  if (!context) throw new Error("useTimeline must be used within a Timeline");
  return context;
}

// Every part is a plain element with a `render` prop; the caller's props come last.
function usePart<T extends "div" | "time" | "h3">(
  tag: T,
  { render, className, ...props }: useRender.ComponentProps<T>,
  own: Record<string, unknown> & { className: string },
) {
  return useRender({
    defaultTagName: tag,
    render,
    props: { ...own, className: cn(own.className, className), ...props },
  });
}

type TimelineProps = Omit<useRender.ComponentProps<"div">, "defaultValue" | "onChange"> & {
  defaultValue?: number;
  value?: number;
  onValueChange?: (step: number) => void;
  orientation?: "vertical" | "horizontal";
};

function Timeline({
  defaultValue = 1,
  value,
  onValueChange,
  orientation = "vertical",
  ...props
}: TimelineProps) {
  const [ownStep, setOwnStep] = useState(defaultValue);
  const controlled = value !== undefined;
  const activeStep = controlled ? value : ownStep;
  const setActiveStep = useCallback(
    (step: number) => {
      if (!controlled) setOwnStep(step);
      onValueChange?.(step);
    },
    [controlled, onValueChange],
  );
  const context = useMemo(() => ({ activeStep, setActiveStep }), [activeStep, setActiveStep]);
  const element = usePart("div", props, {
    "data-slot": "timeline",
    "data-orientation": orientation,
    className:
      "group/timeline flex data-[orientation=horizontal]:w-full data-[orientation=horizontal]:flex-row data-[orientation=vertical]:flex-col",
  });
  return <TimelineContext.Provider value={context}>{element}</TimelineContext.Provider>;
}

function TimelineContent(props: useRender.ComponentProps<"div">) {
  return usePart("div", props, {
    "data-slot": "timeline-content",
    className: "text-sm text-muted-foreground",
  });
}

function TimelineDate(props: useRender.ComponentProps<"time">) {
  return usePart("time", props, {
    "data-slot": "timeline-date",
    className: "mb-1 block text-xs font-medium text-muted-foreground",
  });
}

function TimelineHeader(props: useRender.ComponentProps<"div">) {
  return usePart("div", props, { "data-slot": "timeline-header", className: "" });
}

function TimelineIndicator(props: useRender.ComponentProps<"div">) {
  return usePart("div", props, {
    "data-slot": "timeline-indicator",
    "aria-hidden": true,
    className:
      "absolute size-4 rounded-full border-2 border-primary/20 group-data-completed/timeline-item:border-primary group-data-[orientation=horizontal]/timeline:-top-6 group-data-[orientation=horizontal]/timeline:left-0 group-data-[orientation=horizontal]/timeline:-translate-y-1/2 group-data-[orientation=vertical]/timeline:top-0 group-data-[orientation=vertical]/timeline:-left-6 group-data-[orientation=vertical]/timeline:-translate-x-1/2",
  });
}

type TimelineItemProps = useRender.ComponentProps<"div"> & { step: number };

function TimelineItem({ step, ...props }: TimelineItemProps) {
  const { activeStep } = useTimeline();
  return usePart("div", props, {
    "data-slot": "timeline-item",
    "data-completed": step <= activeStep || undefined,
    className:
      "group/timeline-item relative flex flex-1 flex-col gap-0.5 group-data-[orientation=horizontal]/timeline:mt-8 group-data-[orientation=horizontal]/timeline:not-last:pe-8 group-data-[orientation=vertical]/timeline:ms-8 group-data-[orientation=vertical]/timeline:not-last:pb-6",
  });
}

// The line to the next item: hidden after the last one, primary once the next item is completed.
function TimelineSeparator(props: useRender.ComponentProps<"div">) {
  return usePart("div", props, {
    "data-slot": "timeline-separator",
    "aria-hidden": true,
    className:
      "absolute self-start bg-primary/10 group-last/timeline-item:hidden group-has-[+[data-completed]]/timeline-item:bg-primary group-data-[orientation=horizontal]/timeline:-top-6 group-data-[orientation=horizontal]/timeline:left-5 group-data-[orientation=horizontal]/timeline:h-0.5 group-data-[orientation=horizontal]/timeline:w-[calc(100%-1.5rem)] group-data-[orientation=horizontal]/timeline:-translate-y-1/2 group-data-[orientation=vertical]/timeline:top-5 group-data-[orientation=vertical]/timeline:-left-6 group-data-[orientation=vertical]/timeline:h-[calc(100%-1.5rem)] group-data-[orientation=vertical]/timeline:w-0.5 group-data-[orientation=vertical]/timeline:-translate-x-1/2",
  });
}

function TimelineTitle(props: useRender.ComponentProps<"h3">) {
  return usePart("h3", props, { "data-slot": "timeline-title", className: "text-sm font-medium" });
}

export {
  Timeline,
  TimelineContent,
  TimelineDate,
  TimelineHeader,
  TimelineIndicator,
  TimelineItem,
  TimelineSeparator,
  TimelineTitle,
  useTimeline,
};
