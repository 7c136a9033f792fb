// "出自《页面》 · 第 N 段" below an excerpt: the cited page and the paragraph number of the
// cited block in it, clickable when the page exists.
import { findPageByRel } from "../../index/page-names";
import { paragraphNumberOfBlock } from "../../page/block-ids";
import { useEditorPage } from "../page-context";
import { usePageText } from "./use-page-text";

export function ExcerptSourceLine({ src, block }: { src: string; block: string }) {
  const { names, onOpenPage } = useEditorPage();
  const page = findPageByRel(names, src);
  const text = usePageText(page ? page.rel : null);
  const number = text.status === "ready" ? paragraphNumberOfBlock(text.text, block) : null;
  const fileName = src.split("/").at(-1)!.replace(/\.md$/, "");
  const failed = !page || (text.status !== "loading" && number === null);
  const title = !page ? "来源页面不存在" : failed ? "来源段落已删除" : page.rel;

  return (
    <div
      contentEditable={false}
      title={title}
      className={`mt-1 text-xs text-muted-foreground select-none ${failed ? "opacity-60" : ""}`}
      data-excerpt-source=""
    >
      出自
      {page ? (
        <button
          type="button"
          className="text-primary hover:underline"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onOpenPage(page.rel, { blockId: block })}
        >
          《{page.title}》
        </button>
      ) : (
        <span>《{fileName}》</span>
      )}
      {number !== null && ` · 第 ${number} 段`}
    </div>
  );
}
