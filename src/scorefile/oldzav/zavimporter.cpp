/*
 * Builds score objects from an old-format score file. Import() reads the header tables, then
 * ReadPart(), ReadPage() and ReadLine() descend the file in storage order, and a false result
 * anywhere ends the import. For each line, BuildLine() derives the bar columns, barlines and
 * measures from the first staff's records, after which ConvertStaffBlock() turns each staff's
 * records into symbols. That conversion depends on record order: the current event, stem and note
 * are kept in members, and maps keyed by nLink join records that belong to one tie, beam, tuplet,
 * arpeggio or pedal. Objects refer to each other by object id.
 */
#include "scorefile/oldzav/zavimporter.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "layout/pagetemplate.h"
#include "resources/resourcestrings.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/measuresimpleposchunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/textstylemgr.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scorefile/opaqueblocks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qm {

namespace {

// The array parameter accepts a literal of exactly four characters plus its terminator. Being
// constexpr, the result can serve as a case label in the switches below.
constexpr DWORD ImpTag(const char (&text)[5])
{
    return MakeZAVTag(text);
}

constexpr UINT kIdsDefaultStyle = 24580; // "Default"
constexpr UINT kIdsLyricStyle = 24581; // "Lyric"
constexpr int kOldStyleSize = 132;
// The smallest staff entry and staff record of a part, for checking counts against the bytes left.
constexpr int kMinStaffEntry = 11;
// Also used as the lower bound for a whole part when Import() checks the part count.
constexpr int kMinStaffRecord = 12;
// The terms mirror the reads of ReadPage(), from the skipped leading bytes to the line count.
constexpr int kMinPage = 2 + 22 + 2 + 2 + 2;
// Checked before every object record, so a block without its 'send' record ends with an error once
// the data runs out.
constexpr int kMinRecord = 7;
// Spanner data, end records and vertical words carry this bit for their own staff.
constexpr int kOwnStaffWordBit = 0x8000000;
// The same bit as kOwnStaffWordBit, eight places lower, because a step code is a vertical word
// shifted right by 8.
constexpr int kOwnStaffCodeBit = 0x80000;
// The word for y = 0. Words fall as y grows down the page, by 512 for each staff space, so two
// spaces down is 8389632, which is step code 32772 (8389632 / 256).
constexpr int kMiddleWord = 8390656;

// Sign-extends the 16-bit value: a stored 0xFFFF comes back as -1, which ReadPart() uses to mean
// "no template".
int ImpReadS16(CZAVReader& reader)
{
    return int(std::int16_t(reader.ReadU16()));
}

// A two-bit articulation field: high bit set gives -1 (above) with the low bit clear, +1 (below)
// with both set; 0 otherwise.
int OldArticulationSide(int nBits)
{
    // Only the two lowest bits count, so callers may shift a packed byte without masking off the
    // fields above.
    if ((nBits & 2) == 0)
        return 0;
    return (nBits & 1) ? 1 : -1;
}

// Converts a page-unit height y into a vertical word, where s is the staff space in the same
// units. With y equal to s the result is 8390656 - 512 = 8390144. The product is taken in 64 bits
// so that it cannot overflow, and s must not be zero; ReadLine() sees to that.
int OldVerticalWord(int y, int s)
{
    return kMiddleWord - int(std::int64_t(y) * 512 / s);
}

} // namespace

CZAVImporter::CZAVImporter(
    CZAVReader& reader, CScore& score, CScoreObjectList& objects, std::vector<DWORD>& partIds)
    : m_reader(reader)
    , m_score(score)
    , m_objects(objects)
    , m_partIds(partIds)
    , m_nVersion(reader.GetVersion())
{
    const QString fileName = QString::fromUtf8(reader.GetFileName().GetString());
    // The folder is needed later to resolve relative image paths in ReadPage(). A reader without a
    // file name leaves it empty, and such paths then stay relative.
    if (!fileName.isEmpty()) {
        const QByteArray folder = QFileInfo(fileName).absolutePath().toUtf8();
        m_strFolder = CString(folder.constData(), folder.size());
    }
}

CZAVImporter::~CZAVImporter() = default;

DWORD CZAVImporter::NextId()
{
    return NextObjectId(m_counter);
}

// Several old codes collapse into one barline kind. A code not listed becomes kind 1, which is
// also the kind BuildLine() uses for a barline it has to make up itself.
int CZAVImporter::BarlineKindFromCode(int nCode)
{
    switch (nCode) {
    case 131:
    case 146:
        return 2;
    case 132:
    case 133:
    case 142:
        return 3;
    case 134:
    case 136:
    case 143:
        return 4;
    case 135:
    case 137:
    case 144:
        return 5;
    case 138:
    case 139:
    case 140:
    case 145:
        return 6;
    default:
        return 1;
    }
}

// The listed ratios are written with the first number alone, others in full: 3 and 2 give "3",
// while 5 and 3 give "5:3".
CString CZAVImporter::TupletText(int nCount, int nBase)
{
    static const int kShort[][2] = { { 2, 3 }, { 3, 2 }, { 4, 3 }, { 5, 4 }, { 6, 4 }, { 7, 2 } };
    CString text;
    for (const auto& pair : kShort) {
        if (pair[0] == nCount && pair[1] == nBase) {
            text.Format("%i", nCount);
            return text;
        }
    }
    text.Format("%i:%i", nCount, nBase);
    return text;
}

// Builds a bit set in which bit 0 stands for the first ending. Starting at 1 with a count of 2
// sets bits 0 and 1, giving 3; starting at 2 with a count of 1 gives 2. A start of 0 or a count of
// 0 gives an empty mask.
DWORD CZAVImporter::EndingsMask(int nFirstEnding, int nCount)
{
    DWORD mask = 0;
    if (nFirstEnding <= 0)
        return 0;
    // The limit of 32 keeps the shift inside the width of the mask; endings beyond it are dropped.
    for (int nBit = nFirstEnding - 1; nBit <= nFirstEnding + nCount - 2 && nBit < 32; ++nBit)
        mask |= DWORD(1) << nBit;
    return mask;
}

// Finds the step code for a rest. Codes below 4 are measured at the bottom of the box, the others
// at its middle.
int CZAVImporter::RestBasePitch(int nCode, int y1, int y2, int s)
{
    const int h = nCode < 4 ? y2 : (y1 + y2) / 2;
    const int a = int(std::int64_t(h) * 512 / s);
    // The constant is the word for y = 0 plus 119, so the shift rounds roughly to the nearest step
    // instead of always down. With s = 10 and h = 20, a is 1024 and the result is 32772.
    const int b = (8390775 - a) >> 8;
    // A rest within one step of 32772 is snapped onto it, so small offsets in the old drawing do
    // not leave it slightly off centre. With s = 10 and h = 25 the raw code is 32771 and becomes
    // 32772.
    return (b >= 32771 && b <= 32773 ? 32772 : b) | kOwnStaffCodeBit;
}

bool CZAVImporter::ReadBoundedString(CString& text, int nMaxBytes)
{
    // One extra zero byte guarantees a terminator even when the string fills all nMaxBytes.
    std::vector<char> buffer(std::size_t(nMaxBytes) + 1, 0);
    const bool bOk = m_reader.ReadStringToBuffer(buffer.data(), nMaxBytes, ZAV_ENCODING_NATIVE);
    text = CString(buffer.data());
    return bOk;
}

// Sorts the note heads of every stem in the list. Import() does not call it, so it is a separate
// pass to run once the notes are linked to their stems.
void CZAVImporter::FinishLinkedObjects(const CScoreObjectList& objects)
{
    for (CScoreObject* pObject : objects) {
        if (pObject->GetTag() == CStemChunk::TAG)
            if (auto* pStem = dynamic_cast<CStemChunk*>(pObject))
                pStem->SortNoteHeads();
    }
}

