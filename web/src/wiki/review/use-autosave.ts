// The autosave of one editing view: it flushes when the view goes away, when the page
// changes and when the window loses focus.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useLatest } from "@/lib/use-latest";
import { Autosaver, type AutosaveInput, type SaveState } from "./autosave";

export interface UseAutosaveOptions extends AutosaveInput {
  onSaved?(text: string): void;
}

export function useAutosave(options: UseAutosaveOptions): {
  state: SaveState;
  flush(): Promise<boolean>;
} {
  const [state, setState] = useState<SaveState>("saved");
  const onSaved = useLatest(options.onSaved);
  const saver = useRef<Autosaver | null>(null);
  saver.current ??= new Autosaver(setState, (text) => onSaved.current?.(text));
  const { root, rel, text, baseline, diskText, enabled, paused } = options;

  useLayoutEffect(() => {
    saver.current!.update({ root, rel, text, baseline, diskText, enabled, paused });
  }, [root, rel, text, baseline, diskText, enabled, paused]);

  useEffect(() => {
    const current = saver.current!;
    const onBlur = () => void current.flush();
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("blur", onBlur);
      void current.flush();
    };
  }, []);

  const flush = useCallback(() => saver.current!.flush(), []);
  return { state, flush };
}
