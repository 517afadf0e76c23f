#!/usr/bin/env python3
"""Generates the parts of the architecture guide that the sources determine.

  docs/ARCHITECTURE.md  the library graph (a Mermaid block between the "library graph" markers):
                        each library of src/ with its folders and the libraries it links, read
                        from the CMakeLists.txt files
  docs/CLASSES.md       the class index: per folder, each header with the classes and structs it
                        defines and the opening comment that says what it is for

  generate_architecture_docs.py             rewrite both
  generate_architecture_docs.py --check     exit 1 when the library graph differs from what the
                                            CMake files give (the class index follows every
                                            header comment, so it is regenerated, not checked)
  generate_architecture_docs.py --includes  print the include counts between folders (the folder
                                            of the including file -> the folder of the included
                                            header), the libraries' upward includes last
"""

import argparse
import collections
import difflib
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join("docs", "ARCHITECTURE.md")
INDEX = os.path.join("docs", "CLASSES.md")
GRAPH_BEGIN = "<!-- library graph: begin (tools/archdoc/generate_architecture_docs.py) -->"
GRAPH_END = "<!-- library graph: end -->"
# Libraries below the windows, drawn apart from the widget layers.
CORE_LIBRARIES = ("qm_framework_core", "qm_document", "qm_recognition")


