/*
 * Keeps a score's drum track as entries sorted by first measure, which Normalize turns into a
 * cover of measure 0 up to the open end without gaps or overlaps, silence included. Edits alter
 * names or ranges and then call Normalize to restore that state. m_nCurrent is the entry selected
 * for editing, and m_nRead is a separate position used by Seek and Next. Normalizing can add,
 * remove and move entries, so entry pointers must not be kept across an edit.
 */
#include "score/model/drumtrack.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <algorithm>

namespace qm {

namespace {

// Measure numbers compared and moved as 64-bit values, so the open end plus one does not wrap.
long long DrumFirst(const CDrumData& entry)
{
    return (long long)entry.GetFirstMeasure();
}

long long DrumLast(const CDrumData& entry)
{
    return entry.GetLastMeasure();
}

CDrumData DrumSilence(long long first, long long last)
{
    CDrumData entry;
    entry.SetRange(DWORD(first), int(last));
    return entry;
}

} // namespace

CDrumTrack::CDrumTrack(const CDrumTrack& other)
    : m_entries(other.m_entries)
{
}

CDrumTrack& CDrumTrack::operator=(const CDrumTrack& other)
{
    // Only entries are taken over; the read position and selection belong to each track and start
    // afresh, since old indices may not fit the new list.
    if (this != &other) {
        m_entries = other.m_entries;
        m_nRead = 0;
        m_nCurrent = -1;
    }
    return *this;
}

void CDrumTrack::Append(const CDrumData& entry)
{
    m_entries.push_back(entry);
}

void CDrumTrack::SortByBegin()
{
    // Stability decides who wins at equal starts: an entry appended last stays behind the older
    // one, and Normalize cuts the earlier of the two. Inserting B at 0 over A from 0 thus leaves A
    // with last measure -1, and it is removed.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const CDrumData& a, const CDrumData& b) { return a.GetFirstMeasure() < b.GetFirstMeasure(); });
}

void CDrumTrack::Insert(const CString& strName, DWORD nFirstMeasure)
{
    CDrumData entry;
    entry.SetName(strName);
    // The result is not used, so an entry whose pattern is missing or damaged stays in the track
    // under its name, without events.
    entry.Load(true);
    entry.SetRange(nFirstMeasure, int(CDrumData::OPEN_END));
    Append(entry);
    SortByBegin();
    // A silent insertion must survive the first pass to do its cutting. Silence put at 8 into A
    // running from 0 to the open end shortens A to 0 to 7; the next pass drops the silence and
    // FillGaps creates it again. Dropped at once, it would change nothing.
    Normalize(!strName.IsEmpty());
}

void CDrumTrack::RemoveEmptyAndUnnamed(bool bDropUnnamed)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                        [bDropUnnamed](const CDrumData& entry) {
                            // An entry is empty when its last measure lies before its first. The
                            // comparison is signed so that a last measure of -1, left by a cut at
                            // measure 0, counts as empty.
                            return (bDropUnnamed && entry.IsSilent())
                                || entry.GetLastMeasure() < int(entry.GetFirstMeasure());
                        }),
        m_entries.end());
}

void CDrumTrack::Normalize(bool bDropUnnamed)
{
    // Repeats until a pass changes nothing, because a cut or merge can create new neighbours.
    // Inserting C at 4 into A 0 to 7 and B from 8 gives A 0 to 3, C 4 to 7 and B from 8.
    for (;;) {
        if (bDropUnnamed)
            RemoveEmptyAndUnnamed(true);
        bool bChanged = false;
        for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
            CDrumData& r = m_entries[i];
            CDrumData& s = m_entries[i + 1];
            // Overlaps are cut from the earlier entry.
            if (s.GetFirstMeasure() <= DWORD(r.GetLastMeasure())) {
                r.SetLastMeasure(int(DrumFirst(s) - 1));
                bChanged = true;
            }
            // Equal neighbours: the later one absorbs the earlier, which becomes empty.
            if (r.GetName() == s.GetName() && DrumLast(r) + 1 == DrumFirst(s)) {
                // For A 0 to 3 followed by A 4 to 7, the later becomes 0 to 7 and the earlier 0 to
                // -1, which is removed after the pass.
                s.SetFirstMeasure(r.GetFirstMeasure());
                r.SetLastMeasure(int(DrumFirst(r) - 1));
                bChanged = true;
            }
        }
        RemoveEmptyAndUnnamed(false);
        if (!bChanged)
            break;
        // After a change, silence has done its cutting and can go; FillGaps puts it back where
        // nothing plays.
        bDropUnnamed = true;
    }
    FillGaps();
    // Playback has to Seek again after an edit. The selection is kept as an index, so it may now
    // denote a different entry.
    m_nRead = 0;
    if (m_nCurrent >= GetCount())
        m_nCurrent = -1;
}

