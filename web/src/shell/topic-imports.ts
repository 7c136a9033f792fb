// Imports started from a topic page are queued as events until that page takes them, so an
// import that finishes after the user moved on still reaches its page when it is opened again.
import { useCallback, useRef, useState } from "react";
import type { TopicImportEvent } from "@/wiki/types";

export interface TopicImportTarget {
  root: string;
  rel: string;
  folderId?: string;
}

export function useTopicImports() {
  const target = useRef<TopicImportTarget | null>(null);
  // Event ids count from 1 with each page load.
  const nextId = useRef(1);
  const [events, setEvents] = useState<readonly TopicImportEvent[]>([]);

  const setTarget = useCallback((t: TopicImportTarget | null) => {
    target.current = t;
  }, []);

  // Without a target (the dialog was opened from the library) the ids go nowhere.
  const onImported = useCallback((ids: string[]) => {
    const t = target.current;
    if (!t) return;
    const event: TopicImportEvent = { id: nextId.current++, root: t.root, rel: t.rel, ids };
    if (t.folderId !== undefined) event.folderId = t.folderId;
    setEvents((list) => [...list, event]);
  }, []);

  const consume = useCallback((id: number) => {
    setEvents((list) => list.filter((e) => e.id !== id));
  }, []);

  const eventFor = useCallback(
    (root: string | null, rel: string) => events.find((e) => e.root === root && e.rel === rel),
    [events],
  );

  return { setTarget, onImported, consume, eventFor };
}