// The version tests must stay in file order: each one skips a field that exists from that version
// on, and a wrong skip would shift everything read afterwards.
bool CZAVImporter::Import()
{
    if (!ReadScoreHeader())
        return false;
    const int nParts = m_reader.ReadU16();
    CString strTitle;
    CString strComposer;
    ReadBoundedString(strTitle, 48);
    ReadBoundedString(strComposer, 48);
    m_score.SetTitle(strTitle);
    m_score.SetComposer(strComposer);
    if (m_nVersion >= 286)
        m_reader.Skip(2);
    m_reader.Skip(2);
    if (m_nVersion >= 265)
        m_reader.Skip(2);
    // This block carries its own length, so the inner read supplies the number of bytes to skip.
    if (m_nVersion >= 271)
        m_reader.Skip(m_reader.ReadU16());
    if (m_nVersion >= OldZav::TEMPLATES_VERSION)
        m_reader.Skip(518);
    if (m_nVersion >= 287)
        m_reader.Skip(33);
    // The part count was read before the strings, but it is compared with the remaining bytes only
    // here, where the part records begin.
    if (m_reader.IsCorrupt() || !m_reader.RequireCount(nParts, kMinStaffRecord))
        return false;
    for (int i = 0; i < nParts; ++i) {
        if (!ReadPart())
            return false;
    }
    return !m_reader.IsCorrupt();
}

// Loads the text styles over a copy of the score's own and stores the copy back at the end, so a
// count that fails the check leaves the score's styles as they were.
bool CZAVImporter::ReadTextStyles()
{
    if (m_nVersion < OldZav::STYLES_VERSION)
        return true;
    const int nCount = m_reader.ReadU16();
    const bool bOwnStyles = m_nVersion >= OldZav::OWN_STYLES_VERSION;
    // Files without their own style set still store at least two records, even when the count says
    // fewer, so a count of 0 means 264 bytes to read.
    const int nStored = bOwnStyles ? nCount : std::max(nCount, 2);
    if (!m_reader.RequireCount(nStored, kOldStyleSize))
        return false;
    // A score keeps at least its default styles: texts refer to them by index.
    if (nStored == 0)
        return true;
    CETextStyleMgr styles = m_score.GetTextStyles();
    // In the older layout three slots are inserted after the first two. With 4 stored records the
    // table has 7 entries: records 0 and 1 stay in place, records 2 and 3 go to 5 and 6, and slots
    // 2 to 4 are not filled from the file.
    styles.SetSize(bOwnStyles ? nStored : nStored + 3);
    for (int i = 0; i < nStored; ++i) {
        // Record layout by offset: name at 0, the numeric and byte fields of the font from 64,
        // face name at 92, colour at 124 and frame at 128, which makes 132 bytes.
        BYTE raw[kOldStyleSize] = {};
        m_reader.ReadRaw(raw, kOldStyleSize, kOldStyleSize);
        tagETextStyle style {};
        // Assembles the value from single bytes, lowest first, so the result does not depend on
        // the byte order or alignment rules of the machine.
        const auto little32 = [&raw](int nAt) {
            return LONG(std::int32_t(DWORD(raw[nAt]) | (DWORD(raw[nAt + 1]) << 8)
                | (DWORD(raw[nAt + 2]) << 16) | (DWORD(raw[nAt + 3]) << 24)));
        };
        // The name and the face are fixed raw fields without a guaranteed terminator.
        const QByteArray name = QString::fromLatin1(
            reinterpret_cast<const char*>(raw), int(strnlen(reinterpret_cast<const char*>(raw), 64)))
                                    .toUtf8();
        style.SetName(name.constData());
        style.lf.lfHeight = little32(64);
        style.lf.lfWidth = little32(68);
        style.lf.lfEscapement = little32(72);
        style.lf.lfOrientation = little32(76);
        style.lf.lfWeight = little32(80);
        style.lf.lfItalic = raw[84];
        style.lf.lfUnderline = raw[85];
        style.lf.lfStrikeOut = raw[86];
        style.lf.lfCharSet = raw[87];
        style.lf.lfOutPrecision = raw[88];
        style.lf.lfClipPrecision = raw[89];
        style.lf.lfQuality = raw[90];
        style.lf.lfPitchAndFamily = raw[91];
        // At most 31 of the 32 face bytes are used, leaving room for the terminator of a font face
        // name.
        const QByteArray face = QString::fromLatin1(reinterpret_cast<const char*>(raw + 92),
            int(strnlen(reinterpret_cast<const char*>(raw + 92), 31)))
                                    .toUtf8();
        style.SetFaceName(face.constData());
        style.crColor = DWORD(little32(124));
        style.nFrame = little32(128);
        int nIndex = i;
        if (!bOwnStyles) {
            // The first two styles of the older layout get names from the program's resources,
            // whatever name the file holds for them.
            if (i == 0)
                style.SetName(GetResourceString(kIdsDefaultStyle).GetString());
            else if (i == 1)
                style.SetName(GetResourceString(kIdsLyricStyle).GetString());
            else
                nIndex = i + 3;
        }
        styles.SetAt(nIndex, style);
    }
    for (int i = 0; i < styles.GetSize(); ++i) {
        tagETextStyle style = styles.GetAt(i);
        // In a LOGFONT a negative height means character height, not cell height. Taking the
        // absolute value first makes 12 and -12 both end as -12, and a zero width lets the font
        // choose its natural proportions. The loop covers the slots that were not read from the
        // file too.
        style.lf.lfHeight = -std::abs(style.lf.lfHeight);
        style.lf.lfWidth = 0;
        styles.SetAt(i, style);
    }
    m_score.SetTextStyles(styles);
    return !m_reader.IsCorrupt();
}

// The styles come first in the file, then the staff sizes, the instruments and the drum track. The
// instruments must be stored in the score before any part is read, because ReadPart() checks
// template indexes against their count.
bool CZAVImporter::ReadScoreHeader()
{
    if (!ReadTextStyles())
        return false;
    const int nSizes = ImpReadS16(m_reader);
    // Without sizes the table stays empty, and ReadLine() then treats each staff entry as out of
    // range.
    if (nSizes > 0) {
        if (!m_reader.RequireCount(nSizes, 4))
            return false;
        for (int i = 0; i < nSizes; ++i) {
            // Each size is a pair and only its second number is kept. Entries must stay in file
            // order, since a staff entry picks its height by position. The table is only appended
            // to, so one importer serves one file.
            ImpReadS16(m_reader);
            m_staffSizes.push_back(ImpReadS16(m_reader));
        }
    }
    // Works on a copy that is put back only after a successful read.
    CInstrumentTemplates instruments = m_score.GetInstrumentTemplates();
    if (!instruments.ReadRecord(m_reader))
        return false;
    m_score.SetInstrumentTemplates(instruments);
    if (m_nVersion >= OldZav::DRUM_PATTERNS_VERSION) {
        CDrumTrack drums;
        if (!drums.Read(m_reader))
            return false;
        m_score.SetDrumTrack(drums, nullptr);
    }
    m_reader.Skip(22);
    if (!SkipOldTemplateEntries())
        return false;
    return !m_reader.IsCorrupt();
}

// Files older than staff templates carry a table of fixed-size entries here, which nothing reads.
bool CZAVImporter::SkipOldTemplateEntries()
{
    // Used for the score header and again for every part; newer files have nothing to skip in
    // either place.
    if (m_nVersion >= OldZav::TEMPLATES_VERSION)
        return true;
    m_reader.Skip(4);
    const int nEntries = m_reader.ReadU16();
    const int nEntrySize = m_nVersion < OldZav::VOICE_INSTRUMENTS_VERSION ? 15 : 11;
    // The count is checked before it is multiplied. The largest 16-bit count times 15 is 983025,
    // so the product fits an int.
    if (!m_reader.RequireCount(nEntries, nEntrySize))
        return false;
    m_reader.Skip(nEntries * nEntrySize);
    return true;
}

