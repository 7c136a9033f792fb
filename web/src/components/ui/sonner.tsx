import type { CSSProperties } from "react";
import {
  CircleCheckIcon,
  InfoIcon,
  LoaderCircleIcon,
  OctagonXIcon,
  TriangleAlertIcon,
} from "lucide-react";
import { Toaster as Sonner, toast, type ToasterProps } from "sonner";

// An error stays long enough to be read: eight seconds at least, longer for a long text, with
// a close button (the pointer over it holds it, as over any toast). Callers that give their
// own duration keep it.
export function errorToastDuration(message: unknown): number {
  const length = typeof message === "string" ? message.length : 40;
  return Math.min(20_000, Math.max(8_000, 2_000 + 200 * length));
}

const showError = toast.error;
toast.error = (message, data) =>
  showError(message, { duration: errorToastDuration(message), closeButton: true, ...data });

function Toaster(props: ToasterProps) {
  return (
    <Sonner
      theme="light"
      className="toaster group"
      containerAriaLabel="通知"
      toastOptions={{ closeButtonAriaLabel: "关闭通知" }}
      icons={{
        success: <CircleCheckIcon className="size-4" />,
        info: <InfoIcon className="size-4" />,
        warning: <TriangleAlertIcon className="size-4" />,
        error: <OctagonXIcon className="size-4" />,
        loading: <LoaderCircleIcon className="size-4 animate-spin" />,
      }}
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--popover-foreground)",
          "--normal-border": "var(--border)",
          "--border-radius": "var(--radius)",
        } as CSSProperties
      }
      {...props}
    />
  );
}

export { Toaster };