bool CDrumTrack::FillGaps()
{
    const long long open = CDrumData::OPEN_END;
    // Gaps are gathered apart and appended after the walk, which would otherwise shift the indices
    // in use. Entries must already be sorted and free of overlaps. B alone at 8 to 15 yields
    // silence 0 to 7 and 16 to the open end.
    std::vector<CDrumData> gaps;
    if (m_entries.empty()) {
        gaps.push_back(DrumSilence(0, open));
    } else {
        if (DrumFirst(m_entries.front()) != 0)
            gaps.push_back(DrumSilence(0, DrumFirst(m_entries.front()) - 1));
        for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
            const long long next = DrumLast(m_entries[i]) + 1;
            if (next != DrumFirst(m_entries[i + 1]))
                gaps.push_back(DrumSilence(next, DrumFirst(m_entries[i + 1]) - 1));
        }
        if (DrumLast(m_entries.back()) != open)
            gaps.push_back(DrumSilence(DrumLast(m_entries.back()) + 1, open));
    }
    m_entries.insert(m_entries.end(), gaps.begin(), gaps.end());
    SortByBegin();
    return !gaps.empty();
}

void CDrumTrack::RemoveAll()
{
    m_entries.clear();
    m_nCurrent = -1;
    // Normalizing the empty list leaves one silent entry over the whole range, which Read builds
    // on.
    Normalize(true);
}

void CDrumTrack::Select(int nIndex)
{
    // A negative index clears the selection; one past the end is ignored and the old selection
    // stays.
    if (nIndex < GetCount())
        m_nCurrent = nIndex < 0 ? -1 : nIndex;
}

CDrumData* CDrumTrack::GetCurrent()
{
    return m_nCurrent >= 0 ? &m_entries[std::size_t(m_nCurrent)] : nullptr;
}

const CDrumData* CDrumTrack::GetCurrent() const
{
    return m_nCurrent >= 0 ? &m_entries[std::size_t(m_nCurrent)] : nullptr;
}

bool CDrumTrack::IsFirst() const
{
    return m_nCurrent == 0;
}

bool CDrumTrack::IsLast() const
{
    // No selection counts as last, so SwapWithNext can index the following entry without further
    // checks.
    return m_nCurrent < 0 || m_nCurrent == GetCount() - 1;
}

const CDrumData* CDrumTrack::PeekNext() const
{
    return m_nCurrent >= 0 && m_nCurrent + 1 < GetCount() ? &m_entries[std::size_t(m_nCurrent + 1)] : nullptr;
}

bool CDrumTrack::DeleteCurrent()
{
    CDrumData* pCurrent = GetCurrent();
    if (!pCurrent)
        return false;
    // Deleting the trailing silence lets the last pattern run to the end.
    if (pCurrent->IsSilent() && pCurrent->IsOpenEnd() && m_nCurrent > 0)
        m_entries[std::size_t(m_nCurrent - 1)].SetLastMeasure(int(CDrumData::OPEN_END));
    // The now nameless entry is dropped by Normalize, and FillGaps covers its measures with
    // silence unless the previous entry was extended over them.
    pCurrent->Clear();
    Normalize(true);
    return true;
}

bool CDrumTrack::SwapWithNext()
{
    if (IsLast())
        return false;
    CDrumData& a = m_entries[std::size_t(m_nCurrent)];
    CDrumData& b = m_entries[std::size_t(m_nCurrent + 1)];
    const DWORD first = a.GetFirstMeasure();
    const int last = a.GetLastMeasure();
    // The entries trade whole ranges, so pattern lengths do not travel along: A 0 to 3 and B 4 to
    // 11 become B 0 to 3 and A 4 to 11.
    a.SetRange(b.GetFirstMeasure(), b.GetLastMeasure());
    b.SetRange(first, last);
    SortByBegin();
    Normalize(false);
    return true;
}

bool CDrumTrack::SwapWithPrev()
{
    if (m_nCurrent <= 0)
        return false;
    // Stepping back makes this the previous entry's swap with its next. Unless Normalize merges
    // entries, the selection ends on the entry that moved forward.
    --m_nCurrent;
    const bool bSwapped = SwapWithNext();
    return bSwapped;
}

