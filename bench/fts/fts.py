#!/usr/bin/env python3
"""search_chunks_fts against the same bm25 statement in the sqlite3 command line, on a
chunk_fts of 200,000 rows: a multi-term query scoped to one book."""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "tests", "fixtures", "fts", "corpus.txt")
ROWS = int(os.environ.get("ROWS", "200000"))
BOOKS = int(os.environ.get("BOOKS", "40"))
RUNS = int(os.environ.get("RUNS", "20"))
ROUNDS = int(os.environ.get("ROUNDS", "5"))
BOOK = "book-7"
QUERY = "图书馆 读书 秋天 城市 历史"


def cli_seconds(db, statements):
    """Wall time of one sqlite3 process running the statements, output discarded."""
    script = ".output /dev/null\n" + "".join(statements)
    start = time.perf_counter()
    subprocess.run(["sqlite3", db], input=script, text=True, check=True)
    return time.perf_counter() - start


def main():
    bench = os.path.join(sys.argv[1], "bench", "fts_bench")
    with tempfile.TemporaryDirectory() as root:
        db = os.path.join(root, "ostrelume.db")  # the name the command opens
        t = time.perf_counter()
        subprocess.run([bench, "build", db, CORPUS, str(ROWS), str(BOOKS)], check=True)
        print("built chunk_fts: %d rows over %d books in %.1f s" % (ROWS, BOOKS, time.perf_counter() - t))
        sql = None
        ours_ms, peer_ms = [], []
        # Alternating rounds, best of each side: both meet the same page cache and load.
        for _ in range(ROUNDS):
            out = subprocess.run([bench, "query", db, BOOK, QUERY, str(RUNS)], check=True, capture_output=True,
                                 text=True).stdout
            ours = dict(line.split(" ", 1) for line in out.splitlines())
            ours_ms.append(float(ours["mean_ms"]))
            sql = ours["sql"] + "\n"
            # The peer's time per statement: a run of RUNS statements minus a run of none,
            # both after the same warm-up, so opening the file and starting the process
            # cancel out.
            warm = [sql] * 3
            base = cli_seconds(db, warm)
            full = cli_seconds(db, warm + [sql] * RUNS)
            peer_ms.append((full - base) * 1000 / RUNS)
        ours_ms, peer_ms = min(ours_ms), min(peer_ms)
        print("query %r: %s terms, %s hits in %s" % (QUERY, ours["terms"], ours["hits"], BOOK))
        print("search_chunks_fts command %.2f ms, sqlite3 CLI %.2f ms (mean of %d)" % (ours_ms, peer_ms, RUNS))
        print("summary\tsearch_chunks_fts, 200k rows\tsqlite3 CLI, same statement\t%.2f\t<= 1.5" % (ours_ms / peer_ms))


if __name__ == "__main__":
    main()
