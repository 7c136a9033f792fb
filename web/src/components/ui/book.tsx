import type { CSSProperties, ReactNode } from "react";
import { cn } from "@/lib/utils";

// A book drawn in 3D with CSS transforms only: front cover (image or gradient with text), a block
// of pages at the fore-edge and a back cover with a soft shadow. It turns 30° on hover.

const BOOK_SIZE_MAP = {
  xs: { width: "144px", spineTranslation: "116px", padding: "p-4" },
  sm: { width: "180px", spineTranslation: "152px", padding: "p-6" },
  md: { width: "220px", spineTranslation: "192px", padding: "p-6" },
  lg: { width: "260px", spineTranslation: "232px", padding: "p-6" },
  xl: { width: "300px", spineTranslation: "272px", padding: "p-6" },
} as const;

const BOOK_RADIUS_MAP = {
  sm: "rounded-sm",
  md: "rounded-md",
  lg: "rounded-lg",
  xl: "rounded-xl",
} as const;

const BOOK_SHADOW_SIZE_MAP = {
  xs: "-2px 0 6.5px 2px var(--shadowColor)",
  sm: "-2.5px 0 8px 2.5px var(--shadowColor)",
  md: "-3.5px 0 12.5px 3.5px var(--shadowColor)",
  lg: "-5px 0 17.5px 5px var(--shadowColor)",
  xl: "-6px 0 22.5px 6px var(--shadowColor)",
} as const;

const BOOK_COLOR_MAP = {
  slate: { from: "from-slate-900", to: "to-slate-700", text: "text-white" },
  gray: { from: "from-gray-900", to: "to-gray-700", text: "text-white" },
  zinc: { from: "from-zinc-900", to: "to-zinc-700", text: "text-white" },
  neutral: { from: "from-neutral-900", to: "to-neutral-700", text: "text-white" },
  stone: { from: "from-stone-900", to: "to-stone-700", text: "text-white" },
  red: { from: "from-red-900", to: "to-red-700", text: "text-white" },
  orange: { from: "from-orange-900", to: "to-orange-700", text: "text-white" },
  amber: { from: "from-amber-900", to: "to-amber-700", text: "text-white" },
  yellow: { from: "from-yellow-900", to: "to-yellow-700", text: "text-white" },
  lime: { from: "from-lime-900", to: "to-lime-700", text: "text-white" },
  green: { from: "from-green-900", to: "to-green-700", text: "text-white" },
  emerald: { from: "from-emerald-900", to: "to-emerald-700", text: "text-white" },
  teal: { from: "from-teal-900", to: "to-teal-700", text: "text-white" },
  cyan: { from: "from-cyan-900", to: "to-cyan-700", text: "text-white" },
  sky: { from: "from-sky-900", to: "to-sky-700", text: "text-white" },
  blue: { from: "from-blue-900", to: "to-blue-700", text: "text-white" },
  indigo: { from: "from-indigo-900", to: "to-indigo-700", text: "text-white" },
  violet: { from: "from-violet-900", to: "to-violet-700", text: "text-white" },
  purple: { from: "from-purple-900", to: "to-purple-700", text: "text-white" },
  fuchsia: { from: "from-fuchsia-900", to: "to-fuchsia-700", text: "text-white" },
  pink: { from: "from-pink-900", to: "to-pink-700", text: "text-white" },
  rose: { from: "from-rose-900", to: "to-rose-700", text: "text-white" },
  // The one light cover, for books without a cover image on the shelf.
  paper: { from: "from-neutral-300", to: "to-neutral-100", text: "text-neutral-900" },
} as const;

const SPINE_SHEEN =
  "linear-gradient(90deg, hsla(0, 0%, 100%, 0), hsla(0, 0%, 100%, 0) 12%, hsla(0, 0%, 100%, .25) 29.25%, hsla(0, 0%, 100%, 0) 50.5%, hsla(0, 0%, 100%, 0) 75.25%, hsla(0, 0%, 100%, .25) 91%, hsla(0, 0%, 100%, 0)), linear-gradient(90deg, rgba(0, 0, 0, .03), rgba(0, 0, 0, .1) 12%, transparent 30%, rgba(0, 0, 0, .02) 50%, rgba(0, 0, 0, .2) 73.5%, rgba(0, 0, 0, .5) 75.25%, rgba(0, 0, 0, .15) 85.25%, transparent)";

