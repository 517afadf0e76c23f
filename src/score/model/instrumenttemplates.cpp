/*
 * Keeps a table of instrument templates with a fixed capacity and converts it between two outside
 * forms. Parse and Format handle the text form, used for the built-in defaults and the user's
 * file; ReadRecord and WriteRecord handle the binary form with its version differences. Each pair
 * must agree on field order and widths, so a change to one side needs the same change on the
 * other. Merge brings the entries of another table into this one and reports where each of them
 * ended up.
 */
#include "score/model/instrumenttemplates.h"

#include "framework/core/textfield.h"
#include "framework/io/paths.h"
#include "framework/io/userdatafile.h"
#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/instrumenttemplates.h"
#include "resources/resourcestrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qm {

namespace {

constexpr char kTemplatesFileName[] = "instemp.def";
// The longest line the text reader takes.
constexpr int kTemplatesMaxLine = 1023;
// The string of the name new entries get.
constexpr UINT kTemplatesNewEntryName = 24737;

// Read like atoi: leading blanks skipped, the digits up to the first other character.
long TemplatesNumber(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

long TemplatesNumberBeforeComma(const std::string& rest)
{
    return TemplatesNumber(rest.substr(0, rest.find(',')));
}

// Without a comma the rest becomes empty, and every number read from it afterwards is 0.
void TemplatesSkipPastComma(std::string& rest)
{
    const std::size_t nComma = rest.find(',');
    rest = nComma == std::string::npos ? std::string() : rest.substr(nComma + 1);
}

// A quoted field from the next double quote on: the text before the last backslash among the
// first nWindow bytes, cut to nKeep bytes. The rest continues after that backslash (after the
// window when there is none).
std::string TemplatesTakeQuoted(std::string& rest, std::size_t nWindow, std::size_t nKeep)
{
    const std::size_t nQuote = rest.find('"');
    rest = nQuote == std::string::npos ? std::string() : rest.substr(nQuote + 1);
    const std::string window = rest.substr(0, nWindow);
    // The last backslash is taken, not the first, so a name that contains a backslash itself is
    // kept whole: the one in front of the closing zero comes after it.
    const std::size_t nSlash = window.rfind('\\');
    if (nSlash == std::string::npos) {
        rest = rest.substr(window.size());
        return std::string();
    }
    rest = rest.substr(nSlash + 1);
    return window.substr(0, Utf8CutLength(window.data(), nSlash, nKeep));
}

// A quoted field of the text form: the text, backslash and zero, dots up to nWidth bytes.
std::string TemplatesQuoted(const char* pField, std::size_t nFieldSize)
{
    // One byte of the field is kept for the ending zero. A field of 6 bytes holding Vl gives 2
    // bytes of text, 2 for backslash and zero and 3 dots, so the quotes always enclose the field
    // size plus one, here 7.
    const std::size_t nWidth = nFieldSize - 1;
    const std::string text(pField, strnlen(pField, nWidth));
    return "\"" + text + "\\0" + std::string(nWidth - text.size(), '.') + "\"";
}

template <typename... TArgs> QByteArray TemplatesFormat(const char* lpszFormat, TArgs... args)
{
    // The first call only measures. The second may write one byte more than the length because
    // QByteArray keeps room for a zero behind its contents.
    const int nLength = std::snprintf(nullptr, 0, lpszFormat, args...);
    QByteArray text(nLength, '\0');
    std::snprintf(text.data(), std::size_t(nLength) + 1, lpszFormat, args...);
    return text;
}

QList<QByteArray> TemplatesLines(QByteArray text)
{
    // Pairs go first; otherwise each would turn into two line ends, and the empty lines between
    // would upset the match of line and entry number in Parse.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        line.truncate(kTemplatesMaxLine);
    return lines;
}

// A stored name into a fixed field: stored bytes of encoding 3 as they are (at most the field),
// other text converted when it fits; the field always ends in a zero.
void TemplatesReadField(CZAVReader& reader, char* pField, int nSize)
{
    // Older records have no encoding byte before the length, and their names are taken as Latin-1.
    const int nEncoding = reader.GetVersion() >= ZAV_ENCODED_STRINGS_VERSION ? int(reader.ReadU8())
                                                                             : int(ZAV_ENCODING_LATIN1);
    const WORD nCount = reader.ReadU16();
    if (!reader.RequireCount(nCount, 1))
        return;
    // IsSameInstrument compares whole fields, so the bytes behind a shorter name must be zero and
    // not remains of the name that stood here.
    std::memset(pField, 0, std::size_t(nSize));
    if (nEncoding == ZAV_ENCODING_NATIVE) {
        reader.ReadRaw(pField, nSize, nCount);
    } else {
        std::string stored(nCount, '\0');
        reader.ReadRaw(stored.data(), nCount, nCount);
        const std::string text = ConvertStringEncoding(stored, nEncoding, ZAV_ENCODING_NATIVE);
        // The text must be shorter than the field to leave room for the zero; a longer one leaves
        // the name empty instead of cutting it.
        if (text.size() < std::size_t(nSize))
            std::memcpy(pField, text.data(), text.size());
    }
    pField[nSize - 1] = 0;
}

} // namespace

// --- TInstrumentTemplate -----------------------------------------------------------------------------

void TInstrumentTemplate::SetName(const char* lpszName)
{
    CopyToTextField(name, sizeof(name), lpszName);
}

void TInstrumentTemplate::SetAbbreviation(const char* lpszAbbreviation)
{
    CopyToTextField(abbreviation, sizeof(abbreviation), lpszAbbreviation);
}

// Compares the name fields over their full size, including what lies behind the ending zero. The
// index is left out, since the same instrument may stand at different places in two tables.
bool TInstrumentTemplate::IsSameInstrument(const TInstrumentTemplate& other) const
{
    return std::memcmp(name, other.name, sizeof(name)) == 0
        && std::memcmp(abbreviation, other.abbreviation, sizeof(abbreviation)) == 0
        && program == other.program && transposition == other.transposition && colour == other.colour
        && isDrum == other.isDrum;
}

// --- CInstrumentTemplates ----------------------------------------------------------------------------

CInstrumentTemplates::CInstrumentTemplates()
{
    LoadDefaults();
}

void CInstrumentTemplates::SetSchemes(int nInstrumentScheme, int nDrumScheme)
{
    m_instrumentScheme = short(nInstrumentScheme);
    m_drumScheme = short(nDrumScheme);
}

// An index outside the capacity gives entry 0, so the reference is valid for any argument. The
// test is against the capacity and not the count: a slot behind the last entry is returned as it
// is.
const TInstrumentTemplate& CInstrumentTemplates::GetEntry(int nIndex) const
{
    return nIndex >= 0 && nIndex < MAX_COUNT ? m_entries[std::size_t(nIndex)] : m_entries[0];
}

void CInstrumentTemplates::SetEntry(int nIndex, const TInstrumentTemplate& entry)
{
    if (nIndex < 0 || nIndex >= m_count)
        return;
    m_entries[std::size_t(nIndex)] = entry;
    // The entry passed in may carry the index of another place; in this table the index follows
    // the position.
    m_entries[std::size_t(nIndex)].index = short(nIndex);
}

CString CInstrumentTemplates::GetName(int nIndex, bool bAbbreviation) const
{
    if (nIndex < 0 || nIndex >= m_count)
        return CString();
    const TInstrumentTemplate& entry = m_entries[std::size_t(nIndex)];
    // The length is bounded by the field, so a field without an ending zero is not read past its
    // end.
    return bAbbreviation
        ? CString(
            std::string(entry.abbreviation, strnlen(entry.abbreviation, sizeof(entry.abbreviation))).c_str())
        : CString(std::string(entry.name, strnlen(entry.name, sizeof(entry.name))).c_str());
}

int CInstrumentTemplates::GetProgram(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_count ? m_entries[std::size_t(nIndex)].program : -1;
}

CInstrumentTemplates& CInstrumentTemplates::LoadDefaults()
{
    // With the count at 0, Parse creates each entry through Add, which resets the drum flag.
    // ReloadDefaults on its own writes over the entries present and leaves their flags alone.
    m_count = 0;
    ReloadDefaults();
    return *this;
}

bool CInstrumentTemplates::ReloadDefaults()
{
    return Parse(DefaultInstrumentTemplatesForLanguage(GetCurrentLanguageId()));
}

// Expects a header line with count, instrument scheme and drum scheme, then one line for each
// entry, numbered from 0. Entries are stored as their lines are read, while the schemes and a
// smaller count are set only after the last line.
bool CInstrumentTemplates::Parse(const QByteArray& text)
{
    const QList<QByteArray> lines = TemplatesLines(text);
    std::string header = lines.isEmpty() ? std::string() : lines.front().toStdString();
    const long nCount = TemplatesNumberBeforeComma(header);
    // A count beyond the table's capacity is refused before any entry is read, not at the 257th
    // line: a damaged header then leaves the table as it was.
    if (nCount < 1 || nCount > MAX_COUNT)
        return false;
    TemplatesSkipPastComma(header);
    const int nInstrumentScheme = int(TemplatesNumberBeforeComma(header));
    TemplatesSkipPastComma(header);
    // What is left is the last number with the comma that Format puts behind it, such as "2,"; the
    // final character is dropped whatever it is.
    if (!header.empty())
        header.pop_back();
    const int nDrumScheme = int(TemplatesNumber(header));

    for (int i = 0; i < nCount; ++i) {
        if (i + 1 >= lines.size())
            return false;
        std::string rest = lines[i + 1].toStdString();
        // Each line must carry its own position, so a missing, doubled or shifted line ends the
        // reading.
        if (TemplatesNumberBeforeComma(rest) != i)
            return false;
        // The window is the longest text, NAME_SIZE - 1 bytes, plus the backslash and zero behind
        // it. It therefore ends just before the closing quote of a field written by
        // TemplatesQuoted.
        const std::string name = TemplatesTakeQuoted(
            rest, TInstrumentTemplate::NAME_SIZE + 1, TInstrumentTemplate::NAME_SIZE - 1);
        TemplatesSkipPastComma(rest);
        const std::string abbreviation = TemplatesTakeQuoted(
            rest, TInstrumentTemplate::ABBREVIATION_SIZE + 1, TInstrumentTemplate::ABBREVIATION_SIZE - 1);
        TemplatesSkipPastComma(rest);
        const long nProgram = TemplatesNumberBeforeComma(rest);
        TemplatesSkipPastComma(rest);
        const long nTransposition = TemplatesNumberBeforeComma(rest);
        TemplatesSkipPastComma(rest);
        // The second skip passes the constant 0 that Format writes between transposition and
        // colour.
        TemplatesSkipPastComma(rest);
        const long nColour = TemplatesNumberBeforeComma(rest);

        // Entries are read in order, so at most one is lacking here, and the count check above
        // ensures that Add finds room.
        if (i >= m_count)
            Add();
        TInstrumentTemplate& entry = m_entries[std::size_t(i)];
        entry.index = short(i);
        entry.SetName(name.c_str());
        entry.SetAbbreviation(abbreviation.c_str());
        entry.program = short(nProgram);
        entry.transposition = short(nTransposition);
        entry.colour = DWORD(nColour);
    }
    // The table grew during the loop if needed; here it shrinks, for example from 10 entries to
    // the 8 of the text.
    if (nCount < m_count)
        m_count = short(nCount);
    SetSchemes(nInstrumentScheme, nDrumScheme);
    return true;
}

// A file that cannot be opened or read just returns false; only one whose contents do not parse is
// reported to the user.
bool CInstrumentTemplates::ReadFile(const char* lpszPath)
{
    QFile file(QString::fromUtf8(lpszPath ? lpszPath : ""));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (Parse(text))
        return true;
    ReportDamagedUserDataFile(CString(lpszPath),
        QCoreApplication::translate("QObject", "it is not a list of instrument templates"));
    return false;
}

QByteArray CInstrumentTemplates::Format() const
{
    QByteArray text = TemplatesFormat("%d, %d, %d,\n", m_count, m_instrumentScheme, m_drumScheme);
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& entry = m_entries[std::size_t(i)];
        // The 0 before the colour and the three columns after it are constants that Parse passes
        // over. The drum flag has no column. A colour with its top bit set is printed as a
        // negative number, and the conversion in Parse gives the same 32 bits back: 0xFFFFFFFF
        // goes out as -1.
        text += TemplatesFormat("        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\n", i,
            TemplatesQuoted(entry.name, sizeof(entry.name)).c_str(),
            TemplatesQuoted(entry.abbreviation, sizeof(entry.abbreviation)).c_str(), entry.program,
            entry.transposition, int(entry.colour));
    }
    return text;
}

