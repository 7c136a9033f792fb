#!/usr/bin/env python3
"""Our segmenter against Python jieba (Debian's python3-jieba, the source of our dictionary)
on the test corpus: dictionary readiness in a fresh process and search-mode throughput."""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "tests", "fixtures", "fts", "corpus.txt")
REPEAT = int(os.environ.get("REPEAT", "40"))
RUNS = int(os.environ.get("RUNS", "3"))

PEER = r"""
import sys, time
t = time.perf_counter()
import jieba
jieba.setLogLevel(60)
jieba.initialize()
print("load_ms %.3f" % ((time.perf_counter() - t) * 1000))
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    text = f.read()
lines = text.split("\n")
if text.endswith("\n"):
    lines.pop()
lines = lines * int(sys.argv[2])
size = sum(len(l.encode("utf-8")) for l in lines)
best = None
for _ in range(int(sys.argv[3])):
    a = time.perf_counter()
    segments = sum(len(jieba.lcut_for_search(l)) for l in lines)
    d = time.perf_counter() - a
    best = d if best is None else min(best, d)
print("bytes %d\nsegments %d\ncut_mb_s %.3f" % (size, segments, size / 1e6 / best))
"""


def figures(argv):
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    return {k: float(v) for k, v in (line.split() for line in out.splitlines())}


def main():
    ours_argv = [os.path.join(sys.argv[1], "bench", "segmenter_bench"), CORPUS, str(REPEAT), str(RUNS)]
    # Debian's interpreter: the one that sees python3-jieba.
    peer_argv = ["/usr/bin/python3", "-c", PEER, CORPUS, str(REPEAT), str(RUNS)]
    figures(peer_argv[:4] + ["1", "1"])  # let jieba write its dictionary cache first
    loads = []
    for _ in range(5):
        loads.append(figures(ours_argv[:2] + ["1", "0"])["load_ms"])
    ours = figures(ours_argv)
    peer = figures(peer_argv)
    if ours["segments"] != peer["segments"]:
        print("segment counts differ: ours %d, jieba %d" % (ours["segments"], peer["segments"]))
    load = statistics.median(loads)
    print("corpus %.2f MB (%d segments)" % (ours["bytes"] / 1e6, ours["segments"]))
    print("dictionary ready: ours %.1f ms (median of %d fresh processes), jieba %.0f ms from its cache  (target < 300 ms)"
          % (load, len(loads), peer["load_ms"]))
    print("search-mode cut (best of %d): ours %.1f MB/s, jieba %.2f MB/s; fts_tokenize %.1f MB/s"
          % (RUNS, ours["cut_mb_s"], peer["cut_mb_s"], ours["tokenize_mb_s"]))
    print("segmenter ratio (our throughput / jieba.lcut_for_search): %.1f  (target >= 20)"
          % (ours["cut_mb_s"] / peer["cut_mb_s"]))
    print("summary\tsegmenter search cut, throughput\tjieba.lcut_for_search\t%.2f\t>= 20"
          % (ours["cut_mb_s"] / peer["cut_mb_s"]))


if __name__ == "__main__":
    main()
