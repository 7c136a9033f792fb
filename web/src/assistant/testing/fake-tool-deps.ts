// The tools' dependencies over a library held in memory, with the replies they report.
import { vi } from "vitest";
import type { LibraryBook, Topic } from "@/library/types";
import type { McpToolDeps, ToolImportResult, ToolImportSource, ToolReply } from "../tool-kit";

export function fakeToolDeps(
  library: { books?: LibraryBook[]; topics?: Topic[]; texts?: Record<string, string> } = {},
  imports: ToolImportResult[] = [],
) {
  const replies: ToolReply[] = [];
  const deps = {
    listBooks: vi.fn(async () => library.books ?? []),
    listTopics: vi.fn(async () => library.topics ?? []),
    getBookRawText: vi.fn(async (id: string) => library.texts?.[id] ?? ""),
    findBookBySourceUrl: vi.fn(
      async (url: string) => (library.books ?? []).find((b) => b.sourceUrl === url) ?? null,
    ),
    importToBookshelf: vi.fn(async (_sources: ToolImportSource[]) => imports),
    reportResult: vi.fn(async (reply: ToolReply) => void replies.push(reply)),
  } satisfies McpToolDeps;
  return { deps, replies };
}
