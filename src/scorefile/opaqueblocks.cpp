/*
 * Turns the property maps of a score file from the form of the file's version into the current
 * form and keeps them as bytes. Reading runs from Read through Transcode to SetBytes, which
 * replaces the bytes and then calls OnBytesChanged so that the integer lookup is rebuilt from
 * them. One parser serves both the stored data and the held bytes, so whatever the writer puts out
 * must parse again as the current version. SetInt edits the same way: parse all, change one entry,
 * write all. SkipExtraBlock stands apart and only moves a reader past its data.
 */
#include "scorefile/opaqueblocks.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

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
        // The parser picks value widths and the font form by version, so held bytes must be read
        // as the current one.
        m_reader.SetVersion(ZAV_CURRENT_VERSION);
    }
    CZAVReader& operator*() { return m_reader; }
    CZAVReader* operator->() { return &m_reader; }

private:
    CZAVReader m_reader;
};

// Carries one value of n bytes through a DWORD, so n must not exceed 4; the callers here use 1 and
// 4.
void OpaqueCopy(CZAVReader& in, CZAVWriter& out, int n)
{
    DWORD value = 0;
    in.Read(value, n);
    out.Write(value, n);
}

// Writes the text even when the read fails. The parser ignores the result and relies on its
// IsCorrupt check after the switch.
bool OpaqueCopyString(CZAVReader& in, CZAVWriter& out)
{
    std::string text;
    const bool bOk = in.ReadString(text, ZAV_ENCODING_NATIVE);
    out.WriteString(text, ZAV_ENCODING_NATIVE);
    return bOk;
}

// A string cut to a field of nSize bytes (between characters), as text without terminator.
std::string OpaqueReadBoundedString(CZAVReader& in, int nSize)
{
    // The buffer starts as zeros, and the returned string ends at the first zero byte.
    std::vector<char> buffer(std::size_t(nSize), 0);
    in.ReadStringToBuffer(buffer.data(), nSize, ZAV_ENCODING_NATIVE);
    return std::string(buffer.data());
}

// The size of a font's face-name field.
constexpr int kOpaqueStyleFaceSize = 256;

// --- Document properties ----------------------------------------------------------------------------

struct TOpaquePropertyEntry
{
    // Never 0 in a parsed or stored entry, because 0 marks the end of a map.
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
    // Five 4-byte integers, eight single bytes and a 256-byte face name: 20 + 8 + 256 = 284.
    constexpr int kRecordSize = 284;
    // Zeros stand in for whatever a short run leaves out: a run of 24 bytes fills the integers and
    // four of the single bytes, and the face name is empty.
    std::array<BYTE, kRecordSize> record {};
    const WORD nCount = in.ReadU16();
    if (!in.RequireCount(nCount, 1))
        return;
    in.ReadRaw(record.data(), kRecordSize, nCount);
    for (int i = 0; i < 5; ++i) {
        const BYTE* p = record.data() + 4 * i;
        // Put together byte by byte, so the result does not depend on the machine's byte order: F4
        // FF FF FF gives 0xFFFFFFF4.
        out.Write(DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24), 4);
    }
    for (int i = 20; i < 28; ++i)
        out.Write(record[std::size_t(i)], 1);
    const char* pFace = reinterpret_cast<const char*>(record.data() + 28);
    // A name that fills its field has no terminator, so the search for one stops after 256 bytes.
    out.WriteString(std::string(pFace, strnlen(pFace, kRecordSize - 28)), ZAV_ENCODING_NATIVE);
}

// Fills both maps in stored order, each value already widened to the current form. On false the
// maps may be partly filled and must not be used.
bool OpaqueParseProperties(CZAVReader& in, TOpaquePropertyMaps& maps)
{
    const int nVersion = in.GetVersion();
    for (std::vector<TOpaquePropertyEntry>& map : maps) {
        map.clear();
        for (;;) {
            // Only the id 0 closes a map, so data that ends before it is damage and not an end.
            if (!in.CanRead(4)) {
                in.SetCorrupt();
                return false;
            }
            TOpaquePropertyEntry entry;
            entry.id = in.ReadU32();
            if (entry.id == 0)
                break;
            CZAVWriter form;
            // Peeks without moving on, because a command item has no type byte: what follows its
            // id is then the next id, and must be left for the next round.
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
                // One byte before version 528 and four since, but written as four in either case:
                // 'i' 05 becomes 'i' 00 00 00 05.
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
                    // The same sequence that OpaqueTranscodeOldFont writes, so both branches leave
                    // one form behind.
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
            // The cases do not check their own reads; this one test after the switch keeps a
            // damaged entry out of the map.
            if (in.IsCorrupt())
                return false;
            entry.form = OpaqueWrittenBytes(form);
            map.push_back(std::move(entry));
        }
    }
    return true;
}

