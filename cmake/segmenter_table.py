#!/usr/bin/env python3
"""Turns the word segmenter's dictionary and hidden Markov model into one binary table.

Inputs: the dictionary (one "word frequency [tag]" per line) and the three probability
modules of the HMM (BMES start, transition and emission log-probabilities as Python dict
literals). Output: a little-endian table the executable embeds and maps as it is (see
src/fts/segmenter_table.hpp for the layout), plus the assembler file that embeds it.

The prefix dictionary becomes a trie whose nodes are numbered breadth-first with each
node's children sorted by code point, so a node's children are one contiguous run of
nodes. A node with few children is searched by a scan of that run; the children of nodes
with many are also entered in one open-addressing hash table keyed by (node, code point),
which the segmenter probes with the same hash. Route weights are computed here exactly as
the segmenter's route needs them: log(freq) - log(total), in double precision.
"""
import ast
import math
import struct
import sys

MAGIC = b"VSEGTAB2"
MIN_FLOAT = -3.14e100
STATES = "BEMS"  # table order; the segmenter indexes states in this order
HAN_FIRST, HAN_LAST = 0x4E00, 0x9FD5  # the only characters the HMM ever sees
SCAN_LIMIT = 8  # nodes with more children than this go into the hash table
HASH_MULTIPLIER = 0x9E3779B97F4A7C15


def edge_slot(node, code_point, bits):
    """The first slot probed for a child; must match edge_slot() in word_segmenter.cpp."""
    return (((node << 21) | code_point) * HASH_MULTIPLIER & 0xFFFFFFFFFFFFFFFF) >> (64 - bits)


def build_edge_hash(labels, first_child):
    node_count = len(labels)
    # The root is left out: the segmenter indexes its children by code point.
    wide = [n for n in range(1, node_count) if first_child[n + 1] - first_child[n] > SCAN_LIMIT]
    edges = sum(first_child[n + 1] - first_child[n] for n in wide)
    bits = 1
    while (1 << bits) < 2 * edges:
        bits += 1
    mask = (1 << bits) - 1
    slots = [0] * (1 << bits)  # 0: empty (the root is nobody's child)
    for n in wide:
        for child in range(first_child[n], first_child[n + 1]):
            i = edge_slot(n, labels[child], bits)
            while slots[i]:
                i = (i + 1) & mask
            slots[i] = child
    return bits, slots


def read_dictionary(path):
    freq = {}
    total = 0
    with open(path, "rb") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip().decode("utf-8")
            try:
                word, count = line.split(" ")[:2]
                count = int(count)
            except ValueError:
                sys.exit("segmenter_table: bad dictionary line %d: %r" % (lineno, line))
            # A repeated word keeps its last count, but every line adds to the total.
            freq[word] = count
            total += count
    return freq, total


def read_model(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.index("P=")
    return ast.literal_eval(text[start + 2:].strip())


def build_trie(freq):
    """Breadth-first nodes: (label, parent-relative children), words marked by frequency."""
    root = {}
    ends = {}
    for word, count in freq.items():
        node = root
        for ch in word:
            node = node.setdefault(ch, {})
        ends[id(node)] = count
    labels = [0]
    counts = [0]
    first_child = []
    queue = [root]
    head = 0
    while head < len(queue):
        node = queue[head]
        head += 1
        first_child.append(len(queue))
        for ch in sorted(node, key=ord):
            child = node[ch]
            queue.append(child)
            labels.append(ord(ch))
            counts.append(ends.get(id(child), 0))
    first_child.append(len(queue))
    return labels, counts, first_child


def main():
    if len(sys.argv) != 7:
        sys.exit("usage: segmenter_table.py DICT START TRANS EMIT OUT.bin OUT.S")
    dict_path, start_path, trans_path, emit_path, out_bin, out_s = sys.argv[1:]
    freq, total = read_dictionary(dict_path)
    start_p = read_model(start_path)
    trans_p = read_model(trans_path)
    emit_p = read_model(emit_path)

    labels, counts, first_child = build_trie(freq)
    log_total = math.log(total)
    # Weight 0: not a word; its value is what the route gives a character the dictionary
    # lacks (frequency taken as 1).
    weight_values = [math.log(1) - log_total]
    weight_of = {}
    weights = []
    for count in counts:
        if count <= 0:
            weights.append(0)
            continue
        if count not in weight_of:
            weight_of[count] = len(weight_values)
            weight_values.append(math.log(count) - log_total)
        weights.append(weight_of[count])
    if len(weight_values) > 0xFFFF:
        sys.exit("segmenter_table: too many distinct frequencies")

    han_count = HAN_LAST - HAN_FIRST + 1
    emit = []
    for s in STATES:
        table = emit_p[s]
        emit.extend(table.get(chr(HAN_FIRST + i), MIN_FLOAT) for i in range(han_count))
    start = [start_p[s] for s in STATES]
    trans = [trans_p[a].get(b, MIN_FLOAT) for a in STATES for b in STATES]

    node_count = len(labels)
    max_word = max(len(w) for w in freq)
    hash_bits, slots = build_edge_hash(labels, first_child)
    sections = [
        struct.pack("<%dI" % (node_count + 1), *first_child),
        struct.pack("<%dI" % node_count, *labels),
        struct.pack("<%dH" % node_count, *weights),
        struct.pack("<%dd" % len(weight_values), *weight_values),
        struct.pack("<%dd" % len(emit), *emit),
        struct.pack("<4d", *start),
        struct.pack("<16d", *trans),
        struct.pack("<%dI" % len(slots), *slots),
    ]
    header_size = 8 + 4 * 8 + 8 * len(sections)
    header_size = (header_size + 15) // 16 * 16
    offsets = []
    pos = header_size
    for sec in sections:
        offsets.append(pos)
        pos += (len(sec) + 15) // 16 * 16
    header = MAGIC + struct.pack("<8I", node_count, len(weight_values), HAN_FIRST, han_count, max_word, pos,
                                 hash_bits, SCAN_LIMIT)
    header += struct.pack("<%dQ" % len(offsets), *offsets)
    blob = bytearray(header.ljust(header_size, b"\0"))
    for sec in sections:
        blob += sec
        blob += b"\0" * ((-len(sec)) % 16)
    assert len(blob) == pos

    with open(out_bin, "wb") as f:
        f.write(blob)
    asm = "\n".join([
        ".section .rodata",
        ".balign 16",
        ".global vantle_segmenter_table",
        "vantle_segmenter_table:",
        '.incbin "%s"' % out_bin.replace("\\", "\\\\").replace('"', '\\"'),
        ".global vantle_segmenter_table_end",
        "vantle_segmenter_table_end:",
        '.section .note.GNU-stack,"",@progbits',
        "",
    ])
    with open(out_s, "w") as f:
        f.write(asm)


if __name__ == "__main__":
    main()
