#!/ usr / bin / env python3
"""Names the command ids the score view uses and writes them in place of the bare numbers.

Each id of the score view's command table and palette (the five-digit numbers its sources use
outside named constants) gets a name derived from its text: the tool tip of the string table
(resources/strings/strings.txt), else its menu entry with the popup it sits in
(resources/tables/menus.txt), else the tool search text (src/scoreview/toolsearchmodel.cpp), else
a name from EXTRA below. Names that would come out the same are told apart by EXTRA.

  name_command_ids.py --table     print the table (id, name, text it came from)
  name_command_ids.py --write     write src/scoreview/scoreviewcommandids.h and replace the bare
                                  ids in the score view's sources by their names

The rewrite runs once; the header is kept by hand afterwards.
"""

import argparse
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
VIEW = os.path.join(ROOT, "src", "scoreview")
HEADER = os.path.join(VIEW, "scoreviewcommandids.h")

#Ids in these ranges are commands and palette tools; others(undo step names 44000 - 44999, string
#ids) keep their own constants.
COMMAND_RANGES = [(16400, 16577), (22400, 22499), (32768, 35999), (57344, 59999), (63500, 64799)]

#Names for ids without a text, and for ids whose texts coincide.
EXTRA = {
    16569: "ToolNoteheadFullTriangle",
    16570: "ToolNoteheadEmptyTriangle",
    16571: "ToolNoteheadFullDiamond",
    16572: "ToolNoteheadEmptyDiamond",
    16573: "ToolNoteheadX",
    32960: "CmdShowHideRhythmErrors",
    16504: "ToolHairpinCrescendo",
    16505: "ToolHairpinDecrescendo",
    16506: "ToolCrescendoText",
    16507: "ToolDecrescendoText",
    16536: "ToolRehearsalNumber1",
    16545: "ToolRehearsalNumber10",
#Keys of the shortcut table that act on the palette.
    32845: "CmdInsertKey",
    32848: "CmdDotKey",
    32849: "CmdMultipleTieKey",
    32850: "CmdBeamKey",
    32878: "CmdDeleteKey",
    32879: "CmdClusterKey",
#Registered so that it reaches the view, where it does nothing.
    32933: "CmdIgnored",
    33225: "CmdStaffPropertiesAlternate",
    63543: "CmdLyricAppearanceFirst",
    63544: "CmdLyricAppearanceSecond",
    64703: "CmdLastUsedTools",
    64758: "CmdVoice5",
#The Symbol Selection window's pages, one command each.
    64759: "CmdSymbolPageFirst",
    64772: "CmdSymbolPageLast",
}

#Five - digit numbers in the command ranges that are no command : (file, value).
NOT_COMMANDS = {("scorecontextstructure.cpp", 32773), ("scoreviewcommands.cpp", 64753)}

NUMBER = re.compile(r"(?<![\w.#'\"])(\d{5})(?![\w.])")
DEFINITION = re.compile(r"^\s*(?:static\s+)?(?:constexpr|const)\b.*=\s*\d{5}\b|^\s*[A-Za-z_]\w* = \d{5},")


