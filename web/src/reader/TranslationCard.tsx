// The card with a selection's translation, sized by the kind of selection: the selected text
// with a close button, the translation (or its loading lines, or the error with a retry, and
// the way to the key settings when a key would mend it), and
// the save control once a result is shown.
import { Check, KeyRound, RotateCw, Star, X } from "lucide-react";
import { openKeySettings } from "@/ai/key-settings";
import type { BubbleState } from "@/reader/translation-store";
import { Skeleton } from "@/components/ui/skeleton";
import { failureNeedsKey } from "@/lib/failure-sentence";
import { firstUnits } from "@/lib/utf16";
import { cn } from "@/lib/utils";
import { cardSize, placeBubbleCard, selectionKind, skeletonLineCount } from "./bubble-geometry";
import { keepPress } from "./SelectionBubble";

export const TRUNCATED_NOTE = "内容较长，仅翻译了前面部分；如需完整译文，请缩短选择后重试";
const HEADER_UNITS = 60;

export interface TranslationCardProps {
  bubble: BubbleState;
  containerWidth: number;
  containerHeight: number;
  onSave(): void;
  onClose(): void;
  onRetry(): void;
}

function oneLineHeader(text: string): string {
  return text.length > HEADER_UNITS ? `${firstUnits(text, HEADER_UNITS)}…` : text;
}

export function TranslationCard({
  bubble,
  containerWidth,
  containerHeight,
  onSave,
  onClose,
  onRetry,
}: TranslationCardProps) {
  if (!bubble.visible) return null;
  const text = bubble.selectedText;
  const size = cardSize(selectionKind(text), containerWidth, containerHeight);
  const place = placeBubbleCard(
    bubble.x,
    bubble.y,
    bubble.yBottom,
    size.width,
    size.maxHeight,
    containerWidth,
    containerHeight,
  );
  const lines = skeletonLineCount(text, size.skeletonMin, size.skeletonMax);
  const { result, loading, error } = bubble;

  return (
    <div
      role="dialog"
      aria-label="翻译"
      data-side={place.side}
      data-wheel-passthrough=""
      {...keepPress}
      onWheel={(event) => event.stopPropagation()}
      className="absolute z-30 flex flex-col overflow-hidden rounded-xl border border-black/10 bg-white text-[#1a1a1a] shadow-xl duration-150 animate-in fade-in-0"
      style={{
        left: place.centerX - size.width / 2,
        top: place.edgeY,
        transform: place.side === "above" ? "translateY(-100%)" : undefined,
        width: size.width,
        maxHeight: place.maxHeight,
      }}
    >
      <div className="flex shrink-0 items-start gap-2 border-b border-black/5 px-3 py-2">
        <p
          className={cn(
            "min-w-0 flex-1 text-sm font-medium",
            size.headerLines === 1 ? "truncate" : "line-clamp-2",
          )}
          title={text}
        >
          {size.headerLines === 1 ? oneLineHeader(text) : text}
        </p>
        <button
          type="button"
          aria-label="关闭"
          onClick={onClose}
          className="shrink-0 rounded p-0.5 text-muted-foreground hover:bg-black/5"
        >
          <X className="size-3.5" />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2 text-sm leading-relaxed">
        {loading ? (
          <div className="flex flex-col gap-2 py-1" aria-label="正在翻译" role="status">
            {Array.from({ length: lines }, (_, i) => (
              <Skeleton key={i} className={cn("h-3.5", i === lines - 1 ? "w-3/5" : "w-full")} />
            ))}
          </div>
        ) : (
          <>
            {error && (
              <div className="flex items-start gap-2 text-destructive">
                <p className="min-w-0 flex-1 break-words">{error}</p>
                <button
                  type="button"
                  onClick={onRetry}
                  className="flex shrink-0 items-center gap-1 rounded px-1.5 py-0.5 text-xs hover:bg-black/5"
                >
                  <RotateCw className="size-3" />
                  重试
                </button>
                {failureNeedsKey(error) && (
                  <button
                    type="button"
                    onClick={openKeySettings}
                    className="flex shrink-0 items-center gap-1 rounded px-1.5 py-0.5 text-xs hover:bg-black/5"
                  >
                    <KeyRound className="size-3" />
                    去设置
                  </button>
                )}
              </div>
            )}
            {result && (
              <div className="flex flex-col gap-1.5">
                <p className="whitespace-pre-wrap">{result.translation}</p>
                {result.partOfSpeech && (
                  <p className="text-xs text-muted-foreground">
                    {result.partOfSpeech}
                    {result.explanation ? ` · ${result.explanation}` : ""}
                  </p>
                )}
                {result.truncated && <p className="text-xs text-amber-700">{TRUNCATED_NOTE}</p>}
              </div>
            )}
          </>
        )}
      </div>
      {result && !loading && (
        <div className="flex shrink-0 justify-end border-t border-black/5 px-3 py-1.5">
          {bubble.savedId ? (
            <span className="flex items-center gap-1 text-xs text-muted-foreground">
              <Check className="size-3" />
              已收藏
            </span>
          ) : (
            <button
              type="button"
              onClick={onSave}
              className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs hover:bg-black/5"
            >
              <Star className="size-3" />
              收藏
            </button>
          )}
        </div>
      )}
    </div>
  );
}
