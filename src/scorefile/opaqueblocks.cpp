#include "scorefile/opaqueblocks.h"

#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/instrumenttemplates.h"
#include "resources/resourcestrings.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qm {

namespace {

// Format versions at which stored forms changed.
constexpr int kOpaqueWidePropertiesVersion = 528;
constexpr int kOpaqueFontFormVersion = 526;

// A reader over bytes held in the current form.
class COpaqueCurrentReader
{
public:
    explicit COpaqueCurrentReader(const std::vector<BYTE>& bytes)
        : m_reader("", nullptr)
    {
        m_reader.LoadFromBytes(bytes.data(), int(bytes.size()));
        m_reader.SetVersion(ZAV_CURRENT_VERSION);
    }
    CZAVReader& operator*() { return m_reader; }
    CZAVReader* operator->() { return &m_reader; }

private:
    CZAVReader m_reader;
};

void OpaqueCopy(CZAVReader& in, CZAVWriter& out, int n)
{
    DWORD value = 0;
    in.Read(value, n);
    out.Write(value, n);
}

bool OpaqueCopyString(CZAVReader& in, CZAVWriter& out)
{
    std::string text;
    const bool bOk = in.ReadString(text, ZAV_ENCODING_NATIVE);
    out.WriteString(text, ZAV_ENCODING_NATIVE);
    return bOk;
}

// A string stored into a fixed field of nSize bytes (the field written whole, its last byte 0):
// bytes of encoding 3 are copied as they are, other text is converted when it fits.
bool OpaqueCopyFixedString(CZAVReader& in, CZAVWriter& out, int nSize)
{
    const int nEncoding
        = in.GetVersion() >= ZAV_ENCODED_STRINGS_VERSION ? int(in.ReadU8()) : int(ZAV_ENCODING_LATIN1);
    const WORD nCount = in.ReadU16();
    if (!in.RequireCount(nCount, 1))
        return false;
    std::vector<char> field(std::size_t(nSize), 0);
    if (nEncoding == ZAV_ENCODING_NATIVE) {
        in.ReadRaw(field.data(), nSize, nCount);
    } else {
        std::string stored(nCount, '\0');
        in.ReadRaw(stored.data(), nCount, nCount);
        const std::string text = ConvertStringEncoding(stored, nEncoding, ZAV_ENCODING_NATIVE);
        if (text.size() < std::size_t(nSize))
            std::memcpy(field.data(), text.data(), text.size());
    }
    field.back() = 0;
    out.WriteEncodedBytes(field.data(), nSize, ZAV_ENCODING_NATIVE);
    return !in.IsCorrupt();
}

// A string cut to a field of nSize bytes (between characters), as text without terminator.
std::string OpaqueReadBoundedString(CZAVReader& in, int nSize)
{
    std::vector<char> buffer(std::size_t(nSize), 0);
    in.ReadStringToBuffer(buffer.data(), nSize, ZAV_ENCODING_NATIVE);
    return std::string(buffer.data());
}

// --- Instrument templates -----------------------------------------------------------------------------

constexpr int kOpaqueTemplateNameSize = 26;
constexpr int kOpaqueTemplateAbbreviationSize = 12;

struct TOpaqueInstrumentTemplate
{
    std::string name;
    std::string abbreviation;
    int nProgram = 0;
    int nTransposition = 0;
    long nColour = 0;
};

// Text from the first double quote on: the name before the last backslash among the first
// nWindow characters, kept to nKeep bytes. The rest continues after that backslash.
std::string OpaqueTakeQuotedName(std::string& rest, int nWindow, int nKeep)
{
    const std::size_t nQuote = rest.find('"');
    rest = nQuote == std::string::npos ? std::string() : rest.substr(nQuote + 1);
    const std::string window = rest.substr(0, std::size_t(nWindow));
    const std::size_t nSlash = window.rfind('\\');
    if (nSlash == std::string::npos) {
        rest = rest.substr(window.size());
        return std::string();
    }
    std::string name = window.substr(0, std::min<std::size_t>(nSlash, std::size_t(nKeep)));
    rest = rest.substr(nSlash + 1);
    return name;
}

void OpaqueSkipPastComma(std::string& rest)
{
    const std::size_t nComma = rest.find(',');
    rest = nComma == std::string::npos ? std::string() : rest.substr(nComma + 1);
}

long OpaqueNumberBeforeComma(const std::string& rest)
{
    return std::strtol(rest.substr(0, rest.find(',')).c_str(), nullptr, 10);
}

// The built-in default table of the user-interface language, as the template text gives it.
std::vector<TOpaqueInstrumentTemplate> OpaqueParseDefaultTemplates(int& nScheme)
{
    std::vector<TOpaqueInstrumentTemplate> entries;
    QByteArray text = DefaultInstrumentTemplatesForLanguage(GetCurrentLanguageId());
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    const QList<QByteArray> lines = text.split('\n');
    nScheme = 0;
    if (lines.isEmpty())
        return entries;
    std::string header = lines.front().left(1023).toStdString();
    const long nCount = OpaqueNumberBeforeComma(header);
    OpaqueSkipPastComma(header);
    nScheme = int(OpaqueNumberBeforeComma(header));
    for (long i = 0; i < nCount && i < CInstrumentTemplatesBlock::MAX_COUNT && i + 1 < lines.size(); ++i) {
        std::string rest = lines[int(i) + 1].left(1023).toStdString();
        if (OpaqueNumberBeforeComma(rest) != i)
            break;
        TOpaqueInstrumentTemplate entry;
        entry.name = OpaqueTakeQuotedName(rest, 27, 25);
        OpaqueSkipPastComma(rest);
        entry.abbreviation = OpaqueTakeQuotedName(rest, 13, 11);
        OpaqueSkipPastComma(rest);
        entry.nProgram = int(OpaqueNumberBeforeComma(rest));
        OpaqueSkipPastComma(rest);
        entry.nTransposition = int(OpaqueNumberBeforeComma(rest));
        OpaqueSkipPastComma(rest);
        OpaqueSkipPastComma(rest);
        entry.nColour = OpaqueNumberBeforeComma(rest);
        entries.push_back(entry);
    }
    return entries;
}

// --- Text styles --------------------------------------------------------------------------------------

// Stored bytes of one style without encoding bytes: name length, five ints, eight bytes, face
// length, colour and frame.
constexpr int kOpaqueMinStyleSize = 2 + 20 + 8 + 2 + 8;
constexpr int kOpaqueStyleNameSize = 64;
constexpr int kOpaqueStyleFaceSize = 256;
constexpr char kOpaqueDefaultFace[] = "Times New Roman";

struct TOpaqueTextStyle
{
    std::string name;
    std::array<std::int32_t, 5> ints {}; // height, width, escapement, orientation, weight
    std::array<BYTE, 8> bytes {}; // italic, underline, strike-out, character set, precisions...
    std::string face;
    DWORD colour = 0;
    std::int32_t nFrame = 0;

