// The subscriptions beside every inbox view: "全部", one entry per feed with its menu and
// settings, and the way to the manager.
import { memo, useRef, useState } from "react";
import { MoreHorizontal, Settings2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Popover, PopoverContent } from "@/components/ui/popover";
import { Switch } from "@/components/ui/switch";
import { cn } from "@/lib/utils";
import { feedStore } from "./feed-store";
import { FeedIcon, UnseenDot } from "./FeedIcon";
import { IntervalSelect } from "./IntervalSelect";
import type { FeedRecord } from "./types";
import { reportFailure } from "./view-errors";

// From this many failures in a row a feed's title shows in the destructive colour.
const FAILING_FROM = 3;

export interface FeedSidebarProps {
  feeds: FeedRecord[];
  unseen: ReadonlySet<string>;
  // The feed marked: null for "全部", undefined for none.
  selected: string | null | undefined;
  onChoose(feedId: string | null): void;
  onOpenManager(): void;
  onDelete(feed: FeedRecord): void;
}

const entryClass =
  "flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left text-sm transition-colors hover:bg-muted aria-[current=true]:bg-muted aria-[current=true]:font-medium";

export function FeedSidebar(props: FeedSidebarProps) {
  const { feeds, unseen, selected, onChoose } = props;
  return (
    <nav aria-label="订阅源" className="flex w-60 shrink-0 flex-col border-r bg-sidebar/40">
      <div className="px-4 pt-4 pb-2 text-xs font-medium text-muted-foreground">订阅源</div>
      <ul className="min-h-0 flex-1 space-y-0.5 overflow-y-auto px-2">
        <li>
          <button
            type="button"
            className={entryClass}
            aria-current={selected === null}
            onClick={() => onChoose(null)}
          >
            全部
          </button>
        </li>
        {feeds.map((feed) => (
          <FeedEntry
            key={feed.id}
            feed={feed}
            hasUnseen={unseen.has(feed.id)}
            current={selected === feed.id}
            onChoose={onChoose}
            onDelete={props.onDelete}
          />
        ))}
      </ul>
      <div className="border-t p-2">
        <Button
          variant="ghost"
          size="sm"
          className="w-full justify-start"
          onClick={props.onOpenManager}
        >
          <Settings2 />
          管理订阅源
        </Button>
      </div>
    </nav>
  );
}

// Drawn again only when its own feed, mark or dot changes, not on every load of the entries.
const FeedEntry = memo(function FeedEntry({
  feed,
  hasUnseen,
  current,
  onChoose,
  onDelete,
}: {
  feed: FeedRecord;
  hasUnseen: boolean;
  current: boolean;
  onChoose(feedId: string): void;
  onDelete(feed: FeedRecord): void;
}) {
  const row = useRef<HTMLLIElement | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const store = () => feedStore.getState();
  return (
    <li ref={row} className="group/feed flex items-center">
      <button
        type="button"
        className={entryClass}
        aria-current={current}
        onClick={() => onChoose(feed.id)}
      >
        <FeedIcon feed={feed} />
        <span
          className={cn(
            "min-w-0 flex-1 truncate",
            feed.failCount >= FAILING_FROM && "text-destructive",
          )}
        >
          {feed.title}
        </span>
        {hasUnseen && <UnseenDot label={`${feed.title}有未看内容`} />}
      </button>
      <DropdownMenu>
        <DropdownMenuTrigger
          aria-label={`更多操作：${feed.title}`}
          className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground opacity-0 transition-opacity group-hover/feed:opacity-100 hover:bg-muted focus-visible:opacity-100 aria-expanded:opacity-100"
        >
          <MoreHorizontal className="size-4" />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="w-40">
          <DropdownMenuItem
            disabled={!hasUnseen}
            onClick={() => reportFailure(store().markFeedSeen(feed.id))}
          >
            全部标记已看
          </DropdownMenuItem>
          <DropdownMenuItem onClick={() => setSettingsOpen(true)}>设置…</DropdownMenuItem>
          <DropdownMenuSeparator />
          <DropdownMenuItem variant="destructive" onClick={() => onDelete(feed)}>
            移除关注
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <Popover open={settingsOpen} onOpenChange={setSettingsOpen}>
        <PopoverContent anchor={row} side="right" align="start" className="space-y-3 p-4">
          <div className="truncate text-sm font-medium">{feed.title}</div>
          <div className="flex items-center justify-between gap-3 text-sm">
            <span>拉取间隔</span>
            <IntervalSelect
              label="拉取间隔"
              minutes={feed.intervalMin}
              onChange={(intervalMin) =>
                reportFailure(store().updateFeed(feed.id, { intervalMin }))
              }
            />
          </div>
          <label className="flex items-center justify-between gap-3 text-sm">
            <span>暂停监测</span>
            <Switch
              checked={!feed.enabled}
              onCheckedChange={(paused) =>
                reportFailure(store().updateFeed(feed.id, { enabled: !paused }))
              }
            />
          </label>
        </PopoverContent>
      </Popover>
    </li>
  );
});
