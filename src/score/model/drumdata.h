// CDrumData: one drum pattern (name, style, length and its hits) or one entry of a score's
// automatic drum track (the same pattern with the range of score measures it repeats over).
// Patterns are ".qmd" files: built into the program under ":/drum_patterns", and the user's own
// in the "Style" folders of the application data and of the program.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace qm {

// One drum hit of a pattern. Offset and duration are thousandths of a beat.
struct TDrumEvent
{
    WORD measure = 0;
    BYTE beat = 0;
    WORD offset = 0;
    BYTE key = 0;
    WORD duration = 0;
    BYTE velocity = 0;

    // Ticks from the start of a score measure of nMeasureTicks ticks and nBeats beats.
    int GetStartTicks(int nMeasureTicks, int nBeats) const;
    // At least 1.
    int GetDurationTicks(int nMeasureTicks, int nBeats) const;
    // Beat, offset and duration of a note at nPosition ticks lasting nDuration ticks, in a span of
    // nSpanTicks ticks and nBeats beats. Measure, key and velocity stay as they are.
    void SetFromTicks(int nPosition, int nDuration, int nSpanTicks, int nBeats);

    bool operator==(const TDrumEvent& other) const;
    bool operator!=(const TDrumEvent& other) const { return !(*this == other); }
};

// The name of a pattern style, "Unknown" outside 0 to 23.
CString GetDrumStyleName(int nStyle);

// Whether a pattern name can name a file inside a pattern folder: not empty, and without "/",
// "\", "..", a leading "." or a control character.
bool IsSafeDrumPatternName(const CString& strName);

class CDrumData
{
public:
    static constexpr int STYLE_COUNT = 24;
    static constexpr DWORD OPEN_END = 0x7FFFFFFF;
    static constexpr int LOCATION_COUNT = 3;
    static constexpr int HEADER_SIZE = 15;
    static constexpr int EVENT_SIZE = 9;

    // A damaged pattern file; the reason says what is wrong.
    struct LoadError
    {
        QString reason;
    };

    CDrumData() = default;

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    // The file name up to its first ".".
    void SetNameFromFileName(const CString& strFileName);
    bool IsSilent() const { return m_strName.IsEmpty(); }

    BYTE GetStyle() const { return m_style; }
    void SetStyle(BYTE style) { m_style = style; }
    WORD GetMeasures() const { return m_measures; }
    WORD GetBeats() const { return m_beats; }
    void SetBeats(WORD beats) { m_beats = beats; }
    void ExtendMeasures(int nMeasures);
    DWORD GetFirstMeasure() const { return m_firstMeasure; }
    int GetLastMeasure() const { return m_lastMeasure; }
    void SetRange(DWORD firstMeasure, int nLastMeasure)
    {
        m_firstMeasure = firstMeasure;
        m_lastMeasure = nLastMeasure;
    }
    void SetFirstMeasure(DWORD firstMeasure) { m_firstMeasure = firstMeasure; }
    void SetLastMeasure(int nLastMeasure) { m_lastMeasure = nLastMeasure; }
    bool IsOpenEnd() const { return DWORD(m_lastMeasure) == OPEN_END; }

    const std::vector<TDrumEvent>& GetEvents() const { return m_events; }
    bool HasEvents() const { return !m_events.empty(); }
    // Appends the event and stretches measures and beats to cover it.
    void AddEvent(const TDrumEvent& event);
    // Empties name and events; style, length and range stay.
    void Clear();

    // Reads the pattern named by the name from the first location whose file opens (header only
    // unless bEvents). True when nothing was found or the name is empty; false for a damaged file.
    // A name that cannot be a file name reads nothing and leaves the pattern silent.
    bool Load(bool bEvents);
    // Writes the pattern into the user's application-data folder, through a temporary file. False
    // (with a message to the user) when it cannot be written, or when the name is not a file name.
    bool Save() const;
    bool ExistsInUserFolders() const;
    CString GetUserFilePath(bool bCreateFolder, bool bAppData) const;
    // The pattern's path in location 0 (built in), 1 (application data) or 2 (program folder).
    CString GetFilePath(bool bCreateFolder, int nLocation) const;
    static CString GetDrumPatternFolder(int nLocation);

    // The file bytes of the pattern.
    QByteArray Encode() const;
    // Replaces header and (when bEvents) events from file bytes; throws LoadError.
    void Decode(const QByteArray& bytes, bool bEvents);

    // "first - last<TAB>name", 1-based, with "..." for the open end.
    CString GetRangeText() const;

    // Puts the play cursor on the first event, playing the pattern measure that falls on score
    // measure nMeasure of this entry.
    void SeekMeasure(DWORD nMeasure);
    // The next event of the cursor's pattern measure, or null.
    const TDrumEvent* NextEvent();

    // Same pattern, range and events (the play cursor is not compared).
    bool operator==(const CDrumData& other) const;
    bool operator!=(const CDrumData& other) const { return !(*this == other); }

private:
    std::size_t m_cursor = 0;
    int m_nCursorMeasure = 0;
    std::vector<TDrumEvent> m_events;
    CString m_strName;
    BYTE m_style = 0;
    WORD m_measures = 1;
    WORD m_beats = 1;
    DWORD m_firstMeasure = 0;
    int m_lastMeasure = int(OPEN_END);
};

} // namespace qm