// Reads one part: first a fixed record for every staff, then a second table with the template or
// names of the same staves, then the pages. The two staff tables run in the same order, which is
// why the second loop can walk m_staves.
bool CZAVImporter::ReadPart()
{
    auto* pPart = Add(new CPart(NextId()));
    m_pPart = pPart;
    m_partIds.push_back(pPart->GetObjectId());
    m_reader.Skip(26);
    if (!SkipOldTemplateEntries())
        return false;
    m_reader.Skip(4);
    const int nStaves = m_reader.ReadU16();
    if (m_reader.IsCorrupt() || !m_reader.RequireCount(nStaves, kMinStaffRecord))
        return false;
    // Staff numbers in the line records count from 0 within the current part, so the staves of the
    // previous part must go.
    m_staves.clear();
    for (int i = 0; i < nStaves; ++i) {
        auto* pStaff = Add(new CStaff(NextId()));
        m_staves.push_back(pStaff);
        pStaff->SetPendingPartId(pPart->GetObjectId());
        pPart->AddStaffId(pStaff->GetObjectId());
        m_reader.Skip(3);
        for (int nVoice = 0; nVoice < 4; ++nVoice)
            pStaff->SetVoiceProgram(nVoice, m_reader.ReadU8());
        if (m_nVersion < OldZav::VOICE_INSTRUMENTS_VERSION)
            m_reader.Skip(4);
        m_reader.Skip(2);
        pStaff->SetGroupFlags(m_reader.ReadU16());
    }
    // The staves are not bound to the score yet, so the index is checked against the table read above.
    const int nInstruments = m_score.GetInstrumentTemplates().GetCount();
    for (CStaff* pStaff : m_staves) {
        const int nTemplate = m_nVersion >= OldZav::TEMPLATES_VERSION ? ImpReadS16(m_reader) : -1;
        CString strName;
        CString strShort;
        ReadBoundedString(strName, 128);
        ReadBoundedString(strShort, 16);
        // A template index other than -1 takes precedence over the names in the file. If the index
        // is outside the instrument table, the staff gets neither template nor name. Both strings
        // are read in every case to keep the reader in step.
        if (nTemplate != -1) {
            if (nTemplate >= 0 && nTemplate < nInstruments)
                pStaff->SetInstrumentTemplate(nTemplate);
        } else {
            pStaff->SetName(strName);
            pStaff->SetShortName(strShort);
        }
    }
    if (m_nVersion >= OldZav::TEMPLATES_VERSION)
        m_reader.Skip((m_nVersion >= 288 ? 36 : 32) * 40);
    if (m_nVersion >= 282)
        m_reader.Skip(3);
    if (m_nVersion >= 283)
        m_reader.Skip(1);
    // The strings that follow are the part's long name, which is kept, and a short one read just
    // to move past it.
    CString strPartName;
    CString strIgnored;
    ReadBoundedString(strPartName, 128);
    ReadBoundedString(strIgnored, 16);
    pPart->SetName(strPartName);

    const int nPages = m_reader.ReadU16();
    if (m_reader.IsCorrupt() || !m_reader.RequireCount(nPages, kMinPage))
        return false;
    // Barlines are shared between the lines of one part but not between parts. Clearing the
    // pointer makes the first line of this part create its own opening barline.
    m_pLastBarline = nullptr;
    m_nLastBarlineX = 0;
    for (int i = 0; i < nPages; ++i) {
        if (!ReadPage(*pPart))
            return false;
    }
    pPart->GetPageTemplates().ResetPageCounter();
    return !m_reader.IsCorrupt();
}

// Reads one page: its template and resolution, an optional image reference, and then its lines.
bool CZAVImporter::ReadPage(CPart& part)
{
    m_reader.Skip(2);
    CPageTemplate page;
    int nDpi = 300;
    page.ReadLegacy(m_reader, nDpi);
    // The resolution is used as a divisor for every position on the page, so a zero or negative
    // value falls back to 300.
    if (nDpi <= 0)
        nDpi = 300;
    part.GetPageTemplates().AddRecognizedPage(page);
    CString strPath;
    ReadBoundedString(strPath, 256);
    const int nImagePage = m_reader.ReadU16();
    // A path without a slash adds no image, but its page number has already been read so that the
    // line count follows correctly.
    if (strPath.Find('/') >= 0) {
        // The path names an image beside (or below) the ZAV file; it is only ever opened as an
        // image.
        QString path = QString::fromUtf8(strPath.GetString());
        // For a file in /scores, "img/p1.tif" becomes /scores/img/p1.tif. An absolute path is used
        // as it stands.
        if (QDir::isRelativePath(path) && !m_strFolder.IsEmpty())
            path = QDir(QString::fromUtf8(m_strFolder.GetString())).filePath(path);
        const QByteArray clean = QDir::cleanPath(path).toUtf8();
        part.GetPageImages().AddImage(CString(clean.constData(), clean.size()), nImagePage);
    }
    const int nLines = m_reader.ReadU16();
    if (m_reader.IsCorrupt() || !m_reader.RequireCount(nLines, 14))
        return false;
    for (int i = 0; i < nLines; ++i) {
        if (!ReadLine(part, nDpi))
            return false;
    }
    return !m_reader.IsCorrupt();
}

// Reads one staff's share of a line: its box, its object records up to and including 'send', any
// filler, and the text that lyrics and text records point into by offset.
bool CZAVImporter::ReadStaffBlock(int nDpi, TStaffBlock& block)
{
    // ReadLine() reuses one block for all staves, so the records of the previous staff are dropped
    // first.
    block.records.clear();
    m_reader.Skip(2);
    block.nLeft = OldZav::ToPageUnits(m_reader.ReadU16(), nDpi);
    block.nTop = OldZav::ToPageUnits(m_reader.ReadU16(), nDpi);
    block.nRight = OldZav::ToPageUnits(m_reader.ReadU16(), nDpi);
    block.nBottom = OldZav::ToPageUnits(m_reader.ReadU16(), nDpi);
    if (m_nVersion >= OldZav::BLOCK_SKIP_VERSION)
        m_reader.Skip(2);
    m_reader.Skip(4 + 6);
    block.nBudget = m_reader.ReadU16();
    // Older files have no length field here; a length of 0 is then passed to the text block.
    const int nTextLength = m_nVersion >= OldZav::LYRICS_VERSION ? m_reader.ReadU16() : 0;
    int nSum = 0;
    for (;;) {
        if (m_reader.IsCorrupt() || !m_reader.CanRead(kMinRecord))
            return false;
        COldObjectRecord record;
        // Read() returns the amount the record counts toward the budget, which decides below how
        // much filler follows.
        nSum += record.Read(m_reader, m_nVersion, nDpi);
        if (m_reader.IsCorrupt())
            return false;
        const bool bEnd = record.tag == ImpTag("send");
        block.records.push_back(std::move(record));
        if (bEnd)
            break;
    }
    // Filler records up to the budget.
    while (nSum <= block.nBudget) {
        if (!m_reader.CanRead(kMinRecord))
            return false;
        COldObjectRecord filler;
        nSum += filler.Read(m_reader, m_nVersion, nDpi);
        if (m_reader.IsCorrupt())
            return false;
    }
    return block.text.Load(m_reader, nTextLength) && !m_reader.IsCorrupt();
}

