// Structural neighbours of a passage: the other paragraphs of its structure group, or the
// paragraphs just before and after it in its chapter chunk.
import { getDatabase } from "@/shell/shared-services";
import { chunkPlace, hitChunk, type SearchHit } from "./hybrid-search";
import { defaultSearchDeps, placeholders } from "./search-deps";

const GROUP_NEIGHBORS = 4;

interface AnchorRow {
  id: string;
  chapter_chunk_id: string;
  seq: number;
  struct_group_id: string | null;
}

export async function fetchNeighborChunks(chunkIds: string[]): Promise<Map<string, SearchHit[]>> {
  if (chunkIds.length === 0) return new Map();
  const db = await getDatabase();
  const anchors = await db.select<AnchorRow>(
    `SELECT id, chapter_chunk_id, seq, struct_group_id FROM paragraph_chunks WHERE id IN (${placeholders(chunkIds.length)})`,
    chunkIds,
  );
  const neighborIds = new Map<string, string[]>();
  for (const anchor of anchors) {
    const rows = anchor.struct_group_id
      ? await db.select<{ id: string }>(
          "SELECT id FROM paragraph_chunks WHERE chapter_chunk_id = $1 AND struct_group_id = $2 AND id <> $3 ORDER BY seq ASC LIMIT $4",
          [anchor.chapter_chunk_id, anchor.struct_group_id, anchor.id, GROUP_NEIGHBORS],
        )
      : await db.select<{ id: string }>(
          "SELECT id FROM paragraph_chunks WHERE chapter_chunk_id = $1 AND seq IN ($2, $3) ORDER BY seq ASC",
          [anchor.chapter_chunk_id, anchor.seq - 1, anchor.seq + 1],
        );
    if (rows.length > 0)
      neighborIds.set(
        anchor.id,
        rows.map((r) => r.id),
      );
  }
  if (neighborIds.size === 0) return new Map();
  const chunks = await defaultSearchDeps.loadChunksByIds([
    ...new Set([...neighborIds.values()].flat()),
  ]);
  const out = new Map<string, SearchHit[]>();
  for (const [anchorId, ids] of neighborIds) {
    const hits = ids.flatMap((id) => {
      const chunk = chunks.get(id);
      return chunk ? [{ chunk: hitChunk(chunk), score: 0, ...chunkPlace(chunk) }] : [];
    });
    if (hits.length > 0) out.set(anchorId, hits);
  }
  return out;
}
