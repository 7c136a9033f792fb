"""The warm peer of bench/sql: one Python process holding one sqlite3 connection to the
database file, timing only the statements. Reads one JSON request a line from stdin and
answers the milliseconds on stdout:
  {"select": SQL, "params": [...]} fetch every row, each rebuilt as a dict (params optional);
  {"batch": SQL, "runs": [[...], ...]} for each run, the statement for each of its parameter
                                   rows in one transaction, the runs back to back; answers
                                   the milliseconds of one run.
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
    runs = 1
    if "select" in request:
        cursor = conn.execute(request["select"], request.get("params", []))
        names = [d[0] for d in cursor.description]
        rows = [dict(zip(names, row)) for row in cursor]
        count = len(rows)
    else:
        for params in request["runs"]:
            conn.execute("BEGIN")
            conn.executemany(request["batch"], params)
            conn.execute("COMMIT")
        runs = len(request["runs"])
        count = len(request["runs"][0])
    ms = (time.perf_counter() - start) * 1000 / runs
    print(json.dumps({"ms": ms, "rows": count}), flush=True)
