#!/usr/bin/env python3
"""Keeps the native layers apart: every quoted #include under src/ must point at its own
folder or at one the table below lets it use. Exits 1 naming each file and line that does
not, so `make test` stops before the tests. Tests and benchmarks may include anything.

The table is the one place the layer order lives (lowest first). A folder may always
include its own files; a folder missing from the table is itself an error, so a new
area is placed in the order when it is added.
"""

import re
import sys
from pathlib import Path

LOW = ["support", "runtime", "db", "bridges"]
# Domain modules use the layers below them and, where listed, one another; never app or shell.
# Rows for modules that have no folder yet cost nothing and place them before they land.
DOMAIN = {
    "fts": [],
    "vector": [],
    "wiki": [],
    "transcribe": [],
    "library": [],
    "reading_index": ["fts", "vector"],
    "article_images": [],
    "youtube_player": [],
    "extension_server": ["youtube_player"],
    "mcp_endpoint": ["extension_server"],
    "preview": [],
    "qa_fetch": [],
}

ALLOWED = {
    "support": [],
    "runtime": ["support"],
    "db": ["support", "runtime"],
    "bridges": ["support", "runtime", "db"],
    **{name: LOW + uses for name, uses in DOMAIN.items()},
    "app": LOW + list(DOMAIN),
    "shell": LOW + list(DOMAIN) + ["app"],
    "main.cpp": ["shell"],
}

# Toolkit headers: only the shell may include them (command bodies reach the shell through
# AppHandle).
TOOLKIT = re.compile(r"^(gtk|gdk|webkit2|webkit|JavaScriptCore|jsc|libsoup)/")
TOOLKIT_AREAS = {"shell"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".cpp", ".hpp", ".c", ".h")


def area_of(src: Path, path: Path) -> str:
    rel = path.relative_to(src)
    return rel.parts[0] if len(rel.parts) > 1 else rel.name


def check_table() -> list[str]:
    """The table itself must be an order: no area may reach itself through the areas it uses."""
    problems = []
    for start, uses in ALLOWED.items():
        problems += [f"scripts/check-layers.py: {start} uses {u}, which has no row" for u in uses if u not in ALLOWED]
        seen, todo = set(), list(uses)
        while todo:
            area = todo.pop()
            if area == start:
                problems.append(f"scripts/check-layers.py: the table lets {start} reach itself")
                break
            if area not in seen:
                seen.add(area)
                todo += ALLOWED.get(area, [])
    return problems


def check_file(src: Path, path: Path) -> list[str]:
    area = area_of(src, path)
    shown = path.relative_to(src.parent)
    if area not in ALLOWED:
        return [f"{shown}:1: the folder {area}/ has no place in the layer table of scripts/check-layers.py"]
    problems = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        bracket, name = m.groups()
        if bracket == "<":
            if TOOLKIT.match(name) and area not in TOOLKIT_AREAS:
                problems.append(f"{shown}:{number}: {area} may not include the toolkit header <{name}>")
            continue
        beside = (path.parent / name).resolve()
        target = beside if beside.is_file() else (src / name).resolve()
        try:
            used = area_of(src, target)
        except ValueError:
            problems.append(f'{shown}:{number}: "{name}" is outside src/')
            continue
        if used == area or used in ALLOWED[area]:
            continue
        allowed = ", ".join(ALLOWED[area]) or "nothing else"
        problems.append(f'{shown}:{number}: {area} may not include {used} ("{name}"); it may use {allowed}')
    return problems


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    src = root / "src"
    problems = check_table()
    for path in sorted(src.rglob("*")):
        if path.suffix in SOURCES and path.is_file():
            problems += check_file(src, path)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} finding(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