// Reads the staff entries of one line, builds its columns and measures, then converts one staff
// block per entry.
bool CZAVImporter::ReadLine(CPart& part, int nDpi)
{
    m_reader.Skip(6);
    const int nEntries = m_reader.ReadU16();
    if (m_reader.IsCorrupt() || !m_reader.RequireCount(nEntries, kMinStaffEntry))
        return false;
    struct TEntry
    {
        int nStaff = -1;
        int nHeight = 0;
        int y = 0;
    };
    std::vector<TEntry> entries;
    entries.resize(std::size_t(nEntries));
    for (TEntry& entry : entries) {
        const int nStaff = m_reader.ReadU8();
        m_reader.Skip(1);
        const int nSize = m_reader.ReadU8();
        m_reader.Skip(m_nVersion < OldZav::VOICE_INSTRUMENTS_VERSION ? 8 : 4);
        entry.y = OldZav::ToPageUnits(m_reader.ReadU16(), nDpi);
        m_reader.Skip(2);
        // An entry with a bad staff or size keeps nStaff at -1 but stays in the list, because its
        // block is still in the file and has to be read past.
        if (nStaff >= int(m_staves.size()) || nSize >= int(m_staffSizes.size())) {
            qCWarning(lcScoreModel) << "old file: staff entry" << nStaff << "of size" << nSize
                                    << "out of range";
            continue;
        }
        entry.nStaff = nStaff;
        entry.nHeight = m_staffSizes[std::size_t(nSize)];
    }
    m_reader.Skip(10);
    if (m_reader.IsCorrupt())
        return false;
    // A line without staves has no block to build columns from, so the measures of the previous
    // line are left in place and unused.
    if (nEntries == 0)
        return true;

    // The first block is read twice. The first pass yields the barlines that define the columns
    // for all staves; then the reader is rewound so that the loop below can convert the same block
    // as an ordinary staff.
    const int nBlockStart = m_reader.GetPosition();
    TStaffBlock block;
    if (!ReadStaffBlock(nDpi, block))
        return false;
    m_reader.SetPosition(nBlockStart);
    BuildLine(part, block);

    int nPreviousY = 0;
    for (const TEntry& entry : entries) {
        if (!ReadStaffBlock(nDpi, block))
            return false;
        if (entry.nStaff < 0)
            continue;
        // Converts the staff height to page units and takes a quarter as the space between lines.
        // The second value divides by 4 before scaling, so they can differ: a height of 66 at 300
        // dpi gives 502 for the symbols and 487 for the measures.
        const int nSpacing = int(std::int64_t(entry.nHeight) * 9144 / nDpi / 4);
        const int nMeasureSpacing = int(std::int64_t(entry.nHeight / 4) * 9144 / nDpi);
        const std::vector<CMeasure*>& measures = m_measures[std::size_t(entry.nStaff)];
        for (std::size_t i = 0; i < measures.size(); ++i) {
            measures[i]->SetNewLine(true);
            // The old line record keeps no indent of its own.
            measures[i]->SetLeftIndent(0);
            measures[i]->SetParam(CMeasure::PARAM_LINE_DISTANCE, nMeasureSpacing);
            measures[i]->SetParam(CMeasure::PARAM_SPACE_ABOVE, i == 0 ? nPreviousY / 2 : entry.y / 2);
            measures[i]->SetParam(CMeasure::PARAM_SPACE_BELOW, entry.y / 2);
        }
        nPreviousY = entry.y;
        // The spacing is a divisor in all the vertical conversions and must be positive. The
        // measures already have their layout values by now, so the staff stays in the line without
        // its symbols.
        if (entry.nHeight < 4 || nSpacing <= 0) {
            qCWarning(lcScoreModel) << "old file: staff height" << entry.nHeight
                                    << "too small; its symbols are dropped";
            continue;
        }
        ConvertStaffBlock(entry.nStaff, block, nSpacing);
    }
    return !m_reader.IsCorrupt();
}

// Derives the columns of a line from one staff, in three steps: number the records by bar, make a
// barline at each border and link it to the columns on either side, then make one measure for
// every staff in every column.
void CZAVImporter::BuildLine(CPart& part, const TStaffBlock& first)
{
    // Number the records by bar.
    const std::vector<COldObjectRecord>& records = first.records;
    std::vector<int> numbers(records.size(), -1);
    // Number c is the border a record belongs to, with 0 as the start of the line. For sbeg, clef,
    // event, barl, event, barl, send, the start record gets 0, the two barlines get 1 and 2, and
    // the final 'send' gets none, so there are two columns.
    int c = -1;
    bool bAfterBarline = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DWORD tag = records[i].tag;
        // An end record that does not directly follow a barline closes the last bar itself and
        // counts as a border.
        if (tag == ImpTag("barl") || (tag == ImpTag("send") && !bAfterBarline)) {
            numbers[i] = ++c;
            bAfterBarline = true;
        } else if (tag == ImpTag("send")) {
            break;
        } else if (tag == ImpTag("sbeg")) {
            bAfterBarline = false;
            c = -1;
        } else {
            if (c == -1) {
                // When a symbol comes before any barline, the first record stands in for the
                // opening border. If a 'barl' comes first, that record takes number 0 and its own
                // kind is used.
                numbers[0] = 0;
                c = 0;
            }
            numbers[i] = c;
            bAfterBarline = false;
        }
    }
    // Border numbers start at 0, so the highest one equals the number of bars between them.
    const int nColumns = std::max(c, 0);
    m_columns.clear();
    m_widths.assign(std::size_t(nColumns), 0);
    for (int i = 0; i < nColumns; ++i) {
        auto* pColumn = Add(new CSystem(NextId(), 0, -1));
        pColumn->SetPendingPartId(part.GetObjectId());
        part.AddSystemId(pColumn->GetObjectId());
        m_columns.push_back(pColumn);
    }
    const DWORD partId = part.GetObjectId();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const COldObjectRecord& record = records[i];
        const int g = numbers[i];
        if (g < 0
            || (record.tag != ImpTag("barl") && record.tag != ImpTag("sbeg") && record.tag != ImpTag("send")))
            continue;
        // At the start of a later line no new barline is made: the closing barline of the previous
        // line also opens this one.
        if (g > 0 || !m_pLastBarline) {
            const int nKind = record.tag == ImpTag("barl") ? BarlineKindFromCode(record.nBarlineCode) : 1;
            auto* pBarline = Add(new CBarlineChunk(NextId()));
            pBarline->SetKind(nKind);
            // The field packs two things: the low four bits are the first ending number, and
            // anything above them marks the end of an ending. A value of 0x12 with a count of 1
            // sets the end mark and the mask 2.
            pBarline->SetEndingEnd(record.nEnding > 15);
            pBarline->SetEndingNumbers(EndingsMask(record.nEnding & 0x0F, record.nEndingCount));
            m_pLastBarline = pBarline;
            // Kept by id so that a 'repe' record can later find the barline object from the id
            // stored in its column.
            m_barlines[pBarline->GetObjectId()] = pBarline;
        }
        // Positions count from the left edge of the staff block, so the first column starts at 0
        // even if the opening barline is drawn further in.
        if (g == 0)
            m_nLastBarlineX = 0;
        DWORD beforeId = 0;
        DWORD afterId = 0;
        // Each border closes the column before it. An end record has no barline position, so the
        // right edge of the block is used. Barlines at 400 and 1000 give widths of 400 and 600.
        if (g > 0 && g - 1 < nColumns) {
            const int x
                = record.tag == ImpTag("send") ? first.nRight - first.nLeft : record.nOffset + record.x1;
            CSystem* pColumn = m_columns[std::size_t(g - 1)];
            pColumn->SetPendingEndBarlineId(m_pLastBarline->GetObjectId());
            // The unclamped width is kept here so that the widths add up exactly to the barline
            // positions; the column itself gets at least 1.
            m_widths[std::size_t(g - 1)] = x - m_nLastBarlineX;
            pColumn->SetWidth(std::max(x - m_nLastBarlineX, 1));
            m_nLastBarlineX = x;
            beforeId = pColumn->GetObjectId();
        }
        // The same barline also opens the next column, unless this is the last border of the line.
        if (g < nColumns) {
            m_columns[std::size_t(g)]->SetPendingStartBarlineId(m_pLastBarline->GetObjectId());
            afterId = m_columns[std::size_t(g)]->GetObjectId();
        }
        m_pLastBarline->SetLinkIds(partId, beforeId, afterId);
    }

    // Covers all staves of the part, not just those with an entry in this line, so an absent staff
    // gets measures without symbols. Both tables are indexed by staff, then column.
    m_measures.assign(m_staves.size(), {});
    m_margins.assign(m_staves.size(), std::vector<int>(std::size_t(nColumns), 0));
    for (std::size_t nStaff = 0; nStaff < m_staves.size(); ++nStaff) {
        CStaff* pStaff = m_staves[nStaff];
        for (CSystem* pColumn : m_columns) {
            auto* pMeasure = Add(new CMeasure(NextId()));
            pMeasure->PrepareLinkRows();
            pMeasure->SetLinkIds(pColumn->GetObjectId(), 0);
            pMeasure->SetStaffId(pStaff->GetObjectId());
            pColumn->AddPendingMeasureId(pMeasure->GetObjectId());
            pStaff->AddPendingMeasureId(pMeasure->GetObjectId());
            m_measures[nStaff].push_back(pMeasure);
        }
    }
}

// Finds the column containing x. An x exactly on a border belongs to the column on its right: with
// widths 400 and 600, 399 is in column 0 and 400 in column 1. Anything past the end goes to the
// last column. Without columns the result is -1, which ConvertStaffBlock() avoids by returning
// early.
int CZAVImporter::ColumnOf(int x) const
{
    int nRight = 0;
    for (std::size_t i = 0; i < m_widths.size(); ++i) {
        nRight += m_widths[i];
        if (nRight > x)
            return int(i);
    }
    return int(m_widths.size()) - 1;
}

