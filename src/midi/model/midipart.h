// CMidiPart: one part of a MIDI document: the tracks that play together over one chain of systems.
// It mirrors a score part when the document is bound to a score. A system holds one measure slot
// per track, indexed by the track's index in the part. The part converts between ticks and
// bar:beat:tick positions and their texts.
#pragma once

#include "framework/core/afxstr.h"
#include "midi/model/midirangeselection.h"
#include "midi/model/midirenderqueue.h"
#include "midi/model/midistyle.h"

#include <memory>
#include <vector>

namespace qm {

class CEditTransaction;
class CMidi;
class CMidiEvent;
class CMidiInstrument;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPart;
class CPlayOrder;

// String ids of the part and track titles, loaded through the string table so that they follow
// the interface language.
constexpr UINT kNumberTitleId = 24758; // "%u"
constexpr UINT kNumberAndNameTitleId = 24759; // "%u: %s"
constexpr UINT kScorePartTitleId = 24760; // "Score Part %2u"
constexpr UINT kScorePartAndNameTitleId = 24761; // "Score Part %2u: %s"
constexpr UINT kPartTrackTitleId = 24756; // "Part %2u, Track %2u"
constexpr UINT kPartTrackAndNameTitleId = 24757; // "Part %2u, Track %2u: %s"

class CMidiPart : public CMidiRangeSelectionObject
{
public:
    CMidiPart(int nId, CMidi* pMidi);
    // Deletes every track and every system.
    ~CMidiPart() override;

    CMidi* GetMidi() const { return m_pMidi; }
    CPart* GetScorePart() const;
    // The bound score part breaks its lines and pages again; nothing for an unbound part.
    void Reformat();
    // The linked score part is broken into lines again, twice (the second breaking sees the widths
    // the first one settled); nothing for a part without one.
    void ReformatScorePart();
    int GetIndex() const { return m_nIndex; }
    int GetFirstTrackNumber() const { return m_nFirstTrackNumber; }
    const CString& GetOwnName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    CString GetTitle(bool bShort) const;

    // Deletes every track and system and creates the first track.
    void Reset();
    int GetTrackCount(bool bWithoutFirst = false) const;
    CMidiTrack* GetTrack(int nIndex) const { return m_tracks[size_t(nIndex)]; }
    CMidiTrack* GetFirstTrack() const { return m_tracks.empty() ? nullptr : m_tracks[0]; }
    int GetTrackIndex(const CMidiTrack* pTrack) const;
    CMidiTrack* FindTrack(int nId) const;
    bool InsertTrack(int nIndex, CMidiTrack* pTrack);
    bool AppendTrack(CMidiTrack* pTrack) { return InsertTrack(GetTrackCount(), pTrack); }
    void RemoveTrack(CMidiTrack* pTrack, bool bDelete);
    bool CanDeleteTrack(const CMidiTrack* pTrack) const;
    CMidiTrack* GetAutoDrumTrack() const { return m_pDrumTrack; }
    // The automatic drum track, created on demand.
    CMidiTrack* GetDrumTrack();

