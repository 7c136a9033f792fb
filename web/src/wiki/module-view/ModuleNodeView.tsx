// The editor's view of an interactive module: a card with its title and controls, the code
// editor, and the running module in its frame.
import type { NodeViewProps } from "@tiptap/react";
import { NodeViewWrapper } from "@tiptap/react";
import { cn } from "@/lib/utils";
import type { ModuleAttrs } from "@/modules/module-attrs";
import { ModuleCodeEditor } from "./ModuleCodeEditor";
import { ModuleFrame } from "./ModuleFrame";
import { ModuleLayoutControls } from "./ModuleLayoutControls";
import { ModuleToolbar } from "./ModuleToolbar";
import { sourceOf } from "./module-source";
import { useModuleEditing } from "./use-module-editing";

export function ModuleNodeView({
  node,
  editor,
  selected,
  updateAttributes,
  deleteNode,
}: NodeViewProps) {
  const attrs = node.attrs as ModuleAttrs;
  const editable = editor.isEditable;
  const editing = useModuleEditing(attrs, updateAttributes);
  const { codeOpen, textEditing } = editing;

  // What the running module changes is kept in the node while the page can be edited.
  const withCallbacks = editable
    ? {
        onStateChange: (state: Record<string, unknown>) => updateAttributes({ state }),
        onTextsChange: (texts: Record<string, string>) => updateAttributes({ texts }),
      }
    : {};

  return (
    <NodeViewWrapper
      data-interactive-module-view=""
      className={cn(
        "rounded-lg border bg-card p-2 text-sm not-prose",
        selected && "ring-2 ring-ring",
      )}
    >
      <ModuleToolbar attrs={attrs} editable={editable} editing={editing} onDelete={deleteNode} />
      {editable && <ModuleLayoutControls attrs={attrs} update={editing.update} />}
      {textEditing && !codeOpen && (
        <p className="mt-2 text-muted-foreground">
          点击虚线内的文字即可修改，自动保存；完成后恢复模块交互。
        </p>
      )}
      {editable && codeOpen ? (
        <ModuleCodeEditor attrs={attrs} editing={editing} />
      ) : sourceOf(attrs).trim() === "" ? (
        <p className="mt-2 text-muted-foreground">尚未添加模块代码</p>
      ) : (
        <div className="mt-2" contentEditable={false}>
          <ModuleFrame
            html={attrs.html}
            format={attrs.format}
            code={attrs.code}
            title={attrs.title}
            state={attrs.state}
            texts={attrs.texts}
            textEditing={editable && textEditing}
            {...withCallbacks}
          />
        </div>
      )}
    </NodeViewWrapper>
  );
}
