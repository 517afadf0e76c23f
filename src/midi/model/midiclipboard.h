// CMidiClipboard: the program's clipboard of MIDI events, independent of the system clipboard.
// It copies the saved range selection of a part or a track (tie chains as their first note with
// the whole tied length; no note-offs, rendered events or end-of-track events) into a private
// MIDI document of one part, whose systems mirror the copied ones, deletes it, and pastes it
// into a part at a tick, repeatedly, adding to, replacing or making room among the events there.
// Time signatures are never pasted, nor program changes into bars a score holds. The content
// keeps copies of the instruments its events use, in a list of its own; a paste maps each onto
// an instrument of the destination: the one its score staff gives for the instrument's voice,
// else the destination's instrument on its channel, else a new one like it. Times are kept at the
// source's division and scaled to the destination's when pasted, so the music keeps its speed.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace qm {

class CEditTransaction;
class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;

class CMidiClipboard
{
public:
    // The paste kinds: add beside the events there, replace those in the pasted span, or move
    // every event from the tick on later by the span (a note sounding across the tick is split
    // there, its rest moved with the others).
    enum : int { kPasteAdd = 0, kPasteReplace = 1, kPasteMakeRoom = 2 };

    CMidiClipboard();
    ~CMidiClipboard();

    // True with no content, no part in it or no track in its part.
    bool IsEmpty() const;
    // The copied music: one part, its first track first, then the other copied tracks; null when
    // nothing was copied yet.
    const CMidi* GetContent() const { return m_pContent.get(); }
    // The copied events replace the content; false (the content kept) when nothing was copied.
    bool CopyPart(CMidiPart* pPart);
    bool CopyTrack(CMidiTrack* pTrack);
    // Copy, then delete the copied events through the document's transaction.
    bool CutPart(CMidiPart* pPart);
    bool CutTrack(CMidiTrack* pTrack);
    // Deletes the saved selection only; false when there was none.
    bool DeletePart(CMidiPart* pPart);
    bool DeleteTrack(CMidiTrack* pTrack);
    // Pastes the content nRepetitions times, one content length apart, from the tick on. The
    // copied tracks go, in order, to the tracks from number nFirstTrack (all to that one when
    // bAllToTrack; from after the last track, new ones, when bNewTracks); tracks past the part's
    // last are made only with bNewTracks. False when empty or when no track receives anything.
    // False, with nothing changed, also when the pasted span would take the part past
    // CMidiPart::kMaxBars bars (WasTooLong then tells).
    bool Paste(CMidiPart* pPart, int nRepetitions, int nTick, int nFirstTrack, int nKind, bool bAllToTrack,
        bool bNewTracks);
    // Whether the last paste was refused for the length it would give the part.
    bool WasTooLong() const { return m_bTooLong; }

    // The index in its part of the first track copied from; -1 when empty.
    int GetSourceTrackIndex() const { return m_nFirstTrack; }
    // The measures the last delete or paste changed: a part's delete gives them bar by bar, a
    // track's delete and a paste in the order they changed them (an adding paste first every bar
    // of the receiving tracks its span covers).
    const std::vector<CMidiMeasure*>& GetTouchedMeasures() const { return m_touched; }
    // The copies of the copied events' instruments (the content's own list); null when empty.
    const CMidiInstrumentList* GetInstrumentList() const;
    // The last copy's map from source instruments to their copies, or the last paste's from the
    // copies to the destination's instruments.
    const std::map<const CMidiInstrument*, CMidiInstrument*>& GetInstrumentMap() const
    {
        return m_instrumentMap;
    }

private:
    // Copies the saved events of the tracks from index nFirst to nLast of the part; a whole
    // part's copy succeeds with a selected bar alone.
    bool CopyTracks(CMidiPart* pPart, int nFirst, int nLast, bool bWholePart);
    bool DeleteSaved(CMidiTrack* pTrack, CEditTransaction* pTransaction);
    void NoteTouched(CMidiMeasure* pMeasure);
    // Maps the content's instruments used by tracks that receive a paste onto the destination's.
    // targets[i] receives the content's track nFirstContentTrack + i (null: none).
    bool MapInstruments(CMidiPart& part, const std::vector<CMidiTrack*>& targets, int nFirstContentTrack,
        CEditTransaction* pTransaction);
    CMidiInstrument* MappedInstrument(const CMidiInstrument* pCopy) const;

    std::unique_ptr<CMidi> m_pContent;
    int m_nFirstTrack = -1;
    // The content's first and last tick, at its own division (the source's).
    long long m_start = 0;
    long long m_length = 0;
    std::vector<CMidiMeasure*> m_touched;
    bool m_bTooLong = false;
    std::map<const CMidiInstrument*, CMidiInstrument*> m_instrumentMap;
};

} // namespace qm
