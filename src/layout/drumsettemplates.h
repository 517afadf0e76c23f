// Named percussion maps kept in "drumset_templates.dat" in the application-data folder. The file is
// text: a format line, "5" (rows) and "25" (positions per row), then per template its name (blanks
// written as "_") and the 125 keys. Format "0" writes each key as the character of its code, which
// cannot keep a white-space code; a map holding one is written as format "2", with the keys as
// decimal numbers. Both are read.
#pragma once

#include "framework/core/afxstr.h"
#include "layout/drumset.h"

#include <QByteArray>

#include <map>
#include <string>

namespace qm {

struct TDrumSetTemplate
{
    CString storedName;
    CDrumSet set;
};

// Template name (blanks, not "_") to template, in byte order of the names.
using CDrumSetTemplateMap = std::map<std::string, TDrumSetTemplate>;

CString GetDrumSetTemplatePath();

// Replaces the map with the templates of the text. A text whose header is not "5" and "25" gives
// the single template "<default>"; false when the text is damaged (a bad header, a template cut
// short), so that the caller can report it.
bool ParseDrumSetTemplates(CDrumSetTemplateMap& map, const QByteArray& text);
QByteArray EncodeDrumSetTemplates(const CDrumSetTemplateMap& map);

// The user's file; a missing file gives "<default>" silently, a damaged one is reported once.
void ReadDrumSetTemplates(CDrumSetTemplateMap& map);
// Replaces the user's file; false (after telling the user) when it cannot be written.
bool WriteDrumSetTemplates(const CDrumSetTemplateMap& map);
// The first template name in map order whose keys equal the set's; empty when none.
CString FindDrumSetTemplateName(const CDrumSetTemplateMap& map, const CDrumSet& set);

} // namespace qm
