/*
 * Hands the string table's texts and the default instrument templates out as CString. The two
 * lookups share one path, as do the two prompt functions, and no result is kept here between
 * calls.
 */
#include "resources/resourcestrings.h"

namespace qm {

CString GetStringResource(UINT nID)
{
    return CString(LoadResourceText(nID));
}

CString GetResourceString(UINT nID)
{
    return GetStringResource(nID);
}

std::pair<CString, CString> SplitCommandPrompt(UINT nID)
{
    CString text;
    if (!text.LoadString(nID))
        return {};

    CString status;
    CString tooltip;
    const int nBreak = text.Find('\n');
    if (nBreak < 0) {
        tooltip = text;
    } else {
        status = text.Left(nBreak);
        tooltip = text.Mid(nBreak + 1);
    }
    // A text of "\nSave" has an empty left half, so both results become "Save".
    if (status.IsEmpty())
        status = tooltip;
    if (tooltip.IsEmpty())
        tooltip = status;
    return { status, tooltip };
}

std::pair<CString, CString> GetCommandPrompt(UINT nID)
{
    return SplitCommandPrompt(nID);
}

CString GetDefaultInstrumentTemplatesText()
{
    const QByteArray text = DefaultInstrumentTemplatesForLanguage(GetCurrentLanguageId());
    return CString(text.constData(), text.size());
}

} // namespace qm