class DocError(Exception):
    pass


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def cmake_commands(text, name):
    """The argument lists of every call of a CMake command, comments removed."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in re.finditer(r"\b" + name + r"\s*\(([^)]*)\)", text):
        yield match.group(1).split()


def folder_of(token, cmake_dir, root):
    token = token.replace("${CMAKE_CURRENT_SOURCE_DIR}", cmake_dir).replace("${PROJECT_SOURCE_DIR}", root)
    if "$" in token:
        return None
    return os.path.relpath(os.path.normpath(token), os.path.join(root, "src"))


def libraries(root):
    """{library: (folders, linked libraries)} for the static libraries of src/."""
    found = {}
    for folder, _, files in sorted(os.walk(os.path.join(root, "src"))):
        if "CMakeLists.txt" not in files:
            continue
        text = read(os.path.join(folder, "CMakeLists.txt"))
        variables = {}
        for args in cmake_commands(text, "set"):
            if args:
                variables[args[0]] = args[1:]
        sources = {}
        for args in cmake_commands(text, "qm_collect_sources"):
            tokens = []
            for token in args[1:]:
                inner = re.fullmatch(r"\$\{(\w+)\}", token)
                tokens.extend(variables[inner.group(1)] if inner and inner.group(1) in variables else [token])
            sources[args[0]] = [f for f in (folder_of(t, folder, root) for t in tokens) if f]
        links = collections.defaultdict(list)
        for args in cmake_commands(text, "target_link_libraries"):
            for token in args[1:]:
                if re.fullmatch(r"qm_\w+|Qt5::\w+", token) and token not in links[args[0]]:
                    links[args[0]].append(token)
        for args in cmake_commands(text, "add_library"):
            if len(args) < 3 or args[1] != "STATIC":
                continue
            folders = []
            for token in args[2:]:
                inner = re.fullmatch(r"\$\{(\w+)\}", token)
                if inner:
                    folders.extend(sources.get(inner.group(1), []))
            if folders:
                found[args[0]] = (folders, links[args[0]])
    if not found:
        raise DocError("no library with source folders found under src/")
    return found


def folder_list(folders):
    """Folders with a shared parent written once: "midi/playback/{driver, devices}"."""
    groups = collections.OrderedDict()
    for folder in folders:
        parent, _, leaf = folder.rpartition("/")
        groups.setdefault(parent, []).append(leaf)
    parts = []
    for parent, leaves in groups.items():
        if not parent:
            parts.extend(leaves)
        elif len(leaves) == 1:
            parts.append(f"{parent}/{leaves[0]}")
        else:
            parts.append(f"{parent}/{{{', '.join(leaves)}}}")
    return ", ".join(parts)


def mermaid(root):
    libs = libraries(root)
    lines = ["```mermaid", "flowchart BT"]
    for name in sorted(libs):
        lines.append(f'  {name}["{name}<br/>{folder_list(libs[name][0])}"]')
    qt = sorted({link for _, links in libs.values() for link in links if link.startswith("Qt5::")})
    for link in qt:
        lines.append(f'  {link.replace("::", "_")}(["{link}"])')
    for name in sorted(libs):
        for link in libs[name][1]:
            lines.append(f"  {name} --> {link.replace('::', '_')}")
    core = [name for name in CORE_LIBRARIES if name in libs]
    lines.append("  classDef core fill:#e8f4e8,stroke:#4a4")
    lines.append(f"  class {','.join(core)} core")
    lines.append("```")
    return "\n".join(lines)


def guide_with_graph(root):
    text = read(os.path.join(root, GUIDE))
    begin = text.find(GRAPH_BEGIN)
    end = text.find(GRAPH_END)
    if begin < 0 or end < begin:
        raise DocError(f"{GUIDE} lacks the library graph markers")
    return text[: begin + len(GRAPH_BEGIN)] + "\n" + mermaid(root) + "\n" + text[end:]


def opening_comment(text):
    lines = []
    for line in text.splitlines():
        if line.startswith("//"):
            lines.append(line[2:].strip())
        elif lines or line.strip():
            break
    return " ".join(lines)


def class_index(root):
    out = ["# Class index", "",
           "Generated by `tools/archdoc/generate_architecture_docs.py` from the headers below `src/`:",
           "per folder, each header with the classes and structs it defines and its opening comment.",
           "Regenerate it after adding or describing headers.", ""]
    src = os.path.join(root, "src")
    for folder, dirs, files in sorted(os.walk(src)):
        dirs[:] = sorted(d for d in dirs if d not in ("tests", "pch"))
        headers = sorted(f for f in files if f.endswith(".h"))
        rows = []
        for header in headers:
            text = read(os.path.join(folder, header))
            names = []
            for match in re.finditer(r"^(?:class|struct)\s+(?:Q_DECL_EXPORT\s+)?(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{",
                                     text, re.M):
                if match.group(1) not in names:
                    names.append(match.group(1))
            comment = opening_comment(text).replace("|", "\\|")
            classes = ", ".join(f"`{n}`" for n in names)
            rows.append(f"| `{header}` | {classes} | {comment} |")
        if rows:
            out += [f"## {os.path.relpath(folder, src)}", "", "| header | classes | what it holds |",
                    "|---|---|---|"] + rows + [""]
    return "\n".join(out)


def include_counts(root):
    """{(from folder, to folder): count} over src/, folders two levels deep at most."""
    src = os.path.join(root, "src")

    def key(path):
        parts = path.split("/")
        if parts[0] in ("framework", "midi", "score", "recognition") and len(parts) > 2:
            return "/".join(parts[:2])
        return parts[0]

    counts = collections.Counter()
    for folder, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if d != "tests"]
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            here = key(os.path.relpath(os.path.join(folder, name), src))
            for match in re.finditer(r'^#include "([^"]+)"', read(os.path.join(folder, name)), re.M):
                target = key(match.group(1))
                if target != here and os.path.exists(os.path.join(src, match.group(1))):
                    counts[(here, target)] += 1
    return counts


def print_includes(root):
    libs = libraries(root)
    owner = {}
    for name, (folders, _) in libs.items():
        for folder in folders:
            owner[folder] = name
    order = ["qm_framework_core", "qm_document", "qm_recognition", "qm_framework", "qm_playback", "qm_ui"]

    def library_of(folder):
        best = max((f for f in owner if folder == f or folder.startswith(f + "/") or f == "."),
                   key=len, default=None)
        return owner.get(best)

    counts = include_counts(root)
    for (here, target), count in sorted(counts.items()):
        print(f"{here} -> {target}: {count}")
    upward = collections.Counter()
    for (here, target), count in counts.items():
        a, b = library_of(here), library_of(target)
        if a in order and b in order and a != b:
            # A core library may not include a widget library; within each group the order holds.
            if (a in CORE_LIBRARIES) != (b in CORE_LIBRARIES):
                if a in CORE_LIBRARIES:
                    upward[(a, b)] += count
            elif order.index(b) > order.index(a):
                upward[(a, b)] += count
    print("upward includes between libraries:", sum(upward.values()))
    for (a, b), count in sorted(upward.items()):
        print(f"  {a} -> {b}: {count}")


def compare(root, path, generated):
    target = os.path.join(root, path)
    try:
        current = read(target)
    except FileNotFoundError:
        current = ""
    if current == generated:
        print(f"{path} is up to date")
        return True
    for number, line in enumerate(difflib.unified_diff(current.splitlines(), generated.splitlines(),
                                                       "committed", "generated", lineterm="", n=1)):
        if number >= 40:
            print("...")
            break
        print(line)
    print(f"error: {path} differs from what the sources give; run tools/archdoc/generate_architecture_docs.py",
          file=sys.stderr)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--includes", action="store_true", help="print the include counts between folders")
    parser.add_argument("--root", default=ROOT, help="the project's root folder")
    args = parser.parse_args()
    try:
        if args.includes:
            print_includes(args.root)
            return 0
        outputs = [(GUIDE, guide_with_graph(args.root)), (INDEX, class_index(args.root))]
    except (DocError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    if args.check:
        return 0 if compare(args.root, GUIDE, outputs[0][1]) else 1
    for path, text in outputs:
        with open(os.path.join(args.root, path), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
