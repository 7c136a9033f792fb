// The first-run dialog that points a new user to the key settings: shown at start while
// neither of the two main keys is stored, until the user dismisses it once on this device.
import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { registerE2e } from "@/lib/shell";
import { readStorage, writeStorage } from "@/lib/web-storage";
import { getSiliconFlowKey } from "./api-keys";
import { hasProviderKey } from "./llm";

export const ONBOARDING_SEEN_KEY = "vantle.onboarding.keys.seen";

const GROUPS = [
  {
    caption: "必填",
    rows: [
      { label: "DeepSeek", desc: "对话、翻译、wiki 提炼" },
      { label: "硅基流动", desc: "向量检索与精排" },
    ],
  },
  {
    caption: "可选",
    rows: [
      { label: "阿里云百炼", desc: "音频/视频转写" },
      { label: "Tavily", desc: "网页搜索与网页正文提取" },
      { label: "博查", desc: "网页搜索，中文结果更好" },
    ],
  },
];

// Whether the dialog opens at this start: never once dismissed on this device (the keychain
// is not even asked then), nor while either main key is stored.
export async function keyOnboardingWanted(): Promise<boolean> {
  if (readStorage(ONBOARDING_SEEN_KEY) === "1") return false;
  const [deepSeek, siliconFlow] = await Promise.all([
    hasProviderKey("deepseek").catch(() => false),
    getSiliconFlowKey().then(
      (key) => key !== "",
      () => false,
    ),
  ]);
  return !deepSeek && !siliconFlow;
}

export interface KeyOnboardingDialogProps {
  onOpenSettings(): void;
}

export function KeyOnboardingDialog({ onOpenSettings }: KeyOnboardingDialogProps) {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let live = true;
    const wanted = keyOnboardingWanted();
    // Automation runs wait for this start's decision before they look for the dialog.
    registerE2e({ keyOnboardingDecided: () => wanted });
    void wanted.then((show) => {
      if (live && show) setOpen(true);
    });
    return () => {
      live = false;
    };
  }, []);

  const dismiss = () => {
    writeStorage(ONBOARDING_SEEN_KEY, "1");
    setOpen(false);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && dismiss()}>
      <DialogContent data-key-onboarding="">
        <DialogHeader>
          <DialogTitle>先填两把 key</DialogTitle>
          <DialogDescription>
            栖页不带账号，AI 功能用你自己的 API key，费用直接付给服务商。
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-3">
          {GROUPS.map((group) => (
            <div key={group.caption} className="grid gap-1.5">
              <p className="text-xs font-medium text-muted-foreground">{group.caption}</p>
              {group.rows.map((row) => (
                <div key={row.label} className="flex items-baseline justify-between gap-3 text-sm">
                  <span className="font-medium">{row.label}</span>
                  <span className="text-xs text-muted-foreground">{row.desc}</span>
                </div>
              ))}
            </div>
          ))}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={dismiss}>
            稍后
          </Button>
          <Button
            onClick={() => {
              dismiss();
              onOpenSettings();
            }}
          >
            去设置
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