// Writes the end mark for an empty map too, so two empty maps come to eight zero bytes.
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
    // A separate writer takes the result, so a failure halfway cannot touch the held bytes.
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
    // Comes after the assignment because the override parses m_bytes.
    OnBytesChanged();
}

// --- CDocumentPropertiesBlock -------------------------------------------------------------------------

CDocumentPropertiesBlock::CDocumentPropertiesBlock()
{
    // Two end marks and no entries. The SetBytes call below reaches this class's own
    // OnBytesChanged, as virtual calls in a constructor do not go to a further derived class.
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

// Leaves nValue untouched when it returns false.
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
    // Cleared before parsing, so bytes that fail to parse leave no stale values to be found.
    m_ints.clear();
    COpaqueCurrentReader in(m_bytes);
    TOpaquePropertyMaps maps;
    if (!OpaqueParseProperties(*in, maps))
        return;
    for (const TOpaquePropertyEntry& entry : maps[0]) {
        const std::vector<BYTE>& form = entry.form;
        if (form.empty())
            continue;
        // The value follows the type byte, highest byte first: 00 00 01 2C is 300. A bool form has
        // only two bytes, gets 0 here and is read from form[1] below.
        const std::int32_t nValue32 = form.size() >= 5 ? std::int32_t((DWORD(form[1]) << 24)
                                          | (DWORD(form[2]) << 16) | (DWORD(form[3]) << 8) | DWORD(form[4]))
                                                       : 0;
        switch (form[0]) {
        case 'b':
            // emplace does not overwrite, so of several numeric entries with one id the first
            // counts.
            m_ints.emplace(entry.id, form.size() > 1 && form[1] != 0 ? 1 : 0);
            break;
        case 'i':
        case '2':
            m_ints.emplace(entry.id, nValue32);
            break;
        case 'd':
            // Hundredths become whole units, cut toward zero: 1250 gives 12 and -150 gives -1.
            m_ints.emplace(entry.id, nValue32 / 100);
            break;
        default:
            break;
        }
    }
}

void CDocumentPropertiesBlock::SetInt(DWORD id, int nValue)
{
    // An entry with the id 0 would be read back as the end of the dialog map, and its value as
    // part of the hidden map.
    if (id == 0)
        return;
    COpaqueCurrentReader in(m_bytes);
    TOpaquePropertyMaps maps;
    if (!OpaqueParseProperties(*in, maps))
        return;
    TOpaquePropertyEntry entry;
    entry.id = id;
    // The layout OnBytesChanged decodes: -2 is stored as 'i' FF FF FF FE.
    entry.form = { BYTE('i'), BYTE(DWORD(nValue) >> 24), BYTE(DWORD(nValue) >> 16), BYTE(DWORD(nValue) >> 8),
        BYTE(nValue) };
    std::vector<TOpaquePropertyEntry>& map = maps[0];
    // The search needs ascending ids, and inserting at its result keeps them so: 5 goes between 3
    // and 8.
    const auto it = std::lower_bound(map.begin(), map.end(), id,
        [](const TOpaquePropertyEntry& each, DWORD key) { return each.id < key; });
    if (it != map.end() && it->id == id)
        *it = entry;
    else
        map.insert(it, entry);
    CZAVWriter out;
    OpaqueWriteProperties(maps, out);
    // Also rebuilds m_ints, so FindInt sees the new value at once.
    SetBytes(out);
}

// --- Extra block ----------------------------------------------------------------------------------------

bool SkipExtraBlock(CZAVReader& reader)
{
    if (reader.ReadU8() == 0)
        return !reader.IsCorrupt();
    reader.ReadU32();
    const DWORD nBytes = reader.ReadU32();
    // The count is checked before it is cast to int and used as a distance.
    if (!reader.RequireCount(nBytes, 1) || !reader.Skip(int(nBytes)))
        return false;
    const DWORD nPairs = reader.ReadU32();
    // Checked as two-byte items before the multiplication, which could wrap in a DWORD: 0x80000001
    // * 2 gives 2.
    if (!reader.RequireCount(nPairs, 2) || !reader.Skip(int(nPairs * 2)))
        return false;
    for (int nList = 0; nList < 2; ++nList) {
        const DWORD nEntries = reader.ReadU32();
        // An entry takes at least its flag byte, hence the size of 1; one with a flag other than 0
        // takes nine bytes.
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
