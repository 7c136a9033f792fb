// The topics board: the learning topics (question pages) in three columns by status, with
// their creation, re-filing and deletion. It shows what the index holds and refreshes the
// listing and the index after every change rather than patching them.
import { memo, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { CircleDot, Plus, Trash2 } from "lucide-react";
import { toast } from "sonner";
import { DeleteConfirmDialog } from "@/components/DeleteConfirmDialog";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
} from "@/components/ui/dropdown-menu";
import { Input } from "@/components/ui/input";
import { errorText } from "@/lib/error-text";
import { useStore } from "@/lib/store";
import { useLatest } from "@/lib/use-latest";
import { useRevealed } from "@/lib/use-revealed";
import { cn } from "@/lib/utils";
import { createdDateLabel, pagesByStatus } from "./index/queries";
import type { WikiPage } from "./index/page-record";
import { TOPIC_STATUSES, type TopicStatus } from "./page/page-meta";
import { usePointerDrag } from "./pointer-drag";
import { topicStatusLabels } from "./presentation";
import { AttributionBadges } from "./review/AttributionBadges";
import type { WikiPageAttribution } from "./review/page-records";
import { PendingReviewList } from "./review/PendingReviewList";
import { reviewStateLabels } from "./review/review-bars";
import type { ReviewState } from "./review/review-diff";
import { checkTopicTitle, createTopic, deleteTopic, setTopicStatus } from "./page-operations";
import { useWikiIndex } from "./use-wiki-index";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

const TREE_REFRESH_MS = 2000;

// The status icons' colours, in board order.
const STATUS_ICON: Record<TopicStatus, string> = {
  未解答: "text-warning",
  部分回答: "text-type-epub",
  已回答: "text-success",
};

const dropIdOf = (status: TopicStatus) => `status:${status}`;
const statusOfDropId = (id: string) =>
  TOPIC_STATUSES.find((status) => dropIdOf(status) === id) ?? null;

async function refreshAll() {
  await wikiTreeStore.getState().refreshTree();
  await wikiIndexStore.getState().refresh();
}

export interface QuestionsBoardProps {
  onOpenPage(rel: string): void;
}

// What a card does, the same for every card and every drawing of the board, so that an
// update draws again only the cards whose content changed.
interface CardActions {
  pointerDown(event: React.PointerEvent, rel: string): void;
  open(rel: string): void;
  menuPress(rel: string): void;
  openMenu(rel: string, button: HTMLElement): void;
}

// The one menu of the board, for the card whose menu button opened it; kept while it closes.
interface CardMenu {
  rel: string;
  button: HTMLElement;
  open: boolean;
}