bool CInstrumentTemplates::WriteFile(const char* lpszPath) const
{
    // A file there that does not read as a table is the user's data: it is kept as a backup.
    QFile existing(QString::fromUtf8(lpszPath ? lpszPath : ""));
    bool bSetAside = false;
    if (existing.open(QIODevice::ReadOnly)) {
        // The trial parse goes into a table of its own, because Parse overwrites entries and those
        // of this table are about to be written.
        CInstrumentTemplates check;
        bSetAside = !check.Parse(existing.readAll());
    }
    return ReplaceUserDataFile(CString(lpszPath), Format(), bSetAside);
}

CString CInstrumentTemplates::GetUserFilePath()
{
    return GetAppDataPath(kTemplatesFileName);
}

// Returns the index of the new entry, or -1 when the table is full. Name and abbreviation both get
// the same resource string.
int CInstrumentTemplates::Add()
{
    if (m_count >= MAX_COUNT)
        return -1;
    TInstrumentTemplate& entry = m_entries[std::size_t(m_count)];
    const CString piano = GetResourceString(kTemplatesNewEntryName);
    entry.index = m_count;
    entry.SetName(piano);
    entry.SetAbbreviation(piano);
    entry.program = 0;
    entry.transposition = 0;
    entry.isDrum = false;
    return m_count++;
}