int CZAVImporter::ColumnLeft(int nColumn) const
{
    int nLeft = 0;
    for (int i = 0; i < nColumn && i < int(m_widths.size()); ++i)
        nLeft += m_widths[std::size_t(i)];
    return nLeft;
}

// The margin is the width that clefs, key signatures and time signatures take at the start of a
// measure. It grows while records are converted, so it affects just the positions computed
// afterwards. Indexes are not checked here.
int& CZAVImporter::Margin(int nStaff, int nColumn)
{
    return m_margins[std::size_t(nStaff)][std::size_t(nColumn)];
}

CMeasure* CZAVImporter::MeasureAt(int nStaff, int nColumn) const
{
    if (nColumn < 0 || nStaff < 0 || nStaff >= int(m_measures.size())
        || nColumn >= int(m_measures[std::size_t(nStaff)].size()))
        return nullptr;
    return m_measures[std::size_t(nStaff)][std::size_t(nColumn)];
}

// Scales x to a position where 0 is the end of the margin and 32768 the right border. For a column
// from 400 with width 600 and margin 100, x = 650 gives 150 * 32768 / 500 = 9830. An x inside the
// margin gives a negative position.
int CZAVImporter::PositionIn(int nStaff, int nColumn, int x) const
{
    const int nMargin = m_margins[std::size_t(nStaff)][std::size_t(nColumn)];
    int nWidth = m_widths[std::size_t(nColumn)] - nMargin;
    // A column no wider than its margin: the positions stay finite.
    if (nWidth <= 0)
        nWidth = 1;
    const double p = (double(x) - double(ColumnLeft(nColumn)) - double(nMargin)) * 32768.0 / double(nWidth);
    // One unit short of the int range: the spanner ends beside an event sit one position either side.
    return int(std::clamp(p, -2147483647.0, 2147483646.0));
}

// Links a symbol and its measure in both directions by id. PrepareLinks() runs before the measure
// id is set.
void CZAVImporter::PlaceAt(CMeasureChunk* pChunk, CMeasure* pMeasure, int nPosition)
{
    pChunk->PrepareLinks();
    pChunk->SetMeasureId(pMeasure->GetObjectId());
    pMeasure->AddChunkId(pChunk->GetObjectId());
    pChunk->SetPositionDirect(nPosition);
}

void CZAVImporter::Place(CMeasureChunk* pChunk, int nStaff, int x)
{
    const int nColumn = ColumnOf(x);
    PlaceAt(pChunk, MeasureAt(nStaff, nColumn), PositionIn(nStaff, nColumn, x));
}

// Registers a spanner with its staff from both sides; the ends themselves are tied to measures
// separately.
void CZAVImporter::BindToStaff(CLongChunkData* pData, int nStaff)
{
    CStaff* pStaff = m_staves[std::size_t(nStaff)];
    pData->SetStaffId(pStaff->GetObjectId());
    pStaff->AddPendingSpannerId(pData->GetObjectId());
}

// Creates the two end objects of a spanner, each placed in the measure under its own x, so a
// spanner may cross columns. Both ends point back to the data, and the data gets their ids once
// both exist.
void CZAVImporter::PlaceEnds(CLongChunkData* pData, DWORD startTag, DWORD endTag, int nStaff, int x1, int x2)
{
    BindToStaff(pData, nStaff);
    DWORD ids[2] = {};
    const int xs[2] = { x1, x2 };
    const DWORD tags[2] = { startTag, endTag };
    for (int i = 0; i < 2; ++i) {
        auto* pEnd = Add(new CLongChunkEnd(tags[i], NextId()));
        Place(pEnd, nStaff, xs[i]);
        // Only the right end also records its column and that column's margin.
        if (i == 1) {
            const int nColumn = ColumnOf(xs[i]);
            pEnd->SetPagePlacement(Margin(nStaff, nColumn), nColumn);
        }
        pEnd->SetLinkId(CLongChunkEnd::ROW_PARTNER, 0, pData->GetObjectId());
        ids[i] = pEnd->GetObjectId();
    }
    pData->SetEndIds(ids[0], ids[1]);
}

void CZAVImporter::ConvertStaffBlock(int nStaff, const TStaffBlock& block, int s)
{
    // Nothing may carry over from the staff before. The stem record in particular points into
    // block.records, whose contents ReadStaffBlock() replaces for the next staff.
    m_pEvent = nullptr;
    m_pStem = nullptr;
    m_pStemRecord = nullptr;
    m_pNote = nullptr;
    if (m_columns.empty())
        return;
    for (const COldObjectRecord& record : block.records)
        ConvertRecord(nStaff, record, block, s);
}

// Makes a rest or a stem for the current event and puts it in the event's slot for the voice. The
// caller guarantees that there is an event.
void CZAVImporter::ConvertStem(const COldObjectRecord& record, int s)
{
    const int nVoice = std::clamp(record.nVoice, 0, 3);
    const BYTE e = record.articulation[4];
    const int nFermata = OldArticulationSide(e & 3);
    CDurationChunk* pChunk = nullptr;
    // Without stem flags the record is a rest. Clearing the stem makes any note or beam record
    // that follows be ignored until a new stem arrives.
    if (record.nStemFlags == 0) {
        m_pStem = nullptr;
        m_pStemRecord = nullptr;
        // Codes above 9 are rests over several bars: the low seven bits hold the count, so 0x84
        // means 4. The count is stored on the column and no rest object is made.
        if (record.nCode > 9) {
            m_columns[std::size_t(m_nEventColumn)]->SetMultiRestCount(record.nCode & 0x7F);
            return;
        }
        auto* pRest = Add(new CRestChunk(NextId(), std::max(record.nCode, 1), record.nDots));
        pRest->SetBasePitch(RestBasePitch(record.nCode, record.y1, record.y2, s));
        pChunk = pRest;
    } else {
        auto* pStem = Add(new CStemChunk(NextId(), std::clamp(record.nCode, 1, 9), record.nDots));
        TArticulations articulations;
        const BYTE a = record.articulation[0];
        // Byte 0 packs four two-bit fields: staccato in the top pair, then tenuto, accent and soft
        // accent.
        articulations.bytes[TArticulations::STACCATO] = std::int8_t(OldArticulationSide(a >> 6));
        articulations.bytes[TArticulations::ACCENT] = std::int8_t(OldArticulationSide(a >> 2));
        articulations.bytes[TArticulations::SOFT_ACCENT] = std::int8_t(OldArticulationSide(a));
        articulations.bytes[TArticulations::TURN]
            = std::int8_t(OldArticulationSide(record.articulation[3] >> 6));
        articulations.bytes[TArticulations::TENUTO] = std::int8_t(OldArticulationSide(a >> 4));
        articulations.bytes[TArticulations::MORDENT]
            = std::int8_t(OldArticulationSide(record.articulation[1] >> 6));
        articulations.bytes[TArticulations::INVERTED_MORDENT]
            = std::int8_t(OldArticulationSide(record.articulation[2] >> 6));
        articulations.bytes[TArticulations::TREMOLO] = std::int8_t(record.articulation[5] & 7);
        // Bit 0x40 wins when both bowing bits are set. The low two bits of the same byte hold the
        // fermata, which applies to rests as well.
        articulations.bytes[TArticulations::BOWING] = std::int8_t((e & 0x40) ? -2 : (e & 0x80) ? -1 : 0);
        pStem->SetArticulations(articulations);
        // Stems of grace events are shortened to three quarters.
        if (m_pEvent->GetGraceKind() != 0)
            pStem->SetStemHeight(pStem->GetEffectiveHeight() * 3 / 4);
        if ((record.nStemFlags & 8) == 0)
            pStem->SetStemHeight(-pStem->GetStemLength());
        m_pStem = pStem;
        // The record is kept because a beam record later needs the stem's drawn ends. The pointer
        // stays valid while this staff block is being converted.
        m_pStemRecord = &record;
        pChunk = pStem;
    }
    pChunk->PrepareLinks();
    pChunk->SetLinkId(0, 0, m_pEvent->GetObjectId());
    pChunk->SetVoiceDirect(nVoice);
    m_pEvent->SetVoiceId(pChunk->GetObjectId(), nVoice);
    pChunk->SetParam(3, nFermata);
    pChunk->SetHidden(record.IsHidden());
}