export function QuestionsBoard({ onOpenPage }: QuestionsBoardProps) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const { index, attribution, reviewStates } = useWikiIndex();
  const indexedRoot = useStore(wikiIndexStore, (s) => s.indexedRoot);
  const topicsSoFar = useStore(wikiIndexStore, (s) => s.topicsSoFar);
  const topicsRead = useStore(wikiIndexStore, (s) => s.topicsRead);
  const [creating, setCreating] = useState<TopicStatus | null>(null);
  const [deleting, setDeleting] = useState<WikiPage | null>(null);
  // Every card's menu button is a plain button opening this one menu: a menu of its own on
  // each card made drawing the board many times slower.
  const [menu, setMenu] = useState<CardMenu | null>(null);

  useEffect(() => {
    void wikiTreeStore.getState().loadRoot();
    let last = 0;
    const onFocus = () => {
      if (Date.now() - last < TREE_REFRESH_MS) return;
      last = Date.now();
      void wikiTreeStore.getState().refreshTree();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);

  // A folder loaded the first time shows its topics as they are read.
  const topics = indexedRoot === root ? index.byType.question : topicsSoFar;
  const byRel = useMemo(() => new Map(topics.map((p) => [p.rel, p])), [topics]);
  const columns = useMemo(() => pagesByStatus(topics), [topics]);
  // Who edited the pages and their review states come after the index, and change the badges
  // of every card at once: the cards take them a slice of one column a frame. While a folder
  // loads the first time, its columns take in the topics of each batch one column a frame.
  const badges = useMemo(() => ({ attribution, reviewStates }), [attribution, reviewStates]);
  const revealed = useRevealed(
    root,
    columns.map((c) => c.pages),
    indexedRoot !== root,
    badges,
  );
  // The rest of a folder loaded the first time is read once its topics are all drawn.
  const drawing =
    root !== null &&
    indexedRoot !== root &&
    !(
      topicsRead &&
      revealed.every(
        (list, col) => list.items === columns[col]!.pages && list.drawn === list.items.length,
      )
    );
  useEffect(() => (drawing ? wikiIndexStore.getState().holdRest() : undefined), [drawing]);

  const changeStatus = async (page: WikiPage, status: TopicStatus) => {
    if (root === null || page.status === status) return;
    try {
      await setTopicStatus(root, page.rel, status);
      await wikiIndexStore.getState().refresh();
      toast.success(`已标记为「${topicStatusLabels[status].label}」`);
    } catch (error) {
      toast.error(errorText(error) || "改状态失败，请重试");
    }
  };

  const drag = usePointerDrag({
    onDrop(dropId, rel) {
      const status = statusOfDropId(dropId);
      const page = byRel.get(rel);
      if (status && page) void changeStatus(page, status);
    },
  });
  const draggedPage = drag.dragging ? byRel.get(drag.dragging.key) : undefined;
  const latest = useLatest({
    startDrag: drag.startDrag,
    wasDragged: drag.wasDragged,
    onOpenPage,
    menu,
  });
  // A press on the button of the open menu closes it (as a press anywhere outside does);
  // the click that follows must not open it again.
  const pressClosed = useRef<string | null>(null);
  const actions = useMemo<CardActions>(
    () => ({
      pointerDown: (event, rel) => latest.current.startDrag(event, rel),
      open(rel) {
        if (!latest.current.wasDragged()) latest.current.onOpenPage(rel);
      },
      menuPress(rel) {
        const open = latest.current.menu;
        pressClosed.current = open?.open && open.rel === rel ? rel : null;
      },
      openMenu(rel, button) {
        const closing = pressClosed.current === rel;
        pressClosed.current = null;
        if (!closing) setMenu({ rel, button, open: true });
      },
    }),
    [latest],
  );
  const menuPage = menu ? byRel.get(menu.rel) : undefined;

  const pending = useMemo(
    () =>
      [...index.byType.question, ...index.byType.concept, ...index.byType.entity].filter(
        (p) => reviewStates.get(p.rel) === "dirty",
      ),
    [index, reviewStates],
  );

  if (root === null) return <NoRootCard />;

  return (
    <section aria-label="学习主题" className="flex h-full min-h-0 flex-col gap-4 p-6">
      <PendingReviewList pages={pending} onOpenPage={onOpenPage} />
      <div className="grid min-h-0 flex-1 grid-cols-1 gap-4 md:grid-cols-3">
        {columns.map(({ status }, col) => {
          const { items: pages, drawn, decorationAt } = revealed[col]!;
          const { label, dot } = topicStatusLabels[status];
          const highlighted =
            draggedPage !== undefined &&
            draggedPage.status !== status &&
            drag.hoverDropId === dropIdOf(status);
          return (
            <section
              key={status}
              aria-label={label}
              data-drop-id={dropIdOf(status)}
              data-topic-status={status}
              // Side by side, a column's size never depends on its cards or count: contained
              // (the column and its cards' list), a change in one column lays out that column
              // alone, where it laid out the whole board again, hundreds of cards, each time.
              className={cn(
                "flex min-h-0 flex-col rounded-xl bg-muted/40 p-3 transition-colors md:[contain:size_layout]",
                highlighted && "bg-primary/10 ring-2 ring-primary/40",
              )}
            >
              <header className="mb-3 flex items-center gap-2 px-1">
                <span className={cn("inline-block size-2 rounded-full", dot)} />
                <h2 className="text-sm font-medium">{label}</h2>
                <span className="text-xs text-muted-foreground">{pages.length}</span>
                <Button
                  variant="ghost"
                  size="icon-sm"
                  className="ml-auto"
                  aria-label={`新建${label}主题`}
                  title="新建主题"
                  onClick={() => setCreating(status)}
                >
                  <Plus />
                </Button>
              </header>
              <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto md:[contain:size_layout]">
                {pages.length === 0 ? (
                  <p className="px-1 py-6 text-center text-xs text-muted-foreground">
                    还没有{label}的学习主题
                  </p>
                ) : (
                  // A long column is drawn a few cards at a time; its count is the whole column's.
                  pages.slice(0, drawn).map((page, place) => {
                    const shown = decorationAt(place);
                    return (
                      <TopicCard
                        key={page.rel}
                        page={page}
                        editors={shown.attribution.get(page.rel)}
                        review={shown.reviewStates.get(page.rel) ?? "never"}
                        dragging={drag.dragging?.key === page.rel}
                        menuOpen={menu?.open === true && menu.rel === page.rel}
                        actions={actions}
                      />
                    );
                  })
                )}
              </div>
            </section>
          );
        })}
      </div>
      {draggedPage && drag.dragging && (
        <div
          aria-hidden
          className="pointer-events-none fixed z-50 w-64 rotate-3 opacity-90"
          style={{ left: drag.dragging.x + 12, top: drag.dragging.y + 12 }}
        >
          <CardFace
            page={draggedPage}
            editors={attribution.get(draggedPage.rel)}
            review={reviewStates.get(draggedPage.rel) ?? "never"}
          />
        </div>
      )}
      <DropdownMenu
        open={menu?.open === true && menuPage !== undefined}
        onOpenChange={(open) => {
          if (!open) setMenu((m) => m && { ...m, open: false });
        }}
      >
        {menu && menuPage && (
          <TopicMenu
            button={menu.button}
            onStatus={(next) => void changeStatus(menuPage, next)}
            onDelete={() => setDeleting(menuPage)}
          />
        )}
      </DropdownMenu>
      <CreateTopicDialog
        root={root}
        status={creating}
        onClose={() => setCreating(null)}
        onCreated={(rel) => {
          setCreating(null);
          onOpenPage(rel);
        }}
      />
      <DeleteTopicDialog root={root} page={deleting} onClose={() => setDeleting(null)} />
    </section>
  );
}

function NoRootCard() {
  const choose = async () => {
    try {
      await wikiTreeStore.getState().chooseRoot();
    } catch (error) {
      toast.error(errorText(error) || "选择目录失败，请重试");
    }
  };
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="max-w-sm rounded-2xl border border-border/60 p-6 text-center">
        <h2 className="text-base font-medium">还没有选择 wiki 目录</h2>
        <p className="mt-2 text-sm text-muted-foreground">
          选择知识库目录后，这里会列出你的学习主题。
        </p>
        <Button className="mt-4" onClick={() => void choose()}>
          选择 wiki 目录
        </Button>
      </div>
    </div>
  );
}

