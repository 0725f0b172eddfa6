#!/usr/bin/env python3
"""Quillmere's module graph, read from the `#include "..."` lines of the C++ sources.

Prints the modules with their file and include counts, every arrow between two modules with the
number of include lines behind it, the arrows that run against the layering (with the lines that
make them), and the circles (groups of modules that reach each other).

    tools/module_graph.py [--no-tests] [--root DIR]

The layering, lowest first; a module may include its own layer and any layer below it:

    core <- platform <- engine <- scenes <- tools, QuillmereApp <- settings, ShelfKit, update_banner
    tests and bench sit on top of everything, and so do a scene family's own tests and benchmarks
    (scenes/<family>/tests, scenes/<family>/bench).

An include is resolved against the tree's root (`#include "core/Math.h"`) and then against the
including file's folder (`#include "ShelfTesting.h"`); one that names no file of the tree counts
for the module its first folder names, when that is a module (a generated header), and is
otherwise left out. Standard Python only; it exits with status 0 whatever it finds.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

LAYERS = [
    ["core"],
    ["platform"],
    ["engine"],
    ["scenes"],
    ["tools", "QuillmereApp"],
    ["settings", "ShelfKit", "update_banner"],
    ["tests", "bench"],
]
TEST_MODULES = {"tests", "bench"}
RANK = {module: rank for rank, layer in enumerate(LAYERS) for module in layer}
MODULES = [module for layer in LAYERS for module in layer]

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def module_of(relative_path):
    parts = relative_path.split("/")
    if len(parts) > 3 and parts[0] == "scenes" and parts[2] in TEST_MODULES:
        return parts[2]
    return parts[0] if parts[0] in RANK else None


def source_files(root, modules):
    for module in modules:
        top = os.path.join(root, module)
        for folder, subfolders, files in os.walk(top):
            subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, including_file, included):
    """The included file's module, or None when it is not one of the tree's modules."""
    for candidate in (included, os.path.join(os.path.dirname(including_file), included)):
        path = os.path.normpath(candidate)
        if not path.startswith("..") and os.path.isfile(os.path.join(root, path)):
            return module_of(path)
    return module_of(os.path.normpath(included))


def read_includes(root, relative_path):
    with open(os.path.join(root, relative_path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def strongly_connected(nodes, edges):
    """Tarjan's algorithm; the groups of more than one node, each sorted by layer."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group, key=MODULES.index))

    for node in nodes:
        if node not in index:
            visit(node)
    return groups


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--no-tests", action="store_true", help="leave tests/ and bench/ out")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the source tree (default: the one this script is in)")
    options = parser.parse_args(argv)
    root = os.path.abspath(options.root)

    modules = [m for m in MODULES if not (options.no_tests and m in TEST_MODULES)]
    files = defaultdict(int)
    own_includes = defaultdict(int)
    arrows = defaultdict(list)  # (from, to) -> ["file:line -> include", ...]
    for path in source_files(root, modules):
        source_module = module_of(path)
        if source_module not in modules:
            continue
        files[source_module] += 1
        for number, included in read_includes(root, path):
            target = resolve(root, path, included)
            if target is None or target not in modules:
                continue
            if target == source_module:
                own_includes[source_module] += 1
            else:
                arrows[(source_module, target)].append(f"{path}:{number} -> {included}")

    print("Modules (files, includes within the module), lowest layer first:")
    for module in modules:
        if files[module]:
            print(f"  {module:<14} {files[module]:>4} files {own_includes[module]:>5} includes within")

    print("\nArrows (a -> b: a includes b; include lines):")
    ordered = sorted(arrows, key=lambda a: (MODULES.index(a[0]), MODULES.index(a[1])))
    for source_module, target in ordered:
        print(f"  {source_module:<14} -> {target:<14} {len(arrows[(source_module, target)]):>5}")

    against = [a for a in ordered if RANK[a[1]] > RANK[a[0]]]
    sideways = [a for a in ordered if RANK[a[1]] == RANK[a[0]]]
    print("\nAgainst the layering (a lower module includes a higher one):")
    if not against:
        print("  none")
    for source_module, target in against:
        print(f"  {source_module} -> {target}:")
        for line in arrows[(source_module, target)]:
            print(f"    {line}")
    if sideways:
        print("\nWithin one layer (neither above the other):")
        for source_module, target in sideways:
            print(f"  {source_module} -> {target}: {len(arrows[(source_module, target)])}")

    edges = defaultdict(set)
    for source_module, target in arrows:
        edges[source_module].add(target)
    circles = strongly_connected(modules, edges)
    print("\nCircles (modules that reach each other through their includes):")
    if not circles:
        print("  none")
    for group in circles:
        inside = [a for a in ordered if a[0] in group and a[1] in group]
        print("  " + ", ".join(group) + ": " +
              ", ".join(f"{a} -> {b} ({len(arrows[(a, b)])})" for a, b in inside))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
