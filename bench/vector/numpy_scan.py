"""The peer of bench/vector: the same brute-force cosine scan in NumPy, over the same vectors.

Usage: numpy_scan.py DB_FILE BOOK_ID QUERY_F32 TOP_K ROUNDS
Prints one JSON object: the median round of the whole scan (read the book's rows from the
file, score, sort, cut), the median round of scoring and sorting a matrix already in memory,
and the ids of the top hits.
"""
import json
import sqlite3
import statistics
import sys
import time

import numpy as np

db_file, book_id, query_file, top_k, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
query = np.fromfile(query_file, dtype="<f4")
conn = sqlite3.connect(db_file)


def read_rows():
    rows = conn.execute("SELECT e.chunk_id, e.embedding, e.dim FROM chunk_embeddings e WHERE e.book_id = ?", (book_id,)).fetchall()
    ids = [r[0] for r in rows]
    matrix = np.frombuffer(b"".join(r[1] for r in rows), dtype="<f4").reshape(len(rows), query.size)
    return ids, matrix


def rank(ids, matrix):
    scores = (matrix @ query) / (np.linalg.norm(matrix, axis=1) * np.linalg.norm(query))
    order = np.argsort(-scores, kind="stable")[:top_k]
    return [ids[i] for i in order]


def median_of(run):
    run()  # warms the caches
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        out = run()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), out


scan_ms, top = median_of(lambda: rank(*read_rows()))
ids, matrix = read_rows()
compute_ms, _ = median_of(lambda: rank(ids, matrix))
print(json.dumps({"scan_ms": scan_ms, "compute_ms": compute_ms, "top": top}))
