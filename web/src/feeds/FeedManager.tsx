// The subscription manager: the user's own imports and the built-in catalogue by category,
// with search, following, renaming, intervals, pausing and the OPML export.
import { useMemo, useRef, useState } from "react";
import { MoreHorizontal, Plus, Search } from "lucide-react";
import { toast } from "sonner";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Input } from "@/components/ui/input";
import { Switch } from "@/components/ui/switch";
import { errorText } from "@/lib/error-text";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { FEED_CATALOGUE, type CatalogueEntry } from "./catalogue";
import { feedStore, feedsWithUnseen } from "./feed-store";
import { FeedIcon } from "./FeedIcon";
import { lastFetchText } from "./inbox-format";
import { IntervalSelect } from "./IntervalSelect";
import {
  entryMatches,
  feedMatches,
  managerTabs,
  MY_IMPORTS,
  ownImports,
  tabForSearch,
} from "./manager-tabs";
import { exportSubscriptions } from "./opml-files";
import type { FeedRecord } from "./types";
import { reportFailure } from "./view-errors";

export interface FeedManagerProps {
  onAdd(): void;
  onDelete(feed: FeedRecord): void;
  onOpenInbox(feedId?: string | null): void;
}

const withMessage = (prefix: string, e: unknown) => {
  const message = errorText(e);
  return message ? `${prefix}：${message}` : prefix;
};

async function exportList(): Promise<void> {
  try {
    if (await exportSubscriptions()) toast.success("已导出订阅清单");
  } catch (e) {
    toast.error(withMessage("导出失败", e));
  }
}