void CZAVImporter::ConvertRecord(int nStaff, const COldObjectRecord& record, const TStaffBlock& block, int s)
{
    const DWORD tag = record.tag;
    const int x = record.nOffset + record.x1;
    // Height of the bottom of the record's box; texts and a few others compute their own from
    // another edge.
    const int V = OldVerticalWord(record.y2, s);
    switch (tag) {
    case ImpTag("vrte"):
    case ImpTag("grcn"): {
        auto* pEvent = Add(new CVerticalEventChunk(NextId()));
        pEvent->PrepareLinks();
        // Column, measure and position are remembered because tuplet records carry no place of
        // their own and use those of the current event.
        m_nEventColumn = ColumnOf(x);
        m_pEventMeasure = MeasureAt(nStaff, m_nEventColumn);
        m_nEventPosition = PositionIn(nStaff, m_nEventColumn, x);
        PlaceAt(pEvent, m_pEventMeasure, m_nEventPosition);
        if (tag == ImpTag("grcn"))
            pEvent->SetGraceKind(1);
        // Offset 0 means the event has no lyrics. Otherwise each syllable is stored under its
        // index, together with the separator at the same index.
        if (record.nTextOffset != 0) {
            std::vector<CString> syllables;
            std::vector<char> separators;
            block.text.GetLyrics(record.nTextOffset, syllables, separators);
            for (std::size_t i = 0; i < syllables.size(); ++i) {
                CLyric lyric;
                lyric.Set(int(i), separators[i], syllables[i]);
                pEvent->SetLyricDirect(lyric, int(i));
            }
        }
        m_pEvent = pEvent;
        // A new event starts without stem or note, so following records cannot attach to those of
        // the previous event.
        m_pStem = nullptr;
        m_pStemRecord = nullptr;
        m_pNote = nullptr;
        break;
    }
    case ImpTag("stem"):
        if (m_pEvent)
            ConvertStem(record, s);
        break;
    case ImpTag("not~"): {
        if (!m_pStem)
            break;
        auto* pNote = Add(new CNoteChunk(NextId()));
        pNote->PrepareLinks();
        // Turns the old step number into a step code: step 132 gives 32772, the value
        // RestBasePitch() snaps to.
        pNote->SetParam(2, (record.nStep + 32640) | kOwnStaffCodeBit);
        pNote->SetParam(0, record.nAccidental);
        pNote->SetLinkId(0, 0, m_pStem->GetObjectId());
        m_pStem->AddLinkId(CStemChunk::LINK_ROW_NOTES, pNote->GetObjectId());
        m_pNote = pNote;
        break;
    }
    case ImpTag("tieb"): {
        if (!m_pNote)
            break;
        auto* pTie = Add(new CTieChunkData(NextId()));
        BindToStaff(pTie, nStaff);
        // The closing 'tie-' record finds the tie by this link number. The map is not cleared
        // between staves or lines, so a tie may end in a later block; a new tie with the same
        // number replaces the old entry.
        m_ties[record.nLink] = pTie;
        // A first control point lower on the page than the start bends the tie down.
        pTie->SetPropertyDirect(
            CTieChunkData::PROPERTY_BELOW, record.points[0].y < record.points[1].y ? 1 : 0);
        pTie->SetHidden(record.IsHidden());
        pTie->SetPendingNoteId(true, m_pNote->GetObjectId());
        m_pNote->SetLinkId(1, CNoteChunk::LINK_OUTGOING, pTie->GetObjectId());
        break;
    }
    case ImpTag("tie-"): {
        const auto it = m_ties.find(record.nLink);
        if (!m_pNote || it == m_ties.end())
            break;
        it->second->SetPendingNoteId(false, m_pNote->GetObjectId());
        m_pNote->SetLinkId(1, CNoteChunk::LINK_INCOMING, it->second->GetObjectId());
        break;
    }
    case ImpTag("beam"):
    case ImpTag("bea~"): {
        // 'beam' opens a beam and then goes on to bind the current stem, exactly as each 'bea~'
        // does for a further stem.
        if (tag == ImpTag("beam")) {
            auto* pBeam = Add(new CBeamChunkData(NextId()));
            BindToStaff(pBeam, nStaff);
            m_beams[record.nLink] = pBeam;
        }
        const auto it = m_beams.find(record.nLink);
        if (!m_pStem || !m_pStemRecord || it == m_beams.end())
            break;
        CBeamChunkData* pBeam = it->second;
        // Must be taken before the stem is added. The first stem sets the height of the beam's
        // start; every later one overwrites the height of its end, so the last stem decides it.
        const bool bFirst = pBeam->GetBoundIdCount() == 0;
        pBeam->AddBoundId(m_pStem->GetObjectId());
        // Flag 8 says which end of the stem carries the beam: y1 when set, y2 when clear.
        const int y = (m_pStemRecord->nStemFlags & 8) ? m_pStemRecord->y1 : m_pStemRecord->y2;
        const int nHeight = OldVerticalWord(y, s) | kOwnStaffWordBit;
        pBeam->SetPitchDirect(bFirst, nHeight);
        m_pStem->AddLinkId(CStemChunk::LINK_ROW_SPANNERS, pBeam->GetObjectId());
        break;
    }
    case ImpTag("tupl"): {
        if (!m_pEvent)
            break;
        auto* pTuplet = Add(new CTupletChunkData(record.nFirst, record.nSecond, NextId()));
        BindToStaff(pTuplet, nStaff);
        pTuplet->SetData(record.nFirst, record.nSecond, TupletText(record.nFirst, record.nSecond));
        // The bracket stays level at the middle of its box on the page.
        const int nHeight = OldVerticalWord((record.y1 + record.y2) / 2, s) | kOwnStaffWordBit;
        pTuplet->SetParamDirect(CTupletChunkData::PARAM_START_HEIGHT, nHeight);
        pTuplet->SetParamDirect(CTupletChunkData::PARAM_END_HEIGHT, nHeight);
        if (m_pStem)
            pTuplet->SetVoiceDirect(m_pStem->GetVoice());
        pTuplet->SetHidden(record.IsHidden());
        auto* pStart = Add(new CLongChunkEnd(ImpTag("tup["), NextId()));
        auto* pEnd = Add(new CLongChunkEnd(ImpTag("tup]"), NextId()));
        // Both ends begin around the same event, one position either side. Each following 'tup~'
        // record moves the right end on to its own event.
        PlaceAt(pStart, m_pEventMeasure, m_nEventPosition - 1);
        PlaceAt(pEnd, m_pEventMeasure, m_nEventPosition + 1);
        for (CLongChunkEnd* pOne : { pStart, pEnd })
            pOne->SetLinkId(CLongChunkEnd::ROW_PARTNER, 0, pTuplet->GetObjectId());
        pTuplet->SetEndIds(pStart->GetObjectId(), pEnd->GetObjectId());
        m_tupletEnds[record.nLink] = pEnd;
        m_endListedBy[pEnd] = m_pEventMeasure;
        break;
    }
    case ImpTag("tup~"): {
        const auto it = m_tupletEnds.find(record.nLink);
        if (!m_pEvent || it == m_tupletEnds.end())
            break;
        CLongChunkEnd* pEnd = it->second;
        // The end moves: the measure that listed it lets it go and the new one lists it.
        CMeasure* pOld = m_endListedBy[pEnd];
        if (pOld && pOld != m_pEventMeasure) {
            // The row is copied, cleared and refilled without the moved end, which keeps the
            // remaining symbols in their order.
            std::vector<DWORD> ids = pOld->GetLinkRow(CMeasure::ROW_CHUNKS).ToVector();
            ids.erase(std::remove(ids.begin(), ids.end(), pEnd->GetObjectId()), ids.end());
            pOld->ClearLinkRow(CMeasure::ROW_CHUNKS);
            for (DWORD id : ids)
                pOld->AddChunkId(id);
            pEnd->SetMeasureId(m_pEventMeasure->GetObjectId());
            m_pEventMeasure->AddChunkId(pEnd->GetObjectId());
            m_endListedBy[pEnd] = m_pEventMeasure;
        }
        pEnd->SetPositionDirect(m_nEventPosition + 1);
        break;
    }
    case ImpTag("acct"):
    case ImpTag("ritt"):
    case ImpTag("all8"):
    case ImpTag("cres"):
    case ImpTag("dyna"):
    case ImpTag("tril"):
        ConvertSpanner(nStaff, record, s);
        break;
    case ImpTag("arpg"): {
        if (!m_pEvent)
            break;
        auto* pArpeggio = Add(new CArpeggioChunk(NextId(), record.bConstruction ? 1 : 0));
        pArpeggio->PrepareLinks();
        // Rows of the arpeggio's record: 0 its event, 1 the arpeggios above and below.
        pArpeggio->SetLinkId(0, 0, m_pEvent->GetObjectId());
        m_pEvent->SetVoiceId(pArpeggio->GetObjectId(), CVerticalEventChunk::LINK_ARPEGGIO);
        // The vertical word scale divided by 256: a staff space is two steps, so y = 0 gives 32776
        // and y = 2s gives 32772.
        const auto code = [s](int y) { return (32776 - int(std::int64_t(y) * 2 / s)) | kOwnStaffCodeBit; };
        pArpeggio->SetPitchRange(code(record.y1), code(record.y2));
        // Arpeggios with the same link number form a chain. The earlier one stores the new one in
        // entry 1 and the new one stores the earlier in entry 0. The map then holds the newest, so
        // a third links to the second.
        const auto it = m_arpeggios.find(record.nLink);
        if (it != m_arpeggios.end()) {
            it->second->SizeLinkRow(1, 2);
            it->second->SetLinkId(1, 1, pArpeggio->GetObjectId());
            pArpeggio->SizeLinkRow(1, 2);
            pArpeggio->SetLinkId(1, 0, it->second->GetObjectId());
        }
        m_arpeggios[record.nLink] = pArpeggio;
        pArpeggio->SetPropertyValue(record.nStyle);
        pArpeggio->SetHidden(record.IsHidden());
        break;
    }
    case ImpTag("pedd"): {
        auto* pPedal = Add(new CLongPedalChunkData(NextId(), record.nKind == 16 ? 8 : 7));
        BindToStaff(pPedal, nStaff);
        // The pedal has no separate end objects: its start and end are the first two steps bound
        // to it.
        for (int xStep : { record.x1, record.x2 })
            AddPedalStep(pPedal, nStaff, xStep);
        pPedal->SetBasePitchDirect(V | kOwnStaffWordBit);
        // The height of the box in word units. With s = 10, y1 = 40 and y2 = 60 this is 3072 -
        // 2048 = 1024.
        pPedal->SetProperty0Direct(
            int(std::int64_t(record.y2) * 512 / s) - int(std::int64_t(record.y1) * 512 / s));
        pPedal->SetHidden(record.IsHidden());
        m_pedals[record.nLink] = { pPedal, record.nStartValue, record.x1, record.nKind };
        break;
    }
    case ImpTag("ped^"): {
        const auto it = m_pedals.find(record.nLink);
        // Further steps are accepted just for kind 16, and just for indexes below the stored start
        // value minus 1: a start value of 4 allows 0, 1 and 2. Their x is relative to the left end
        // of the pedal.
        if (it == m_pedals.end() || it->second.nKind != 16 || record.nStepIndex >= it->second.nStartValue - 1)
            break;
        AddPedalStep(it->second.pData, nStaff, it->second.x1 + record.nStepX);
        break;
    }
    case ImpTag("slur"): {
        auto* pSlur = Add(new CSlurChunkData(NextId()));
        // The left end is placed one staff space before the box.
        PlaceEnds(pSlur, ImpTag("slu["), ImpTag("slu]"), nStaff, record.x1 - s, record.x2);
        pSlur->SetVoiceDirect(record.nVoice);
        const auto word = [s](int y) { return OldVerticalWord(y, s) | kOwnStaffWordBit; };
        const TOldPoint& S = record.points[0];
        const TOldPoint& C1 = record.points[1];
        const TOldPoint& C2 = record.points[2];
        const TOldPoint& E = record.points[3];
        const int ws = word(S.y);
        const int we = word(E.y);
        // The outer points take absolute heights and keep their x, since the end objects hold the
        // horizontal place. The inner points are offsets from the nearer end, the second measured
        // backwards from the right. With s = 10, a start at y = 20 and a control point at y = 10,
        // the height offset is 512. The staff bit cancels in the subtraction.
        pSlur->SetPointDirect(0, { pSlur->GetPoint(0).x, ws });
        pSlur->SetPointDirect(1, { C1.x - S.x, word(C1.y) - ws });
        pSlur->SetPointDirect(2, { E.x - C2.x, word(C2.y) - we });
        pSlur->SetPointDirect(3, { pSlur->GetPoint(3).x, we });
        pSlur->SetHidden(record.IsHidden());
        break;
    }
    case ImpTag("clef"): {
        auto* pClef = Add(new CClefChunk(NextId(), record.nKind & 0x7F));
        // Bit 0x80 marks a clef placed inside the bar. Other clefs go to position 0 and push the
        // margin out to their right edge: with the column at 400 and x2 at 470, the margin becomes
        // at least 70.
        if (record.nKind & 0x80) {
            Place(pClef, nStaff, x);
        } else {
            const int nColumn = ColumnOf(x);
            PlaceAt(pClef, MeasureAt(nStaff, nColumn), 0);
            Margin(nStaff, nColumn) = std::max(Margin(nStaff, nColumn), record.x2 - ColumnLeft(nColumn));
        }
        pClef->SetHidden(record.IsHidden());
        break;
    }
    case ImpTag("kysg"): {
        const int nColumn = ColumnOf(record.x2);
        auto* pKey = Add(new CKeySignatureChunk(NextId()));
        pKey->Set(record.nSecond, record.nFirst, true);
        pKey->PrepareLinks();
        CMeasure* pMeasure = MeasureAt(nStaff, nColumn);
        pKey->SetMeasureId(pMeasure->GetObjectId());
        // The measure holds its key signature in a link of its own, not among its placed symbols.
        // The column id is passed again because this call sets both links; BuildLine() had set the
        // key to 0.
        pMeasure->SetLinkIds(m_columns[std::size_t(nColumn)]->GetObjectId(), pKey->GetObjectId());
        Margin(nStaff, nColumn) = std::max(Margin(nStaff, nColumn), record.x2 - ColumnLeft(nColumn));
        pKey->SetHidden(record.IsHidden());
        break;
    }
    case ImpTag("tmsg"): {
        const int nColumn = ColumnOf(record.x2);
        // Every staff widens its own margin, even if another staff has already supplied the time
        // signature that the whole column shares.
        Margin(nStaff, nColumn) = std::max(Margin(nStaff, nColumn), record.x2 - ColumnLeft(nColumn));
        CSystem* pColumn = m_columns[std::size_t(nColumn)];
        if (pColumn->HasPendingTimeSignature())
            break;
        auto* pTime = Add(new CTimeSignatureChunk(NextId()));
        // A first number of 0 means the record holds a single value instead of a fraction.
        if (record.nFirst != 0)
            pTime->Set(record.nFirst, record.nSecond, false);
        else
            pTime->Set(record.nSecond, 0, false);
        pColumn->SetPendingTimeSignatureId(pTime->GetObjectId());
        pTime->SetHidden(record.IsHidden());
        break;
    }
    case ImpTag("brth"):
    case ImpTag("dyns"):
    case ImpTag("pedl"):
    case ImpTag("temp"):
        ConvertPlacedSymbol(nStaff, record, record.nKind, s);
        break;
    case ImpTag("fing"):
        // The old kinds count from 1, the new ones from 0.
        PlaceSymbol(Add(new CRehearsalChunk(NextId(), record.nKind - 1)), nStaff, x, V, record);
        break;
    case ImpTag("guch"): {
        auto* pChord = Add(new CGuitarChordChunk(NextId()));
        pChord->SetChordDirect(OldChordData(record.chordData), 0);
        // Chords are placed by the middle of their box, unlike the symbols placed by the left
        // edge.
        PlaceSymbol(pChord, nStaff, (record.x1 + record.x2) / 2, V, record);
        break;
    }
    case ImpTag("text"): {
        CString text;
        int nStyle = 0;
        if (!block.text.GetText(m_nVersion, record.nTextOffset, text, nStyle)) {
            qCDebug(lcScoreModel) << "old file: a text outside its text block is left out";
            break;
        }
        auto* pText = Add(new CTextChunk(NextId()));
        pText->SetData(CTextData(
            StdStringToU32String(std::string(text.GetString(), std::size_t(text.GetLength()))), nStyle));
        // Texts take their height from the top of the box, not the bottom.
        PlaceSymbol(pText, nStaff, record.x1, OldVerticalWord(record.y1, s), record);
        break;
    }
    case ImpTag("temk"): {
        auto* pMark = Add(new CTempoMarkChunk(NextId()));
        // The first number packs two values: 0x0103 gives 3 and 1.
        pMark->SetValues(record.nFirst & 0xFF, (record.nFirst >> 8) & 0xFF, record.nSecond, true);
        PlaceSymbol(pMark, nStaff, record.x1, V, record);
        const int nColumn = ColumnOf(record.x1);
        // Distance from the end of the margin in page units; it is negative for a mark that begins
        // above the clef or key.
        pMark->SetPageOffset(record.x1 - ColumnLeft(nColumn) - Margin(nStaff, nColumn));
        break;
    }
    case ImpTag("repe"): {
        const int nColumn = ColumnOf((record.x1 + record.x2) / 2);
        // Kind 10 is a property of the measure, not a jump mark.
        if (record.nKind == 10) {
            MeasureAt(nStaff, nColumn)->SetRepeatLast(true);
            break;
        }
        // The mark belongs to one of the column's two barlines. Position 16384 is the middle of
        // the bar after the margin, so from there on entry 1 is taken, before it entry 0.
        const int p = PositionIn(nStaff, nColumn, (record.x1 + record.x2) / 2);
        CSystem* pColumn = m_columns[std::size_t(nColumn)];
        const auto it = m_barlines.find(pColumn->GetLinkId(CSystem::ROW_BARLINES, p >= 16384 ? 1 : 0));
        if (it == m_barlines.end())
            break;
        auto* pJump = Add(new CJumpChunk(NextId(), record.nKind));
        pJump->SetOwnerLinkId(it->first);
        it->second->AddJumpLinkId(pJump->GetObjectId());
        pJump->SetHidden(record.IsHidden());
        break;
    }
    default:
        // 'sbeg', 'send' and 'barl' made the bar columns; the continuation records of spanners and
        // the symbols this program has no class for are left out.
        break;
    }
}

