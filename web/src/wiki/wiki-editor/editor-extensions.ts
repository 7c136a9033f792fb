// The editor's extensions: the document's own list with the node views drawn over it, the
// reading of typed text as it is shown, the citation numbering, the "[[" and "/" menus and the placeholder. Built once, shared by every editor.
// The node views are plain DOM: a long page holds thousands of links, citations and
// formulas, and a React root for each would take minutes to open it.
import type { AnyExtension, Node, NodeViewRenderer } from "@tiptap/core";
import { ReactNodeViewRenderer } from "@tiptap/react";
import { ModuleNodeView } from "../module-view/ModuleNodeView";
import { BlockWindow } from "./block-window";
import { editorExtensions } from "../page-markdown/extensions";
import { CitationOrdinals, isCitation } from "./citation-ordinals";
import { ShownTextReading } from "./dom-reading";
import { LocateFlash } from "./locate-block";
import { WikiLinkSuggestion } from "./link-trigger";
import { FirstParagraphPlaceholder } from "./placeholder";
import { SlashMenu } from "./slash-trigger";
import { citationView } from "./views/citation-view";
import { containerView } from "./views/container-view";
import { imageView } from "./views/image-view";
import { mathView } from "./views/math-view";
import { wikiLinkView } from "./views/wiki-link-view";

const VIEWS: Record<string, NodeViewRenderer> = {
  mathInline: mathView,
  mathBlock: mathView,
  wikiContainer: containerView,
  wikiLink: (props) => (isCitation(props.node) ? citationView(props) : wikiLinkView(props)),
  image: imageView,
  // Modules are few; their view is a React card with the frame that runs them.
  interactiveModule: ReactNodeViewRenderer(ModuleNodeView, {
    attrs: ({ node }) => ({
      "data-layout": String(node.attrs.layout),
      style: `--module-width: ${Number(node.attrs.width)}%`,
    }),
  }),
};

let extensions: AnyExtension[] | null = null;
let pageExtensions: AnyExtension[] | null = null;

// Markdown pages are also drawn in a window when long. A topic document is drawn whole: its
// modules' frames must not be undrawn, and the outline beside it reads its headings.
export function wikiPageExtensions(): AnyExtension[] {
  pageExtensions ??= [...wikiEditorExtensions(), BlockWindow];
  return pageExtensions;
}

export function wikiEditorExtensions(): AnyExtension[] {
  extensions ??= [
    ...editorExtensions.map((extension) => {
      const view = VIEWS[extension.name];
      if (!view) return extension;
      return (extension as Node).extend({ addNodeView: () => view });
    }),
    ShownTextReading,
    CitationOrdinals,
    LocateFlash,
    WikiLinkSuggestion,
    SlashMenu,
    FirstParagraphPlaceholder,
  ];
  return extensions;
}