export function FeedManager({ onAdd, onDelete, onOpenInbox }: FeedManagerProps) {
  const feeds = useStore(feedStore, (s) => s.feeds);
  const items = useStore(feedStore, (s) => s.items);
  const unseen = useMemo(() => feedsWithUnseen({ items }), [items]);
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState(MY_IMPORTS);
  const [following, setFollowing] = useState(false);
  const followingRef = useRef(false);

  const searching = query.trim() !== "";
  const tabs = useMemo(() => managerTabs(feeds, query), [feeds, query]);
  const byUrl = useMemo(() => new Map(feeds.map((f) => [f.url, f])), [feeds]);
  const mine = useMemo(() => ownImports(feeds), [feeds]);
  const category = FEED_CATALOGUE.categories.find((c) => c.id === tab) ?? null;
  const shownEntries = category ? category.feeds.filter((e) => entryMatches(e, query)) : [];
  const shownMine = category ? [] : mine.filter((f) => feedMatches(f, query));
  const shownCount = category ? shownEntries.length : shownMine.length;
  const allFollowed = shownEntries.length > 0 && shownEntries.every((e) => byUrl.has(e.url));

  const follow = async (entries: CatalogueEntry[], single: boolean) => {
    const wanted = entries.filter((e) => !byUrl.has(e.url));
    const [first] = wanted;
    if (!first || followingRef.current) return;
    followingRef.current = true;
    setFollowing(true);
    try {
      const added = await feedStore.getState().followDirectoryFeeds(wanted);
      toast.success(single && added === 1 ? `已关注《${first.title}》` : `已关注 ${added} 个源`);
    } catch (e) {
      toast.error(withMessage("关注失败", e));
    } finally {
      followingRef.current = false;
      setFollowing(false);
    }
  };

  const rowOf = (feed: FeedRecord) => (
    <SubscribedRow
      key={feed.id}
      feed={feed}
      hasUnseen={unseen.has(feed.id)}
      onDelete={() => onDelete(feed)}
    />
  );

  return (
    <div className="flex h-full min-w-0 flex-col overflow-y-auto">
      <div className="mx-auto w-full max-w-5xl space-y-4 px-6 py-5">
        <div className="flex items-center gap-3">
          <BackBreadcrumb
            className="flex-1"
            items={[{ label: "订阅", onClick: () => onOpenInbox() }, { label: "订阅源" }]}
            suffix={
              <Badge variant="secondary">
                {feeds.length} 个源 · {feeds.filter((f) => f.enabled).length} 个启用
              </Badge>
            }
          />
          <Button size="sm" onClick={onAdd}>
            <Plus />
            添加来源
          </Button>
          <DropdownMenu>
            <DropdownMenuTrigger render={<Button variant="outline" size="sm" />}>
              OPML
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end" className="w-36">
              <DropdownMenuItem onClick={() => void exportList()}>导出订阅清单</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
        <p className="text-xs text-muted-foreground">
          支持源站自带的 RSS / Atom / JSON Feed，贴网站首页会自动发现；需要登录态的平台可走
          rsshub:// 路由。
        </p>

        <div className="flex flex-wrap items-center gap-3">
          <div role="tablist" aria-label="订阅源分类" className="flex flex-1 flex-wrap gap-1">
            {tabs.map((t) => {
              const c = FEED_CATALOGUE.categories.find((x) => x.id === t.id);
              const label = c
                ? `${c.title} · ${c.feeds.filter((e) => byUrl.has(e.url)).length}/${c.feeds.length}`
                : `我的导入 · ${mine.length}`;
              return (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  aria-selected={tab === t.id}
                  disabled={searching && t.hits === 0}
                  onClick={() => setTab(t.id)}
                  className="rounded-md px-2.5 py-1 text-xs text-muted-foreground transition-colors hover:bg-muted disabled:pointer-events-none disabled:opacity-40 aria-selected:bg-muted aria-selected:font-medium aria-selected:text-foreground"
                >
                  {label}
                </button>
              );
            })}
          </div>
          <div className="relative w-56">
            <Search className="pointer-events-none absolute top-1/2 left-2 size-3.5 -translate-y-1/2 text-muted-foreground" />
            <Input
              value={query}
              placeholder="搜索名称或说明"
              aria-label="搜索名称或说明"
              className="h-8 pl-7"
              onChange={(e) => {
                const next = e.target.value;
                setQuery(next);
                setTab((active) => tabForSearch(active, feeds, next));
              }}
            />
          </div>
        </div>

        <div role="tabpanel" className="space-y-2">
          <div className="flex items-center gap-2 text-sm">
            <span className="font-medium">{category?.title ?? "我的导入"}</span>
            <span className="text-muted-foreground">
              {searching ? `命中 ${shownCount} 个源` : `${shownCount} 个源`}
              {!category && ` · ${shownMine.filter((f) => f.enabled).length} 个启用`}
            </span>
            {category && (
              <Button
                variant="outline"
                size="xs"
                className="ml-auto"
                disabled={allFollowed || following || shownEntries.length === 0}
                onClick={() => void follow(shownEntries, false)}
              >
                {allFollowed ? "已全部关注" : "关注全部"}
              </Button>
            )}
          </div>
          {shownCount === 0 ? (
            <p className="py-12 text-center text-sm text-muted-foreground">
              {searching
                ? "没有匹配的源，换个词试试。"
                : "还没有自己导入的源。点右上角「添加来源」粘贴网址或导入 OPML。"}
            </p>
          ) : (
            <table className="w-full table-fixed text-sm">
              <thead className="text-left text-xs text-muted-foreground">
                <tr className="border-b">
                  <th className="py-2 font-normal">源</th>
                  <th className="w-28 font-normal">拉取频率</th>
                  <th className="w-32 font-normal">最近拉取</th>
                  <th className="w-14 font-normal">启用</th>
                  <th className="w-16">
                    <span className="sr-only">操作</span>
                  </th>
                </tr>
              </thead>
              <tbody>
                {category
                  ? shownEntries.map((entry) => {
                      const feed = byUrl.get(entry.url);
                      return feed ? (
                        rowOf(feed)
                      ) : (
                        <CatalogueRow
                          key={entry.url}
                          entry={entry}
                          disabled={following}
                          onFollow={() => void follow([entry], true)}
                        />
                      );
                    })
                  : shownMine.map(rowOf)}
              </tbody>
            </table>
          )}
          {category && (
            <p className="pt-2 text-xs text-muted-foreground">
              目录随版本更新（{FEED_CATALOGUE.updatedAt}）。「社区维护镜像」指无官方 RSS
              的站点由第三方抓取生成。
            </p>
          )}
        </div>
      </div>
    </div>
  );
}

