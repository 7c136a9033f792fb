// A page's text read through the page-text cache for a node view; `reload` changes read it
// again (the cache decides whether that reaches the disk).
import { useEffect, useState } from "react";
import { useStore } from "@/lib/store";
import { wikiTreeStore } from "../../wiki-tree-store";
import { readPageCached } from "../page-text-cache";

export type PageTextState =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "ready"; text: string }
  | { status: "failed" };

export function usePageText(rel: string | null, reload: unknown = 0): PageTextState {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const [state, setState] = useState<{ key: string; value: PageTextState } | null>(null);
  const key = `${root ?? ""}\u0000${rel ?? ""}\u0000${String(reload)}`;

  useEffect(() => {
    if (rel === null || root === null) return;
    let live = true;
    readPageCached(root, rel).then(
      (text) => live && setState({ key, value: { status: "ready", text } }),
      () => live && setState({ key, value: { status: "failed" } }),
    );
    return () => {
      live = false;
    };
  }, [root, rel, key]);

  if (rel === null) return { status: "idle" };
  if (root === null) return { status: "failed" };
  return state?.key === key ? state.value : { status: "loading" };
}
