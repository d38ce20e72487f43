#!/usr/bin/env python3
"""Fails when the project's source files depend on each other in a circle.

A file X.h and its X.cpp are one unit, wherever each stands (include/X.h and src/X.cpp); a
unit depends on another when one of its files includes, with quotes, a header of the other. Prints every circle found (as units in order)
and exits 1, or exits 0 when there is none.

usage: include_cycles.py SOURCE_DIR
"""
import os
import re
import sys

FOLDERS = ["include", "src", "internal", "diff", "workflow", "testing", "tools", "tests", "fuzz", "bench", "examples"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def project_files(root):
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(directory, name)


def units_and_edges(root):
    files = sorted(project_files(root))
    headers = {}
    for path in files:
        if path.endswith(".h"):
            headers.setdefault(os.path.basename(path), []).append(path)
    unit = lambda path: os.path.splitext(os.path.basename(path))[0]
    edges = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            included = INCLUDE.findall(source.read())
        for name in included:
            candidates = headers.get(os.path.basename(name), [])
            # A name found in several places is the one beside the including file, if any.
            beside = [c for c in candidates if os.path.dirname(c) == os.path.dirname(path)]
            for header in beside or candidates:
                if unit(header) != unit(path):
                    edges.setdefault(unit(path), set()).add(unit(header))
    return edges


def circles(edges):
    """The strongly connected components with more than one unit (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = circles(units_and_edges(sys.argv[1]))
    for component in found:
        print("include circle: " + " <-> ".join(component))
    print("%d include circle(s)" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
