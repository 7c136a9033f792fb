// The entries of the "/" insert menu and how a query picks among them.
import type { Editor, Range } from "@tiptap/core";
import {
  CheckSquare,
  Code2,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Link2,
  List,
  ListPlus,
  ListOrdered,
  Minus,
  Puzzle,
  Quote,
  Sigma,
  Table,
  Type,
  type LucideIcon,
} from "lucide-react";
import { noteMathBlockInserted } from "./math-open";

export type EditorKind = "wiki" | "output";

export interface SlashContext {
  editor: Editor;
  // The typed "/" and query, deleted before the entry acts.
  range: Range;
  openImageBox(): void;
  openCitationPicker(): void;
}

export interface SlashItem {
  id: string;
  title: string;
  description: string;
  group: string;
  keywords: string[];
  kinds?: EditorKind[];
  topicOnly?: boolean;
  icon: LucideIcon;
  run(context: SlashContext): void;
}

// Every entry first removes what was typed to open the menu.
const clear = ({ editor, range }: SlashContext) => editor.chain().focus().deleteRange(range);
// For entries that move the focus into an input of their own: the editor's focus command
// lands a frame later and would take it back. The menu never took it from the editor.
const clearKeepingFocus = ({ editor, range }: SlashContext) => editor.chain().deleteRange(range);

export const slashItems: SlashItem[] = [
  {
    id: "paragraph",
    title: "正文",
    description: "普通段落",
    group: "文字",
    keywords: ["正文", "段落", "text", "zw", "dl"],
    icon: Type,
    run: (c) => clear(c).setParagraph().run(),
  },
  {
    id: "heading1",
    title: "标题 1",
    description: "一级标题",
    group: "文字",
    keywords: ["h1", "标题1", "bt1"],
    kinds: ["output"],
    icon: Heading1,
    run: (c) => clear(c).setHeading({ level: 1 }).run(),
  },
  {
    id: "heading2",
    title: "标题 2",
    description: "二级标题",
    group: "文字",
    keywords: ["h2", "标题2", "bt2", "标题", "bt"],
    icon: Heading2,
    run: (c) => clear(c).setHeading({ level: 2 }).run(),
  },
  {
    id: "heading3",
    title: "标题 3",
    description: "三级标题",
    group: "文字",
    keywords: ["h3", "标题3", "bt3"],
    icon: Heading3,
    run: (c) => clear(c).setHeading({ level: 3 }).run(),
  },
  {
    id: "blockquote",
    title: "引用",
    description: "引用一段话",
    group: "文字",
    keywords: ["引用", "quote", "yy"],
    icon: Quote,
    run: (c) => clear(c).toggleBlockquote().run(),
  },
  {
    id: "horizontalRule",
    title: "分割线",
    description: "一条横线分隔上下文",
    group: "文字",
    keywords: ["分割线", "分隔线", "hr", "divider", "fgx"],
    icon: Minus,
    run: (c) => clear(c).setHorizontalRule().run(),
  },
  {
    id: "bulletList",
    title: "无序列表",
    description: "带圆点的列表",
    group: "列表",
    keywords: ["无序", "列表", "bullet", "wx", "lb"],
    icon: List,
    run: (c) => clear(c).toggleBulletList().run(),
  },
  {
    id: "orderedList",
    title: "有序列表",
    description: "带编号的列表",
    group: "列表",
    keywords: ["有序", "编号", "number", "yx"],
    icon: ListOrdered,
    run: (c) => clear(c).toggleOrderedList().run(),
  },
  {
    id: "taskList",
    title: "待办列表",
    description: "可勾选的清单",
    group: "列表",
    keywords: ["待办", "任务", "todo", "task", "db"],
    icon: CheckSquare,
    run: (c) => clear(c).toggleTaskList().run(),
  },
  {
    id: "codeBlock",
    title: "代码块",
    description: "等宽字体的代码",
    group: "内容块",
    keywords: ["代码", "code", "dm"],
    icon: Code2,
    run: (c) => clear(c).toggleCodeBlock().run(),
  },
  {
    id: "table",
    title: "表格",
    description: "三行三列，带表头",
    group: "内容块",
    keywords: ["表格", "table", "bg"],
    icon: Table,
    run: (c) => clear(c).insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run(),
  },
  {
    id: "image",
    title: "图片",
    description: "按路径或网址插入",
    group: "内容块",
    keywords: ["图片", "image", "img", "tp"],
    icon: Image,
    run: (c) => {
      clearKeepingFocus(c).run();
      c.openImageBox();
    },
  },
  {
    id: "mathBlock",
    title: "公式块",
    description: "独占一行的 LaTeX 公式",
    group: "内容块",
    keywords: ["公式", "math", "latex", "gs"],
    icon: Sigma,
    run: (c) => {
      noteMathBlockInserted();
      clearKeepingFocus(c)
        .insertContent({ type: "mathBlock", attrs: { raw: "$$\n\n$$" } })
        .run();
    },
  },
  {
    id: "interactiveModule",
    title: "自定义模块",
    description: "嵌入 AI 生成的交互内容",
    group: "内容块",
    keywords: ["自定义", "交互", "模块", "react", "jsx", "embed", "widget", "jh", "mk"],
    topicOnly: true,
    icon: Puzzle,
    run: (c) =>
      clear(c)
        .insertContent([
          { type: "interactiveModule", attrs: { format: "react" } },
          { type: "paragraph" },
        ])
        .run(),
  },
  {
    id: "citeParagraph",
    title: "引用段落",
    description: "从别的页面挑一段，插入时自动带出处",
    group: "关联",
    keywords: ["引用段落", "引用", "出处", "摘录", "cite", "quote", "yydl", "cc"],
    kinds: ["output"],
    icon: ListPlus,
    run: (c) => {
      clearKeepingFocus(c).run();
      c.openCitationPicker();
    },
  },
  {
    id: "wikiLink",
    title: "链接到页面",
    description: "插入 `[[`，接着选页面",
    group: "关联",
    keywords: ["链接", "页面", "link", "page", "lj", "wiki"],
    icon: Link2,
    run: (c) => clear(c).insertContent("[[").run(),
  },
];

// The entries offered for a query: all of them in table order for an empty query, else the
// matches with those whose title or a keyword starts with the query first (a stable sort).
export function filterSlashItems(query: string, kind: EditorKind, topicMode: boolean): SlashItem[] {
  const offered = slashItems.filter(
    (item) => (!item.kinds || item.kinds.includes(kind)) && (!item.topicOnly || topicMode),
  );
  const q = query.trim().toLowerCase();
  if (q === "") return offered;
  const words = (item: SlashItem) => [item.title, ...item.keywords].map((w) => w.toLowerCase());
  const matches = offered.filter((item) => words(item).some((w) => w.includes(q)));
  const leads = (item: SlashItem) => words(item).some((w) => w.startsWith(q));
  return [...matches.filter(leads), ...matches.filter((item) => !leads(item))];
}
