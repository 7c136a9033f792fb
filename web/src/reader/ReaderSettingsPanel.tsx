// The reader's settings sheet: font, size and the two service keys the readers use.
import type { CSSProperties } from "react";
import { X } from "lucide-react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Sheet, SheetClose, SheetContent } from "@/components/ui/sheet";
import { cn } from "@/lib/utils";
import { READER_FONT_SIZES, READER_FONTS } from "./reader-theme";

export interface ReaderSettingsPanelProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  fontFamily: string;
  fontSize: number;
  apiKeyDraft: string;
  proxyTokenDraft: string;
  onFontFamily(family: string): void;
  onFontSize(size: number): void;
  onApiKeyDraft(text: string): void;
  // Each save resolves whether the key was stored; a failure has been reported already.
  onSaveApiKey(): Promise<boolean>;
  onProxyTokenDraft(text: string): void;
  onSaveProxyToken(): Promise<boolean>;
  style?: CSSProperties;
}

export function ReaderSettingsPanel(props: ReaderSettingsPanelProps) {
  const { fontFamily, fontSize } = props;
  return (
    <Sheet open={props.open} onOpenChange={props.onOpenChange}>
      <SheetContent aria-label="设置" style={props.style} className="gap-0">
        <div className="flex items-center justify-between px-5 py-4">
          <h2 className="text-base font-medium">设置</h2>
          <SheetClose
            aria-label="关闭设置"
            className="rounded-md p-1 text-muted-foreground hover:bg-muted"
          >
            <X className="size-4" />
          </SheetClose>
        </div>
        <Section title="字体">
          <div className="grid grid-cols-2 gap-2">
            {READER_FONTS.map((font) => (
              <Choice
                key={font.value}
                chosen={font.value === fontFamily}
                onClick={() => props.onFontFamily(font.value)}
                style={{ fontFamily: font.value }}
              >
                {font.label}
              </Choice>
            ))}
          </div>
        </Section>
        <Section title="字号">
          <div className="flex gap-1">
            {READER_FONT_SIZES.map((size) => (
              <Choice
                key={size}
                chosen={size === fontSize}
                onClick={() => props.onFontSize(size)}
                className="flex-1 px-0"
              >
                {size}
              </Choice>
            ))}
          </div>
        </Section>
        <Section title="翻译 · DeepSeek Key">
          <KeyField
            value={props.apiKeyDraft}
            placeholder="sk-..."
            onChange={props.onApiKeyDraft}
            saveLabel="保存"
            onSave={async () => {
              if (await props.onSaveApiKey()) toast.success("API Key 已保存");
            }}
          />
        </Section>
        <Section title="语义检索 · 硅基流动 Key" last>
          <KeyField
            value={props.proxyTokenDraft}
            placeholder="sk-...（硅基流动）"
            onChange={props.onProxyTokenDraft}
            saveLabel="保存硅基流动 API Key"
            onSave={async () => {
              if (await props.onSaveProxyToken()) toast.success("硅基流动 API Key 已保存");
            }}
          />
        </Section>
      </SheetContent>
    </Sheet>
  );
}

function Section({
  title,
  last,
  children,
}: {
  title: string;
  last?: boolean;
  children: React.ReactNode;
}) {
  return (
    <section className={cn("px-5 py-4", !last && "border-b border-current/10")} aria-label={title}>
      <h3 className="mb-3 text-xs font-medium opacity-70">{title}</h3>
      {children}
    </section>
  );
}

function Choice({
  chosen,
  className,
  ...props
}: React.ComponentProps<"button"> & { chosen: boolean }) {
  return (
    <button
      type="button"
      aria-pressed={chosen}
      className={cn(
        "rounded-md border px-3 py-2 text-sm transition-colors",
        chosen
          ? "border-primary bg-primary/10 text-primary"
          : "border-current/15 hover:bg-current/5",
        className,
      )}
      {...props}
    />
  );
}

function KeyField(props: {
  value: string;
  placeholder: string;
  onChange(text: string): void;
  saveLabel: string;
  onSave(): Promise<void>;
}) {
  return (
    <div className="flex gap-2">
      <Input
        type="password"
        autoComplete="off"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(e) => props.onChange(e.target.value)}
        className="flex-1"
      />
      <Button size="sm" aria-label={props.saveLabel} onClick={() => void props.onSave()}>
        保存
      </Button>
    </div>
  );
}
