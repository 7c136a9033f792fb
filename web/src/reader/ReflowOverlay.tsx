// Shown over the stage while the window is being resized and the book is laid out again.
import { cn } from "@/lib/utils";

export function ReflowOverlay({ isResizing }: { isResizing: boolean }) {
  return (
    <div
      aria-hidden={!isResizing}
      className={cn(
        "pointer-events-none absolute inset-0 z-10 bg-neutral-200/40 backdrop-blur-sm backdrop-grayscale transition-opacity",
        isResizing ? "opacity-100 duration-180" : "opacity-0 duration-220",
      )}
    >
      <div className="absolute bottom-[42px] left-1/2 -translate-x-1/2 rounded-full bg-black/65 px-3 py-1 text-xs text-white">
        正在重新排版…
      </div>
    </div>
  );
}
