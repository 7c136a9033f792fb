// The topics board.
import { PendingFeature } from "@/components/PendingFeature";

export interface QuestionsBoardProps {
  onOpenPage(rel: string): void;
}

export function QuestionsBoard(_props: QuestionsBoardProps) {
  return <PendingFeature title="主题">主题看板将在后续版本中提供。</PendingFeature>;
}
