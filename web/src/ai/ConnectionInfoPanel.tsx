// The token and port with which the browser extension and outside AI tools reach the
// loopback server, read from the running server.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { invoke, isDesktopApp } from "@/lib/shell";
import { GuideDialog, type GuideName } from "./GuideDialog";

interface ConnectionInfo {
  token: string;
  port: number;
}

function parseConnectionInfo(text: unknown): ConnectionInfo {
  const value: unknown = JSON.parse(String(text));
  const { token, port } = (value ?? {}) as Partial<ConnectionInfo>;
  if (typeof token !== "string" || typeof port !== "number") throw new Error("连接信息格式不对");
  return { token, port };
}

export function ConnectionInfoPanel() {
  const [info, setInfo] = useState<ConnectionInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [guide, setGuide] = useState<GuideName | null>(null);

  useEffect(() => {
    if (!isDesktopApp()) return;
    let live = true;
    invoke("get_extension_import_token")
      .then(parseConnectionInfo)
      .then(
        (next) => live && setInfo(next),
        (failure: unknown) => live && setError(String(failure)),
      );
    return () => {
      live = false;
    };
  }, []);

  const copyToken = (token: string) =>
    navigator.clipboard.writeText(token).then(
      () => toast("Token 已复制"),
      () => toast.error("复制失败，请手动选取"),
    );

  return (
    <div className="grid gap-2" data-connection-info="">
      <p className="text-sm font-medium">浏览器插件 · 连接信息</p>
      {info ? (
        <>
          <div className="flex items-center gap-2">
            <code className="flex-1 truncate rounded-md bg-muted px-2 py-1 font-mono text-xs select-all">
              :{info.port} {info.token.slice(0, 8)}……
            </code>
            <Button variant="outline" size="sm" onClick={() => void copyToken(info.token)}>
              复制
            </Button>
          </div>
          <p className="text-xs text-muted-foreground">
            这个 token 供浏览器插件与 Claude 桌面版的 MCP 扩展连接本应用使用：插件见{" "}
            <GuideLink name="extension/README.md" onOpen={setGuide} />
            ，MCP 扩展见 <GuideLink name="docs/mcp桥安装指南.md" onOpen={setGuide} />
            ，把上面的 token 填进对应的配置即可。
          </p>
          <GuideDialog name={guide} onClose={() => setGuide(null)} />
        </>
      ) : error !== null ? (
        <p className="text-xs text-destructive">连接信息不可用：{error}</p>
      ) : (
        <p className="text-xs text-muted-foreground">读取中……</p>
      )}
    </div>
  );
}

// A document the text names, which ships with the app: it opens in a dialog.
function GuideLink({ name, onOpen }: { name: GuideName; onOpen(name: GuideName): void }) {
  return (
    <button
      type="button"
      className="text-primary underline underline-offset-2"
      onClick={() => onOpen(name)}
    >
      {name}
    </button>
  );
}
