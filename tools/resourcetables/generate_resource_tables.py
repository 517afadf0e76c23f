#!/ usr / bin / env python3
"""Generates src/resources/resourcetabledata.cpp from the data files in resources/tables/.

Inputs (UTF-8, "#" lines and empty lines ignored, fields separated by TAB, texts in double quotes
with the escapes \\n, \\t, \\\\ and \\"):
  image_paths.txt     <image id> "<path>"
  cursor_paths.txt    <cursor id> "<path>"
  command_icons.txt   the square and command icon tables and the slider image tables
  menus.txt           the shared menus, the menu bars and the popup templates
Each file's header describes its lines.

Output: the two resource path tables and the icon tables as arrays sorted by key, and the menu
templates as rows in display order, each row with its depth below its menu bar or template.

  generate_resource_tables.py           rewrite the generated file
  generate_resource_tables.py --check   exit 1 when the generated file is not what the data gives
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from datagen import DataError, c_literal, integer, quoted_text, run  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA_DIR = os.path.join("resources", "tables")
OUTPUT = os.path.join("src", "resources", "resourcetabledata.cpp")

MAX_ID = 0x7FFFFFFF
MAX_CURSOR_ID = 0xFFFF
ICON_COLUMNS = 8
SLIDER_IMAGES = 6
THEMES = ("light", "dark")
ABOUT_COMMAND_ID = 57664
NO_IMAGE_LABEL = "no image path"
IMAGE_EXTENSIONS = (".svg", ".png", ".PNG")
#Row kinds of the menu templates as the C++ side reads them(resourcetabledata.h).
ROW_COMMAND, ROW_SEPARATOR, ROW_POPUP, ROW_ABOUT = 0, 1, 2, 3


def id_list(field, where, count):
    parts = field.split("/")
    if len(parts) != count:
        raise DataError(f"{where}: expected {count} ids separated by '/': {field!r}")
    return [integer(p, where, 1, MAX_ID) for p in parts]


def data_lines(path):
    """Yields (where, line) for each data line of a file, comments and empty lines left out."""
    with open(path, encoding="utf-8", newline="") as f:
        content = f.read()
    if "\r" in content:
        raise DataError(f"{path}: carriage return in the file")
    for number, line in enumerate(content.split("\n"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line != line.rstrip():
            raise DataError(f"{os.path.basename(path)}:{number}: trailing blanks")
        yield f"{os.path.basename(path)}:{number}", line

#-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
#Path tables


def read_paths(path, max_id, prefixes, extensions):
    table = {}
    for where, line in data_lines(path):
        fields = line.split("\t")
        if len(fields) != 2:
            raise DataError(f'{where}: expected <id> TAB "path"')
        resource_id = integer(fields[0], where, 0, max_id)
        resource_path = quoted_text(fields[1], where)
        if not resource_path.isascii() or "\\" in resource_path:
            raise DataError(f"{where}: a path is plain ASCII without backslashes: {resource_path!r}")
        if not resource_path.startswith(prefixes) or resource_path.endswith("/"):
            raise DataError(f"{where}: not a resource file path: {resource_path!r}")
        if not resource_path.endswith(extensions):
            raise DataError(f"{where}: unexpected extension: {resource_path!r}")
        if resource_id in table:
            raise DataError(f"{where}: id {resource_id} given twice")
        table[resource_id] = resource_path
    if not table:
        raise DataError(f"{path}: no entries")
    return table

#-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
#Icon tables


def icon_label(image_paths, image_id):
    resource_path = image_paths.get(image_id)
    if resource_path is None:
        return NO_IMAGE_LABEL
    folder, name = resource_path.rsplit("/", 1)
    folder = folder.rsplit("/", 1)[-1]
    name = name.rsplit(".", 1)[0]
    for suffix in ("_color", "_up_over_LM", "_up", "_off"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
            break
    return f"{folder}/{name}"


def icon_set(fields, where):
    """Reads the ids of one icon set from the fields after the key (and set number); returns the
    eight columns and the fields left over."""
    if fields and fields[0] == "light":
        if len(fields) < 4 or fields[2] != "dark":
            raise DataError(f"{where}: expected light a/b/c/d TAB dark e/f/g/h")
        return id_list(fields[1], where, 4) + id_list(fields[3], where, 4), fields[4:]
    if fields and fields[0] == "every":
        if len(fields) < 2:
            raise DataError(f"{where}: expected every TAB <id>")
        image_id = integer(fields[1], where, 1, MAX_ID)
        return [image_id] * ICON_COLUMNS, fields[2:]
    if not fields:
        raise DataError(f"{where}: icon set missing")
    c, w, g = id_list(fields[0], where, 3)
    return [c, c, w, g, w, w, w, g], fields[1:]


def read_icons(path, image_paths):
    square = {}
    command = []  # (key, set, columns), in list order
    sliders = {
theme : {
} for
        theme in THEMES}
    unresolved_ok = set()
    for where, line in data_lines(path):
        fields = line.split("\t")
        kind = fields[0]
        if kind == "slider":
            if len(fields) != 4 or fields[1] not in THEMES:
                raise DataError(f"{where}: expected slider TAB light|dark TAB <key> TAB six ids")
            key = integer(fields[2], where, 0, MAX_ID)
            if key in sliders[fields[1]]:
                raise DataError(f"{where}: slider {key} given twice")
            sliders[fields[1]][key] = id_list(fields[3], where, SLIDER_IMAGES)
            continue
        if kind == "square":
            key = integer(fields[1] if len(fields) > 1 else "", where, -MAX_ID, MAX_ID)
            set_number = 0
            columns, rest = icon_set(fields[2:], where)
        elif kind == "command":
            if len(fields) < 3:
                raise DataError(f"{where}: expected command TAB <key> TAB <set> TAB ids")
            key = integer(fields[1], where, -MAX_ID, MAX_ID)
            set_number = integer(fields[2], where, 0, 99)
            columns, rest = icon_set(fields[3:], where)
        else:
            raise DataError(f"{where}: unknown row kind {kind!r}")
        if len(rest) != 1:
            raise DataError(f'{where}: expected the "label" as the last field')
        label = quoted_text(rest[0], where)
        expected = icon_label(image_paths, columns[0])
        if label != expected:
            raise DataError(f"{where}: label {label!r}, but the first image is {expected!r}")
        if label == NO_IMAGE_LABEL:
            unresolved_ok.update(columns)
        for image_id in columns:
            if image_id not in image_paths and image_id not in unresolved_ok:
                raise DataError(f"{where}: image {image_id} is not in the image path table")
        if kind == "square":
            if key in square:
                raise DataError(f"{where}: square key {key} given twice")
            square[key] = columns
        else:
            sets_so_far = sum(1 for k, _, _ in command if k == key)
            if set_number != sets_so_far:
                raise DataError(f"{where}: set {set_number} of key {key} out of order")
            if command and key < command[-1][0]:
                raise DataError(f"{where}: key {key} out of ascending order")
            command.append((key, set_number, columns))
    command_keys = {key for key, _, _ in command}
    for key in square:
        if key not in command_keys:
            raise DataError(f"{path}: square key {key} has no command row")
    if set(sliders["light"]) != set(sliders["dark"]):
        raise DataError(f"{path}: the light and dark slider tables hold other keys")
    for theme in THEMES:
        for key, ids in sliders[theme].items():
            for image_id in ids:
                if image_id not in image_paths:
                    raise DataError(f"{path}: slider {theme} {key}: image {image_id} not in the path table")
    return square, command, sliders

#-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
#Menu templates


class MenuEntry:
    def __init__(self, where, kind, text="", command_id=0, shared=None):
        self.where = where
        self.kind = kind  # "command", "separator", "about", "popup"
        self.text = text
        self.command_id = command_id  # for a popup: 0 or the popup template id
        self.shared = shared  # name of the shared menu whose entries a popup holds
        self.children = []


def parse_menu_entry(fields, where):
    if fields == ["separator"]:
        return MenuEntry(where, "separator")
    if fields == ["about"]:
        return MenuEntry(where, "about", command_id=ABOUT_COMMAND_ID)
    if fields[0].startswith('"'):
        text = quoted_text(fields[0], where)
        if not text:
            raise DataError(f"{where}: a submenu needs a text")
        if len(fields) == 1:
            return MenuEntry(where, "popup", text)
        if len(fields) == 3 and fields[1] == "popup":
            return MenuEntry(where, "popup", text, integer(fields[2], where, 1, MAX_ID))
        if len(fields) == 3 and fields[1] == "shared":
            return MenuEntry(where, "popup", text, shared=fields[2])
        raise DataError(f"{where}: unknown submenu form")
    if len(fields) != 2:
        raise DataError(f'{where}: expected <command id> TAB "text"')
    command_id = integer(fields[0], where, 1, 0xFFFFFFFF)
    text = quoted_text(fields[1], where)
    if not text:
        raise DataError(f"{where}: a command needs a text")
    return MenuEntry(where, "command", text, command_id)


def read_menus(path):
    shared, menu_bars, popups = {}, {}, {}
    block = None  # the list of first-level entries of the block being read
    stack = []  # the open entries by depth
    for where, line in data_lines(path):
        depth = len(line) - len(line.lstrip("\t"))
        fields = line.lstrip("\t").split("\t")
        if depth == 0:
            kind = fields[0]
            if kind == "shared" and len(fields) == 2:
                name = fields[1]
                if name in shared:
                    raise DataError(f"{where}: shared menu {name} given twice")
                block = shared[name] = []
            elif kind == "menubar" and len(fields) == 2:
                bar_id = integer(fields[1], where, 0, MAX_ID)
                if bar_id in menu_bars:
                    raise DataError(f"{where}: menu bar {bar_id} given twice")
                block = menu_bars[bar_id] = []
            elif kind == "popup" and len(fields) == 3:
                popup_id = integer(fields[1], where, 0, MAX_ID)
                if popup_id in popups:
                    raise DataError(f"{where}: popup template {popup_id} given twice")
                title = quoted_text(fields[2], where)
                popups[popup_id] = MenuEntry(where, "popup", title)
                block = popups[popup_id].children
            else:
                raise DataError(f"{where}: expected a shared, menubar or popup block")
            stack = []
            continue
        if block is None:
            raise DataError(f"{where}: entry outside a block")
        if depth > len(stack) + 1:
            raise DataError(f"{where}: entry more than one level below its parent")
        entry = parse_menu_entry(fields, where)
        del stack[depth - 1:]
        if depth == 1:
            block.append(entry)
        else:
            parent = stack[-1]
            if parent.kind != "popup" or parent.command_id or parent.shared:
                raise DataError(f"{where}: only a submenu of its own entries holds entries")
            parent.children.append(entry)
        stack.append(entry)

    for bar_id, entries in menu_bars.items():
        if not entries:
            raise DataError(f"{path}: menu bar {bar_id} has no menus")
        for entry in entries:
            if entry.kind != "popup":
                raise DataError(f"{entry.where}: every menu of a menu bar is a submenu")

    def check(entries, seen):
        for entry in entries:
            if entry.command_id and entry.kind == "popup" and entry.command_id not in popups:
                raise DataError(f"{entry.where}: popup template {entry.command_id} does not exist")
            if entry.shared is not None:
                if entry.shared not in shared:
                    raise DataError(f"{entry.where}: shared menu {entry.shared} does not exist")
                if entry.shared in seen:
                    raise DataError(f"{entry.where}: shared menu {entry.shared} holds itself")
                check(shared[entry.shared], seen | {entry.shared})
            check(entry.children, seen)

    for name, entries in shared.items():
        check(entries, {name})
    for entries in menu_bars.values():
        check(entries, set())
    for popup in popups.values():
        check([popup], set())
    return shared, menu_bars, popups


def menu_rows(entries, depth, shared):
    """The rows of entries in display order: (depth, kind, id, text); shared menus expanded."""
    rows = []
    for entry in entries:
        if entry.kind == "separator":
            rows.append((depth, ROW_SEPARATOR, 0, ""))
        elif entry.kind == "about":
            rows.append((depth, ROW_ABOUT, ABOUT_COMMAND_ID, ""))
        elif entry.kind == "command":
            rows.append((depth, ROW_COMMAND, entry.command_id, entry.text))
        else:
            rows.append((depth, ROW_POPUP, entry.command_id, entry.text))
            children = shared[entry.shared] if entry.shared is not None else entry.children
            rows.extend(menu_rows(children, depth + 1, shared))
    return rows

#-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
#Output


def ids_text(ids):
    return ", ".join(str(i) for i in ids)


def generate(root):
    data = os.path.join(root, DATA_DIR)
    image_paths = read_paths(os.path.join(data, "image_paths.txt"), MAX_ID,
                             (":/icons/", ":icons/"), IMAGE_EXTENSIONS)
    cursor_paths = read_paths(os.path.join(data, "cursor_paths.txt"), MAX_CURSOR_ID,
                              (":/cursors/",), (".cur",))
    square, command, sliders = read_icons(os.path.join(data, "command_icons.txt"), image_paths)
    shared, menu_bars, popups = read_menus(os.path.join(data, "menus.txt"))

    out = []
    out.append("// Generated by tools/resourcetables/generate_resource_tables.py from resources/tables/.")
    out.append("// Do not edit: change the data files and run the generator again.")
    out.append("// clang-format off")
    out.append('#include "resources/resourcetabledata.h"')
    out.append("")
    out.append("#include <QtGlobal>")
    out.append("")
    out.append("namespace qm::resdata {")
    for name, table in (("kImagePaths", image_paths), ("kCursorPaths", cursor_paths)):
        out.append("")
        out.append(f"const ResourcePathEntry {name}[] = {{")
        for resource_id in sorted(table):
            out.append(f"    {{ {resource_id}, {c_literal(table[resource_id])} }},")
        out.append("};")
        out.append(f"const std::size_t {name}Size = sizeof({name}) / sizeof({name}[0]);")

    out.append("")
    out.append("const IconSetEntry SquareIconTable[] = {")
    for key in sorted(square):
        out.append(f"    {{ {key}, {{ {ids_text(square[key])} }} }},")
    out.append("};")
    out.append("const std::size_t SquareIconTableSize = sizeof(SquareIconTable) / sizeof(SquareIconTable[0]);")
    out.append("")
    out.append("const IconSetEntry CommandIconTable[] = {")
    for key, _, columns in command:
        out.append(f"    {{ {key}, {{ {ids_text(columns)} }} }},")
    out.append("};")
    out.append("const std::size_t CommandIconTableSize = sizeof(CommandIconTable) / sizeof(CommandIconTable[0]);")
    for theme in THEMES:
        out.append("")
        out.append(f"namespace {theme} {{")
        out.append("const SliderImageEntry SliderImageTable[] = {")
        for key in sorted(sliders[theme]):
            out.append(f"    {{ {key}u, {{ {ids_text(sliders[theme][key])} }} }},")
        out.append("};")
        out.append("const std::size_t SliderImageTableSize = sizeof(SliderImageTable) / sizeof(SliderImageTable[0]);")
        out.append(f"}} // namespace {theme}")

    def emit_block(prefix, block_id, rows):
        name = f"{prefix}{block_id}"
        out.append("")
        out.append(f"const MenuTemplateRow {name}[] = {{")
        for depth, kind, command_id, text in rows:
            literal = 'QT_TRANSLATE_NOOP("QObject", %s)' % c_literal(text) if text else '""'
            out.append(f"    {{ {depth}, {kind}, {command_id}u, {literal} }},")
        out.append("};")
        return name

    bar_names = [(bar_id, emit_block("kMenuBar", bar_id, menu_rows(menu_bars[bar_id], 0, shared)))
                 for bar_id in sorted(menu_bars)]
    popup_names = [(popup_id, emit_block("kPopupTemplate", popup_id, menu_rows([popups[popup_id]], 0, shared)))
                   for popup_id in sorted(popups)]
    for name, blocks in (("kMenuBars", bar_names), ("kPopupTemplates", popup_names)):
        out.append("")
        out.append(f"const MenuTemplateBlock {name}[] = {{")
        for block_id, rows in blocks:
            out.append(f"    {{ {block_id}, {rows}, sizeof({rows}) / sizeof({rows}[0]) }},")
        out.append("};")
        out.append(f"const std::size_t {name}Size = sizeof({name}) / sizeof({name}[0]);")
    out.append("")
    out.append("} // namespace qm::resdata")
    return "\n".join(out) + "\n"


def main():
    return run(__doc__.splitlines()[0], ROOT, OUTPUT, generate, __file__)


if __name__ == "__main__":
    sys.exit(main())
