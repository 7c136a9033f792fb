// An image of the page: an outside address drawn directly, a knowledge-base file read into a
// data address, or a dashed box saying why nothing can be drawn.
import { NodeViewWrapper, type NodeViewProps } from "@tiptap/react";
import { useEffect, useState } from "react";
import { cn } from "@/lib/utils";
import { useStore } from "@/lib/store";
import { readWikiImage } from "../../wiki-folder";
import { wikiTreeStore } from "../../wiki-tree-store";
import { resolveImageSource } from "../image-source";
import { useEditorPage } from "../page-context";

type Loaded = { key: string; url: string | null };

export function WikiImage({ node, selected }: NodeViewProps) {
  const { rel } = useEditorPage();
  const root = useStore(wikiTreeStore, (s) => s.root);
  const src = String(node.attrs.src ?? "");
  const alt = (node.attrs.alt as string | null) ?? "";
  const source = resolveImageSource(src, rel);
  const localPath = source.kind === "local" ? source.path : null;
  const key = `${root ?? ""}\u0000${localPath ?? ""}`;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    if (localPath === null || root === null) return;
    let live = true;
    readWikiImage(root, localPath).then(
      (url) => live && setLoaded({ key, url }),
      () => live && setLoaded({ key, url: null }),
    );
    return () => {
      live = false;
    };
  }, [root, localPath, key]);

  const box = (text: string) => (
    <span className="inline-block rounded border border-dashed border-border px-2 py-1 text-xs text-muted-foreground">
      {text}
    </span>
  );
  let content;
  if (source.kind === "external") content = <img src={source.url} alt={alt} draggable={false} />;
  else if (source.kind === "local" && root !== null && loaded?.key !== key)
    content = box("图片加载中…");
  else if (source.kind === "local" && loaded?.url)
    content = <img src={loaded.url} alt={alt} title={source.path} draggable={false} />;
  else content = box(alt ? `图片无法显示：${alt}` : "图片无法显示");

  return (
    <NodeViewWrapper
      as="span"
      data-wiki-image=""
      className={cn(
        "inline-block max-w-full align-bottom [&_img]:max-w-full",
        selected && "rounded-sm ring-2 ring-ring",
      )}
    >
      {content}
    </NodeViewWrapper>
  );
}