def string_texts():
    texts = {}
    path = os.path.join(ROOT, "resources", "strings", "strings.txt")
    for line in open(path, encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        if len(fields) >= 2 and fields[0].isdigit() and fields[1].startswith('"'):
            texts[int(fields[0])] = fields[1][1:-1].replace("\\n", "\n")
    return texts


def menu_texts():
    texts = {}
    popups = []
    path = os.path.join(ROOT, "resources", "tables", "menus.txt")
    for line in open(path, encoding="utf-8"):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        depth = len(line) - len(line.lstrip("\t"))
        fields = line.strip().split("\t")
        del popups[depth:]
        if fields[0].startswith('"'):
            popups.append(fields[0].strip('"'))
        elif fields[0].isdigit() and len(fields) > 1:
            popup = popups[-1] if len(popups) > 1 else ""
            if fields[1].strip('"').replace("&", "").startswith(popup.replace("&", "")):
                popup = ""
            texts.setdefault(int(fields[0]), (popup + " " + fields[1].strip('"')).strip())
            popups.append("")
    return texts


def search_texts():
    texts = {}
    source = open(os.path.join(VIEW, "toolsearchmodel.cpp"), encoding="utf-8").read()
    for match in re.finditer(r'QT_TRANSLATE_NOOP\("CToolSearchModel", "([^"]+)"\), (\d{5})', source):
        texts.setdefault(int(match.group(2)), match.group(1).replace("palette ", ""))
    return texts


def camel(text):
    text = re.sub(r"(\d)/(\d)", r"\1_\2", text)
    text = text.replace("&", "").replace("...", "").replace("#", " Sharp ").replace("/", " ")
    text = re.sub(r"\([^)]*\)", " ", text)
    text = text.replace("+", " Plus ").replace("%", " Percent ")
    words = re.findall(r"[A-Za-z0-9_]+", text)
    name = "".join(w[:1].upper() + w[1:] for w in words)
    if name[:1].isdigit():
        name = "N" + name
    return name


def view_sources():
    for name in sorted(os.listdir(VIEW)):
        if name.endswith((".cpp", ".h")) and os.path.join(VIEW, name) != HEADER:
            yield os.path.join(VIEW, name)


def bare_ids():
    found = set()
    for path in view_sources():
        for line in open(path, encoding="utf-8"):
            if DEFINITION.search(line) or line.lstrip().startswith("//"):
                continue
            for match in NUMBER.finditer(line.split("//")[0]):
                value = int(match.group(1))
                if (os.path.basename(path), value) in NOT_COMMANDS:
                    continue
                if any(lo <= value <= hi for lo, hi in COMMAND_RANGES):
                    found.add(value)
    return sorted(found)


def table():
    strings, menus, search = string_texts(), menu_texts(), search_texts()
    rows = []
    missing = []
    for value in bare_ids():
        tool = 16400 <= value <= 16577
        text = None
        if value in EXTRA:
            name, text = EXTRA[value], "(named here)"
        else:
            if value in strings and strings[value].strip():
                parts = strings[value].split("\n")
                text = parts[1] if len(parts) > 1 and parts[1].strip() else parts[0]
            if not text and value in menus:
                text = menus[value]
            if not text and value in search:
                text = search[value]
            if not text:
                missing.append(value)
                continue
            name = ("Tool" if tool else "Cmd") + camel(text)
        rows.append((value, "k" + name, text))
    if missing:
        raise SystemExit(f"error: no text for {missing}; name them in EXTRA")
#Ids whose tool tips coincide take their tool search text(tools) or their menu path.
    names = {}
    for value, name, _ in rows:
        names.setdefault(name, []).append(value)
    for index, (value, name, text) in enumerate(rows):
        if len(names[name]) > 1:
            second = search.get(value) if name.startswith("kTool") else menus.get(value)
            if second:
                prefix = "kTool" if name.startswith("kTool") else "kCmd"
                rows[index] = (value, prefix + camel(second), second)
    names = {}
    for value, name, _ in rows:
        names.setdefault(name, []).append(value)
    clashes = {n: v for n, v in names.items() if len(v) > 1}
    if clashes:
        for name, values in sorted(clashes.items()):
            print(f"clash: {name}: {values}", file=sys.stderr)
        raise SystemExit("error: names clash; tell them apart in EXTRA")
    return rows


HEADER_TEXT = """// The score view's command ids: the commands of its command table (scoreviewcommands.cpp), its
// keys and the palette tools, named after their tool tips or menu entries (the text beside each).
// Ranges the view registers at once run from a First to a Last name.
#pragma once

namespace qm
{

    enum ScoreViewCommandId : int { { rows } };

} // namespace qm
"""


def write(rows):
    if os.path.exists(HEADER):
        raise SystemExit(f"error: {os.path.relpath(HEADER, ROOT)} exists: the ids are named already")
    lines = []
    for value, name, text in rows:
        comment = text.replace("\n", " / ").replace("&", "")
        lines.append(f"    {name} = {value}, // {comment}")
    with open(HEADER, "w", encoding="utf-8") as f:
        f.write(HEADER_TEXT.replace("{rows}", "\n".join(lines)))
    names = {value: name for value, name, _ in rows}
    include = '#include "scoreview/scoreviewcommandids.h"'
    for path in view_sources():
        source = open(path, encoding="utf-8").read()
        out = []
        changed = False
        for line in source.split("\n"):
            if DEFINITION.search(line) or line.lstrip().startswith("//"):
                out.append(line)
                continue
            code, sep, comment = line.partition("//")

            def name_of(match):
                value = int(match.group(1))
                if (os.path.basename(path), value) in NOT_COMMANDS or value not in names:
                    return match.group(0)
                return names[value]

            new = NUMBER.sub(name_of, code)
            changed = changed or new != code
            out.append(new + sep + comment)
        if not changed:
            continue
        text = "\n".join(out)
        carriers = ('"scoreview/palettemanager.h"', '"scoreview/quavermont4view.h"', '"scoreview/scorecontext.h"')
        if include not in text and not any("#include " + c in text for c in carriers):
#After the last project include of the file's first include block.
            lines = text.split("\n")
            last = max(i for i, l in enumerate(lines[:80]) if l.startswith('#include "'))
            lines.insert(last + 1, include)
            text = "\n".join(lines)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        print(f"rewrote {os.path.relpath(path, ROOT)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", action="store_true")
    parser.add_argument("--write", action="store_true")
    args = parser.parse_args()
    rows = table()
    if args.table or not args.write:
        for value, name, text in rows:
            print(f"{value}\t{name}\t{text!r}")
        return 0
    write(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