    void Write(CZAVWriter& out) const
    {
        out.WriteString(name, ZAV_ENCODING_NATIVE);
        for (std::int32_t n : ints)
            out.Write(DWORD(n), 4);
        for (BYTE b : bytes)
            out.Write(b, 1);
        out.WriteString(face, ZAV_ENCODING_NATIVE);
        out.Write(colour, 4);
        out.Write(DWORD(nFrame), 4);
    }
};

TOpaqueTextStyle OpaqueRehearsalStyle()
{
    TOpaqueTextStyle style;
    style.name = QCoreApplication::translate("QObject", " Rehearsal Marks").toStdString();
    style.ints = { -16, 0, 0, 0, 700 };
    style.face = kOpaqueDefaultFace;
    style.nFrame = 1;
    return style;
}

// --- Document properties ----------------------------------------------------------------------------

struct TOpaquePropertyEntry
{
    DWORD id = 0;
    // The current form after the id: the type byte and the value (nothing for a command item).
    std::vector<BYTE> form;
};

using TOpaquePropertyMaps = std::array<std::vector<TOpaquePropertyEntry>, 2>;

std::vector<BYTE> OpaqueWrittenBytes(const CZAVWriter& writer)
{
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// The font form of files before version 526: a counted run of bytes copied over the start of the
// in-memory font record (little-endian integers, then the face name).
void OpaqueTranscodeOldFont(CZAVReader& in, CZAVWriter& out)
{
    constexpr int kRecordSize = 284;
    std::array<BYTE, kRecordSize> record {};
    const WORD nCount = in.ReadU16();
    if (!in.RequireCount(nCount, 1))
        return;
    in.ReadRaw(record.data(), kRecordSize, nCount);
    for (int i = 0; i < 5; ++i) {
        const BYTE* p = record.data() + 4 * i;
        out.Write(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24), 4);
    }
    for (int i = 20; i < 28; ++i)
        out.Write(record[std::size_t(i)], 1);
    const char* pFace = reinterpret_cast<const char*>(record.data() + 28);
    out.WriteString(std::string(pFace, strnlen(pFace, kRecordSize - 28)), ZAV_ENCODING_NATIVE);
}

bool OpaqueParseProperties(CZAVReader& in, TOpaquePropertyMaps& maps)
{
    const int nVersion = in.GetVersion();
    for (std::vector<TOpaquePropertyEntry>& map : maps) {
        map.clear();
        for (;;) {
            if (!in.CanRead(4)) {
                in.SetCorrupt();
                return false;
            }
            TOpaquePropertyEntry entry;
            entry.id = in.ReadU32();
            if (entry.id == 0)
                break;
            CZAVWriter form;
            const BYTE type = in.CanRead(1) ? in.GetData()[in.GetPosition()] : 0;
            switch (type) {
            case 'b':
                in.Skip(1);
                form.Write(type, 1);
                OpaqueCopy(in, form, 1);
                break;
            case 'i':
            case 'd':
                in.Skip(1);
                form.Write(type, 1);
                form.Write(nVersion < kOpaqueWidePropertiesVersion ? in.ReadU8() : in.ReadU32(), 4);
                break;
            case '2':
                in.Skip(1);
                form.Write(type, 1);
                OpaqueCopy(in, form, 4);
                break;
            case 's':
            case 'p':
                in.Skip(1);
                form.Write(type, 1);
                OpaqueCopyString(in, form);
                break;
            case 'f':
                in.Skip(1);
                form.Write(type, 1);
                if (nVersion < kOpaqueFontFormVersion) {
                    OpaqueTranscodeOldFont(in, form);
                } else {
                    for (int i = 0; i < 5; ++i)
                        OpaqueCopy(in, form, 4);
                    for (int i = 0; i < 8; ++i)
                        OpaqueCopy(in, form, 1);
                    form.WriteString(OpaqueReadBoundedString(in, kOpaqueStyleFaceSize), ZAV_ENCODING_NATIVE);
                }
                break;
            case 'a':
                in.Skip(1);
                form.Write(type, 1);
                break;
            default:
                // A command item: nothing follows its id.
                break;
            }
            if (in.IsCorrupt())
                return false;
            entry.form = OpaqueWrittenBytes(form);
            map.push_back(std::move(entry));
        }
    }
    return true;
}

void OpaqueWriteProperties(const TOpaquePropertyMaps& maps, CZAVWriter& out)
{
    for (const std::vector<TOpaquePropertyEntry>& map : maps) {
        for (const TOpaquePropertyEntry& entry : map) {
            out.Write(entry.id, 4);
            for (BYTE b : entry.form)
                out.Write(b, 1);
        }
        out.Write(0, 4);
    }
}

} // namespace

