#!/usr/bin/env python3
"""Fails when the modules under a source folder include each other in a cycle.

A module is a header and its source taken as one (src/cli/job_list.h and
src/cli/job_list.cpp); module A depends on module B when a file of A has
an #include "B.h" line, the name taken from the source folder. Every cycle
(a strongly connected set of two or more modules) is printed, with the
include lines that close it, unless it is listed in ALLOWED below.

Usage: scripts/check-include-cycles.py [SRC_DIR, default src]
"""
import os
import re
import sys

# Cycles kept on purpose, each as the set of its modules, with the reason.
ALLOWED = [
    # The windows: Forms creates the main, About and picker windows, and each
    # window reaches the others through Forms (the main window shows the
    # picker and reads what it chose, the picker hands its choice back);
    # accessible_names names the controls of every window, and each window
    # has its controls named when it is built.
    {"ui/about_window", "ui/accessible_names", "ui/forms", "ui/main_window", "ui/picker_window"},
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def modules(src):
    found = {}
    for folder, _, names in os.walk(src):
        for name in names:
            stem, ext = os.path.splitext(name)
            if ext in (".h", ".cpp"):
                path = os.path.join(folder, name)
                found.setdefault(os.path.relpath(os.path.join(folder, stem), src), []).append(path)
    return found


def dependencies(src, found):
    edges = {m: {} for m in found}
    for module, paths in found.items():
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.splitext(os.path.normpath(match.group(1)))[0]
                    if target in found and target != module:
                        where = os.path.relpath(path, os.path.join(src, ".."))
                        edges[module].setdefault(target, f"{where}:{number}: {line.strip()}")
    return edges


def cycles(edges):
    """Tarjan's strongly connected components of two or more modules."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.add(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(component)

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def main():
    src = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src"))
    found = modules(src)
    edges = dependencies(src, found)
    failed = False
    for component in cycles(edges):
        if component in ALLOWED:
            continue
        failed = True
        print("include cycle among " + ", ".join(sorted(component)) + ":")
        for module in sorted(component):
            for target, where in sorted(edges[module].items()):
                if target in component:
                    print("  " + where)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
