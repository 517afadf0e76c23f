/*
 * Stores drum hits as fractions of a beat, converts them to and from ticks, and moves whole
 * patterns to and from files. Load tries the pattern folders in order and passes the bytes to
 * Decode, while Save writes what Encode produces; both check the name before touching a file. For
 * playback, SeekMeasure picks the pattern measure for a score measure, and NextEvent is then
 * called until it returns null. The two share one cursor, so a pattern object serves one playback
 * position at a time.
 */
#include "score/model/drumdata.h"

#include "framework/io/paths.h"
#include "framework/io/userdatafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <mutex>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void QmRegisterDrumPatternResources()
{
    Q_INIT_RESOURCE(drum_patterns);
}

namespace qm {

namespace {

Q_LOGGING_CATEGORY(lcQmDrums, "qm.drums")

constexpr char kDrumMagic[4] = { 'Q', 'M', 'D', 'P' };
constexpr char kDrumExtension[] = ".qmd";

// The index is the style byte stored in pattern files, so inserting or reordering names would
// relabel existing patterns.
const char* const kDrumStyleNames[CDrumData::STYLE_COUNT] = { "Rock", "Pop", "Rock & Roll", "Rhytm & Blues",
    "Blues", "Dance", "Disco", "Triad Jazz", "Contemp Jazz", "Latin", "Caribbean", "Country & Western",
    "World Music", "Ballroom Standard", "Ballroom Latin", "Classic", "Swing", "Easy Jazz", "Rap", "House",
    "Trance", "AfroCuban", "New Country", "Waltz" };

// Little-endian fields of a pattern file.
void DrumPut(QByteArray& bytes, DWORD value, int nSize)
{
    for (int i = 0; i < nSize; ++i)
        bytes.append(char(BYTE(value >> (8 * i))));
}

// Reads the lowest byte first and moves nPos on: bytes 02 01 give 0x0102. The caller must have
// checked that nSize bytes remain. The BYTE cast keeps a byte above 0x7F from being sign-extended.
DWORD DrumGet(const QByteArray& bytes, int& nPos, int nSize)
{
    DWORD value = 0;
    for (int i = 0; i < nSize; ++i)
        value |= DWORD(BYTE(bytes[nPos + i])) << (8 * i);
    nPos += nSize;
    return value;
}

// Ticks per beat of a measure; a measure without beats is one beat long.
int DrumTicksPerBeat(int nMeasureTicks, int nBeats)
{
    return nBeats > 0 ? nMeasureTicks / nBeats : nMeasureTicks;
}

QString DrumText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// --- TDrumEvent ------------------------------------------------------------------------------------

int TDrumEvent::GetStartTicks(int nMeasureTicks, int nBeats) const
{
    // With 1920 ticks and 4 beats, t is 480, so beat 2 with offset 500 starts at 960 + 240 = 1200.
    const int t = DrumTicksPerBeat(nMeasureTicks, nBeats);
    return beat * t + t * offset / 1000;
}

int TDrumEvent::GetDurationTicks(int nMeasureTicks, int nBeats) const
{
    // Short hits can round down to nothing: a duration of 1 at 480 ticks per beat gives 480 / 1000
    // = 0, which is raised to 1.
    const int nTicks = DrumTicksPerBeat(nMeasureTicks, nBeats) * duration / 1000;
    return nTicks == 0 ? 1 : nTicks;
}

void TDrumEvent::SetFromTicks(int nPosition, int nDuration, int nSpanTicks, int nBeats)
{
    const int t = DrumTicksPerBeat(nSpanTicks, nBeats);
    // Guards the divisions below and leaves the hit unchanged. Otherwise, at 480 ticks per beat,
    // position 1200 becomes beat 2 with remainder 240, hence offset 500. Divisions truncate, and
    // the duration is widened so that the product cannot overflow an int.
    if (t <= 0)
        return;
    beat = BYTE(nPosition / t);
    offset = WORD(nPosition % t * 1000 / t);
    duration = WORD(static_cast<long long>(nDuration) * 1000 / t);
}

bool TDrumEvent::operator==(const TDrumEvent& other) const
{
    return measure == other.measure && beat == other.beat && offset == other.offset && key == other.key
        && duration == other.duration && velocity == other.velocity;
}

CString GetDrumStyleName(int nStyle)
{
    return nStyle >= 0 && nStyle < CDrumData::STYLE_COUNT ? CString(kDrumStyleNames[nStyle])
                                                          : CString("Unknown");
}

bool IsSafeDrumPatternName(const CString& strName)
{
    // Built with the explicit length, so a zero byte inside the name is kept and then rejected as
    // a control character.
    const std::string name(strName.GetString(), std::size_t(strName.GetLength()));
    if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos)
        return false;
    // The BYTE casts let bytes of 0x80 and above pass, so names with non-ASCII UTF-8 letters are
    // accepted.
    return std::none_of(name.begin(), name.end(),
        [](char c) { return c == '/' || c == '\\' || BYTE(c) < 0x20 || BYTE(c) == 0x7F; });
}

// --- CDrumData -------------------------------------------------------------------------------------

void CDrumData::SetNameFromFileName(const CString& strFileName)
{
    // Cuts at the first dot, not the last: "a.b.qmd" gives "a".
    const int nDot = strFileName.Find('.');
    m_strName = nDot < 0 ? strFileName : strFileName.Left(nDot);
}

void CDrumData::ExtendMeasures(int nMeasures)
{
    // Only ever lengthens the pattern. The cap matters for an event in measure 65535, whose length
    // of 65536 would wrap to 0 in a WORD.
    if (nMeasures > m_measures)
        m_measures = WORD(std::min(nMeasures, 0xFFFF));
}

void CDrumData::AddEvent(const TDrumEvent& event)
{
    m_events.push_back(event);
    ExtendMeasures(event.measure + 1);
    m_beats = std::max<WORD>(m_beats, WORD(std::min(event.beat + 1, 0xFFFF)));
}

void CDrumData::Clear()
{
    // An empty name makes the entry silent, which CDrumTrack::DeleteCurrent relies on to have
    // Normalize drop it.
    m_strName.Empty();
    m_events.clear();
    m_cursor = 0;
}

CString CDrumData::GetDrumPatternFolder(int nLocation)
{
    switch (nLocation) {
    case 0: {
        // The built-in patterns have to be registered before a ":/" path can be opened, so this
        // runs on the first request for location 0, and once even with several threads.
        static std::once_flag once;
        std::call_once(once, QmRegisterDrumPatternResources);
        return ":/drum_patterns";
    }
    case 1:
        return GetAppDataPath("Style");
    case 2:
        return GetModuleFolderPath("Style");
    default:
        return CString();
    }
}

CString CDrumData::GetFilePath(bool bCreateFolder, int nLocation) const
{
    const CString strFolder = GetDrumPatternFolder(nLocation);
    // Creates just the last folder of the path, so its parent must exist. The result is not
    // checked here; a failure shows up when the file is opened or written.
    if (bCreateFolder && (nLocation == 1 || nLocation == 2))
        QDir().mkdir(QString::fromUtf8(strFolder.GetString()));
    return strFolder + "/" + m_strName + kDrumExtension;
}

CString CDrumData::GetUserFilePath(bool bCreateFolder, bool bAppData) const
{
    return GetFilePath(bCreateFolder, bAppData ? 1 : 2);
}

bool CDrumData::ExistsInUserFolders() const
{
    if (!IsSafeDrumPatternName(m_strName))
        return false;
    for (int nLocation : { 1, 2 }) {
        QFile file(QString::fromUtf8(GetFilePath(false, nLocation).GetString()));
        if (file.open(QIODevice::ReadOnly))
            return true;
    }
    return false;
}

QByteArray CDrumData::Encode() const
{
    QByteArray bytes(kDrumMagic, sizeof(kDrumMagic));
    // The format version, which Decode compares with the newest it accepts. The fields up to the
    // event count add up to HEADER_SIZE and those of one hit to EVENT_SIZE, so two hits make 15 +
    // 18 = 33 bytes. The measure range is not stored. Any change of layout must be made in Decode
    // and in both constants too.
    DrumPut(bytes, 1, 2);
    DrumPut(bytes, m_style, 1);
    DrumPut(bytes, m_beats, 2);
    DrumPut(bytes, m_measures, 2);
    DrumPut(bytes, DWORD(m_events.size()), 4);
    for (const TDrumEvent& event : m_events) {
        DrumPut(bytes, event.measure, 2);
        DrumPut(bytes, event.beat, 1);
        DrumPut(bytes, event.offset, 2);
        DrumPut(bytes, event.key, 1);
        DrumPut(bytes, event.duration, 2);
        DrumPut(bytes, event.velocity, 1);
    }
    return bytes;
}

void CDrumData::Decode(const QByteArray& bytes, bool bEvents)
{
    // A header-only read stops before the four-byte event count, so 11 bytes are enough for it.
    const int nHeader = bEvents ? HEADER_SIZE : HEADER_SIZE - 4;
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), kDrumMagic, sizeof(kDrumMagic)) != 0)
        throw LoadError { DrumText("it is not a drum pattern") };
    if (bytes.size() < nHeader)
        throw LoadError { DrumText("the file ends inside its header") };
    int nPos = 4;
    if (DrumGet(bytes, nPos, 2) > 1)
        throw LoadError { DrumText("it was written by a newer version") };
    m_style = BYTE(DrumGet(bytes, nPos, 1));
    m_beats = WORD(DrumGet(bytes, nPos, 2));
    m_measures = WORD(DrumGet(bytes, nPos, 2));
    if (!bEvents)
        return;
    // The check below divides the bytes left instead of multiplying the count, which could wrap:
    // 33 bytes leave 18 / 9 = 2 events at most.
    const DWORD count = DrumGet(bytes, nPos, 4);
    // The count is checked against the data before anything is taken from it.
    if (count > DWORD(bytes.size() - HEADER_SIZE) / EVENT_SIZE)
        throw LoadError { DrumText("the file is shorter than its %1 events").arg(count) };
    m_events.reserve(m_events.size() + count);
    for (DWORD i = 0; i < count; ++i) {
        TDrumEvent event;
        event.measure = WORD(DrumGet(bytes, nPos, 2));
        event.beat = BYTE(DrumGet(bytes, nPos, 1));
        event.offset = WORD(DrumGet(bytes, nPos, 2));
        event.key = BYTE(DrumGet(bytes, nPos, 1));
        event.duration = WORD(DrumGet(bytes, nPos, 2));
        event.velocity = BYTE(DrumGet(bytes, nPos, 1));
        // Goes through AddEvent, so hits beyond the header's measures or beats stretch them.
        // Events are appended; Load empties the list beforehand.
        AddEvent(event);
    }
}

