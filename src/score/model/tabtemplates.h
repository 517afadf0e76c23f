// Tunings of custom tablature staves and the named tablature templates that keep them: sixteen
// built into the program (":/tab_templates.dat") and the user's own in "tab_templates.dat" in the
// application-data folder. A template file is white-space separated text: a name token (blanks
// written as underscores), the string count, then one MIDI key per string, string 1 first.
#pragma once

#include "framework/core/afxstr.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace qm {

// The strings of a custom tablature staff. Pitches of strings beyond the count stay stored.
struct TCustomTabTuning
{
    static constexpr int MAX_STRINGS = 20;
    int pitches[MAX_STRINGS]
        = { 76, 71, 67, 62, 57, 52, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64 };
    int stringCount = 6;

    bool operator==(const TCustomTabTuning& other) const;
    bool operator!=(const TCustomTabTuning& other) const { return !(*this == other); }
};

struct TTabTemplate
{
    CString fileName;
    int stringCount = 0;
    std::vector<int> pitches;
    bool builtIn = false;
};

// Display name (underscores shown as blanks) to template, in byte order of the names.
using CTabTemplateMap = std::map<std::string, TTabTemplate>;

// "tab_templates.dat" in the application-data folder.
CString GetUserTabTemplatePath();
// The display name of a file name: every underscore a blank.
std::string TabTemplateDisplayName(const CString& strFileName);

// Adds the templates of the text to the map (a later one replaces an earlier of the same display
// name). Reading stops at a NUL byte or a count or key that is no number. A template whose count
// is outside 1-20, whose keys run out or lie outside 0-127 is left out, with its reason added to
// pProblems when given.
void ParseTabTemplates(CTabTemplateMap& map, const QByteArray& text, bool bBuiltIn, QStringList* pProblems);
// Reads a file (a resource path or a file path); one that cannot be opened adds nothing.
void ReadTabTemplateFile(CTabTemplateMap& map, const CString& strPath, bool bBuiltIn, QStringList* pProblems);
// Empties the map and reads the built-in templates, then the user's (which replace built-in ones
// of the same display name). A damaged user file is reported to the user once.
void LoadTabTemplates(CTabTemplateMap& map);
// The user's file: one line per template that is not built in, in map order.
QByteArray EncodeTabTemplates(const CTabTemplateMap& map);
// Replaces the user's file (a damaged one is set aside first); false, after telling the user,
// when it cannot be written.
bool WriteTabTemplates(const CTabTemplateMap& map);

} // namespace qm
