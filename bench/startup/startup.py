#!/usr/bin/env python3
"""Time from exec to the page's first script, for the app and for a bare WebKitGTK window
loading the same embedded page. Both forward the page's start-up console line to their output."""
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MARK = b"[startup]"


def once(argv):
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            env[key] = os.path.join(root, key.lower())
        master, slave = os.pipe()  # the console line arrives on stderr, unbuffered
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        buf = b""
        deadline = start + 20
        try:
            while time.perf_counter() < deadline:
                r, _, _ = select.select([master], [], [], 0.5)
                if not r:
                    continue
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                buf += chunk
                if MARK in buf:
                    return time.perf_counter() - start
            raise RuntimeError("no start-up mark from %s: %r" % (argv[0], buf[-500:]))
        finally:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait()
            os.close(master)


def main():
    build = sys.argv[1]
    runs = int(os.environ.get("RUNS", "7"))
    # The test build forwards page console lines to the process output only with --automation.
    app = [os.path.join(build, "vantle"), "--automation"]
    bare = [os.path.join(build, "bench", "bare_webview")]
    once(app), once(bare)  # warm the page cache
    times = {"app": [], "bare": []}
    for _ in range(runs):
        times["app"].append(once(app))
        times["bare"].append(once(bare))
    for name, t in times.items():
        print("%-5s min %.3f s  median %.3f s" % (name, min(t), statistics.median(t)))
    ratio = statistics.median(times["app"]) / statistics.median(times["bare"])
    print("start-up ratio (median app / median bare WebKitGTK window): %.2f  (target <= 1.30)" % ratio)
    print("summary\tstart-up\tbare WebKitGTK window\t%.2f\t<= 1.3" % ratio)


if __name__ == "__main__":
    main()
