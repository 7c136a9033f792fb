// What an interactive module's card is doing: its code open (at first when it has none), its
// texts being edited, and the last refusal shown. Every change passes the module checks first,
// and the code is shown only once it compiles or passes the html checks.
import { useState } from "react";
import { compileReactModule } from "@/modules/compiler-loader";
import { validateModuleAttrs, type ModuleAttrs } from "@/modules/module-attrs";
import { checkModuleHtml } from "@/modules/module-html";
import { sourceOf } from "./module-source";

const messageOf = (e: unknown) => (e instanceof Error && e.message) || "模块代码不合法";

export interface ModuleEditing {
  codeOpen: boolean;
  textEditing: boolean;
  error: string;
  // While the code is being checked for showing.
  busy: boolean;
  // A refused change leaves the node as it was and shows why.
  update(next: Partial<ModuleAttrs>): void;
  toggleTextEditing(): void;
  openCode(): void;
  show(): Promise<void>;
}

export function useModuleEditing(
  attrs: ModuleAttrs,
  updateAttributes: (next: Partial<ModuleAttrs>) => void,
): ModuleEditing {
  const [codeOpen, setCodeOpen] = useState(() => sourceOf(attrs).trim() === "");
  const [textEditing, setTextEditing] = useState(false);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  const update = (next: Partial<ModuleAttrs>) => {
    try {
      validateModuleAttrs(next);
      updateAttributes(next);
      setError("");
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const show = async () => {
    setBusy(true);
    try {
      validateModuleAttrs(attrs as unknown as Record<string, unknown>);
      if (attrs.format === "react") await compileReactModule(attrs.code);
      else checkModuleHtml(attrs.html);
      setCodeOpen(false);
      setError("");
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  return {
    codeOpen,
    textEditing,
    error,
    busy,
    update,
    toggleTextEditing: () => setTextEditing((on) => !on),
    openCode: () => {
      setTextEditing(false);
      setCodeOpen(true);
      setError("");
    },
    show,
  };
}
