// The question-and-answer site's answers are fetched in a hidden browser window; until
// that window exists, an answer address fails with a plain notice.
export interface ZhihuAnswer {
  title: string;
  author: string;
  voteup?: number;
  // Sanitised.
  contentHtml: string;
  language: string;
}

export async function fetchZhihuAnswer(url: string): Promise<ZhihuAnswer> {
  void url;
  throw new Error("知乎回答导入暂不可用：此功能尚未完成");
}
