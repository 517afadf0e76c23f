/*
 * Holds two lists of display names for the whole run, built by LoadInstrumentNames and handed out
 * by reference from function-local statics.
 */
#include "dialogs/instrumentnames.h"

#include "resources/gminstrumentnames.h"

namespace qm {

namespace {
constexpr int kInstrumentNamesCount = 128;

std::vector<CString>& InstrumentNamesList()
{
    static std::vector<CString> s_names;
    return s_names;
}
std::vector<CString>& DrumNamesList()
{
    static std::vector<CString> s_names;
    return s_names;
}
CString InstrumentNamesPlaceholder(int nNumber)
{
    CString text;
    text.Format(" - %u - ", unsigned(nNumber));
    return text;
}
} // namespace

void LoadInstrumentNames()
{
    std::vector<CString>& instruments = InstrumentNamesList();
    std::vector<CString>& drums = DrumNamesList();
    // Clearing first keeps both lists at 128 entries when the names are loaded again.
    instruments.clear();
    drums.clear();
    for (int i = 0; i < kInstrumentNamesCount; ++i) {
        // Programs count from 0 but placeholders from 1, so program 0 without a text becomes " - 1
        // - ".
        const QString name = GetGMInstrumentName(i);
        instruments.push_back(
            name.isEmpty() ? InstrumentNamesPlaceholder(i + 1) : CString(name.toUtf8().constData()));
        drums.push_back(InstrumentNamesPlaceholder(i + 1));
    }
}

const std::vector<CString>& GetInstrumentNames()
{
    return InstrumentNamesList();
}

const std::vector<CString>& GetDrumNames()
{
    return DrumNamesList();
}

} // namespace qm