const PAGES_BACKGROUND = "linear-gradient(90deg, rgba(255,255,255,1) 50%, rgba(249,249,249,1) 50%)";

type BookColor = keyof typeof BOOK_COLOR_MAP;

interface BookProps {
  children?: ReactNode;
  className?: string;
  duration?: number;
  // Any other text (a stored value, say) draws a zinc book.
  color?: BookColor | (string & {});
  isStatic?: boolean;
  size?: keyof typeof BOOK_SIZE_MAP;
  radius?: keyof typeof BOOK_RADIUS_MAP;
  shadowSize?: keyof typeof BOOK_SHADOW_SIZE_MAP;
  cover?: string;
  overlay?: ReactNode;
  onCoverError?: () => void;
}

// Colours come from stored data too; anything that is not a key of the map draws a zinc book.
function bookColor(color: string): (typeof BOOK_COLOR_MAP)[BookColor] {
  return Object.hasOwn(BOOK_COLOR_MAP, color)
    ? BOOK_COLOR_MAP[color as BookColor]
    : BOOK_COLOR_MAP.zinc;
}

function Book({
  children,
  className,
  duration = 1000,
  color = "zinc",
  isStatic = false,
  size = "md",
  radius = "md",
  shadowSize = "lg",
  cover,
  overlay,
  onCoverError,
}: BookProps) {
  const colors = bookColor(color);
  const dimensions = BOOK_SIZE_MAP[size];
  const rounded = BOOK_RADIUS_MAP[radius];
  return (
    <div
      className={cn("group/book z-10 w-fit perspective-midrange", className)}
      style={{ "--shadowColor": "rgba(0,0,0,0.13)" } as CSSProperties}
    >
      <div
        className={cn(
          "relative aspect-3/4 transition-transform ease-[ease] transform-3d",
          rounded,
          isStatic ? "-rotate-y-30" : "rotate-y-0 group-hover/book:-rotate-y-30",
        )}
        style={{ width: dimensions.width, transitionDuration: `${duration}ms` }}
      >
        {/* Back to front: where the renderer flattens 3D (software compositing), paint order
            alone must still put the front cover on top. */}
        <div
          className={cn(
            "absolute inset-0 -translate-z-[25px] bg-linear-to-tr text-white",
            rounded,
            colors.from,
            colors.to,
            dimensions.padding,
          )}
          style={{ boxShadow: BOOK_SHADOW_SIZE_MAP[shadowSize] }}
        />
        <div
          className="absolute top-[3px] bottom-[3px] left-0 w-12"
          style={{
            transform: `translateX(${dimensions.spineTranslation}) rotateY(90deg)`,
            background: PAGES_BACKGROUND,
          }}
        />
        <div
          className={cn(
            "absolute inset-0 flex translate-z-[25px] flex-col justify-end overflow-hidden shadow-[5px_5px_20px_var(--shadowColor)]",
            rounded,
            colors.text,
            !cover && ["bg-linear-to-tr", colors.from, colors.to, dimensions.padding],
          )}
        >
          {cover && (
            <img
              src={cover}
              alt=""
              draggable={false}
              onError={() => onCoverError?.()}
              className="absolute inset-0 size-full object-cover"
            />
          )}
          <div
            className="absolute inset-y-0 left-0 min-w-[8.2%] opacity-20"
            style={{ background: SPINE_SHEEN }}
          />
          {!cover && <div className="relative pl-1">{children}</div>}
          {overlay && <div className="absolute inset-0">{overlay}</div>}
        </div>
      </div>
    </div>
  );
}

function BookHeader({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={cn("flex flex-wrap gap-2", className)}>{children}</div>;
}

function BookTitle({ children, className }: { children?: ReactNode; className?: string }) {
  return (
    <h1 className={cn("mt-3 mb-1 font-bold text-balance select-none", className)}>{children}</h1>
  );
}

function BookDescription({ children, className }: { children?: ReactNode; className?: string }) {
  return <p className={cn("text-xs leading-relaxed select-none", className)}>{children}</p>;
}

export {
  Book,
  BookHeader,
  BookTitle,
  BookDescription,
  BOOK_SIZE_MAP,
  BOOK_RADIUS_MAP,
  BOOK_SHADOW_SIZE_MAP,
  BOOK_COLOR_MAP,
  SPINE_SHEEN,
  type BookProps,
  type BookColor,
};
