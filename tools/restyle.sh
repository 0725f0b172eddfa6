#!/usr/bin/env bash
# Brings our C++ to one style: every kName constant renamed to lower camel case from
# tools/restyle-names.txt, then clang-format over every .cpp/.h of ours (.clang-format at the
# root). Run it from anywhere in the checkout over a clean tree, then build and test.
#
#   tools/restyle.sh            check the name map, rename, format
#   tools/restyle.sh --check    only check the name map against the tree (changes nothing)
#
# The check stops the run when a new name already appears as a whole word in a file that would
# see the renamed constant (a file that uses it, what that file includes, and, for a constant of
# a header, every file that includes the header): a local, a parameter or a member of that name
# would shadow the constant or clash with it. It also stops on a kName in the tree that the map
# neither renames nor keeps. Files of resources/ (shader sources) and build output are never
# touched.
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
mode=${1:-}

dirs=(core platform engine scenes tools QuillmereApp settings ShelfKit update_banner tests bench)

python3 - "$mode" "${dirs[@]}" <<'PY'
import fnmatch, os, re, subprocess, sys

mode, dirs = sys.argv[1], sys.argv[2:]
files = [f for f in subprocess.run(["git", "ls-files", "--", *dirs], capture_output=True,
                                   text=True, check=True).stdout.split()
         if f.endswith((".cpp", ".h"))]
text = {f: open(f, encoding="utf-8").read() for f in files}

# The map: "kOld newName [glob]", "kOld =" for a name that is not ours to rename (a library's,
# or text inside a string). A line with a glob applies to the files it matches; a line without
# one to every other file.
rules, keep = {}, set()
for n, line in enumerate(open("tools/restyle-names.txt", encoding="utf-8"), 1):
    line = line.split("#", 1)[0].split()
    if not line:
        continue
    if len(line) == 2 and line[1] == "=":
        keep.add(line[0])
        continue
    if len(line) not in (2, 3) or not re.fullmatch(r"k[A-Z]\w*", line[0]) \
            or not re.fullmatch(r"[a-z]\w*", line[1]):
        sys.exit(f"tools/restyle-names.txt:{n}: expected 'kOld newName [glob]'")
    rules.setdefault(line[0], []).append((line[1], line[2] if len(line) == 3 else None))

def word(name):
    return re.compile(r"\b" + re.escape(name) + r"\b")

def new_name(old, path):
    """The name `old` takes in `path`, or None when the map leaves it there."""
    default = None
    for new, glob in rules.get(old, []):
        if glob is None:
            default = new
        elif fnmatch.fnmatch(path, glob):
            return new
    return default

# Our include graph, by path suffix: "gpu/GpuTypes.h" names platform/gpu/GpuTypes.h.
includes = {f: set() for f in files}
for f in files:
    for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text[f], re.M):
        hits = [g for g in files if g == inc or g.endswith("/" + inc)]
        near = [g for g in hits if os.path.dirname(g) == os.path.dirname(f)]
        includes[f].update(near or hits)
included_by = {f: set() for f in files}
for f, incs in includes.items():
    for g in incs:
        included_by[g].add(f)

def closure(start, edges):
    seen, todo = set(start), list(start)
    while todo:
        for g in edges[todo.pop()]:
            if g not in seen:
                seen.add(g)
                todo.append(g)
    return seen

problems = []
found = {m for f in files for m in re.findall(r"\bk[A-Z]\w*\b", text[f])}
for old in sorted(found - keep - set(rules)):
    problems.append(f"{old}: in the tree but not in the map")

for old in sorted(rules):
    pattern = word(old)
    users = [f for f in files if pattern.search(text[f])]
    for new in {new_name(old, f) for f in users} - {None}:
        mine = [f for f in users if new_name(old, f) == new]
        seen = closure(mine + [f for f in mine if f.endswith(".h")], included_by) \
            if any(f.endswith(".h") for f in mine) else set(mine)
        seen = closure(seen, includes)
        for f in sorted(seen):
            if word(new).search(text[f]):
                problems.append(f"{old} -> {new}: '{new}' already in {f}")
        # Two constants of one file may not meet under one name.
        for other in rules:
            if other != old:
                for f in mine:
                    if new_name(other, f) == new and word(other).search(text[f]):
                        problems.append(f"{old} and {other} both become '{new}' in {f}")

if problems:
    print("\n".join(problems))
    sys.exit(f"restyle: {len(problems)} problem(s) in tools/restyle-names.txt; nothing changed")
if mode == "--check":
    print(f"restyle: the map of {len(rules)} names is clean over {len(files)} files")
    sys.exit(0)

changed = 0
for f in files:
    def rename(m):
        return new_name(m.group(0), f) or m.group(0)
    out = re.sub(r"\bk[A-Z]\w*\b", rename, text[f])
    if out != text[f]:
        open(f, "w", encoding="utf-8").write(out)
        changed += 1
print(f"restyle: renamed constants in {changed} files")
PY

[ "$mode" = "--check" ] && exit 0
git ls-files -z -- "${dirs[@]}" | grep -z -E '\.(cpp|h)$' | xargs -0 clang-format -i --style=file
echo "restyle: formatted with $(clang-format --version)"