// --- COpaqueBlock -------------------------------------------------------------------------------------

bool COpaqueBlock::Read(CZAVReader& reader)
{
    CZAVWriter out;
    if (!Transcode(reader, out) || reader.IsCorrupt() || out.HasError()) {
        reader.SetCorrupt();
        return false;
    }
    SetBytes(out);
    return true;
}

void COpaqueBlock::Write(CZAVWriter& writer) const
{
    for (BYTE b : m_bytes)
        writer.Write(b, 1);
}

void COpaqueBlock::SetBytes(const CZAVWriter& writer)
{
    m_bytes.assign(writer.GetData(), writer.GetData() + writer.GetLength());
    OnBytesChanged();
}

// --- CInstrumentTemplatesBlock ------------------------------------------------------------------------

CInstrumentTemplatesBlock::CInstrumentTemplatesBlock()
{
    int nScheme = 0;
    const std::vector<TOpaqueInstrumentTemplate> entries = OpaqueParseDefaultTemplates(nScheme);
    CZAVWriter out;
    out.Write(DWORD(entries.size()), 2);
    out.Write(DWORD(nScheme), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TOpaqueInstrumentTemplate& entry = entries[i];
        out.Write(DWORD(i), 2);
        char name[kOpaqueTemplateNameSize] = {};
        std::memcpy(name, entry.name.data(), std::min<std::size_t>(entry.name.size(), sizeof(name) - 1));
        out.WriteEncodedBytes(name, kOpaqueTemplateNameSize, ZAV_ENCODING_NATIVE);
        char abbreviation[kOpaqueTemplateAbbreviationSize] = {};
        std::memcpy(abbreviation, entry.abbreviation.data(),
            std::min<std::size_t>(entry.abbreviation.size(), sizeof(abbreviation) - 1));
        out.WriteEncodedBytes(abbreviation, kOpaqueTemplateAbbreviationSize, ZAV_ENCODING_NATIVE);
        out.Write(DWORD(entry.nProgram), 2);
        out.Write(DWORD(entry.nTransposition), 2);
        out.Write(DWORD(entry.nColour), 4);
    }
    SetBytes(out);
}

