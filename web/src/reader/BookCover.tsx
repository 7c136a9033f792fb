// The book's cover over the reading stage while the book is laid out, fading when it is.
import { cn } from "@/lib/utils";
import { coverColor, type CoverPhase } from "./reader-chrome";

export interface BookCoverProps {
  title: string;
  author: string;
  coverData?: string;
  phase: CoverPhase;
}

export function BookCover({ title, author, coverData, phase }: BookCoverProps) {
  if (phase === "done") return null;
  const color = coverColor(title);
  return (
    <div
      data-testid="book-cover"
      data-phase={phase}
      className={cn(
        "absolute inset-0 z-20 overflow-hidden transition-opacity duration-700",
        phase === "fade" && "pointer-events-none opacity-0",
      )}
      style={coverData ? undefined : { background: color }}
    >
      {coverData && (
        <div
          className="absolute inset-0 scale-[1.15] bg-cover bg-center blur-[28px]"
          style={{ backgroundImage: `url("${coverData}")` }}
        />
      )}
      <div className="absolute inset-0 bg-black/55" />
      <div className="relative flex h-full flex-col items-center justify-center gap-4 px-8 text-center text-white">
        {coverData ? (
          <img src={coverData} alt="" className="h-40 w-auto rounded shadow-2xl" />
        ) : (
          <div
            className="flex h-40 w-28 items-center justify-center rounded p-2 text-sm font-medium shadow-2xl"
            style={{ background: color }}
          >
            <span className="line-clamp-5">{title}</span>
          </div>
        )}
        <p className="line-clamp-2 max-w-md text-lg font-medium">{title}</p>
        {author && <p className="text-sm text-white/70">{author}</p>}
      </div>
      <div className="absolute inset-x-0 bottom-0 h-0.5 overflow-hidden bg-white/10">
        <div className="h-full w-2/5 animate-cover-progress bg-white/60" />
      </div>
    </div>
  );
}