// Places a step at its own x, so steps of one pedal may lie in different measures. The order of
// calls is the order in which the steps are bound.
void CZAVImporter::AddPedalStep(CLongChunkData* pPedal, int nStaff, int x)
{
    auto* pStep = Add(new CLongPedalStepChunk(NextId()));
    Place(pStep, nStaff, x);
    pStep->SetLinkId(CLongChunkEnd::ROW_PARTNER, 0, pPedal->GetObjectId());
    pPedal->AddBoundId(pStep->GetObjectId());
}

void CZAVImporter::ConvertSpanner(int nStaff, const COldObjectRecord& record, int s)
{
    // Old tag, the data's tag and its construction value, whether it takes the record's voice.
    struct TKind
    {
        DWORD dataTag;
        DWORD startTag;
        DWORD endTag;
        int nValue;
        bool bVoice;
    };
    // The meaning of the kind depends on the tag, so each case below translates it to the
    // construction value of the new class.
    const int k = record.nKind;
    TKind kind {};
    switch (record.tag) {
    case ImpTag("acct"):
        kind = { ImpTag("acc-"), ImpTag("acc["), ImpTag("acc]"), k == 4 ? 3 : 4, false };
        break;
    case ImpTag("ritt"):
        kind = { ImpTag("acc-"), ImpTag("acc["), ImpTag("acc]"), 9, false };
        break;
    case ImpTag("all8"):
        kind = { ImpTag("al8-"), ImpTag("al8["), ImpTag("al8]"), k == 4096 ? 5 : 6, true };
        break;
    case ImpTag("cres"):
        kind = { ImpTag("cre-"), ImpTag("cre["), ImpTag("cre]"), k == 1 ? 1 : 2, true };
        break;
    case ImpTag("dyna"):
        kind = { ImpTag("dyn-"), ImpTag("dyn["), ImpTag("dyn]"), k == 1 ? 1 : 2, true };
        break;
    default: // 'tril'
        kind = { ImpTag("tri-"), ImpTag("tri["), ImpTag("tri]"), 0, true };
        break;
    }
    // The registry picks the class from the tag. If it has none, or the object is not a spanner,
    // the record is dropped and the unique_ptr deletes whatever was created.
    std::unique_ptr<CScoreObject> pObject = CScoreObjectRegistry::Instance().Create(
        { kind.dataTag, NextId(), kind.nValue }, SCORE_ROLE_LONG_CHUNK_DATA);
    auto* pData = dynamic_cast<CLongChunkData*>(pObject.get());
    if (!pData) {
        qCDebug(lcScoreModel) << "old file: no spanner of tag" << ScoreTagText(kind.dataTag);
        return;
    }
    // Ownership is given up before Add(); otherwise the object would be deleted when this method
    // returns, while its ends still refer to it.
    pObject.release();
    Add(pData);
    if (auto* pTrill = dynamic_cast<CTrillChunkData*>(pData))
        pTrill->SetAccidentalDirect(record.nAccidental);
    PlaceEnds(pData, kind.startTag, kind.endTag, nStaff, record.x1, record.x2);
    // The hairpin lies at the middle of its box, the others at its bottom.
    const int y = record.tag == ImpTag("dyna") ? (record.y1 + record.y2) / 2 : record.y2;
    pData->SetBasePitchDirect(OldVerticalWord(y, s) | kOwnStaffWordBit);
    if (kind.bVoice)
        pData->SetVoiceDirect(record.nVoice);
    pData->SetHidden(record.IsHidden());
}

