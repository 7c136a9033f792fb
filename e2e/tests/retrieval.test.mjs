import { test } from "node:test";
import assert from "node:assert/strict";
import { clearKey, storeKey } from "../lib/keychain.mjs";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";
import { FAKE_AI_URL, startFakeAiServer } from "../lib/fake-ai-server.mjs";

const clearSearchKey = () => clearKey("siliconflow");
const FILLER = " Lorem ipsum dolor sit amet.".repeat(40);

// The separately loaded search and section modules in the real app: a book written by the
// native chapter writer, the key from the keychain, the services faked on localhost.
test("a book indexed in the app is searched, reranked and read around a passage", async (t) => {
  const service = await startFakeAiServer();
  t.after(() => service.close());
  clearSearchKey();
  t.after(clearSearchKey);
  storeKey("siliconflow", "sk-search");

  await withApp(t, async ({ session }) => {
    await callInPage(session, "setServiceBaseUrls", { embedding: FAKE_AI_URL });
    const inserted = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__vantle_e2e.getDatabase()
        .then((db) => db.execute("INSERT INTO books (id, file_path, title, language, created_at) VALUES ('b', '/b.epub', 'Book', 'en', 1)"))
        .then(() => done(true), (error) => done(String(error)));
    `);
    assert.equal(inserted, true);
    const paragraphs = Array.from({ length: 8 }, (_, seq) => ({
      id: `p${seq}`,
      bookId: "b",
      chapterChunkId: "c1",
      text: `${seq === 5 ? "The zyzzyva sleeps." : `Passage ${seq}.`}${FILLER}`,
      charCount: 1140,
      cfiStart: `epubcfi(/6/${seq})`,
      cfiEnd: null,
      seq,
      structGroupId: null,
    }));
    const chapterChunk = {
      id: "c1",
      bookId: "b",
      chapterHref: "c1.xhtml",
      chapterTitle: "One",
      charCount: 9120,
      cfiStart: null,
      cfiEnd: null,
      summaryOrder: 0,
    };
    assert.deepEqual(
      await invokeInPage(session, "write_chapter_phase1", {
        chapterChunk,
        paragraphChunks: paragraphs,
        sentences: [],
      }),
      { ok: true, value: null },
    );
    const embeddings = paragraphs.map((p, i) => ({
      chunkId: p.id,
      bookId: "b",
      embedding: [1, i / 10, 0],
      dim: 3,
      model: "BAAI/bge-m3",
      createdAt: 1,
    }));
    assert.deepEqual(await invokeInPage(session, "write_chunk_embeddings_batch", { embeddings }), {
      ok: true,
      value: null,
    });

    service.queue("/v1/embeddings", {
      status: 200,
      json: { data: [{ index: 0, embedding: [1, 0, 0] }] },
    });
    const found = await callInPage(session, "searchBooks", {
      action: { actionId: "a", questionId: "q", query: "zyzzyva" },
      searchableBookIds: ["b"],
      bookTitles: { b: "Book" },
    });
    assert.equal(found.ok, true, found.error);
    // The fake reranker puts the one passage holding the word first; the first two anchors'
    // neighbours fill up to eight.
    assert.deepEqual(
      found.value.map((r) => r.book.chunkId),
      ["p5", "p0", "p1", "p2", "p3", "p4", "p6"],
    );
    assert.equal(found.value[0].title, "Book · One");
    const rerank = service.requests.filter((r) => r.path === "/v1/rerank");
    assert.equal(rerank.length, 1);
    assert.equal(rerank[0].headers.authorization, "Bearer sk-search");
    assert.equal(rerank[0].json.documents.length, 8);

    const section = await callInPage(session, "readSection", {
      bookId: "b",
      paragraphId: "p5",
      before: 1,
      after: 1,
    });
    assert.equal(section.ok, true, section.error);
    assert.deepEqual(
      section.value.segments.map((s) => s.seq),
      [4, 5, 6],
    );
    assert.deepEqual(await callInPage(session, "listBookIndexStatus"), {
      ok: true,
      value: [{ bookId: "b", embeddingStatus: "pending", chunked: false }],
    });
  });
});