int CDrumTrack::GetEndLimit() const
{
    const CDrumData* pCurrent = GetCurrent();
    if (!pCurrent)
        return END_LIMIT;
    if (pCurrent->IsOpenEnd())
        return END_LIMIT;
    for (std::size_t i = std::size_t(m_nCurrent) + 1; i < m_entries.size(); ++i) {
        const CDrumData& entry = m_entries[i];
        if (entry.IsOpenEnd())
            return END_LIMIT;
        // Silence is passed over, and the next pattern's last measure stays out of reach: with the
        // current entry at 0 to 3, silence 4 to 7 and B 8 to 11, the limit is 10.
        if (!entry.IsSilent())
            return entry.GetLastMeasure() - 1;
    }
    return pCurrent->GetLastMeasure();
}

int CDrumTrack::GetBeginLimit() const
{
    if (m_nCurrent <= 1)
        return 0;
    for (int i = m_nCurrent - 1; i > 0; --i) {
        const CDrumData& entry = m_entries[std::size_t(i)];
        // One past the start of the nearest earlier pattern found, so a pattern at 4 to 7 gives 5.
        if (!entry.IsSilent())
            return int(entry.GetFirstMeasure()) + 1;
    }
    return 0;
}

CDrumData* CDrumTrack::Next()
{
    return m_nRead < m_entries.size() ? &m_entries[m_nRead++] : nullptr;
}

void CDrumTrack::Seek(DWORD nMeasure)
{
    m_nRead = 0;
    // Stops on the entry containing nMeasure without consuming it, so Next returns that entry
    // first, or null if none contains it.
    while (m_nRead < m_entries.size()
        && !(m_entries[m_nRead].GetFirstMeasure() <= nMeasure
            && nMeasure <= DWORD(m_entries[m_nRead].GetLastMeasure())))
        ++m_nRead;
}

bool CDrumTrack::LoadPatterns()
{
    for (CDrumData& entry : m_entries) {
        if (!entry.IsSilent() && !entry.HasEvents())
            entry.Load(true);
        // Stops at the first entry with events: true means something can be played, not that every
        // pattern has been loaded.
        if (entry.HasEvents())
            return true;
    }
    return false;
}

bool CDrumTrack::Read(CZAVReader& reader)
{
    RemoveAll();
    if (reader.GetVersion() < ENTRY_LIST_VERSION) {
        CString strName;
        if (!reader.ReadCString(strName, ZAV_ENCODING_NATIVE))
            return false;
        // The track holds one silent entry; the pattern starts after its first measure.
        if (!strName.IsEmpty())
            Insert(strName, 1);
        return !reader.IsCorrupt();
    }
    const WORD count = reader.ReadU16();
    // An entry is at least its two measure numbers and a string length.
    if (!reader.RequireCount(count, 10))
        return false;
    for (WORD i = 0; i < count; ++i) {
        // A first measure beyond the open end is damage; it is kept inside the signed range, so
        // that signed and unsigned comparisons of measure numbers agree.
        const DWORD first = std::min(reader.ReadU32(), CDrumData::OPEN_END);
        const DWORD last = reader.ReadU32();
        CString strName;
        if (!reader.ReadCString(strName, ZAV_ENCODING_NATIVE) || reader.IsCorrupt())
            return false;
        // A name ends at a zero byte, as it is written.
        strName = CString(strName.GetString());
        CDrumData entry;
        entry.SetName(strName);
        entry.Load(true);
        entry.SetRange(first, int(last));
        // The last entry runs to the open end after each Normalize and is cut to make room.
        // Reading A 4 to 7 first turns the initial silence into 0 to 3. This counts on ascending
        // entries, the order in which Write puts them out.
        m_entries.back().SetLastMeasure(int(first) - 1);
        Append(entry);
        SortByBegin();
        Normalize(!strName.IsEmpty());
    }
    return !reader.IsCorrupt();
}

void CDrumTrack::Write(CZAVWriter& writer) const
{
    // Silence is left out because Read restores it through Normalize. The count and the loop must
    // skip the same entries, or a reader would lose its place in the stream.
    const auto named = std::count_if(
        m_entries.begin(), m_entries.end(), [](const CDrumData& entry) { return !entry.IsSilent(); });
    writer.Write(DWORD(named), 2);
    for (const CDrumData& entry : m_entries) {
        if (entry.IsSilent())
            continue;
        writer.Write(entry.GetFirstMeasure(), 4);
        writer.Write(DWORD(entry.GetLastMeasure()), 4);
        writer.WriteCString(entry.GetName(), ZAV_ENCODING_NATIVE);
    }
}

} // namespace qm
