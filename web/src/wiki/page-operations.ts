// What the knowledge base's screens do to its files: learning topics (question pages)
// created, re-filed and deleted by the board, and output documents renamed. Every change
// goes through the folder commands, which commit it at once.
import type { TopicStatus } from "./page/page-meta";
import { setFrontmatterStatus } from "./page/frontmatter-rewrite";
import { serializeTopicDocument, toTopicDocument } from "./page/topic-document";
import { writeAndRecord } from "./review/page-records";
import { outputDocRel } from "./output-doc";
import {
  createWikiFile,
  deleteWikiFile,
  readWikiFile,
  seedWiki,
  writeWikiFile,
} from "./wiki-folder";

// The characters a file name cannot carry on some systems, in the order the message lists them.
export const TITLE_FORBIDDEN = ["/", "\\", ":", "*", "?", '"', "<", ">", "|"];

export const forbiddenCharsText = TITLE_FORBIDDEN.map((c) => ` ${c}`).join("");

export const hasForbiddenChar = (title: string) => TITLE_FORBIDDEN.some((c) => title.includes(c));

// The trimmed title, or the reason it cannot name a topic.
export function checkTopicTitle(title: string): { title: string } | { error: string } {
  const trimmed = title.trim();
  if (hasForbiddenChar(trimmed) || trimmed.startsWith("."))
    return { error: `标题不能包含${forbiddenCharsText} ，也不能以 . 开头` };
  return { title: trimmed };
}

export const topicRel = (title: string) => `questions/${title}.md`;

// Today as the calendar shows it here.
export function localDate(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function newQuestionMarkdown(status: TopicStatus, date: string): string {
  return [
    "---",
    `status: ${status}`,
    `created_at: ${date}`,
    "book_ids: []",
    "relations:",
    "  parent: []",
    "  children: []",
    "  related: []",
    "  depends_on: []",
    "  conflicts_with: []",
    "---",
    "",
    "",
  ].join("\n");
}

// Creates the topic document and answers its rel; an existing page fails the create.
export async function createTopic(root: string, title: string, status: TopicStatus) {
  const rel = topicRel(title);
  const text = serializeTopicDocument(toTopicDocument(newQuestionMarkdown(status, localDate())));
  await seedWiki(root);
  await writeAndRecord(root, rel, text, () => createWikiFile(root, rel, text), { created: true });
  return rel;
}

// Only the status line of the front matter changes (of the head, for a topic document).
export async function setTopicStatus(root: string, rel: string, status: TopicStatus) {
  const text = setFrontmatterStatus(await readWikiFile(root, rel), status);
  await writeAndRecord(root, rel, text, () => writeWikiFile(root, rel, text, { commit: true }));
}

export const deleteTopic = (root: string, rel: string) => deleteWikiFile(root, rel);

// Why a title cannot name an output document, or null when it can.
export function outputTitleError(title: string): string | null {
  if (title === "") return "标题不能为空";
  if (hasForbiddenChar(title)) return `标题不能包含${forbiddenCharsText}`;
  if (title.startsWith(".")) return "标题不能以 . 开头";
  return null;
}

// The document's text under the new name, then the old name removed. When the removal
// fails the copy is taken back, so a failed rename leaves one document, not two.
export async function renameOutputDocument(root: string, rel: string, title: string) {
  const next = outputDocRel(title);
  const text = await readWikiFile(root, rel);
  await writeAndRecord(root, next, text, () => createWikiFile(root, next, text), {
    created: true,
  });
  try {
    await deleteWikiFile(root, rel);
  } catch (error) {
    await deleteWikiFile(root, next).catch((e: unknown) =>
      console.warn("[wiki] taking back the renamed copy failed", next, e),
    );
    throw error;
  }
  return next;
}
