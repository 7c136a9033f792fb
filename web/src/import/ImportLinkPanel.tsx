// The link tab of "添加内容": the address field, imported on Enter or with the button.
import { Globe, Loader2 } from "lucide-react";
import type { Ref } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

export function ImportLinkPanel({
  link,
  onLink,
  busy,
  onImport,
  fieldRef,
}: {
  link: string;
  onLink(link: string): void;
  busy: boolean;
  onImport(): void;
  fieldRef: Ref<HTMLInputElement>;
}) {
  return (
    <div role="tabpanel" className="flex flex-col gap-3">
      <p className="text-xs text-muted-foreground">
        粘贴文章链接提取正文，或播客单集链接（小宇宙 / RSS）转写为文字
      </p>
      <div className="relative">
        <Globe className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
        <Input
          ref={fieldRef}
          aria-label="网页地址"
          className="pl-8"
          placeholder="https://example.com/article"
          value={link}
          onChange={(e) => onLink(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) {
              e.preventDefault();
              onImport();
            }
          }}
        />
      </div>
      <Button className="w-full" disabled={busy || link.trim() === ""} onClick={onImport}>
        {busy ? (
          <>
            <Loader2 className="animate-spin" />
            正在抓取…
          </>
        ) : (
          "导入文章"
        )}
      </Button>
    </div>
  );
}
