// Where the selection bubble's action bar and card stand, and how big the card is, from the
// selection's centre, top and bottom in the host area. Lengths count UTF-16 code units.

export type SelectionKind = "word" | "sentence" | "paragraph";

export function selectionKind(text: string): SelectionKind {
  const n = text.trim().length;
  if (n <= 20) return "word";
  if (n <= 180) return "sentence";
  return "paragraph";
}

const clamp = (value: number, lo: number, hi: number) => Math.max(lo, Math.min(value, hi));

// Loading lines of the card: one per 30 characters, within the kind's bounds.
export function skeletonLineCount(text: string, min = 1, max = 8): number {
  return clamp(Math.ceil(text.length / 30), min, max);
}

export const ACTION_BAR_WIDTH = 128;
export const ACTION_BAR_HEIGHT = 36;
export const HINT_WIDTH = 168;
const GAP_ABOVE = 12;
const GAP_BELOW = 10;
const EDGE = 8;
// Kept free at the bottom of the area for the reader's navigation strip.
const BOTTOM_RESERVE = 68;

// An element centred on `centerX`: above the selection its bottom edge is at `edgeY`, below
// it its top edge.
export interface BubblePlacement {
  centerX: number;
  side: "above" | "below";
  edgeY: number;
}

export interface ActionBarPlacement extends BubblePlacement {
  hintSide: "right" | "left";
}

export function placeActionBar(
  x: number,
  y: number,
  yBottom: number,
  containerWidth: number,
): ActionBarPlacement {
  const half = ACTION_BAR_WIDTH / 2;
  const centerX = clamp(x, half + EDGE, containerWidth - half - EDGE);
  const below = y - GAP_ABOVE - EDGE < ACTION_BAR_HEIGHT + GAP_ABOVE;
  const hintFitsRight = centerX + half + EDGE + HINT_WIDTH <= containerWidth;
  return {
    centerX,
    side: below ? "below" : "above",
    edgeY: below ? yBottom + GAP_BELOW : y - GAP_ABOVE,
    hintSide: hintFitsRight ? "right" : "left",
  };
}

export interface CardPlacement extends BubblePlacement {
  maxHeight: number;
}

export function placeBubbleCard(
  x: number,
  y: number,
  yBottom: number,
  width: number,
  maxHeight: number,
  containerWidth: number,
  containerHeight: number,
  minHeight = 80,
): CardPlacement {
  if (containerWidth <= 0 || containerHeight <= 0)
    return { centerX: x, side: "above", edgeY: y - GAP_ABOVE, maxHeight: minHeight };
  const centerX = clamp(x, width / 2 + EDGE, containerWidth - width / 2 - EDGE);
  const roomAbove = y - GAP_ABOVE - EDGE;
  const roomBelow = containerHeight - yBottom - GAP_BELOW - BOTTOM_RESERVE;
  const below = roomAbove < minHeight && roomBelow >= roomAbove;
  const height = Math.max(minHeight, Math.min(maxHeight, below ? roomBelow : roomAbove));
  return {
    centerX,
    side: below ? "below" : "above",
    edgeY: below
      ? Math.min(yBottom + GAP_BELOW, containerHeight - height - BOTTOM_RESERVE - 4)
      : y - GAP_ABOVE,
    maxHeight: height,
  };
}

export interface CardSize {
  width: number;
  maxHeight: number;
  // Header lines of the selected text: one, cut after 60 characters, or at most two.
  headerLines: 1 | 2;
  skeletonMin: number;
  skeletonMax: number;
}

export function cardSize(
  kind: SelectionKind,
  containerWidth: number,
  containerHeight: number,
): CardSize {
  if (kind === "paragraph")
    return {
      width: Math.min(380, containerWidth - 16),
      maxHeight: Math.round(containerHeight * 0.6),
      headerLines: 2,
      skeletonMin: 4,
      skeletonMax: 10,
    };
  return {
    width: 280,
    maxHeight: kind === "word" ? 220 : 360,
    headerLines: 1,
    skeletonMin: 1,
    skeletonMax: 8,
  };
}