interface CardFaceProps {
  page: WikiPage;
  editors: WikiPageAttribution | undefined;
  review: ReviewState;
}

function CardFace({ page, editors, review }: CardFaceProps) {
  const created = createdDateLabel(page.createdAt);
  return (
    // A sharp edge below the card rather than a soft shadow: the web view blurs a soft one as
    // it paints each card in view, which made every change to the cards shown paint twice as
    // long or more.
    <div className="rounded-lg border border-border/60 bg-card p-3 text-left shadow-[0_1px_0_rgb(0_0_0/0.06)]">
      <p className="pr-6 text-sm font-medium break-words">{page.title}</p>
      <div className="mt-2 flex items-center gap-2 text-xs text-muted-foreground">
        {editors && <AttributionBadges editors={editors} />}
        <span
          role="img"
          aria-label={reviewStateLabels[review].label}
          title={reviewStateLabels[review].label}
          className={cn("inline-block size-2 rounded-full", reviewStateLabels[review].dot)}
        />
        {created && <span>{created}创建</span>}
      </div>
    </div>
  );
}

interface TopicCardProps extends CardFaceProps {
  dragging: boolean;
  menuOpen: boolean;
  actions: CardActions;
}

// Each refresh of the index makes new page and attribution records: a card compares what it
// shows.
function sameCard(a: TopicCardProps, b: TopicCardProps): boolean {
  return (
    a.page.rel === b.page.rel &&
    a.page.title === b.page.title &&
    a.page.createdAt === b.page.createdAt &&
    a.editors?.user === b.editors?.user &&
    a.editors?.ai === b.editors?.ai &&
    a.review === b.review &&
    a.dragging === b.dragging &&
    a.menuOpen === b.menuOpen &&
    a.actions === b.actions
  );
}

