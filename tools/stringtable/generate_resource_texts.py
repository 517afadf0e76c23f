#!/usr/bin/env python3
"""Generates src/resources/stringtabledata.cpp from the data files in resources/strings/.

Inputs (UTF-8, "#" lines and empty lines ignored, fields separated by TAB, texts in double quotes
with the escapes \\n, \\r, \\t, \\\\ and \\"):
  strings.txt               <id> "<text>" [untranslated]
  gm_instrument_names.txt   <program> "<name>"
  instrument_templates.txt  <index> "<name>" "<abbr>" "<German name>" "<German abbr>" <program>
                            <transposition> <colour>

Output: the string table as an array sorted by id, the General MIDI names and the two default
instrument-template texts (English and German), laid out as the template writer prints them.

  generate_resource_texts.py           rewrite the generated file
  generate_resource_texts.py --check   exit 1 when the generated file is not what the data gives
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from datagen import DataError, c_literal, integer, quoted_text, run  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA_DIR = os.path.join("resources", "strings")
OUTPUT = os.path.join("src", "resources", "stringtabledata.cpp")

MAX_STRING_ID = 0xFFFF
GM_PROGRAM_COUNT = 128
# Header of the template texts: the instrument naming scheme "General Midi" and the drum naming
# scheme "No Drums".
TEMPLATE_INSTRUMENT_SCHEME = 0
TEMPLATE_DRUM_SCHEME = 7
TEMPLATE_NAME_MAX = 25
TEMPLATE_ABBR_MAX = 11


def data_rows(path):
    """Yields (where, fields) for each data line of a file."""
    with open(path, encoding="utf-8", newline="") as f:
        content = f.read()
    if "\r" in content:
        raise DataError(f"{path}: carriage return in the file (texts write it as \\r)")
    for number, line in enumerate(content.split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        yield f"{os.path.basename(path)}:{number}", line.split("\t")


def read_strings(path):
    entries = {}
    for where, fields in data_rows(path):
        if len(fields) not in (2, 3):
            raise DataError(f"{where}: expected <id> TAB \"text\" [TAB untranslated]")
        string_id = integer(fields[0], where, 0, MAX_STRING_ID)
        text = quoted_text(fields[1], where)
        if not text:
            raise DataError(f"{where}: empty text (an id without text simply has no line)")
        untranslated = False
        if len(fields) == 3:
            if fields[2] != "untranslated":
                raise DataError(f"{where}: unknown flag {fields[2]!r}")
            untranslated = True
        if string_id in entries:
            raise DataError(f"{where}: id {string_id} given twice")
        entries[string_id] = (text, untranslated)
    return sorted((string_id, text, flag) for string_id, (text, flag) in entries.items())


def read_gm_names(path):
    names = []
    for where, fields in data_rows(path):
        if len(fields) != 2:
            raise DataError(f'{where}: expected <program> TAB "name"')
        program = integer(fields[0], where, 0, GM_PROGRAM_COUNT - 1)
        if program != len(names):
            raise DataError(f"{where}: program {program} out of order")
        names.append(quoted_text(fields[1], where))
    if len(names) != GM_PROGRAM_COUNT:
        raise DataError(f"{path}: {len(names)} names instead of {GM_PROGRAM_COUNT}")
    return names


def template_name(field, where, limit):
    name = quoted_text(field, where)
    if not name or len(name.encode("utf-8")) > limit or "\\" in name or '"' in name:
        raise DataError(f"{where}: {name!r} must hold 1 to {limit} bytes without quote or backslash")
    return name


def read_templates(path):
    rows = []
    for where, fields in data_rows(path):
        if len(fields) != 8:
            raise DataError(f"{where}: expected 8 fields")
        index = integer(fields[0], where, 0, 999)
        if index != len(rows):
            raise DataError(f"{where}: index {index} out of order")
        rows.append({
            "index": index,
            "names": (template_name(fields[1], where, TEMPLATE_NAME_MAX),
                      template_name(fields[3], where, TEMPLATE_NAME_MAX)),
            "abbrs": (template_name(fields[2], where, TEMPLATE_ABBR_MAX),
                      template_name(fields[4], where, TEMPLATE_ABBR_MAX)),
            "program": integer(fields[5], where, 0, 127),
            "transposition": integer(fields[6], where, -99, 999),
            "colour": integer(fields[7], where, 0, 0xFFFFFF),
        })
    if not rows:
        raise DataError(f"{path}: no templates")
    return rows


def template_field(name, limit):
    # The reader takes limit + 2 bytes after the opening quote and cuts them at their last
    # backslash; the dots keep the next field's backslash out of them. They are counted in
    # characters, so a German name with an umlaut makes its field one byte longer than the writer's
    # (the reader goes on after the backslash, whatever the field's width).
    return '"' + name + "\\0" + "." * (limit - len(name)) + '"'


def template_text(rows, language):
    lines = ["%d, %d, %d,\n" % (len(rows), TEMPLATE_INSTRUMENT_SCHEME, TEMPLATE_DRUM_SCHEME)]
    for row in rows:
        lines.append("        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\n" % (
            row["index"],
            template_field(row["names"][language], TEMPLATE_NAME_MAX),
            template_field(row["abbrs"][language], TEMPLATE_ABBR_MAX),
            row["program"], row["transposition"], row["colour"]))
    return lines


def generate(root):
    data = os.path.join(root, DATA_DIR)
    strings = read_strings(os.path.join(data, "strings.txt"))
    gm_names = read_gm_names(os.path.join(data, "gm_instrument_names.txt"))
    templates = read_templates(os.path.join(data, "instrument_templates.txt"))

    out = []
    out.append("// Generated by tools/stringtable/generate_resource_texts.py from resources/strings/.")
    out.append("// Do not edit: change the data files and run the generator again.")
    out.append("// clang-format off")
    out.append('#include "resources/stringtabledata.h"')
    out.append("")
    out.append("#include <QtGlobal>")
    out.append("")
    out.append("namespace qm::resdata {")
    out.append("")
    out.append("const StringTableEntry kStringTable[] = {")
    for string_id, text, untranslated in strings:
        if untranslated:
            out.append("    { %d, true, %s }," % (string_id, c_literal(text)))
        else:
            out.append('    { %d, false, QT_TRANSLATE_NOOP("QObject", %s) },' % (string_id, c_literal(text)))
    out.append("};")
    out.append("")
    out.append("const std::size_t kStringTableSize = sizeof(kStringTable) / sizeof(kStringTable[0]);")
    out.append("")
    out.append("const char* const kGMInstrumentNames[kGMInstrumentCount] = {")
    for name in gm_names:
        out.append('    QT_TRANSLATE_NOOP("QObject", %s),' % c_literal(name))
    out.append("};")
    for language, suffix in ((0, "English"), (1, "German")):
        lines = template_text(templates, language)
        out.append("")
        out.append("const char kInstrumentTemplates%s[] =" % suffix)
        for line in lines:
            out.append("    " + c_literal(line))
        out[-1] += ";"
        out.append("const std::size_t kInstrumentTemplates%sSize = %d;"
                   % (suffix, len("".join(lines).encode("utf-8"))))
    out.append("")
    out.append("} // namespace qm::resdata")
    return "\n".join(out) + "\n"


def main():
    return run(__doc__.splitlines()[0], ROOT, OUTPUT, generate, __file__)


if __name__ == "__main__":
    sys.exit(main())