// The first equal entry wins; otherwise the wanted one is appended with its index set to the new
// place. Returns -1 when it is neither present nor has room.
int CInstrumentTemplates::FindOrAdd(const CInstrumentTemplates& other, int k)
{
    const TInstrumentTemplate& wanted = other.GetEntry(k);
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[std::size_t(i)].IsSameInstrument(wanted))
            return i;
    }
    if (m_count >= MAX_COUNT)
        return -1;
    m_entries[std::size_t(m_count)] = wanted;
    m_entries[std::size_t(m_count)].index = m_count;
    return m_count++;
}

// Afterwards map[k] is the place in this table of the other table's entry k, or -1 when there was
// no room. If this table holds A and B and the other B and C, the map is 1, 2. Equal entries of
// the other table share one place.
void CInstrumentTemplates::Merge(const CInstrumentTemplates& other, std::vector<int>& map)
{
    map.assign(std::size_t(other.GetCount()), -1);
    for (int k = 0; k < other.GetCount(); ++k)
        map[std::size_t(k)] = FindOrAdd(other, k);
}

bool CInstrumentTemplates::ReadRecord(CZAVReader& reader)
{
    const WORD nCount = reader.ReadU16();
    if (nCount > MAX_COUNT) {
        reader.SetCorrupt();
        return false;
    }
    const short nScheme = short(reader.ReadU16());
    // Reading goes into a copy, so a record that turns out corrupt halfway leaves the table
    // unchanged. Starting from the present entries keeps the slots behind the new count.
    std::array<TInstrumentTemplate, MAX_COUNT> entries = m_entries;
    for (int i = 0; i < nCount && !reader.IsCorrupt(); ++i) {
        TInstrumentTemplate& entry = entries[std::size_t(i)];
        // Index and drum flag share one 16-bit value.
        const WORD first = reader.ReadU16();
        entry.index = short(first & ~DRUM_FLAG);
        entry.isDrum = (first & DRUM_FLAG) != 0;
        TemplatesReadField(reader, entry.name, sizeof(entry.name));
        TemplatesReadField(reader, entry.abbreviation, sizeof(entry.abbreviation));
        entry.program = short(reader.ReadU16());
        // Records before this version have four more bytes after the program; skipping them keeps
        // the following fields in step.
        if (reader.GetVersion() < WIDE_PROGRAM_VERSION)
            reader.Skip(4);
        entry.transposition = short(reader.ReadU16());
        entry.colour = reader.ReadU32();
    }
    if (reader.IsCorrupt())
        return false;
    m_count = short(nCount);
    // The record holds only the instrument scheme; the drum scheme keeps its value.
    m_instrumentScheme = nScheme;
    m_entries = entries;
    return true;
}

