// The page the EPUB is read on: the rendition's container with the page buttons at its
// sides, the nav pill below, the progress line above, and the cover, re-layout overlay and
// selection bubble over it.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { BookCover } from "./BookCover";
import { NAV_POINTER_FRACTION } from "./reader-chrome";
import { ReflowOverlay } from "./ReflowOverlay";
import { SelectionBubbleHost } from "./SelectionBubbleHost";
import type { ReaderViewModel } from "./use-reader-controller";
import { cn } from "@/lib/utils";

export function EpubReadingStage({ vm }: { vm: ReaderViewModel }) {
  const { readerAreaRef, containerRef } = vm;
  const { book, location, ready, immersive } = vm;
  // A book read right to left turns forward on its left side.
  const rightToLeft = vm.rightToLeft;
  const pill = location ? `${location.percentage}%` : "--";
  return (
    <div
      ref={readerAreaRef}
      data-testid="reading-stage"
      className="absolute inset-0 overflow-hidden"
      style={{ background: vm.themeBg }}
      onMouseMove={(event) => {
        const rect = event.currentTarget.getBoundingClientRect();
        if (rect.height > 0 && (event.clientY - rect.top) / rect.height > NAV_POINTER_FRACTION)
          vm.showNav();
        else vm.scheduleHide();
      }}
      onMouseLeave={() => {
        vm.scheduleHide();
        vm.hideLeftBtn();
        vm.hideRightBtn();
      }}
    >
      {location && !immersive && (
        <div
          data-testid="reading-progress-line"
          className="absolute top-0 left-0 z-10 h-0.5 bg-primary/70 transition-[width]"
          style={{ width: `${location.percentage}%` }}
        />
      )}
      {vm.error && vm.coverPhase === "done" && (
        <div className="absolute inset-0 flex items-center justify-center px-10 text-center text-sm text-muted-foreground">
          加载失败：{vm.error}
        </div>
      )}
      <div
        ref={containerRef}
        data-testid="epub-container"
        data-ready={ready ? "true" : "false"}
        className="absolute top-0 right-10 bottom-[60px] left-10 isolate"
        style={{ visibility: ready ? "visible" : "hidden" }}
      />
      <div
        className="absolute inset-x-0 bottom-0 h-[60px]"
        onMouseEnter={vm.showNav}
        onMouseLeave={vm.scheduleHide}
      />
      {!immersive && (
        <>
          <PageSide
            side="left"
            forward={rightToLeft}
            visible={vm.leftBtnVisible}
            disabled={!ready || !!(rightToLeft ? location?.atEnd : location?.atStart)}
            onEnter={vm.showLeftBtn}
            onLeave={vm.hideLeftBtn}
            onTurn={rightToLeft ? vm.goNext : vm.goPrev}
          />
          <PageSide
            side="right"
            forward={!rightToLeft}
            visible={vm.rightBtnVisible}
            disabled={!ready || !!(rightToLeft ? location?.atStart : location?.atEnd)}
            onEnter={vm.showRightBtn}
            onLeave={vm.hideRightBtn}
            onTurn={rightToLeft ? vm.goPrev : vm.goNext}
          />
        </>
      )}
      {ready && <ReflowOverlay isResizing={vm.isResizing} />}
      {book && (
        <BookCover
          title={book.title}
          author={book.author}
          coverData={book.coverData}
          phase={vm.coverPhase}
        />
      )}
      <SelectionBubbleHost vm={vm} sizeElement={readerAreaRef} />
      <div
        data-testid="reader-nav-pill"
        aria-hidden={!vm.navVisible}
        onMouseEnter={vm.showNav}
        onMouseLeave={vm.scheduleHide}
        className={cn(
          "absolute bottom-4 left-1/2 z-10 flex max-w-[70%] -translate-x-1/2 items-center gap-2 rounded-full bg-black/60 px-3 py-1 text-xs text-white transition-opacity duration-200",
          vm.navVisible ? "opacity-100" : "pointer-events-none opacity-0",
        )}
      >
        {vm.chapterLabel && <span className="truncate">{vm.chapterLabel}</span>}
        <span className="shrink-0 tabular-nums">{pill}</span>
      </div>
    </div>
  );
}

function PageSide({
  side,
  forward,
  visible,
  disabled,
  onEnter,
  onLeave,
  onTurn,
}: {
  side: "left" | "right";
  forward: boolean;
  visible: boolean;
  disabled: boolean;
  onEnter(): void;
  onLeave(): void;
  onTurn(): void;
}) {
  const label = forward ? "下一页" : "上一页";
  return (
    <div
      className={cn(
        "absolute top-0 bottom-[60px] z-10 w-10",
        side === "left" ? "left-0" : "right-0",
      )}
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
    >
      <button
        type="button"
        aria-label={label}
        title={label}
        disabled={disabled}
        // The keys keep turning pages after a click: the focus stays where it was.
        onMouseDown={(event) => event.preventDefault()}
        onClick={onTurn}
        className={cn(
          "absolute top-1/2 flex size-7 -translate-y-1/2 items-center justify-center rounded-full bg-black/5 text-[#1a1a1a] transition-opacity duration-200 hover:bg-black/10",
          side === "left" ? "left-3" : "right-3",
          !visible && "pointer-events-none opacity-0",
          visible && (disabled ? "opacity-30" : "opacity-100"),
        )}
      >
        {side === "left" ? <ChevronLeft className="size-4" /> : <ChevronRight className="size-4" />}
      </button>
    </div>
  );
}