bool CInstrumentTemplatesBlock::Transcode(CZAVReader& in, CZAVWriter& out) const
{
    const WORD nCount = in.ReadU16();
    // A table holds at most 256 entries.
    if (nCount > MAX_COUNT) {
        in.SetCorrupt();
        return false;
    }
    out.Write(nCount, 2);
    OpaqueCopy(in, out, 2);
    for (WORD i = 0; i < nCount && !in.IsCorrupt(); ++i) {
        OpaqueCopy(in, out, 2);
        OpaqueCopyFixedString(in, out, kOpaqueTemplateNameSize);
        OpaqueCopyFixedString(in, out, kOpaqueTemplateAbbreviationSize);
        OpaqueCopy(in, out, 2);
        OpaqueCopy(in, out, 2);
        OpaqueCopy(in, out, 4);
    }
    return !in.IsCorrupt();
}

int CInstrumentTemplatesBlock::GetCount() const
{
    COpaqueCurrentReader in(m_bytes);
    return in->ReadU16();
}

// Entries have a fixed size in the current form.
constexpr int kOpaqueTemplateEntrySize
    = 2 + 3 + kOpaqueTemplateNameSize + 3 + kOpaqueTemplateAbbreviationSize + 8;

CString CInstrumentTemplatesBlock::GetName(int nIndex, bool bAbbreviation) const
{
    COpaqueCurrentReader in(m_bytes);
    const int nCount = in->ReadU16();
    in->ReadU16();
    if (nIndex < 0 || nIndex >= nCount)
        return CString();
    in->Skip(nIndex * kOpaqueTemplateEntrySize + 2);
    CString name;
    in->ReadCString(name, ZAV_ENCODING_NATIVE);
    if (!bAbbreviation)
        return name;
    in->ReadCString(name, ZAV_ENCODING_NATIVE);
    return name;
}

int CInstrumentTemplatesBlock::GetProgram(int nIndex) const
{
    COpaqueCurrentReader in(m_bytes);
    const int nCount = in->ReadU16();
    in->ReadU16();
    if (nIndex < 0 || nIndex >= nCount)
        return -1;
    in->Skip(nIndex * kOpaqueTemplateEntrySize + 2);
    CString name;
    in->ReadCString(name, ZAV_ENCODING_NATIVE);
    in->ReadCString(name, ZAV_ENCODING_NATIVE);
    return int(in->ReadU16());
}

// --- CTextStylesBlock ---------------------------------------------------------------------------------

