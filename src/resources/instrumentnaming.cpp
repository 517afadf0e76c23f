/*
 * Turns a number and a naming scheme into display text taken from string resources, the GM name
 * list or the custom names. A constant row per scheme says which numbers have strings. The custom
 * names lie in one shared array behind a mutex; loading fills a local array first and then
 * replaces the shared one as a whole, so a reader never meets a half-loaded set.
 */
#include "resources/instrumentnaming.h"

#include "resources/gminstrumentnames.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QFile>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qm {

namespace {

constexpr int kNamingNumbers = 128;
constexpr int kNamingMaxLine = 1023;
constexpr int kNamingSoundFontScheme = 5;

// Number n of a scheme, from nFirst to nFirst + nCount - 1, has the string nFirstString + (n -
// nFirst). With nFirstString 0 the range is not consulted.
struct TNamingScheme
{
    UINT nNameId;
    UINT nFirstString; // 0: no string list
    int nFirst;
    int nCount;
};

constexpr TNamingScheme kNamingSchemes[NAMING_SCHEME_COUNT] = {
    { 20756, 22001, 0, 128 },
    { 20757, 22129, 0, 128 },
    { 20758, 22001, 0, 128 },
    { 20759, 22001, 0, 128 },
    { 20760, 0, 0, 0 },
    { 64752, 0, 0, 128 },
    { 20761, 0, 0, 128 },
    { 20762, 0, 0, 0 },
    { 20763, 22301, 35, 47 },
    { 20764, 22301, 35, 47 },
    { 20765, 22301, 35, 47 },
    { 20766, 0, 0, 0 },
    { 20767, 0, 0, 128 },
};

// The custom instrument names (0-127), then the custom drum names (128-255).
struct TCustomNames
{
    std::mutex mutex;
    std::array<CString, 2 * kNamingNumbers> names;
};

TCustomNames& CustomNames()
{
    static TCustomNames s_names;
    return s_names;
}

// nOffset is 0 for instruments and 128 for drums. The check on n keeps an instrument number from
// reaching into the drum half, and the copy is made while the lock is held.
CString NamingCustom(int nOffset, int n)
{
    if (n < 0 || n >= kNamingNumbers)
        return CString();
    TCustomNames& custom = CustomNames();
    std::lock_guard<std::mutex> lock(custom.mutex);
    return custom.names[std::size_t(nOffset + n)];
}

std::string NamingTrimmed(const std::string& text)
{
    const char* kBlanks = " \t\r\n\v\f";
    const std::size_t nFirst = text.find_first_not_of(kBlanks);
    // Text of blanks alone must leave here, since substr throws when it starts at npos.
    if (nFirst == std::string::npos)
        return std::string();
    return text.substr(nFirst, text.find_last_not_of(kBlanks) - nFirst + 1);
}

} // namespace

CString GetSchemeName(int nScheme)
{
    if (nScheme < 0 || nScheme >= NAMING_SCHEME_COUNT)
        return CString();
    return GetResourceString(kNamingSchemes[nScheme].nNameId);
}

CString GetInstrumentName(int n, int nScheme)
{
    if (nScheme == NAMING_SCHEME_CUSTOM_INSTRUMENTS)
        return NamingCustom(0, n);
    CString text;
    if (nScheme == kNamingSoundFontScheme) {
        text = CString(GetGMInstrumentName(n).toUtf8().constData());
    } else if (nScheme >= 0 && nScheme < NAMING_SCHEME_COUNT) {
        const TNamingScheme& row = kNamingSchemes[nScheme];
        // In scheme 8, key 36 gives string 22302; key 82 lies past the last one, 81, and becomes "
        // - 83 - " below.
        if (row.nFirstString != 0 && n >= row.nFirst && n < row.nFirst + row.nCount)
            text = GetResourceString(row.nFirstString + UINT(n - row.nFirst));
    }
    if (text.IsEmpty())
        text.Format(" - %u - ", unsigned(n + 1));
    return text;
}

CString GetDrumName(int n, int nScheme)
{
    // Scheme 12 must be caught here: its row has no string list, so GetInstrumentName would give
    // the numbered form.
    if (nScheme == NAMING_SCHEME_CUSTOM_DRUMS)
        return NamingCustom(kNamingNumbers, n);
    return GetInstrumentName(n, nScheme);
}

bool ReadInstrumentNameFile(const char* lpszPath)
{
    QFile file(QString::fromUtf8(lpszPath ? lpszPath : ""));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::array<CString, 2 * kNamingNumbers> names;
    // Entries ahead of any section header count as instrument names.
    int nOffset = 0;
    while (!file.atEnd()) {
        // readLine takes the whole line, so what lies past the limit is dropped and does not turn
        // up as a line of its own.
        const std::string line = NamingTrimmed(file.readLine().left(kNamingMaxLine).toStdString());
        if (line == "[InstrumentNames]") {
            nOffset = 0;
            continue;
        }
        if (line == "[DrumNames]") {
            nOffset = kNamingNumbers;
            continue;
        }
        const std::size_t nEquals = line.find('=');
        if (nEquals == std::string::npos)
            continue;
        const std::string key = NamingTrimmed(line.substr(0, nEquals));
        const long n = std::strtol(key.c_str(), nullptr, 10);
        // strtol also gives 0 for text that is no number, so 0 counts only when the key is exactly
        // "0"; "abc=x" is skipped. The greatest index is 128 + 127 = 255, and a repeated key keeps
        // its last name.
        if ((n >= 1 && n < kNamingNumbers) || key == "0")
            names[std::size_t(nOffset + n)] = CString(NamingTrimmed(line.substr(nEquals + 1)).c_str());
    }
    {
        TCustomNames& custom = CustomNames();
        std::lock_guard<std::mutex> lock(custom.mutex);
        custom.names = names;
    }
    // Reached only once the file has been opened, so a failed attempt leaves the stored path
    // alone.
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenString(kNameListFileSetting, CString(lpszPath));
    return true;
}

bool LoadCustomInstrumentNames(const CString& strListPath)
{
    if (!strListPath.IsEmpty() && ReadInstrumentNameFile(strListPath))
        return true;
    std::array<CString, 2 * kNamingNumbers> names;
    for (int n = 0; n < kNamingNumbers; ++n) {
        // Schemes 0 and 8 do not read the custom names, so these calls never take the mutex. Drum
        // keys outside 35 to 81 receive the numbered form.
        names[std::size_t(n)] = GetInstrumentName(n, 0);
        names[std::size_t(kNamingNumbers + n)] = GetInstrumentName(n, 8);
    }
    TCustomNames& custom = CustomNames();
    std::lock_guard<std::mutex> lock(custom.mutex);
    custom.names = names;
    return false;
}

bool LoadCustomInstrumentNames()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return LoadCustomInstrumentNames(
        pSettings ? pSettings->GetHiddenString(kNameListFileSetting) : CString());
}

} // namespace qm
