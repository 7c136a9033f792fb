// One entry of the page stack: which page fills the page panel, and with what.
export type AppTab = "questions" | "library";

export type PageRoute =
  | { page: "tab"; tab: AppTab }
  | { page: "feedManager" }
  | { page: "feedItem"; itemId: string }
  | { page: "bookSpace"; bookId: string; selectedRoot?: string | null; selectedRel?: string | null }
  | { page: "reader"; bookId: string }
  | { page: "wiki"; rel: string }
  | { page: "outputDoc"; rel: string };

export const QUESTIONS_ROUTE: PageRoute = { page: "tab", tab: "questions" };
export const LIBRARY_ROUTE: PageRoute = { page: "tab", tab: "library" };

// The tab the sidebar marks: that of the topmost "tab" route, searched from the top.
export function activeTabOf(stack: readonly PageRoute[]): AppTab {
  for (let i = stack.length - 1; i >= 0; i--) {
    const r = stack[i]!;
    if (r.page === "tab") return r.tab;
  }
  return "questions";
}
