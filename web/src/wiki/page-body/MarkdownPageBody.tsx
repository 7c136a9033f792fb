// A Markdown body drawn read-only: GFM, CJK-friendly emphasis and strikethrough, math,
// the page's containers, and wiki links that open pages and books. Nothing written in the
// page can run: raw HTML is shown as text, and addresses other than the page's own link
// schemes pass the usual safe filter.
import { useMemo, type ReactNode } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkCjkFriendlyGfmStrikethrough from "remark-cjk-friendly-gfm-strikethrough";
import remarkDirective from "remark-directive";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import "katex/dist/katex.min.css";
import "../wiki-editor/wiki-editor.css";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { resolveImageSource } from "../wiki-editor/image-source";
import { WikiImage } from "./WikiImage";
import { classifyHref, rewriteWikiLinks } from "./markdown-links";
import { remarkPageBlocks } from "./markdown-plugins";

export interface MarkdownPageBodyProps {
  body: string;
  names: PageNameMap<NamedPage>;
  fromType: PageType | null;
  rel: string;
  onOpenPage(rel: string): void;
  onOpenBook?: (bookId: string) => void;
}

const REMARK = [
  remarkGfm,
  remarkCjkFriendly,
  remarkCjkFriendlyGfmStrikethrough,
  remarkMath,
  remarkDirective,
  remarkPageBlocks,
];
const REHYPE = [[rehypeKatex, { trust: false }]] as const;

export const keepWikiUrls = (url: string) =>
  url.startsWith("wiki:") || url.startsWith("wiki-dangling:") ? url : defaultUrlTransform(url);

const muted = (title: string, children: ReactNode, sup = false) => {
  const span = (
    <span className="cursor-default text-muted-foreground" title={title} data-link="muted">
      {children}
    </span>
  );
  return sup ? <sup>{span}</sup> : span;
};

export function MarkdownPageBody({
  body,
  names,
  fromType,
  rel,
  onOpenPage,
  onOpenBook,
}: MarkdownPageBodyProps) {
  const text = useMemo(() => rewriteWikiLinks(body, names, fromType), [body, names, fromType]);
  const components = useMemo<Components>(
    () => ({
      a({ href, children, node: _node, ...rest }) {
        const link = classifyHref(href, names, fromType);
        const button = (title: string, go: () => void, content: ReactNode) => (
          <a
            href={href}
            title={title}
            className="cursor-pointer text-primary hover:underline"
            onClick={(e) => {
              // The web view must not follow these addresses itself.
              e.preventDefault();
              go();
            }}
          >
            {content}
          </a>
        );
        switch (link.kind) {
          case "book":
            return onOpenBook
              ? button("阅读原书", () => onOpenBook(link.bookId), children)
              : muted("原书当前不可用", children);
          case "page": {
            const a = button(link.rel, () => onOpenPage(link.rel), children);
            return link.blockId ? <sup>{a}</sup> : a;
          }
          case "dangling":
            return link.blockId
              ? muted("来源页面不存在", children, true)
              : muted("这个页面还不存在", children);
          case "external":
            return (
              <a href={href} {...rest} className="text-primary underline underline-offset-2">
                {children}
              </a>
            );
        }
      },
      img({ src, alt }) {
        return <WikiImage source={resolveImageSource(String(src ?? ""), rel)} alt={alt ?? ""} />;
      },
      code({ className, children, node: _node, ...rest }) {
        return (
          <code className={className ?? "rounded bg-muted px-1 py-0.5 text-[0.9em]"} {...rest}>
            {children}
          </code>
        );
      },
      pre({ children }) {
        return (
          <pre className="my-3 overflow-x-auto rounded-md bg-muted p-3 text-sm">{children}</pre>
        );
      },
      table({ children }) {
        return (
          <div className="my-3 overflow-x-auto rounded-md border border-border">
            <table className="w-full border-collapse text-sm">{children}</table>
          </div>
        );
      },
      th({ children, style }) {
        return (
          <th
            style={style}
            className="border-b border-border px-3 py-1.5 text-left font-medium whitespace-nowrap"
          >
            {children}
          </th>
        );
      },
      td({ children, style }) {
        return (
          <td style={style} className="border-t border-border px-3 py-1.5 align-top">
            {children}
          </td>
        );
      },
    }),
    [names, fromType, rel, onOpenPage, onOpenBook],
  );
  return (
    <div data-slot="markdown-page-body" className="wiki-prose">
      <Markdown
        remarkPlugins={REMARK}
        rehypePlugins={REHYPE as never}
        urlTransform={keepWikiUrls}
        components={components}
      >
        {text}
      </Markdown>
    </div>
  );
}
