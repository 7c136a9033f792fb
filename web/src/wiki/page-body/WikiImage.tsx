// An image of a read-only page: an outside address drawn directly, a knowledge-base file
// read into a data address, or a dashed box saying why nothing can be drawn.
import { useEffect, useState } from "react";
import { useStore } from "@/lib/store";
import type { ImageSource } from "../wiki-editor/image-source";
import { readWikiImage } from "../wiki-folder";
import { wikiTreeStore } from "../wiki-tree-store";

const box = (text: string) => (
  <span className="inline-block rounded border border-dashed border-border px-2 py-1 text-xs text-muted-foreground">
    {text}
  </span>
);

export function WikiImage({ source, alt }: { source: ImageSource; alt: string }) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const path = source.kind === "local" ? source.path : null;
  const [read, setRead] = useState<{ key: string; url: string | null } | null>(null);
  const key = `${root ?? ""}\u0000${path ?? ""}`;
  useEffect(() => {
    if (path === null || root === null) return;
    let live = true;
    readWikiImage(root, path).then(
      (url) => live && setRead({ key, url: url || null }),
      () => live && setRead({ key, url: null }),
    );
    return () => {
      live = false;
    };
  }, [root, path, key]);
  const unreadable = box(alt ? `图片无法显示：${alt}` : "图片无法显示");
  if (source.kind === "external") return <img src={source.url} alt={alt} className="max-w-full" />;
  if (source.kind !== "local" || root === null) return unreadable;
  if (read?.key !== key) return box("图片加载中…");
  return read.url ? (
    <img src={read.url} alt={alt} title={source.path} className="max-w-full" />
  ) : (
    unreadable
  );
}