CTextStylesBlock::CTextStylesBlock()
{
    struct TDefault
    {
        UINT nNameId;
        std::int32_t nHeight;
        std::int32_t nWeight;
        BYTE italic;
        BYTE charSet;
        DWORD colour;
    };
    static const TDefault kDefaults[] = {
        { 24580, -16, 0, 0, 1, 0 },
        { 24581, -13, 0, 0, 1, 0x00FF0000 },
        { 33209, -32, 700, 1, 1, 0 },
        { 33208, -18, 700, 1, 1, 0 },
        { 33210, -12, 700, 1, 1, 0 },
    };
    CZAVWriter out;
    out.Write(6, 4);
    for (const TDefault& entry : kDefaults) {
        TOpaqueTextStyle style;
        style.name = std::string(GetResourceString(entry.nNameId).GetString());
        style.ints = { entry.nHeight, 0, 0, 0, entry.nWeight };
        style.bytes[0] = entry.italic;
        style.bytes[3] = entry.charSet;
        style.face = kOpaqueDefaultFace;
        style.colour = entry.colour;
        style.Write(out);
    }
    OpaqueRehearsalStyle().Write(out);
    SetBytes(out);
}

bool CTextStylesBlock::Transcode(CZAVReader& in, CZAVWriter& out) const
{
    const DWORD nCount = in.ReadU32();
    if (!in.RequireCount(nCount, kOpaqueMinStyleSize))
        return false;
    std::vector<TOpaqueTextStyle> styles;
    styles.reserve(nCount);
    for (DWORD i = 0; i < nCount && !in.IsCorrupt(); ++i) {
        TOpaqueTextStyle style;
        style.name = OpaqueReadBoundedString(in, kOpaqueStyleNameSize);
        for (std::int32_t& n : style.ints)
            in.Read(n, 4);
        for (BYTE& b : style.bytes)
            b = in.ReadU8();
        style.face = OpaqueReadBoundedString(in, kOpaqueStyleFaceSize);
        style.colour = in.ReadU32();
        in.Read(style.nFrame, 4);
        styles.push_back(style);
    }
    if (in.IsCorrupt())
        return false;
    if (in.GetVersion() < REHEARSAL_STYLE_VERSION) {
        if (styles.size() > 5) {
            styles.insert(styles.begin() + 5, OpaqueRehearsalStyle());
        } else {
            styles.resize(5);
            styles.push_back(OpaqueRehearsalStyle());
        }
    }
    out.Write(DWORD(styles.size()), 4);
    for (const TOpaqueTextStyle& style : styles)
        style.Write(out);
    return true;
}

int CTextStylesBlock::GetCount() const
{
    COpaqueCurrentReader in(m_bytes);
    return int(in->ReadU32());
}

CString CTextStylesBlock::GetName(int nIndex) const
{
    COpaqueCurrentReader in(m_bytes);
    const DWORD nCount = in->ReadU32();
    if (nIndex < 0 || DWORD(nIndex) >= nCount)
        return CString();
    CString name;
    for (int i = 0; i <= nIndex; ++i) {
        in->ReadCString(name, ZAV_ENCODING_NATIVE);
        in->Skip(28);
        std::string face;
        in->ReadString(face, ZAV_ENCODING_NATIVE);
        in->Skip(8);
    }
    return name;
}

// --- CDrumTrackBlock ----------------------------------------------------------------------------------

CDrumTrackBlock::CDrumTrackBlock()
{
    Clear();
}

void CDrumTrackBlock::Clear()
{
    CZAVWriter out;
    out.Write(0, 2);
    SetBytes(out);
}

bool CDrumTrackBlock::Transcode(CZAVReader& in, CZAVWriter& out) const
{
    const WORD nCount = in.ReadU16();
    // An entry is at least its two measure numbers and a string length.
    if (!in.RequireCount(nCount, 10))
        return false;
    out.Write(nCount, 2);
    for (WORD i = 0; i < nCount && !in.IsCorrupt(); ++i) {
        OpaqueCopy(in, out, 4);
        OpaqueCopy(in, out, 4);
        OpaqueCopyString(in, out);
    }
    return !in.IsCorrupt();
}

