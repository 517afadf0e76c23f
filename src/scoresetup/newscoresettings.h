// The values a new score (or a new part) is built from, as the new-score dialog collects them: the
// settings record, the staff-layout buffer and the table of system templates that the program
// ships as ":/SysTempl.dat". The score builder reads them; the dialog fills them.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <array>

class QByteArray;

namespace qm {

class CNewScoreSettings
{
public:
    static constexpr int MAX_STAVES = 64;
    static constexpr UINT IDS_UNTITLED = 24613;
    static constexpr int TITLE_LENGTH = 16;

    // The record's defaults ("Untitled", clefs and keys reset) with the dialog's numeric defaults.
    CNewScoreSettings();
    // Every staff clef 1 (treble) and key 0.
    void ResetStaffValues();

    CString title;
    CString composer;
    CString partName;
    int scoreType = 0;
    int insertClefs = 1;
    // Tenths of a point.
    int lineSpacing = 18;
    int showTitle = 1;
    int showComposer = 1;
    int stavesPerSystem = 1;
    int systems = 1;
    int measuresPerSystem = 1;
    // Tenths of a point: below each staff but the last of a system, and below the last one.
    int staffSpacing = 72;
    int systemSpacing = 120;
    int tempoBeatValue = 4;
    int tempoBeatDots = 0;
    int tempoBpm = 120;
    std::array<int, MAX_STAVES> staffClefs;
    std::array<int, MAX_STAVES> staffKeys;
};

struct TNewScoreLayoutStaff
{
    BYTE lineSpacing = 100;
    BYTE instrumentIndex = 0;
    WORD spacing = 200;
    WORD bracketFlags = 0;
    int clef = 1;
    int keySignature = 0;
};

// The staff layout of a new score: the header and exactly 100 staff entries.
struct TNewScoreLayout
{
    static constexpr int STAFF_ENTRIES = 100;
    WORD systems = 0;
    WORD staffCount = 1;
    WORD measuresPerSystem = 3;
    std::array<TNewScoreLayoutStaff, STAFF_ENTRIES> staves {};
};

struct TSystemTemplateStaff
{
    int lineSpacingLetter = 0;
    int lineSpacingA4 = 0;
    int instrumentIndex = 0;
    int spacingLetter = 0;
    int spacingA4 = 0;
    int bracketFlags = 0;
    int clef = 1;
    int keySignature = 0;
};

struct TSystemTemplate
{
    static constexpr int MAX_STAVES = 32;
    CString name;
    CString file;
    int systemsLetter = 0;
    int systemsA4 = 0;
    int staffCount = 0;
    int measuresPerSystem = 0;
    bool isTablature = false;
    bool isPercussion = false;
    std::array<TSystemTemplateStaff, MAX_STAVES> staves {};
};

// The system templates, one per score type of the new-score dialog.
class CSystemTemplateList
{
public:
    static constexpr int MAX_TEMPLATES = 20;
    static constexpr char RESOURCE_PATH[] = ":/SysTempl.dat";
    static constexpr char TEMPLATE_FOLDER[] = ":/templates/";
    static constexpr char DRUM_TEMPLATE[] = "IDR_ST_SYSTEM_DRUM";
    // The file name of the user-defined entry, which has no staff template.
    static constexpr char NO_TEMPLATE_FILE[] = "custom";

    // Loads the compiled-in table; an unreadable resource leaves the list empty.
    CSystemTemplateList();
    // Parses a table text. A count above 20 reads 20 records; a record cut short by the end of the
    // text ends the list before it; a record of more than 32 staves ends the list too.
    void Parse(const QByteArray& text);
    int GetCount() const { return m_nCount; }
    // Null outside the list.
    const TSystemTemplate* Get(int nIndex) const;
    // The first record of that exact name, -1 when none.
    int FindByName(const CString& strName) const;

private:
    std::array<TSystemTemplate, MAX_TEMPLATES> m_templates;
    int m_nCount = 0;
};

// The staff list with one staff and the second template value 3.
void InitStaffListHeader(TNewScoreLayout& layout);
// Fills the layout from template nIndex for a page kind (1 = A4: its systems and A4 columns; else
// the Letter ones); entries beyond the template's staves get the fresh values. Answers 1 (0 for
// an index outside the list, leaving the layout as it was).
int FillStaffListFromTemplate(
    TNewScoreLayout& layout, const CSystemTemplateList& templates, int nIndex, int nPageKind);
// The settings' layout values, clefs and keys from template nType, as the dialog shows a chosen
// score type (the layout filled from the template for the page kind).
void ApplySystemTemplate(CNewScoreSettings& settings, TNewScoreLayout& layout,
    const CSystemTemplateList& templates, int nType, int nPageKind);

// Registers the compiled-in system templates and staff templates (the library is static).
void EnsureScoreSetupResources();

} // namespace qm
