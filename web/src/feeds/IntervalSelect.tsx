// The choice of how often a feed is fetched, shared by the sidebar's settings and the manager.
import {
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from "@/components/ui/select";
import { INTERVAL_CHOICES, intervalChoice } from "./inbox-format";

const ITEMS = INTERVAL_CHOICES.map((c) => ({ value: String(c.value), label: c.label }));

export function IntervalSelect({
  minutes,
  onChange,
  label,
}: {
  minutes: number;
  onChange(minutes: number): void;
  label: string;
}) {
  return (
    <Select
      items={ITEMS}
      value={String(intervalChoice(minutes))}
      onValueChange={(value) => value !== null && onChange(Number(value))}
    >
      <SelectTrigger size="sm" aria-label={label} className="w-24">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {ITEMS.map((c) => (
          <SelectItem key={c.value} value={c.value}>
            {c.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