function SubscribedRow({
  feed,
  hasUnseen,
  onDelete,
}: {
  feed: FeedRecord;
  hasUnseen: boolean;
  onDelete(): void;
}) {
  const [renaming, setRenaming] = useState(false);
  const renamingRef = useRef(false);
  const store = () => feedStore.getState();
  const startRename = () => {
    renamingRef.current = true;
    setRenaming(true);
  };
  const endRename = (title: string | null) => {
    if (!renamingRef.current) return;
    renamingRef.current = false;
    setRenaming(false);
    const trimmed = title?.trim();
    if (trimmed && trimmed !== feed.title)
      reportFailure(store().updateFeed(feed.id, { title: trimmed }));
  };
  return (
    <tr
      data-feed={feed.id}
      className={cn(
        "border-b align-middle",
        feed.failCount > 0 && "bg-destructive/5",
        !feed.enabled && "opacity-60",
      )}
    >
      <td className="py-2 pr-3">
        <div className="flex min-w-0 items-center gap-2">
          <FeedIcon feed={feed} />
          {renaming ? (
            <Input
              autoFocus
              defaultValue={feed.title}
              aria-label="重命名"
              className="h-7"
              onFocus={(e) => e.currentTarget.select()}
              onBlur={(e) => endRename(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.nativeEvent.isComposing) return;
                if (e.key === "Enter") endRename(e.currentTarget.value);
                else if (e.key === "Escape") {
                  e.stopPropagation();
                  endRename(null);
                }
              }}
            />
          ) : (
            <span className="truncate font-medium">{feed.title}</span>
          )}
          {feed.failCount > 0 && <Badge variant="destructive">连续失败 {feed.failCount} 次</Badge>}
        </div>
        <div className="mt-0.5 truncate pl-6 text-xs text-muted-foreground">
          {feed.url}
          {feed.lastError && ` · ${feed.lastError}`}
        </div>
      </td>
      <td>
        <IntervalSelect
          label={`拉取频率：${feed.title}`}
          minutes={feed.intervalMin}
          onChange={(intervalMin) => reportFailure(store().updateFeed(feed.id, { intervalMin }))}
        />
      </td>
      <td className="text-xs text-muted-foreground">
        {lastFetchText(feed.lastFetchedAt)}
        {feed.lastError && <span className="text-destructive"> 失败</span>}
      </td>
      <td>
        <Switch
          aria-label={`启用：${feed.title}`}
          checked={feed.enabled}
          onCheckedChange={(enabled) => reportFailure(store().updateFeed(feed.id, { enabled }))}
        />
      </td>
      <td className="text-right">
        <DropdownMenu>
          <DropdownMenuTrigger
            aria-label={`更多操作：${feed.title}`}
            className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted"
          >
            <MoreHorizontal className="size-4" />
          </DropdownMenuTrigger>
          {/* Renaming keeps the focus in its field when the menu closes. */}
          <DropdownMenuContent align="end" className="w-36" finalFocus={() => !renamingRef.current}>
            <DropdownMenuItem onClick={startRename}>重命名</DropdownMenuItem>
            <DropdownMenuItem
              disabled={!hasUnseen}
              onClick={() => reportFailure(store().markFeedSeen(feed.id))}
            >
              全部标记已看
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuItem variant="destructive" onClick={onDelete}>
              移除关注
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </td>
    </tr>
  );
}

function CatalogueRow({
  entry,
  disabled,
  onFollow,
}: {
  entry: CatalogueEntry;
  disabled: boolean;
  onFollow(): void;
}) {
  return (
    <tr className="border-b align-middle">
      <td className="py-2 pr-3" colSpan={4}>
        <div className="flex min-w-0 items-center gap-2">
          <FeedIcon title={entry.title} />
          <span className="truncate font-medium">{entry.title}</span>
          <Badge variant="outline">{entry.lang === "zh" ? "中" : "EN"}</Badge>
        </div>
        <div className="mt-0.5 truncate pl-6 text-xs text-muted-foreground">{entry.desc}</div>
      </td>
      <td className="text-right">
        <Button variant="outline" size="xs" disabled={disabled} onClick={onFollow}>
          关注
        </Button>
      </td>
    </tr>
  );
}