// Handles symbols whose old tag is also the tag of their new class, so the registry can create
// them directly. An unsupported tag is logged and left out.
void CZAVImporter::ConvertPlacedSymbol(int nStaff, const COldObjectRecord& record, int nValue, int s)
{
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create({ record.tag, NextId(), nValue }, SCORE_ROLE_SIMPLE_SYMBOL);
    auto* pChunk = dynamic_cast<CMeasureSimplePosChunk*>(pObject.get());
    if (!pChunk) {
        qCDebug(lcScoreModel) << "old file: no symbol of tag" << ScoreTagText(record.tag);
        return;
    }
    pObject.release();
    Add(pChunk);
    PlaceSymbol(pChunk, nStaff, record.nOffset + record.x1, OldVerticalWord(record.y2, s), record);
}

// Common last step for symbols with a free height: horizontal place first, then the vertical word
// and the hidden state.
void CZAVImporter::PlaceSymbol(
    CMeasureSimplePosChunk* pChunk, int nStaff, int x, int nWord, const COldObjectRecord& record)
{
    Place(pChunk, nStaff, x);
    pChunk->SetPitchDirect(nWord);
    pChunk->SetHidden(record.IsHidden());
}

TGuitarChordData CZAVImporter::OldChordData(const std::vector<BYTE>& bytes)
{
    TGuitarChordData chord;
    std::size_t at = 0;
    // Reading past the end yields 0, so a record cut short gives a chord whose remaining fields
    // are zero.
    const auto next = [&bytes, &at]() { return at < bytes.size() ? bytes[at++] : BYTE(0); };
    // The fields are filled in the order of the stored bytes; changing the order of these
    // statements would change their meaning.
    chord.root = next();
    chord.bass = next();
    for (char& c : chord.quality)
        c = char(next());
    for (char& c : chord.extension1)
        c = char(next());
    for (char& c : chord.extension2)
        c = char(next());
    chord.stringsAndFrets = next();
    chord.firstFret = next();
    for (int i = 0; i < chord.GetStoredStringCount(); ++i) {
        // The high byte is read in a statement of its own because C++ does not fix the order of
        // two calls joined by "|". Bytes 1 and 2 give 0x0102.
        const BYTE high = next();
        chord.strings[std::size_t(i)] = WORD((high << 8) | next());
    }
    return chord;
}

} // namespace qm
