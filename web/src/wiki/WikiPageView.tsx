// A knowledge-base page in the editor: its body edited in place and written back 800 ms after
// the last change (and when the view closes). Topic documents are shown read-only here.
import { useEffect, useRef, useState } from "react";
import { useStore } from "@/lib/store";
import { parseTopicDocument, type TopicDocument } from "./page/topic-document";
import { joinPageText, splitPageText, type PageTextParts } from "./page/page-text";
import { pageTypeOf } from "./page/page-type";
import { readWikiFile, writeWikiFile } from "./wiki-folder";
import { wikiTreeStore } from "./wiki-tree-store";
import { WikiEditor } from "./wiki-editor/WikiEditor";

const SAVE_DELAY_MS = 800;

type Loaded =
  | { status: "loading" }
  | { status: "failed" }
  | { status: "markdown"; parts: PageTextParts }
  | { status: "topic"; document: TopicDocument };

type SaveState = "saved" | "unsaved" | "saving" | "failed";

const SAVE_LABELS: Record<SaveState, string> = {
  saved: "已保存",
  unsaved: "未保存",
  saving: "保存中",
  failed: "保存失败",
};

export function WikiPageView({ rel, onOpenPage }: { rel: string; onOpenPage(rel: string): void }) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const [loaded, setLoaded] = useState<{ root: string; value: Loaded } | null>(null);
  const [saveState, setSaveState] = useState<SaveState>("saved");
  const pending = useRef<{ root: string; text: string } | null>(null);
  const timer = useRef<number | null>(null);

  useEffect(() => {
    if (wikiTreeStore.getState().root === null) void wikiTreeStore.getState().loadRoot();
  }, []);

  useEffect(() => {
    if (root === null) return;
    let live = true;
    readWikiFile(root, rel).then(
      (text) => {
        if (!live) return;
        const document = parseTopicDocument(text);
        const value: Loaded = document
          ? { status: "topic", document }
          : { status: "markdown", parts: splitPageText(text) };
        setLoaded({ root, value });
      },
      () => live && setLoaded({ root, value: { status: "failed" } }),
    );
    return () => {
      live = false;
    };
  }, [root, rel]);

  // Writes what is pending; the view's last change is written when it closes too.
  const flush = useRef(async () => {});
  useEffect(() => {
    flush.current = async () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = null;
      const next = pending.current;
      if (!next) return;
      pending.current = null;
      setSaveState("saving");
      try {
        await writeWikiFile(next.root, rel, next.text, { commit: false });
        wikiTreeStore.getState().setDirty(false);
        setSaveState(pending.current ? "unsaved" : "saved");
      } catch (error) {
        console.error("[wiki] 保存失败:", error);
        wikiTreeStore.getState().setDirty(true);
        setSaveState("failed");
      }
    };
  });
  // The editor reports its last change as it closes, after this view's own clean-up ran.
  useEffect(() => () => void queueMicrotask(() => void flush.current()), []);

  const value = loaded && loaded.root === root ? loaded.value : { status: "loading" as const };
  const parts = value.status === "markdown" ? value.parts : null;
  const onChange = (body: string) => {
    if (!parts || root === null) return;
    pending.current = { root, text: joinPageText(parts, body) };
    setSaveState("unsaved");
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => void flush.current(), SAVE_DELAY_MS);
  };

  if (root === null || value.status === "loading")
    return <p className="px-6 py-4 text-sm text-muted-foreground">加载中…</p>;
  if (value.status === "failed") return <p className="px-6 py-4 text-sm text-danger">读取失败</p>;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {value.status === "markdown" && (
        <p
          className={`mx-auto w-full max-w-[720px] px-6 pb-1 text-xs ${saveState === "failed" ? "text-danger" : "text-muted-foreground"}`}
          title="自动保存：停笔即落盘，稍后记入 git"
          data-save-state={saveState}
        >
          {SAVE_LABELS[saveState]}
        </p>
      )}
      <WikiEditor
        key={`${root}\u0000${rel}`}
        rel={rel}
        fromType={pageTypeOf(rel)}
        kind={pageTypeOf(rel) === "output" ? "output" : "wiki"}
        onOpenPage={(target) => onOpenPage(target)}
        {...(value.status === "topic"
          ? { document: value.document.doc, readOnly: true }
          : { body: value.parts.body, onChange })}
      />
    </div>
  );
}
