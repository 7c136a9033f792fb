// The sub-menu of a book in the "[[" menu: the book itself and its knowledge pages, in runs
// of one group each under the group's heading.
import { BookOpen } from "lucide-react";
import { Fragment } from "react";
import { cn } from "@/lib/utils";
import { pageTypeStyles } from "../presentation";
import { Highlighted } from "./Highlighted";
import type { LinkReference, ReferenceGroup } from "./link-suggestions";

const GROUP_HEADINGS: Record<ReferenceGroup, string> = {
  来源笔记: "来源页",
  概念: "概念页",
  实体: "实体页",
  原书: "原书",
};

// The entries of a book's sub-menu in runs of one group, in order of first appearance.
function entryGroups(
  entries: LinkReference[],
): { group: ReferenceGroup; entries: LinkReference[] }[] {
  const runs = new Map<ReferenceGroup, LinkReference[]>();
  for (const entry of entries) {
    const group = entry.group ?? "原书";
    runs.set(group, [...(runs.get(group) ?? []), entry]);
  }
  return [...runs].map(([group, list]) => ({ group, entries: list }));
}

export function BookEntriesMenu({
  title,
  entries,
  activeEntry,
  query,
  left,
  top,
  onActive,
  onPick,
}: {
  title: string;
  entries: LinkReference[];
  // The index of the active entry (-1: none).
  activeEntry: number | undefined;
  query: string;
  left: number;
  top: number;
  onActive(entry: number): void;
  onPick(entry: LinkReference): void;
}) {
  return (
    <div
      role="menu"
      aria-label={title}
      data-book-entries=""
      className="fixed z-50 w-[260px] overflow-y-auto rounded-xl border bg-popover p-1 shadow-xl"
      style={{ left, top, maxHeight: "min(360px, 60vh)" }}
    >
      {entryGroups(entries).map(({ group, entries: run }) => (
        <Fragment key={group}>
          <div className="px-2 py-1 text-xs text-muted-foreground">{GROUP_HEADINGS[group]}</div>
          {run.map((entry) => {
            const n = entries.indexOf(entry);
            const entryActive = activeEntry === n;
            return (
              <div
                key={`${entry.group}-${entry.target}`}
                role="menuitem"
                data-entry-index={n}
                data-active={entryActive ? "" : undefined}
                title={entry.target}
                className={cn(
                  "flex w-full cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm",
                  entryActive && "bg-accent text-accent-foreground",
                )}
                onMouseMove={() => !entryActive && onActive(n)}
                onClick={() => onPick(entry)}
              >
                {entry.type === "book" ? (
                  <BookOpen className="size-4 shrink-0 text-muted-foreground" />
                ) : (
                  <span
                    className={cn("inline-block size-2 shrink-0", pageTypeStyles[entry.type].dot)}
                  />
                )}
                <span className="min-w-0 flex-1 truncate">
                  <Highlighted text={entry.title} query={query} />
                </span>
              </div>
            );
          })}
        </Fragment>
      ))}
    </div>
  );
}
