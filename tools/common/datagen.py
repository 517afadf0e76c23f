"""What the data-table generators share: the text escapes of their data files, checked field
readers, C++ string literals, and the write-or-check flow of their command line."""

import argparse
import difflib
import os
import re
import sys

UNESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


class DataError(Exception):
    pass


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\\":
            if i + 1 >= len(text) or text[i + 1] not in UNESCAPES:
                raise DataError(f"{where}: unknown escape in {text!r}")
            out.append(UNESCAPES[text[i + 1]])
            i += 2
            continue
        if ch == '"':
            raise DataError(f"{where}: unescaped double quote in {text!r}")
        if ord(ch) < 0x20 or ord(ch) == 0x7F:
            raise DataError(f"{where}: raw control character in {text!r}")
        out.append(ch)
        i += 1
    return "".join(out)


def quoted_text(field, where):
    if len(field) < 2 or not field.startswith('"') or not field.endswith('"'):
        raise DataError(f"{where}: text not in double quotes: {field!r}")
    return unescape(field[1:-1], where)


def integer(field, where, low, high):
    if not re.fullmatch(r"-?[0-9]+", field):
        raise DataError(f"{where}: not a number: {field!r}")
    value = int(field, 10)
    if not low <= value <= high:
        raise DataError(f"{where}: {value} outside {low} to {high}")
    return value


def c_literal(text):
    out = ['"']
    previous = ""
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        elif ch == "?" and previous == "?":
            out.append("\\?")
        else:
            out.append(ch)
        previous = ch
    out.append('"')
    return "".join(out)


def run(description, root, output, generate, script):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead of writing it")
    parser.add_argument("--root", default=root, help="the project's root folder")
    args = parser.parse_args()

    try:
        generated = generate(args.root)
    except (DataError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2

    target = os.path.join(args.root, output)
    if args.check:
        try:
            with open(target, encoding="utf-8", newline="") as f:
                current = f.read()
        except FileNotFoundError:
            current = ""
        if current == generated:
            print(f"{output} is up to date")
            return 0
        diff = difflib.unified_diff(current.splitlines(), generated.splitlines(),
                                    "committed", "generated", lineterm="", n=1)
        for number, line in enumerate(diff):
            if number >= 40:
                print("...")
                break
            print(line)
        print(f"error: {output} differs from what the data gives; run {os.path.relpath(script, args.root)}",
              file=sys.stderr)
        return 1

    with open(target, "w", encoding="utf-8", newline="") as f:
        f.write(generated)
    print(f"wrote {output}")
    return 0
