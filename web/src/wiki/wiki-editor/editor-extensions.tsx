// The editor's extensions: the document's own list with the node views drawn over it, the
// citation numbering, the "/" menu and the placeholder. Built once, shared by every editor.
import type { AnyExtension, Node } from "@tiptap/core";
import { ReactNodeViewRenderer, type NodeViewProps } from "@tiptap/react";
import type { ReactNode } from "react";
import { editorExtensions } from "../editor/extensions";
import { CitationOrdinals } from "./citation-ordinals";
import { FirstParagraphPlaceholder } from "./placeholder";
import { SlashMenu } from "./slash-trigger";
import { CitationMarker } from "./views/CitationMarker";
import { ContainerView } from "./views/ContainerView";
import { MathView } from "./views/MathView";
import { WikiImage } from "./views/WikiImage";
import { WikiLinkView } from "./views/WikiLinkView";

function WikiLinkNodeView(props: NodeViewProps) {
  return props.node.attrs.blockId ? <CitationMarker {...props} /> : <WikiLinkView {...props} />;
}

const VIEWS: Record<string, (props: NodeViewProps) => ReactNode> = {
  mathInline: MathView,
  mathBlock: MathView,
  wikiContainer: ContainerView,
  wikiLink: WikiLinkNodeView,
  image: WikiImage,
};

let extensions: AnyExtension[] | null = null;

export function wikiEditorExtensions(): AnyExtension[] {
  extensions ??= [
    ...editorExtensions.map((extension) => {
      const view = VIEWS[extension.name];
      if (!view) return extension;
      return (extension as Node).extend({ addNodeView: () => ReactNodeViewRenderer(view) });
    }),
    CitationOrdinals,
    SlashMenu,
    FirstParagraphPlaceholder,
  ];
  return extensions;
}
