// The reader's fixed colours and its font choices (there is no dark reader theme).
export const READER_BACKGROUND = "#ffffff";
export const READER_FOREGROUND = "#1a1a1a";

export const READER_FONTS: readonly { label: string; value: string }[] = [
  { label: "Georgia", value: '"Georgia", serif' },
  { label: "Times New Roman", value: '"Times New Roman", Times, serif' },
  { label: "System", value: '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif' },
  { label: "Arial", value: '"Arial", Helvetica, sans-serif' },
];

export const READER_FONT_SIZES: readonly number[] = [12, 14, 16, 18, 20, 22, 24];
