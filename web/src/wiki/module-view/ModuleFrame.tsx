// The sandboxed frame that runs one interactive module, and its side of the message channel:
// each build has its own token, and only messages of this build from this frame count.
// WebKitGTK runs frames in the page's own process, so a module caught in an endless loop
// freezes the window too (accepted: nothing but a process of its own would prevent it).
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { compileReactModule } from "@/modules/compiler-loader";
import type { ModuleFormat } from "@/modules/module-attrs";
import { frameDocumentUrl } from "@/modules/frame-url";
import { buildModuleDocument } from "@/modules/module-document";
import { envelope, frameHeight, readFrameMessage } from "@/modules/protocol";

export const START_TIMEOUT_MS = 8000;
export const START_TIMEOUT = "模块未能启动，请检查代码或重新加载";
const INITIAL_HEIGHT = 180;

export interface ModuleFrameProps {
  html: string;
  format: ModuleFormat;
  code: string;
  title: string;
  state: Record<string, unknown>;
  texts: Record<string, string>;
  textEditing: boolean;
  onStateChange?: (state: Record<string, unknown>) => void;
  onTextsChange?: (texts: Record<string, string>) => void;
}

interface Build {
  token: string;
  ready: boolean;
  // Text dictionaries the frame sent that have not come back through the node yet.
  sent: string[];
}

export function ModuleFrame(props: ModuleFrameProps) {
  const { html, format, code, title, state, texts, textEditing, onTextsChange } = props;
  const frame = useRef<HTMLIFrameElement>(null);
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  const build = useRef<Build | null>(null);
  const [src, setSrc] = useState<string | undefined>(undefined);
  const [reload, setReload] = useState(0);
  // What the view shows of the current build; a new build starts from the start.
  const fresh = { html, format, code, reload, loading: true, error: "", height: INITIAL_HEIGHT };
  const [view, setView] = useState(fresh);
  if (view.html !== html || view.format !== format || view.code !== code || view.reload !== reload)
    setView(fresh);
  const { loading, error, height } = view;
  const setLoading = (on: boolean) => setView((v) => ({ ...v, loading: on }));
  const setError = (text: string | ((shown: string) => string)) =>
    setView((v) => ({ ...v, error: typeof text === "function" ? text(v.error) : text }));
  const setHeight = (px: number) => setView((v) => ({ ...v, height: px }));

  const post = useCallback((type: string, value: unknown) => {
    const current = build.current;
    if (current?.ready)
      frame.current?.contentWindow?.postMessage(envelope(current.token, type, value), "*");
  }, []);
  const editingWanted = () => latest.current.textEditing && !!latest.current.onTextsChange;

  useEffect(() => {
    const current: Build = { token: crypto.randomUUID(), ready: false, sent: [] };
    build.current = current;
    let dispose: (() => void) | null = null;
    let ended = false;
    const snapshot = JSON.stringify(latest.current.state);
    const timer = window.setTimeout(() => {
      setLoading(false);
      setError(START_TIMEOUT);
    }, START_TIMEOUT_MS);

    const onMessage = (event: MessageEvent) => {
      if (event.source === null || event.source !== frame.current?.contentWindow) return;
      const message = readFrameMessage(event.data, current.token);
      if (!message) return;
      const now = latest.current;
      switch (message.type) {
        case "ready":
          window.clearTimeout(timer);
          setError((shown) => (shown === START_TIMEOUT ? "" : shown));
          setLoading(false);
          current.ready = true;
          if (JSON.stringify(now.state) !== snapshot) post("state", now.state);
          post("texts", now.texts);
          post("textEditing", editingWanted());
          break;
        case "height":
          setHeight(frameHeight(message.value));
          break;
        case "state":
          if (JSON.stringify(message.value) !== JSON.stringify(now.state))
            now.onStateChange?.(message.value);
          break;
        case "texts":
          if (now.onTextsChange) {
            current.sent.push(JSON.stringify(message.value));
            now.onTextsChange(message.value);
          }
          break;
        case "error":
          window.clearTimeout(timer);
          setLoading(false);
          setError(message.value);
          break;
      }
    };
    window.addEventListener("message", onMessage);

    const { html, format, code, texts } = latest.current;
    const compiled = format === "react" ? compileReactModule(code) : Promise.resolve(null);
    compiled
      .then((result) =>
        ended
          ? null
          : frameDocumentUrl(
              buildModuleDocument(
                format === "react" ? "" : html,
                current.token,
                JSON.parse(snapshot) as Record<string, unknown>,
                result,
                texts,
              ),
            ),
      )
      .then((built) => {
        if (!built) return;
        if (ended) {
          built.dispose();
          return;
        }
        dispose = built.dispose;
        setSrc(built.url);
      })
      .catch((e: unknown) => {
        if (ended) return;
        window.clearTimeout(timer);
        current.ready = false;
        setLoading(false);
        setError((e instanceof Error && e.message) || "模块加载失败");
      });

    return () => {
      ended = true;
      window.clearTimeout(timer);
      current.ready = false;
      window.removeEventListener("message", onMessage);
      setSrc(undefined);
      dispose?.();
    };
  }, [html, format, code, reload, post]);

  // The saved state goes back to the frame, also when the frame itself reported it.
  useEffect(() => post("state", state), [state, post]);

  useEffect(() => {
    const current = build.current;
    if (!current?.ready) return;
    const found = current.sent.indexOf(JSON.stringify(texts));
    if (found >= 0) current.sent.splice(0, found + 1);
    else {
      current.sent = [];
      post("texts", texts);
    }
  }, [texts, post]);

  const canEdit = textEditing && !!onTextsChange;
  useEffect(() => post("textEditing", canEdit), [canEdit, post]);

  return (
    <div className="flex flex-col gap-1">
      {loading && <p className="px-1 text-sm text-muted-foreground">正在加载模块…</p>}
      {error && (
        <div role="alert" className="flex items-center gap-2 px-1 text-sm text-destructive">
          <span className="min-w-0 flex-1 break-words">{error}</span>
          <Button size="sm" variant="outline" onClick={() => setReload((n) => n + 1)}>
            重新加载
          </Button>
        </div>
      )}
      <iframe
        ref={frame}
        title={title}
        src={src}
        sandbox="allow-scripts"
        referrerPolicy="no-referrer"
        className="block w-full border-0 bg-white"
        style={{ height }}
      />
    </div>
  );
}
