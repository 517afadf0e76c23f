// CDrumTrack: a score's automatic drum track, the drum patterns that play one after another over
// ranges of score measures. After Normalize the entries cover measure 0 to the open end without
// gaps or overlaps; an entry without a name is a silent range.
#pragma once

#include "score/model/drumdata.h"

#include <cstddef>
#include <vector>

namespace qm {

class CZAVReader;
class CZAVWriter;

class CDrumTrack
{
public:
    // Scores before this version store one pattern name for the whole track.
    static constexpr int ENTRY_LIST_VERSION = 296;
    // How far the dialog lets a range end move, 0-based.
    static constexpr int END_LIMIT = 998;

    CDrumTrack() = default;
    // Copies the entries; the copy has no current entry until Select.
    CDrumTrack(const CDrumTrack& other);
    CDrumTrack& operator=(const CDrumTrack& other);

    int GetCount() const { return int(m_entries.size()); }
    const CDrumData& GetEntry(int nIndex) const { return m_entries[std::size_t(nIndex)]; }
    const std::vector<CDrumData>& GetEntries() const { return m_entries; }

    // Loads the named pattern and lets it play from nFirstMeasure to the open end.
    void Insert(const CString& strName, DWORD nFirstMeasure);
    // Appends a copy, unsorted.
    void Append(const CDrumData& entry);
    // Stable: an entry stays behind an older one with the same first measure.
    void SortByBegin();
    void Normalize(bool bDropUnnamed);
    // Fills every uncovered range with a silent entry; true when any was added.
    bool FillGaps();
    void RemoveAll();

    // Editing the current entry.
    void Select(int nIndex);
    int GetCurrentIndex() const { return m_nCurrent; }
    CDrumData* GetCurrent();
    const CDrumData* GetCurrent() const;
    bool DeleteCurrent();
    bool SwapWithNext();
    bool SwapWithPrev();
    bool IsFirst() const;
    bool IsLast() const;
    const CDrumData* PeekNext() const;
    // How far the current entry's first and last measure may be moved.
    int GetBeginLimit() const;
    int GetEndLimit() const;

    // Reading the entries in order.
    void Rewind() { m_nRead = 0; }
    CDrumData* Next();
    // Puts the read position on the entry that covers the measure (at the end when none).
    void Seek(DWORD nMeasure);

    // Loads the events of named entries up to the first one that has any; false when none has.
    bool LoadPatterns();

    // The drum-track block of a score record.
    bool Read(CZAVReader& reader);
    void Write(CZAVWriter& writer) const;

    // Same entries with the same ranges and patterns.
    bool operator==(const CDrumTrack& other) const { return m_entries == other.m_entries; }
    bool operator!=(const CDrumTrack& other) const { return !(*this == other); }

private:
    void RemoveEmptyAndUnnamed(bool bDropUnnamed);

    std::vector<CDrumData> m_entries;
    std::size_t m_nRead = 0;
    int m_nCurrent = -1;
};

} // namespace qm
