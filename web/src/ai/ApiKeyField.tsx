// One key of the settings dialog: its label and tag, a link to where the key is obtained,
// what it is for, and a masked input.
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { openExternalUrl } from "@/lib/shell";

export interface ApiKeyFieldProps {
  id: string;
  label: string;
  desc: string;
  required: boolean;
  applyUrl: string;
  placeholder: string;
  value: string;
  onChange(value: string): void;
}

export function ApiKeyField({
  id,
  label,
  desc,
  required,
  applyUrl,
  placeholder,
  value,
  onChange,
}: ApiKeyFieldProps) {
  const openApplyPage = () =>
    openExternalUrl(applyUrl).catch((error: unknown) =>
      console.error("[ApiKeyField] 打开链接失败:", error),
    );
  return (
    <div className="grid gap-1.5" data-key-field={id}>
      <div className="flex items-center gap-2">
        <label htmlFor={id} className="text-sm font-medium">
          {label}
        </label>
        <Badge variant={required ? "secondary" : "outline"}>{required ? "必填" : "可选"}</Badge>
        <Button
          variant="link"
          size="xs"
          className="ml-auto px-0"
          onClick={() => void openApplyPage()}
        >
          去获取
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">{desc}</p>
      <Input
        id={id}
        type="password"
        value={value}
        placeholder={placeholder}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => onChange(event.currentTarget.value)}
      />
    </div>
  );
}
