import type { ComponentProps } from "react";
import { cva, type VariantProps } from "class-variance-authority";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";

const attachmentVariants = cva(
  "group/attachment relative flex min-w-0 rounded-xl border bg-card text-sm text-card-foreground",
  {
    variants: {
      state: {
        idle: "border-dashed",
        uploading: "",
        processing: "",
        error: "border-destructive/30",
        done: "",
      },
      size: {
        default: "gap-3 p-2",
        sm: "gap-2 p-1.5",
        xs: "gap-1.5 p-1 text-xs",
      },
      orientation: {
        horizontal: "min-w-40 flex-row items-center",
        vertical: "w-24 flex-col items-stretch has-data-[slot=attachment-content]:w-30",
      },
    },
    defaultVariants: { state: "done", size: "default", orientation: "horizontal" },
  },
);

type AttachmentProps = ComponentProps<"div"> & VariantProps<typeof attachmentVariants>;

function Attachment({
  className,
  state = "done",
  size = "default",
  orientation = "horizontal",
  ...props
}: AttachmentProps) {
  return (
    <div
      data-slot="attachment"
      data-state={state}
      data-size={size}
      data-orientation={orientation}
      className={cn(attachmentVariants({ state, size, orientation }), className)}
      {...props}
    />
  );
}

function AttachmentGroup({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="attachment-group"
      className={cn(
        "flex snap-x snap-mandatory gap-3 overflow-x-auto *:shrink-0 *:snap-start",
        className,
      )}
      {...props}
    />
  );
}

// Image media stays dimmed at 60 % until the upload is done (or nothing is happening yet).
const attachmentMediaVariants = cva(
  "relative flex size-10 shrink-0 items-center justify-center overflow-hidden rounded-lg bg-muted text-muted-foreground group-data-[size=sm]/attachment:size-8 group-data-[size=xs]/attachment:size-7 group-data-[orientation=vertical]/attachment:aspect-square group-data-[orientation=vertical]/attachment:size-auto group-data-[orientation=vertical]/attachment:w-full",
  {
    variants: {
      variant: {
        icon: "[&_svg:not([class*='size-'])]:size-4",
        image:
          "*:[img]:size-full *:[img]:object-cover group-data-[state=error]/attachment:opacity-60 group-data-[state=processing]/attachment:opacity-60 group-data-[state=uploading]/attachment:opacity-60",
      },
    },
    defaultVariants: { variant: "icon" },
  },
);

function AttachmentMedia({
  className,
  variant = "icon",
  ...props
}: ComponentProps<"div"> & VariantProps<typeof attachmentMediaVariants>) {
  return (
    <div
      data-slot="attachment-media"
      data-variant={variant}
      className={cn(attachmentMediaVariants({ variant }), className)}
      {...props}
    />
  );
}

function AttachmentContent({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="attachment-content"
      className={cn("flex min-w-0 flex-1 flex-col gap-0.5", className)}
      {...props}
    />
  );
}

// The text is painted over a clipped gradient; while busy the text turns transparent and the
// gradient sweeps across it.
function AttachmentTitle({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="attachment-title"
      className={cn(
        "truncate bg-linear-to-r from-foreground via-muted-foreground/40 to-foreground bg-size-[200%_100%] bg-clip-text font-medium group-data-[state=processing]/attachment:animate-attachment-shimmer group-data-[state=processing]/attachment:text-transparent group-data-[state=uploading]/attachment:animate-attachment-shimmer group-data-[state=uploading]/attachment:text-transparent",
        className,
      )}
      {...props}
    />
  );
}

function AttachmentDescription({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="attachment-description"
      className={cn("truncate text-xs text-muted-foreground", className)}
      {...props}
    />
  );
}

function AttachmentActions({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="attachment-actions"
      className={cn(
        "relative z-10 flex shrink-0 items-center gap-1 group-data-[orientation=vertical]/attachment:absolute group-data-[orientation=vertical]/attachment:top-1 group-data-[orientation=vertical]/attachment:right-1",
        className,
      )}
      {...props}
    />
  );
}

function AttachmentAction({ className, ...props }: ComponentProps<typeof Button>) {
  return (
    <Button
      data-slot="attachment-action"
      variant="ghost"
      size="icon-xs"
      className={cn(className)}
      {...props}
    />
  );
}

// A full-size invisible button over the attachment, so the whole card opens it; the actions
// sit above it.
function AttachmentTrigger({ className, ...props }: ComponentProps<"button">) {
  return (
    <button
      type="button"
      data-slot="attachment-trigger"
      className={cn(
        "absolute inset-0 rounded-[inherit] outline-none focus-visible:ring-3 focus-visible:ring-ring/50",
        className,
      )}
      {...props}
    />
  );
}

export {
  Attachment,
  AttachmentGroup,
  AttachmentMedia,
  AttachmentContent,
  AttachmentTitle,
  AttachmentDescription,
  AttachmentActions,
  AttachmentAction,
  AttachmentTrigger,
  attachmentVariants,
  attachmentMediaVariants,
};
