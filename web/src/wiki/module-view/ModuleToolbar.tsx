// The top line of a module's card: its drag handle, its title (editable while the code is
// open), and the buttons for its texts, its code and its removal.
import { GripVertical } from "lucide-react";
import { Button } from "@/components/ui/button";
import type { ModuleAttrs } from "@/modules/module-attrs";
import type { ModuleEditing } from "./use-module-editing";

export function ModuleToolbar({
  attrs,
  editable,
  editing,
  onDelete,
}: {
  attrs: ModuleAttrs;
  editable: boolean;
  editing: ModuleEditing;
  onDelete(): void;
}) {
  const { codeOpen, textEditing } = editing;
  return (
    <div className="flex items-center gap-2" contentEditable={false}>
      {editable && (
        <span data-drag-handle="" title="拖动模块" className="cursor-grab text-muted-foreground">
          <GripVertical className="size-4" />
        </span>
      )}
      {editable && codeOpen ? (
        <input
          aria-label="模块标题"
          maxLength={120}
          value={attrs.title}
          onChange={(e) => editing.update({ title: e.target.value })}
          className="min-w-0 flex-1 rounded border border-input bg-background px-2 py-1"
        />
      ) : (
        <span className="min-w-0 flex-1 truncate font-medium">{attrs.title}</span>
      )}
      {editable && attrs.format === "react" && !codeOpen && (
        <Button
          size="sm"
          variant="outline"
          aria-pressed={textEditing}
          onClick={editing.toggleTextEditing}
        >
          {textEditing ? "完成文字编辑" : "编辑文字"}
        </Button>
      )}
      {editable && (
        <>
          <Button size="sm" variant="ghost" onClick={editing.openCode}>
            编辑代码
          </Button>
          <Button size="sm" variant="ghost" onClick={() => onDelete()}>
            删除模块
          </Button>
        </>
      )}
    </div>
  );
}