    CMidiSystem* GetFirstSystem() const { return m_pFirstSystem; }
    CMidiSystem* GetLastSystem() const { return m_pLastSystem; }
    int GetSystemCount() const { return m_nSystemCount; }
    // The most bars a part is made to reach: a file's track or a paste that would run past them is
    // refused, as each bar costs a system and a measure per track.
    static constexpr int kMaxBars = 20000;
    // Whether the part reaches the tick, or can within kMaxBars bars (new bars continue the meter
    // of the last; four quarters each when the part has none yet).
    bool WithinBarLimit(long long tick) const;
    CMidiSystem* GetSystem(int nIndex) const;
    CMidiSystem* FindSystem(int nId) const;
    int GetSystemIndex(const CMidiSystem* pSystem) const;
    int GetFirstMeasureNumber(const CMidiSystem* pSystem) const;
    int GetLastSystemBarNumber() const;
    // The last system starting at or before the tick (strictly before with bEndInclusive); the
    // first system for a tick before every start.
    CMidiSystem* FindSystemAt(long long tick, bool bEndInclusive) const;
    CMidiSystem* FindSystemNear(CMidiSystem* pFrom, long long tick, bool bEndInclusive) const;
    // The system holding the tick, appending one-bar systems while the tick lies at or past the end.
    CMidiSystem* GetOrAppendSystemAt(long long tick, bool bEndInclusive);
    // The undoable form: a part that mirrors a score part appends bar columns to the score.
    CMidiSystem* InsertSystemAt(CEditTransaction* pTransaction, long long tick, bool bEndInclusive);
    // Readies [tick, tick + length) to be written into: the part reaches the tick, and every bar
    // of a multi-bar rest the range touches becomes a system of its own, the bars before and after
    // the range keeping their rest (through the score, undoably). The system at which the range
    // starts; null when the part cannot be made to reach the tick or a rest cannot be split.
    CMidiSystem* PrepareRange(CEditTransaction* pTransaction, long long tick, long long length);
    // Splits a multi-bar rest after its first nBars bars through the score: the column keeps them
    // and a new column after it holds the others (each a multi-bar rest while it has more than
    // one). The new system; null when the system mirrors no column or nBars leaves none on a side.
    CMidiSystem* SplitSystem(CEditTransaction* pTransaction, CMidiSystem* pSystem, int nBars);
    CMidiSystem* InsertSystem(int nId, int nIndex, bool bForAllTracks);
    CMidiSystem* AppendSystem(bool bForAllTracks);
    void RemoveSystem(CMidiSystem* pSystem, bool bAllTracks);
    // Renumbers the systems from the given one on (from the first for null).
    void RenumberSystems(CMidiSystem* pFrom);

    long long GetEndTime() const;
    void TimeToMeasureBeatTick(long long tick, int& nMeasure, int& nBeat, int& nTick) const;
    long long MeasureBeatTickToTime(int nMeasure, int nBeat, int nTick) const;
    CString FormatPosition(int nMeasure, int nBeat, int nTick) const;
    CString FormatTime(long long tick) const;
    long long ParseTime(const CString& strText) const;

    CMidiInstrument* FindProgramChangeInstrument(
        const CMidiTrackEvent* pEvent, int nPort, int nChannel) const;
    // One undo step: in time order, every channel event takes the instrument of the last program
    // change on its port and channel, in its own track first, else in the part.
    void ApplyProgramChanges(CEditTransaction* pTransaction);
    bool HasRangeSelection() const;
    void SortAllEvents(int nTimeBase);
    void RenderAll();
    void FlushRendering(bool bWithNoteGroups) { m_renderQueue.Process(bWithNoteGroups); }
    CMidiRenderQueue& GetRenderQueue() { return m_renderQueue; }
    // Adds the style to the part's styles and to every track, which re-render.
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    CMidiStylesGroup& GetStyles() { return m_styles; }
    void RetimeForDivision(int nOldDivision, int nNewDivision);
    void StopForEdit() const;
    // The play order of the linked score part; null when unbound. The caller owns it.
    std::unique_ptr<CPlayOrder> BuildPlayOrder() const;

    void SetRangeSelection(int nStart, int nEnd, unsigned nChannelMask) override;

    // While the part is built from its score in one go, every system takes its bar once per
    // track and measure: the tracks' End of Track events wait for the end of the build, where
    // each moves once. Calls nest.
    void BeginBulkBuild() { ++m_nBulkBuild; }
    void EndBulkBuild();
    bool IsBulkBuilding() const { return m_nBulkBuild > 0; }

protected:
    void ForEachChild(const std::function<void(CMidiObject&)>& visit) const override;

private:
    friend class CMidi;
    void RecomputeTrackNumbers() const;
    bool UsesTimeFormatTicks() const;

    CMidi* m_pMidi;
    CString m_strName;
    CMidiSystem* m_pFirstSystem = nullptr;
    CMidiSystem* m_pLastSystem = nullptr;
    int m_nSystemCount = 0;
    std::vector<CMidiTrack*> m_tracks;
    CMidiTrack* m_pDrumTrack = nullptr;
    int m_nIndex = 0;
    int m_nFirstTrackNumber = 0;
    CMidiRenderQueue m_renderQueue;
    CMidiStylesGroup m_styles;
    int m_nBulkBuild = 0;
};

} // namespace qm
