// The action bar at a text selection: translate it or save it. A press on the bar keeps the
// focus and the selection where they are and does not reach the page below.
import { Languages, Star } from "lucide-react";
import type { ReactNode } from "react";
import { ACTION_BAR_HEIGHT, ACTION_BAR_WIDTH, HINT_WIDTH, placeActionBar } from "./bubble-geometry";

// Presses on the bubble's views stay on them: the selection is kept, the layout below does
// not take them for a press elsewhere.
export const keepPress = {
  onMouseDown(event: React.MouseEvent) {
    event.preventDefault();
    event.stopPropagation();
  },
  onPointerDown(event: React.PointerEvent) {
    event.stopPropagation();
  },
};

export interface SelectionBubbleProps {
  x: number;
  y: number;
  yBottom: number;
  containerWidth: number;
  onTranslate(): void;
  onSave(): void;
  hint?: string;
}

export function SelectionBubble({
  x,
  y,
  yBottom,
  containerWidth,
  onTranslate,
  onSave,
  hint,
}: SelectionBubbleProps) {
  const place = placeActionBar(x, y, yBottom, containerWidth);
  const top = place.side === "above" ? place.edgeY - ACTION_BAR_HEIGHT : place.edgeY;
  const left = place.centerX - ACTION_BAR_WIDTH / 2;
  return (
    <>
      <div
        role="toolbar"
        aria-label="划词操作"
        data-side={place.side}
        {...keepPress}
        className="absolute z-30 flex overflow-hidden rounded-lg border border-black/10 bg-white/95 text-[#1a1a1a] shadow-lg backdrop-blur duration-150 animate-in fade-in-0 data-[side=above]:slide-in-from-bottom-1 data-[side=below]:slide-in-from-top-1"
        style={{ left, top, width: ACTION_BAR_WIDTH, height: ACTION_BAR_HEIGHT }}
      >
        <BarButton label="翻译" onClick={onTranslate}>
          <Languages />
        </BarButton>
        <BarButton label="收藏" onClick={onSave}>
          <Star />
        </BarButton>
      </div>
      {hint && (
        <div
          className="pointer-events-none absolute z-30 flex items-center text-xs text-muted-foreground"
          style={{
            top,
            height: ACTION_BAR_HEIGHT,
            width: HINT_WIDTH,
            left: place.hintSide === "right" ? left + ACTION_BAR_WIDTH + 8 : left - 8 - HINT_WIDTH,
            justifyContent: place.hintSide === "right" ? "flex-start" : "flex-end",
          }}
        >
          {hint}
        </div>
      )}
    </>
  );
}

function BarButton({
  label,
  onClick,
  children,
}: {
  label: string;
  onClick(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      onClick={onClick}
      className="flex flex-1 flex-col items-center justify-center gap-0.5 text-[11px] leading-none hover:bg-black/5 [&_svg]:size-3.5"
    >
      {children}
      <span>{label}</span>
    </button>
  );
}
