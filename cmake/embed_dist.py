#!/usr/bin/env python3
"""Turns every file of the front end's build output into a table compiled into the executable.

The bytes are assembled with .incbin (fast for megabytes, unlike C arrays); the C++ side gets a
table of (path, MIME type, pointer, size) sorted by path for an exact lookup.
"""
import os
import sys

MIME = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".css": "text/css",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".webp": "image/webp",
    ".ico": "image/x-icon",
    ".woff": "font/woff",
    ".woff2": "font/woff2",
    ".ttf": "font/ttf",
    ".otf": "font/otf",
    ".json": "application/json",
    ".map": "application/json",
    ".wasm": "application/wasm",
    ".txt": "text/plain",
    ".bcmap": "application/octet-stream",
    ".pfb": "application/octet-stream",
}


def c_string(s: str) -> str:
    out = []
    for b in s.encode("utf-8"):
        ch = chr(b)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= b < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main() -> int:
    dist, out_cpp, out_s = sys.argv[1], sys.argv[2], sys.argv[3]
    files = []
    for root, _dirs, names in os.walk(dist):
        for name in names:
            full = os.path.join(root, name)
            rel = "/" + os.path.relpath(full, dist).replace(os.sep, "/")
            files.append((rel, os.path.abspath(full)))
    files.sort(key=lambda f: f[0].encode("utf-8"))
    if not any(rel == "/index.html" for rel, _ in files):
        print("embed_dist: %s has no index.html" % dist, file=sys.stderr)
        return 1

    asm = ['.section .rodata']
    for i, (_rel, full) in enumerate(files):
        asm.append('.balign 16')
        asm.append('.global vantle_embedded_%d' % i)
        asm.append('vantle_embedded_%d:' % i)
        asm.append('.incbin %s' % c_string(full))
        asm.append('.byte 0')  # keeps even an empty file's symbol distinct
    asm.append('.section .note.GNU-stack,"",@progbits')

    cpp = ['// Generated from the front end build output. Do not edit.',
           '#include "shell/embedded/embedded_files.hpp"',
           '#include <array>',
           '']
    for i, _ in enumerate(files):
        cpp.append('extern "C" const unsigned char vantle_embedded_%d[];' % i)
    cpp.append('namespace vantle::shell {')
    cpp.append('namespace {')
    cpp.append('const std::array<EmbeddedFile, %d> kFiles{{' % len(files))
    for i, (rel, full) in enumerate(files):
        ext = os.path.splitext(rel)[1].lower()
        mime = MIME.get(ext, "application/octet-stream")
        size = os.path.getsize(full)
        cpp.append('    {%s, %s, vantle_embedded_%d, %d},' % (c_string(rel), c_string(mime), i, size))
    cpp.append('}};')
    cpp.append('}  // namespace')
    cpp.append('std::span<const EmbeddedFile> embedded_files() { return kFiles; }')
    cpp.append('}  // namespace vantle::shell')

    for path, text in ((out_s, "\n".join(asm) + "\n"), (out_cpp, "\n".join(cpp) + "\n")):
        try:
            with open(path) as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
