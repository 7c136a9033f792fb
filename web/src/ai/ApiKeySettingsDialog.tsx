// The settings dialog for the user's keys of the outside services, with the loopback
// server's connection information below them. Keys are read and stored only through the
// keychain accessors.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { Separator } from "@/components/ui/separator";
import { API_KEY_PAGES } from "@/config/services";
import {
  getDashScopeKey,
  getDeepSeekKey,
  getSiliconFlowKey,
  readApiKey,
  setDashScopeKey,
  setSiliconFlowKey,
  storeApiKey,
} from "./api-keys";
import { ApiKeyField, type ApiKeyFieldProps } from "./ApiKeyField";
import { ConnectionInfoPanel } from "./ConnectionInfoPanel";

// Keys that another part of the page keeps in memory are stored through it; the shell hands
// the dialog their owners.
export interface KeyOwners {
  // The readers' translation store, so the readers translate with a new key at once.
  storeDeepSeekKey(key: string): Promise<void>;
}

interface KeyFieldSpec extends Omit<ApiKeyFieldProps, "value" | "onChange"> {
  read(): Promise<string>;
  store(key: string, owners: KeyOwners): Promise<void>;
}

const FIELDS: readonly KeyFieldSpec[] = [
  {
    id: "deepseek-api-key",
    label: "DeepSeek API Key",
    desc: "对话、翻译、wiki 提炼",
    required: true,
    applyUrl: API_KEY_PAGES.deepseek,
    placeholder: "sk-...",
    read: getDeepSeekKey,
    store: (key, owners) => owners.storeDeepSeekKey(key),
  },
  {
    id: "siliconflow-api-key",
    label: "硅基流动 API Key",
    desc: "向量检索与精排",
    required: true,
    applyUrl: API_KEY_PAGES.siliconflow,
    placeholder: "sk-...",
    read: getSiliconFlowKey,
    store: setSiliconFlowKey,
  },
  {
    id: "dashscope-api-key",
    label: "阿里云百炼 API Key",
    desc: "音频/视频转写",
    required: false,
    applyUrl: API_KEY_PAGES.dashscope,
    placeholder: "sk-...（Paraformer 语音转写用）",
    read: getDashScopeKey,
    store: setDashScopeKey,
  },
  {
    id: "tavily-api-key",
    label: "Tavily API Key",
    desc: "网页搜索与网页正文提取",
    required: false,
    applyUrl: API_KEY_PAGES.tavily,
    placeholder: "tvly-...",
    read: () => readApiKey("tavily", "tavily_api_key"),
    store: (key) => storeApiKey("tavily", key, "tavily_api_key"),
  },
  {
    id: "bocha-api-key",
    label: "博查 API Key",
    desc: "网页搜索，中文结果更好",
    required: false,
    applyUrl: API_KEY_PAGES.bocha,
    placeholder: "sk-...",
    read: () => readApiKey("bocha", "bocha_api_key"),
    store: (key) => storeApiKey("bocha", key, "bocha_api_key"),
  },
];

const EMPTY: readonly string[] = FIELDS.map(() => "");

export interface ApiKeySettingsDialogProps extends KeyOwners {
  open: boolean;
  onOpenChange(open: boolean): void;
}

export function ApiKeySettingsDialog({ open, onOpenChange, ...owners }: ApiKeySettingsDialogProps) {
  const [values, setValues] = useState<readonly string[]>(EMPTY);
  const [saving, setSaving] = useState(false);
  // What the last load put into the fields. A read that failed shows an empty field, so a
  // save stores only the fields the user changed: an untouched empty field never deletes
  // a key that merely could not be read.
  const loaded = useRef<readonly string[]>(EMPTY);

  useEffect(() => {
    if (!open) return;
    // Edits of an earlier opening were discarded when it closed.
    setValues(loaded.current);
    let live = true;
    void Promise.all(FIELDS.map((field) => field.read().catch(() => ""))).then((keys) => {
      if (!live) return;
      loaded.current = keys;
      setValues(keys);
    });
    return () => {
      live = false;
    };
  }, [open]);

  const save = async () => {
    setSaving(true);
    const texts = values.map((value) => value.trim());
    const results = await Promise.allSettled(
      FIELDS.map((field, i) => {
        const text = texts[i] ?? "";
        return text === loaded.current[i] ? Promise.resolve() : field.store(text, owners);
      }),
    );
    // Stores that succeeded stay in effect, so a retry compares against what they wrote.
    loaded.current = loaded.current.map((before, i) =>
      results[i]?.status === "fulfilled" ? (texts[i] ?? "") : before,
    );
    const failure = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
    if (failure) {
      console.error("[ApiKeySettingsDialog] 保存失败:", failure.reason);
      toast.error("保存失败，请查看控制台");
    } else {
      toast("API Key 已保存");
      onOpenChange(false);
    }
    setSaving(false);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-md" data-api-key-settings="">
        <DialogHeader>
          <DialogTitle>API 设置</DialogTitle>
          <DialogDescription>
            栖页不带 AI 账号，AI 功能用你自己的 API key。key 只存在本机系统钥匙串里。
          </DialogDescription>
        </DialogHeader>
        <div className="grid max-h-[60vh] gap-4 overflow-y-auto">
          {FIELDS.map((field, i) => (
            <ApiKeyField
              key={field.id}
              id={field.id}
              label={field.label}
              desc={field.desc}
              required={field.required}
              applyUrl={field.applyUrl}
              placeholder={field.placeholder}
              value={values[i] ?? ""}
              onChange={(text) =>
                setValues((current) => current.map((v, j) => (j === i ? text : v)))
              }
            />
          ))}
          <Separator />
          <ConnectionInfoPanel />
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
            取消
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? "保存中" : "保存"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