bool CDrumData::Load(bool bEvents)
{
    if (m_strName.IsEmpty())
        return true;
    m_events.clear();
    m_cursor = 0;
    // A name from a score file or typed by the user never reaches outside the pattern folders.
    if (!IsSafeDrumPatternName(m_strName))
        return true;
    // The first file that opens decides the result. A built-in pattern hides a user's pattern of
    // the same name, and a damaged file ends the search instead of falling through to the next
    // folder.
    for (int nLocation = 0; nLocation < LOCATION_COUNT; ++nLocation) {
        const QString path = QString::fromUtf8(GetFilePath(false, nLocation).GetString());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            Decode(bEvents ? file.readAll() : file.read(HEADER_SIZE), bEvents);
        } catch (const LoadError& error) {
            qCWarning(lcQmDrums).noquote() << "drum pattern" << path << "not read:" << error.reason;
            return false;
        }
        return true;
    }
    return true;
}

bool CDrumData::Save() const
{
    if (!IsSafeDrumPatternName(m_strName))
        return false;
    return ReplaceUserDataFile(GetFilePath(true, 1), Encode(), false);
}

CString CDrumData::GetRangeText() const
{
    CString text;
    // Testing for the open end first also keeps the + 1 below from overflowing, since OPEN_END is
    // the largest int. A range of 0 to 7 reads "1 - 8".
    if (IsOpenEnd())
        text.Format("%3i - ...\t%s", int(m_firstMeasure) + 1, m_strName.GetString());
    else
        text.Format("%3i - %-3i\t%s", int(m_firstMeasure) + 1, m_lastMeasure + 1, m_strName.GetString());
    return text;
}

void CDrumData::SeekMeasure(DWORD nMeasure)
{
    // An entry starting at measure 4 with a two-measure pattern plays pattern measure (7 - 4) % 2
    // = 1 at score measure 7. nMeasure must not lie before the entry, because the subtraction is
    // unsigned. The lower bound of 1 avoids dividing by zero when a file gives no measures.
    m_nCursorMeasure = int((nMeasure - m_firstMeasure) % std::max<DWORD>(m_measures, 1));
    m_cursor = 0;
}

const TDrumEvent* CDrumData::NextEvent()
{
    // Hits of other measures are skipped, so the events need not be sorted; they come out in
    // stored order. The pointer holds until the events change.
    while (m_cursor < m_events.size()) {
        const TDrumEvent& event = m_events[m_cursor++];
        if (event.measure == m_nCursorMeasure)
            return &event;
    }
    return nullptr;
}

bool CDrumData::operator==(const CDrumData& other) const
{
    return m_events == other.m_events && m_strName == other.m_strName && m_style == other.m_style
        && m_measures == other.m_measures && m_beats == other.m_beats
        && m_firstMeasure == other.m_firstMeasure && m_lastMeasure == other.m_lastMeasure;
}

} // namespace qm
