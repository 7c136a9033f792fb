// Adding subscriptions: one address (discovered when it is a site), an OPML list from another
// reader, and the routing-service instance behind "rsshub://" addresses.
import { useState } from "react";
import { ChevronRight, FileUp } from "lucide-react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { errorText } from "@/lib/error-text";
import { feedStore } from "./feed-store";
import { importSubscriptions } from "./opml-files";
import { DEFAULT_ROUTING_INSTANCE, getRoutingInstance, setRoutingInstance } from "./routing";

export function AddFeedDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
}) {
  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-[460px]">
        {/* Mounted afresh on each opening: no text or error of the last one stays. */}
        {open && <AddFeedForm onDone={() => onOpenChange(false)} />}
      </DialogContent>
    </Dialog>
  );
}

const sectionTitle = "text-sm font-medium";
const note = "text-xs text-muted-foreground";

function AddFeedForm({ onDone }: { onDone(): void }) {
  const [address, setAddress] = useState("");
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [instance, setInstance] = useState(getRoutingInstance);
  const [advancedOpen, setAdvancedOpen] = useState(
    () => getRoutingInstance() !== DEFAULT_ROUTING_INSTANCE,
  );

  const add = async () => {
    const input = address.trim();
    if (!input || adding) return;
    setAdding(true);
    try {
      const feed = await feedStore.getState().addFeed(input);
      toast.success(`已订阅《${feed.title}》`);
      setAddress("");
      onDone();
    } catch (e) {
      setError(errorText(e) || "订阅失败，请重试");
    } finally {
      setAdding(false);
    }
  };

  const importOpml = async () => {
    if (importing) return;
    setImporting(true);
    try {
      const outcome = await importSubscriptions();
      if (outcome.status === "empty") toast.error("这份 OPML 里没有订阅源");
      else if (outcome.status === "imported") {
        toast.success(
          outcome.added === 0 ? "这些订阅源都已经订过了" : `已导入 ${outcome.added} 个订阅源`,
        );
        onDone();
      }
    } catch (e) {
      const message = errorText(e);
      toast.error(message ? `导入失败：${message}` : "导入失败");
    } finally {
      setImporting(false);
    }
  };

  const saveInstance = () => {
    setInstance(setRoutingInstance(instance));
    toast.success("已保存");
  };

  return (
    <>
      <DialogHeader>
        <DialogTitle>添加来源</DialogTitle>
        <DialogDescription>贴一个网站首页或 feed 地址就行，会自动找到订阅地址。</DialogDescription>
      </DialogHeader>
      <section className="space-y-2">
        <h3 className={sectionTitle}>粘贴地址</h3>
        <div className="flex gap-2">
          <Input
            value={address}
            placeholder="粘贴网址、feed 地址或 rsshub:// 路由"
            aria-label="订阅地址"
            aria-invalid={error !== null || undefined}
            onChange={(e) => {
              setAddress(e.target.value);
              setError(null);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.nativeEvent.isComposing) void add();
            }}
          />
          <Button disabled={!address.trim() || adding} onClick={() => void add()}>
            {adding ? "添加中…" : "添加"}
          </Button>
        </div>
        {error && (
          <p role="alert" className="text-xs text-destructive">
            {error}
          </p>
        )}
      </section>
      <section className="space-y-2">
        <h3 className={sectionTitle}>导入 OPML</h3>
        <Button variant="outline" disabled={importing} onClick={() => void importOpml()}>
          <FileUp />
          选择 OPML 文件
        </Button>
        <p className={note}>从别的阅读器搬家用它，已经订过的会自动跳过。</p>
      </section>
      <Collapsible open={advancedOpen} onOpenChange={setAdvancedOpen} className="space-y-2">
        <CollapsibleTrigger className="group/advanced flex items-center gap-1 text-sm font-medium">
          <ChevronRight className="size-4 transition-transform group-data-[panel-open]/advanced:rotate-90" />
          高级选项
        </CollapsibleTrigger>
        <CollapsibleContent className="space-y-2">
          <label className="block text-xs text-muted-foreground" htmlFor="feed-routing-instance">
            RSSHub 实例
          </label>
          <div className="flex gap-2">
            <Input
              id="feed-routing-instance"
              value={instance}
              placeholder={DEFAULT_ROUTING_INSTANCE}
              onChange={(e) => setInstance(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !e.nativeEvent.isComposing) saveInstance();
              }}
            />
            <Button variant="outline" onClick={saveInstance}>
              保存
            </Button>
          </div>
          <p className={note}>
            rsshub:// 开头的订阅会通过这个实例拉取。公共实例限流较严，部分路由需要自建实例。
          </p>
        </CollapsibleContent>
      </Collapsible>
    </>
  );
}
