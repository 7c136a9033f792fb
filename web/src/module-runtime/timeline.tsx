// The kit's timeline for modules: dates, titles and contents given as plain text become
// editable texts, each under an id made of its timeline, its step and its field.
import { createContext, useContext, useId, type ComponentProps, type ReactNode } from "react";
import * as Kit from "@/components/reui/timeline";
import { EditableText } from "./editable-text";

const TimelineId = createContext<string | null>(null);
const ItemStep = createContext<number | null>(null);

function Timeline({ id, ...props }: ComponentProps<typeof Kit.Timeline>) {
  const generated = useId();
  return (
    <TimelineId.Provider value={id ?? generated}>
      <Kit.Timeline id={id} {...props} />
    </TimelineId.Provider>
  );
}

function TimelineItem(props: ComponentProps<typeof Kit.TimelineItem>) {
  return (
    <ItemStep.Provider value={props.step}>
      <Kit.TimelineItem {...props} />
    </ItemStep.Provider>
  );
}

function useEditable(field: string, children: ReactNode): ReactNode {
  const timeline = useContext(TimelineId);
  const step = useContext(ItemStep);
  if (typeof children !== "string" || timeline === null || step === null) return children;
  return <EditableText id={`timeline:${timeline}:${step}:${field}`}>{children}</EditableText>;
}

function TimelineDate({ children, style, ...props }: ComponentProps<typeof Kit.TimelineDate>) {
  return (
    <Kit.TimelineDate style={{ height: "auto", ...style }} {...props}>
      {useEditable("date", children)}
    </Kit.TimelineDate>
  );
}

function TimelineTitle({ children, ...props }: ComponentProps<typeof Kit.TimelineTitle>) {
  return <Kit.TimelineTitle {...props}>{useEditable("title", children)}</Kit.TimelineTitle>;
}

function TimelineContent({ children, ...props }: ComponentProps<typeof Kit.TimelineContent>) {
  return <Kit.TimelineContent {...props}>{useEditable("content", children)}</Kit.TimelineContent>;
}

export const timeline = {
  Timeline,
  TimelineContent,
  TimelineDate,
  TimelineHeader: Kit.TimelineHeader,
  TimelineIndicator: Kit.TimelineIndicator,
  TimelineItem,
  TimelineSeparator: Kit.TimelineSeparator,
  TimelineTitle,
};
