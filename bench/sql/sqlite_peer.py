"""The warm peer of bench/sql: one Python process holding one sqlite3 connection to the
database file, timing only the statements. Reads one JSON request a line from stdin and
answers the milliseconds on stdout:
  {"select": SQL, "params": [...]} fetch every row, each rebuilt as a dict (params optional);
  {"batch": SQL, "params": [...]}  the statement for each parameter row in one transaction.
Usage: sqlite_peer.py DB_FILE
"""
import json
import sqlite3
import sys
import time

conn = sqlite3.connect(sys.argv[1], timeout=5, isolation_level=None)
# Set up as the app's own connections are: with the WAL journal, FULL (sqlite3's default)
# would flush the disk at every commit, which the app's connections do not.
conn.execute("PRAGMA foreign_keys = ON")
conn.execute("PRAGMA synchronous = NORMAL")
for line in sys.stdin:
    request = json.loads(line)
    start = time.perf_counter()
    if "select" in request:
        cursor = conn.execute(request["select"], request.get("params", []))
        names = [d[0] for d in cursor.description]
        rows = [dict(zip(names, row)) for row in cursor]
        count = len(rows)
    else:
        conn.execute("BEGIN")
        conn.executemany(request["batch"], request["params"])
        conn.execute("COMMIT")
        count = len(request["params"])
    ms = (time.perf_counter() - start) * 1000
    print(json.dumps({"ms": ms, "rows": count}), flush=True)