const TopicCard = memo(function TopicCard({
  page,
  editors,
  review,
  dragging,
  menuOpen,
  actions,
}: TopicCardProps) {
  return (
    // A card out of view is not laid out or painted (a column holds hundreds); its padding
    // keeps the focus ring and shadow, which its containment would clip, inside it.
    <div
      className={cn(
        "group relative -my-1 shrink-0 touch-none py-1 select-none [contain-intrinsic-size:auto_84px] [content-visibility:auto]",
        dragging && "opacity-40",
      )}
      data-topic-card={page.rel}
    >
      <button
        type="button"
        title={page.rel}
        className="block w-full rounded-lg focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
        onPointerDown={(event) => actions.pointerDown(event, page.rel)}
        onClick={() => actions.open(page.rel)}
      >
        <CardFace page={page} editors={editors} review={review} />
      </button>
      <button
        type="button"
        aria-label={`管理主题：${page.title}`}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        className="absolute top-3 right-2 rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
        onPointerDown={() => actions.menuPress(page.rel)}
        onClick={(event) => actions.openMenu(page.rel, event.currentTarget)}
      >
        <MenuDots />
      </button>
    </div>
  );
}, sameCard);

// The "more" icon's three dots drawn by the style sheet: an SVG icon on each of hundreds of
// cards made adding them to the board several times slower.
function MenuDots() {
  return (
    <span
      aria-hidden
      className="flex size-4 items-center justify-center before:size-[calc(8px/3)] before:rounded-full before:bg-current before:shadow-[calc(-14px/3)_0_currentColor,calc(14px/3)_0_currentColor]"
    />
  );
}

function TopicMenu({
  button,
  onStatus,
  onDelete,
}: {
  button: HTMLElement;
  onStatus(status: TopicStatus): void;
  onDelete(): void;
}) {
  return (
    <DropdownMenuContent align="end" className="w-44" anchor={button} finalFocus={() => button}>
      <DropdownMenuGroup>
        <DropdownMenuLabel>学习状态</DropdownMenuLabel>
        {TOPIC_STATUSES.map((status) => (
          <DropdownMenuItem key={status} onClick={() => onStatus(status)}>
            <CircleDot className={STATUS_ICON[status]} />
            {topicStatusLabels[status].label}
          </DropdownMenuItem>
        ))}
      </DropdownMenuGroup>
      <DropdownMenuSeparator />
      <DropdownMenuItem variant="destructive" onClick={onDelete}>
        <Trash2 />
        删除主题
      </DropdownMenuItem>
    </DropdownMenuContent>
  );
}

function CreateTopicDialog({
  root,
  status,
  onClose,
  onCreated,
}: {
  root: string;
  status: TopicStatus | null;
  onClose(): void;
  onCreated(rel: string): void;
}) {
  const [title, setTitle] = useState("");
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // The label stays while the dialog closes; each opening starts with an empty title.
  const [shown, setShown] = useState<TopicStatus | null>(status);
  if (status !== shown && status !== null) {
    setShown(status);
    setTitle("");
  }
  const label = topicStatusLabels[shown ?? "未解答"].label;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy || status === null || title.trim() === "") return;
    const checked = checkTopicTitle(title);
    if ("error" in checked) {
      toast.error(checked.error);
      return;
    }
    setBusy(true);
    try {
      const rel = await createTopic(root, checked.title, status);
      await refreshAll();
      onCreated(rel);
    } catch (error) {
      toast.error(errorText(error) || "新建学习主题失败，请重试");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={status !== null} onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent initialFocus={input}>
        <form className="grid gap-4" onSubmit={(e) => void submit(e)}>
          <DialogHeader>
            <DialogTitle>新建主题 · {label}</DialogTitle>
          </DialogHeader>
          <Input
            ref={input}
            value={title}
            placeholder="例如：理解长期利率如何影响估值"
            aria-label="主题标题"
            onChange={(e) => setTitle(e.target.value)}
          />
          <DialogFooter>
            <Button type="button" variant="outline" disabled={busy} onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy || title.trim() === ""}>
              创建主题
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function DeleteTopicDialog({
  root,
  page,
  onClose,
}: {
  root: string;
  page: WikiPage | null;
  onClose(): void;
}) {
  const remove = async () => {
    if (!page) return;
    try {
      await deleteTopic(root, page.rel);
      await refreshAll();
      onClose();
      toast.success(`已删除「${page.title}」`);
    } catch (error) {
      toast.error(errorText(error) || "删除学习主题失败，请重试");
    }
  };

  return (
    <DeleteConfirmDialog
      open={page !== null}
      title={`删除主题「${page?.title ?? ""}」？`}
      description="会删除这份主题文档，其他页面中指向它的链接会失效。不会删除资料库中的资料。"
      confirmLabel="删除主题"
      busyLabel="删除中…"
      onClose={onClose}
      onConfirm={remove}
    />
  );
}