void CInstrumentTemplates::WriteRecord(CZAVWriter& writer) const
{
    writer.Write(DWORD(m_count), 2);
    writer.Write(DWORD(m_instrumentScheme), 2);
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& entry = m_entries[std::size_t(i)];
        // The flag's bit is cleared from the index first, so that it is set by isDrum alone.
        writer.Write(DWORD(WORD(entry.index) & ~DRUM_FLAG) | (entry.isDrum ? DRUM_FLAG : 0), 2);
        writer.WriteEncodedBytes(entry.name, sizeof(entry.name), ZAV_ENCODING_NATIVE);
        writer.WriteEncodedBytes(entry.abbreviation, sizeof(entry.abbreviation), ZAV_ENCODING_NATIVE);
        writer.Write(DWORD(WORD(entry.program)), 2);
        // Negative values survive the two bytes: -2 is written as 0xFFFE, and the cast to short in
        // ReadRecord makes it -2 again.
        writer.Write(DWORD(WORD(entry.transposition)), 2);
        writer.Write(entry.colour, 4);
    }
}

// Stricter than IsSameInstrument, as the stored index and both schemes must match too. Slots
// behind the count are not compared.
bool CInstrumentTemplates::operator==(const CInstrumentTemplates& other) const
{
    if (m_count != other.m_count || m_instrumentScheme != other.m_instrumentScheme
        || m_drumScheme != other.m_drumScheme)
        return false;
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& a = m_entries[std::size_t(i)];
        if (a.index != other.m_entries[std::size_t(i)].index
            || !a.IsSameInstrument(other.m_entries[std::size_t(i)]))
            return false;
    }
    return true;
}

} // namespace qm