int CDrumTrackBlock::GetCount() const
{
    COpaqueCurrentReader in(m_bytes);
    return in->ReadU16();
}

// --- CDocumentPropertiesBlock -------------------------------------------------------------------------

CDocumentPropertiesBlock::CDocumentPropertiesBlock()
{
    CZAVWriter out;
    out.Write(0, 4);
    out.Write(0, 4);
    SetBytes(out);
}

bool CDocumentPropertiesBlock::Transcode(CZAVReader& in, CZAVWriter& out) const
{
    TOpaquePropertyMaps maps;
    if (!OpaqueParseProperties(in, maps))
        return false;
    OpaqueWriteProperties(maps, out);
    return true;
}

bool CDocumentPropertiesBlock::FindInt(DWORD id, int& nValue) const
{
    const auto it = m_ints.find(id);
    if (it == m_ints.end())
        return false;
    nValue = it->second;
    return true;
}

void CDocumentPropertiesBlock::OnBytesChanged()
{
    m_ints.clear();
    COpaqueCurrentReader in(m_bytes);
    TOpaquePropertyMaps maps;
    if (!OpaqueParseProperties(*in, maps))
        return;
    for (const TOpaquePropertyEntry& entry : maps[0]) {
        const std::vector<BYTE>& form = entry.form;
        if (form.empty())
            continue;
        const std::int32_t nValue32 = form.size() >= 5 ? std::int32_t((DWORD(form[1]) << 24)
                                          | (DWORD(form[2]) << 16) | (DWORD(form[3]) << 8) | DWORD(form[4]))
                                                       : 0;
        switch (form[0]) {
        case 'b':
            m_ints.emplace(entry.id, form.size() > 1 && form[1] != 0 ? 1 : 0);
            break;
        case 'i':
        case '2':
            m_ints.emplace(entry.id, nValue32);
            break;
        case 'd':
            m_ints.emplace(entry.id, nValue32 / 100);
            break;
        default:
            break;
        }
    }
}

void CDocumentPropertiesBlock::SetInt(DWORD id, int nValue)
{
    if (id == 0)
        return;
    COpaqueCurrentReader in(m_bytes);
    TOpaquePropertyMaps maps;
    if (!OpaqueParseProperties(*in, maps))
        return;
    TOpaquePropertyEntry entry;
    entry.id = id;
    entry.form = { BYTE('i'), BYTE(DWORD(nValue) >> 24), BYTE(DWORD(nValue) >> 16), BYTE(DWORD(nValue) >> 8),
        BYTE(nValue) };
    std::vector<TOpaquePropertyEntry>& map = maps[0];
    const auto it = std::lower_bound(map.begin(), map.end(), id,
        [](const TOpaquePropertyEntry& each, DWORD key) { return each.id < key; });
    if (it != map.end() && it->id == id)
        *it = entry;
    else
        map.insert(it, entry);
    CZAVWriter out;
    OpaqueWriteProperties(maps, out);
    SetBytes(out);
}

// --- Extra block ----------------------------------------------------------------------------------------

bool SkipExtraBlock(CZAVReader& reader)
{
    if (reader.ReadU8() == 0)
        return !reader.IsCorrupt();
    reader.ReadU32();
    const DWORD nBytes = reader.ReadU32();
    if (!reader.RequireCount(nBytes, 1) || !reader.Skip(int(nBytes)))
        return false;
    const DWORD nPairs = reader.ReadU32();
    if (!reader.RequireCount(nPairs, 2) || !reader.Skip(int(nPairs * 2)))
        return false;
    for (int nList = 0; nList < 2; ++nList) {
        const DWORD nEntries = reader.ReadU32();
        if (!reader.RequireCount(nEntries, 1))
            return false;
        for (DWORD i = 0; i < nEntries && !reader.IsCorrupt(); ++i) {
            if (reader.ReadU8() != 0)
                reader.Skip(8);
        }
    }
    return !reader.IsCorrupt();
}

} // namespace qm
