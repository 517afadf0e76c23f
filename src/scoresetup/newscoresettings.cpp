/*
 * Turns a whitespace-separated text table into system templates and copies a chosen one into a new
 * score's layout and settings. The list constructor registers the embedded resource, then Parse
 * pulls tokens in a fixed order, record by record. FillStaffListFromTemplate picks the columns for
 * the page kind and narrows them into the layout, and ApplySystemTemplate carries that layout on
 * into the settings.
 */
#include "scoresetup/newscoresettings.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <mutex>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void QmRegisterScoreSetupResources()
{
    Q_INIT_RESOURCE(stafftemplates);
}

namespace qm {

void EnsureScoreSetupResources()
{
    // Each list constructor comes through here. The flag makes the registration run once, and a
    // second thread arriving meanwhile waits until it has finished.
    static std::once_flag once;
    std::call_once(once, QmRegisterScoreSetupResources);
}

CNewScoreSettings::CNewScoreSettings()
{
    title.LoadString(IDS_UNTITLED);
    title = title.Left(TITLE_LENGTH);
    // Both arrays are declared without initial values, so they would hold indeterminate numbers
    // without this call.
    ResetStaffValues();
}

void CNewScoreSettings::ResetStaffValues()
{
    staffClefs.fill(1);
    staffKeys.fill(0);
}

// --- The system-template table ---------------------------------------------------------------------

namespace {

// A forward-only cursor. Line breaks count as plain spaces, so only the order of the tokens gives
// them meaning, and one missing value shifts all that follow.
class CTemplateTokens
{
public:
    explicit CTemplateTokens(const QByteArray& text)
        : m_tokens(text.simplified().split(' '))
    {
        // Splitting an empty array still gives one empty token, which NextInt would accept as 0
        // instead of reporting the end.
        if (text.simplified().isEmpty())
            m_tokens.clear();
    }
    bool Next(QByteArray& token)
    {
        if (m_nNext >= m_tokens.size())
            return false;
        token = m_tokens[m_nNext++];
        return true;
    }
    bool NextInt(int& nValue)
    {
        QByteArray token;
        if (!Next(token))
            return false;
        bool bOk = false;
        nValue = token.toInt(&bOk);
        // A malformed number counts as 0 but is still consumed, which keeps later fields aligned.
        // False means only that the text has run out.
        if (!bOk)
            nValue = 0;
        return true;
    }

private:
    QList<QByteArray> m_tokens;
    int m_nNext = 0;
};

// "0x0303": characters 3 to 6 as four hexadecimal digits; a bad digit counts 0, another length 0.
int ParseBracketFlags(const QByteArray& token)
{
    if (token.size() != 6)
        return 0;
    int nValue = 0;
    for (int i = 2; i < 6; ++i) {
        const char c = token[i];
        int nDigit = 0;
        if (c >= '0' && c <= '9')
            nDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
            nDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nDigit = c - 'A' + 10;
        // For "0x0303" the value runs 0, 3, 48, 771. The two prefix characters are skipped
        // unchecked.
        nValue = nValue * 16 + nDigit;
    }
    return nValue;
}

bool ReadTemplate(CTemplateTokens& tokens, TSystemTemplate& record)
{
    QByteArray name, file, tablature, percussion;
    if (!tokens.Next(name) || !tokens.Next(file))
        return false;
    record.name = CString(name.constData());
    record.file = CString(file.constData());
    if (!tokens.NextInt(record.systemsLetter) || !tokens.NextInt(record.systemsA4)
        || !tokens.NextInt(record.staffCount) || !tokens.NextInt(record.measuresPerSystem)
        || !tokens.Next(tablature) || !tokens.Next(percussion))
        return false;
    // Must come before the staff loop, which uses the count to index a fixed array.
    if (record.staffCount < 0 || record.staffCount > TSystemTemplate::MAX_STAVES)
        return false;
    record.isTablature = tablature == "T";
    record.isPercussion = percussion == "P";
    for (int i = 0; i < record.staffCount; ++i) {
        TSystemTemplateStaff& staff = record.staves[i];
        QByteArray flags;
        if (!tokens.NextInt(staff.lineSpacingLetter) || !tokens.NextInt(staff.lineSpacingA4)
            || !tokens.NextInt(staff.instrumentIndex) || !tokens.NextInt(staff.spacingLetter)
            || !tokens.NextInt(staff.spacingA4) || !tokens.Next(flags) || !tokens.NextInt(staff.clef)
            || !tokens.NextInt(staff.keySignature))
            return false;
        staff.bracketFlags = ParseBracketFlags(flags);
    }
    return true;
}

} // namespace

CSystemTemplateList::CSystemTemplateList()
{
    EnsureScoreSetupResources();
    QFile file(RESOURCE_PATH);
    if (file.open(QIODevice::ReadOnly))
        Parse(file.readAll());
}

void CSystemTemplateList::Parse(const QByteArray& text)
{
    // Clearing first lets Parse run again on the same list, and text without a count leaves it
    // empty.
    m_templates = {};
    m_nCount = 0;
    CTemplateTokens tokens(text);
    int nCount = 0;
    if (!tokens.NextInt(nCount))
        return;
    nCount = std::min(nCount, int(MAX_TEMPLATES));
    for (int i = 0; i < nCount; ++i) {
        TSystemTemplate record;
        // Reading into a local record keeps a half-read one out of the list, while the records
        // before it stay counted.
        if (!ReadTemplate(tokens, record))
            break;
        m_templates[i] = record;
        m_nCount = i + 1;
    }
}

// The pointer refers to the list's own storage, so it must not outlive the list, and another Parse
// changes what it shows.
const TSystemTemplate* CSystemTemplateList::Get(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nCount ? &m_templates[nIndex] : nullptr;
}

int CSystemTemplateList::FindByName(const CString& strName) const
{
    for (int i = 0; i < m_nCount; ++i) {
        if (m_templates[i].name == strName)
            return i;
    }
    return -1;
}

void InitStaffListHeader(TNewScoreLayout& layout)
{
    layout.staffCount = 1;
    layout.measuresPerSystem = 3;
}

int FillStaffListFromTemplate(
    TNewScoreLayout& layout, const CSystemTemplateList& templates, int nIndex, int nPageKind)
{
    const TSystemTemplate* pTemplate = templates.Get(nIndex);
    if (!pTemplate)
        return 0;
    const bool bA4 = nPageKind == 1;
    layout.systems = WORD(bA4 ? pTemplate->systemsA4 : pTemplate->systemsLetter);
    layout.staffCount = WORD(pTemplate->staffCount);
    layout.measuresPerSystem = WORD(pTemplate->measuresPerSystem);
    // Runs over all entries, not just the template's staves, so nothing lingers from a larger
    // template chosen earlier.
    for (int i = 0; i < TNewScoreLayout::STAFF_ENTRIES; ++i) {
        TNewScoreLayoutStaff entry;
        if (i < pTemplate->staffCount) {
            const TSystemTemplateStaff& staff = pTemplate->staves[i];
            entry.lineSpacing = BYTE(bA4 ? staff.lineSpacingA4 : staff.lineSpacingLetter);
            entry.instrumentIndex = BYTE(staff.instrumentIndex);
            entry.spacing = WORD(bA4 ? staff.spacingA4 : staff.spacingLetter);
            entry.bracketFlags = WORD(staff.bracketFlags);
            entry.clef = staff.clef;
            entry.keySignature = staff.keySignature;
        }
        layout.staves[i] = entry;
    }
    return 1;
}

void ApplySystemTemplate(CNewScoreSettings& settings, TNewScoreLayout& layout,
    const CSystemTemplateList& templates, int nType, int nPageKind)
{
    if (!FillStaffListFromTemplate(layout, templates, nType, nPageKind))
        return;
    settings.systems = layout.systems;
    settings.stavesPerSystem = layout.staffCount;
    settings.measuresPerSystem = layout.measuresPerSystem;
    settings.staffSpacing = layout.staves[0].spacing;
    // The last staff's spacing is the gap below the system. With two staves, entry 0 gives the
    // staff spacing and entry 1 this one; with one staff both come from entry 0.
    settings.systemSpacing = layout.staves[std::max(layout.staffCount - 1, 0)].spacing;
    settings.lineSpacing = layout.staves[0].lineSpacing;
    // Clefs and keys past the template's staves keep the values the settings already had.
    for (int i = 0; i < std::min(int(layout.staffCount), CNewScoreSettings::MAX_STAVES); ++i) {
        settings.staffClefs[i] = layout.staves[i].clef;
        settings.staffKeys[i] = layout.staves[i].keySignature;
    }
}

} // namespace qm
