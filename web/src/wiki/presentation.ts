// Labels and dot colours of page types and topic statuses, shared by every knowledge-base
// view.
import type { TopicStatus } from "./page/page-meta";
import type { PageType } from "./page/page-type";

export const pageTypeStyles: Record<PageType, { label: string; dot: string }> = {
  question: { label: "学习主题", dot: "rounded-full bg-warning" },
  source: { label: "来源", dot: "rounded-full bg-type-epub" },
  concept: { label: "概念", dot: "rounded-full bg-type-article" },
  entity: { label: "实体", dot: "rounded-full bg-type-video" },
  output: { label: "输出", dot: "rounded-[1px] bg-primary" },
};

export const topicStatusLabels: Record<TopicStatus, { label: string; dot: string }> = {
  未解答: { label: "待学习", dot: "bg-warning" },
  部分回答: { label: "正在学习", dot: "bg-type-epub" },
  已回答: { label: "阶段完成", dot: "bg-success" },
};
