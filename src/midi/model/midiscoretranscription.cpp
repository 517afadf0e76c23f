#include "midi/model/midiscoretranscription.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditranscription.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace qm {

namespace {

// Unit lengths: 512ths of a whole note, a quarter is 128.
constexpr long long kTranscribeWholeNote = 512;
constexpr int kTranscribeVoices = 4;

// One MIDI note as it was before the score measures were cleared (clearing destroys the notes).
struct TTranscribedNote
{
    int nVoice = 0;
    int nKey = 60;
    int nVelocity = 64;
    long long start = 0;
    long long duration = 0;
    // Index of the next piece of its tie chain in the snapshot, -1 for none.
    int nTieNext = -1;
    // The notation of the head it mirrored, when it mirrored one: its stem's marks, fermata, stem
    // height and layout value, and its head shape.
    bool bHadHead = false;
    TArticulations articulations;
    int nFermata = 0;
    int nFermataLength = 0;
    int nStemHeight = 0;
    int nLayoutValue = 0;
    int nHeadShape = 0;
    // Note heads (tablature notes on a tablature staff) written for it.
    CNoteBaseChunk* pFirstHead = nullptr;
    CNoteBaseChunk* pLastHead = nullptr;
};

// The heads made for a note take the notation of its old head along its tie chain: the stem's
// marks, fermata, layout value and (when it had one of its own) stem height, and the head shape.
void CopyNotationToScoreNotes(const TTranscribedNote& note, CEditTransaction* pTransaction)
{
    if (!note.bHadHead)
        return;
    for (auto* pHead = dynamic_cast<CNoteChunk*>(note.pFirstHead); pHead; pHead = pHead->GetTieEndNote()) {
        if (CStemChunk* pStem = pHead->GetStem()) {
            if (pStem->GetArticulations() != note.articulations)
                pStem->ChangeArticulation(pTransaction, note.articulations);
            if (pStem->GetParam(CDurationChunk::PARAM_FERMATA_LENGTH) != note.nFermataLength) {
                if (pTransaction)
                    pStem->RecordParamChange(
                        pTransaction, CDurationChunk::PARAM_FERMATA_LENGTH, note.nFermataLength);
                else
                    pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, note.nFermataLength);
            }
            if (pStem->GetFermata() != note.nFermata)
                pStem->ChangeFermata(pTransaction, note.nFermata);
            if (pStem->GetParam(CDurationChunk::PARAM_LAYOUT_ORDER) != note.nLayoutValue)
                pStem->ChangeLayoutValue(pTransaction, note.nLayoutValue);
            if (note.nStemHeight != 0 && pStem->GetStemHeight() != note.nStemHeight) {
                if (pTransaction)
                    pTransaction->Execute(std::make_unique<COpStemHeight>(pStem, note.nStemHeight));
                else
                    pStem->SetStemHeight(note.nStemHeight);
            }
        }
        if (pHead->GetHeadShape() != note.nHeadShape)
            pHead->ChangeParam4(pTransaction, note.nHeadShape);
        if (pHead == note.pLastHead)
            break;
    }
}

// A beam of the old notation: its voice and the start times of its first and last stems.
struct TTranscribedBeam
{
    int nVoice = 0;
    int nFirst = 0;
    int nLast = 0;
};

struct TTranscribedMeasure
{
    CMidiMeasure* pMidi = nullptr;
    CMeasure* pScore = nullptr;
    std::vector<int> notes;
    std::vector<TTranscribedBeam> beams;
    // The old vertical events' start times and horizontal positions, by time.
    std::vector<std::pair<int, int>> positions;
    // The spanner ends of the measure (by id) and their positions: a slur's end follows its last
    // chord, so while the notes are written one by one it would close over the first.
    std::vector<std::pair<DWORD, int>> spannerEnds;
};

std::vector<std::pair<int, int>> TranscribeReadPositions(const CMeasure& measure)
{
    std::vector<std::pair<int, int>> positions;
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
            positions.emplace_back(pEvent->GetStartTime(), pEvent->GetPosition());
    }
    std::stable_sort(positions.begin(), positions.end(),
        [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    return positions;
}

// Every new vertical event takes the position the old notation had at its start time, interpolated
// between the old events around it; one outside their span keeps its own.
void TranscribeTakeOverPositions(
    CMeasure& measure, const std::vector<std::pair<int, int>>& positions, CEditTransaction* pTransaction)
{
    if (positions.empty())
        return;
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    }
    for (CVerticalEventChunk* pEvent : events) {
        const long long at = pEvent->GetStartTime();
        const auto after = std::lower_bound(positions.begin(), positions.end(), at,
            [](const std::pair<int, int>& entry, long long t) { return entry.first < t; });
        long long position = pEvent->GetPosition();
        if (after != positions.end() && after->first == at) {
            position = after->second;
        } else if (after != positions.begin() && after != positions.end()) {
            const auto before = std::prev(after);
            position = before->second
                + (at - before->first) * (after->second - before->second) / (after->first - before->first);
        }
        if (position != pEvent->GetPosition())
            pEvent->SetPosition(pTransaction, int(position));
    }
}

// Calls f(voice, stem) for every stem of the measure's vertical events.
template <class F> void TranscribeForEachStem(const CMeasure& measure, F f)
{
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
        for (int nVoice = 0; pEvent && nVoice < kTranscribeVoices; ++nVoice) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(nVoice)))
                f(nVoice, pStem);
        }
    }
}

std::vector<TTranscribedBeam> TranscribeReadBeams(const CMeasure& measure)
{
    std::map<const CBeamChunkData*, TTranscribedBeam> spans;
    TranscribeForEachStem(measure, [&](int nVoice, CStemChunk* pStem) {
        const CBeamChunkData* pBeam = pStem->GetBeamData();
        const CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        if (!pBeam || !pEvent)
            return;
        const int nStart = pEvent->GetStartTime();
        const auto [it, bNew] = spans.emplace(pBeam, TTranscribedBeam { nVoice, nStart, nStart });
        if (!bNew) {
            it->second.nFirst = std::min(it->second.nFirst, nStart);
            it->second.nLast = std::max(it->second.nLast, nStart);
        }
    });
    std::vector<TTranscribedBeam> beams;
    for (const auto& entry : spans)
        beams.push_back(entry.second);
    std::sort(beams.begin(), beams.end(), [](const TTranscribedBeam& a, const TTranscribedBeam& b) {
        return std::tie(a.nVoice, a.nFirst) < std::tie(b.nVoice, b.nFirst);
    });
    return beams;
}

// Each old beam beams the new unbeamed stems of its voice that start within its span, when there
// are at least two.
void TranscribeTakeOverBeams(
    CMeasure& measure, const std::vector<TTranscribedBeam>& beams, CEditTransaction* pTransaction)
{
    CStaff* pStaff = measure.GetStaff();
    for (const TTranscribedBeam& beam : beams) {
        std::vector<CDurationChunk*> stems;
        TranscribeForEachStem(measure, [&](int nVoice, CStemChunk* pStem) {
            const CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
            if (nVoice == beam.nVoice && pEvent && !pStem->GetBeamData()
                && pEvent->GetStartTime() >= beam.nFirst && pEvent->GetStartTime() <= beam.nLast)
                stems.push_back(pStem);
        });
        CBeamChunkData::CreateOver(pTransaction, pStaff, stems);
    }
}

// The score measure takes the key of the MIDI key-signature event in force for its track (else for
// the part's first track): a new key signature there, or its own one changed, when they differ.
void TranscribeTakeKey(const CMidiMeasure& midiMeasure, CMeasure& measure, CEditTransaction* pTransaction)
{
    const CMidiMetaKeySignature* pEvent = midiMeasure.GetKeySignature(true);
    if (!pEvent || !pTransaction)
        return;
    int nKey = pEvent->GetKey();
    if (std::abs(nKey) > 7)
        nKey = nKey < 0 ? -(-nKey % 8) : nKey % 8;
    const int nCount = std::abs(nKey);
    const int nKind = nKey < 0 ? CKeySignatureChunk::KIND_FLATS
        : nKey > 0             ? CKeySignatureChunk::KIND_SHARPS
                               : 0;
    CKeySignatureChunk* pKey = measure.GetKeySignature();
    if ((pKey ? pKey->GetCount() : 0) == nCount && (nCount == 0 || pKey->GetAccidentalKind() == nKind))
        return;
    if (!pKey || pKey->GetFirstUser() != &measure)
        pKey = CKeySignatureChunk::Insert(pTransaction, pTransaction->NewObjectId(), &measure);
    if (pKey)
        CKeySignatureChunk::Change(pKey, pTransaction, nCount, nKind, pKey->GetShowCourtesy());
}

// The unit position (or length) of a tick count.
long long TranscribeUnits(long long ticks, long long division)
{
    return ticks * kTranscribeWholeNote / 4 / division;
}

bool TranscribeIsPlainNote(const CMidiTrackEvent* pEvent)
{
    return pEvent && !pEvent->GetGenerator() && dynamic_cast<const CMidiNote*>(pEvent);
}

// Writes the heads of one note (or the rests of one voice) into a score measure.
class CScoreMeasureNotationWriter : public IMidiNotationWriter
{
public:
    CScoreMeasureNotationWriter(CMeasure& measure, CEditTransaction* pTransaction, long long units)
        : m_measure(measure)
        , m_pTransaction(pTransaction)
        , m_units(std::max<long long>(1, units))
        , m_bTablature(measure.GetStaff() && measure.GetStaff()->IsTablature())
    {
    }
    void SetNote(int nVoice, int nKey, int nVelocity)
    {
        m_nVoice = nVoice;
        m_nKey = nKey;
        m_nVelocity = nVelocity;
        m_heads.clear();
    }
    int WriteNoteHead(int nPosition, int nLength) override
    {
        CNoteBaseChunk* pHead
            = m_bTablature ? WriteTablatureNote(nPosition, nLength) : WriteStaffNote(nPosition, nLength);
        if (!pHead)
            return -1;
        m_heads.push_back(pHead);
        return int(m_heads.size()) - 1;
    }
    void WriteRest(int nPosition, int nLength) override
    {
        m_measure.AddRestFromMidi(m_pTransaction, Fraction(nPosition), DWORD(nLength), m_nVoice);
    }
    // Tablature notes take no ties: the pieces of a split note are struck again.
    void TieHeads(int nFrom, int nTo) override
    {
        auto* pFrom = dynamic_cast<CNoteChunk*>(Head(nFrom));
        auto* pTo = dynamic_cast<CNoteChunk*>(Head(nTo));
        if (pFrom && pTo)
            pFrom->InsertTieAuto(m_pTransaction, pTo, false);
    }
    CNoteBaseChunk* Head(int nHandle) const
    {
        return nHandle >= 0 && size_t(nHandle) < m_heads.size() ? m_heads[size_t(nHandle)] : nullptr;
    }
    CMeasure& GetMeasure() const { return m_measure; }
    CEditTransaction* GetTransaction() const { return m_pTransaction; }

private:
    double Fraction(long long position) const { return double(position) / double(m_units); }
    CNoteBaseChunk* WriteStaffNote(int nPosition, int nLength)
    {
        CNoteChunk* pHead = m_measure.AddNoteFromMidi(
            m_pTransaction, m_nKey, Fraction(nPosition), DWORD(nLength), m_nVoice);
        if (pHead && pHead->GetPlayingVelocity() != m_nVelocity)
            pHead->ChangeVelocity(m_pTransaction, m_nVelocity);
        return pHead;
    }
    // A tablature staff has strings, not lines for note heads: the pitch gets a string and fret.
    CNoteBaseChunk* WriteTablatureNote(int nPosition, int nLength)
    {
        CTabulatureNoteChunk* pNote = m_measure.AddTabNoteFromMidi(
            m_pTransaction, m_nKey, Fraction(nPosition), DWORD(nLength), m_nVoice);
        if (pNote && pNote->GetParam(CTabulatureNoteChunk::PARAM_VELOCITY) != m_nVelocity)
            pNote->ChangeParam(m_pTransaction, CTabulatureNoteChunk::PARAM_VELOCITY, m_nVelocity);
        return pNote;
    }

    CMeasure& m_measure;
    CEditTransaction* m_pTransaction;
    long long m_units;
    int m_nVoice = 0;
    int m_nKey = 60;
    int m_nVelocity = 64;
    bool m_bTablature;
    std::vector<CNoteBaseChunk*> m_heads;
};

// Adds the measures of every tie chain that reaches into the list until nothing more is added.
void TranscribeWidenToTieChains(std::vector<CMidiMeasure*>& measures)
{
    for (size_t i = 0; i < measures.size(); ++i) {
        for (CMidiTrackEvent* pEvent : measures[i]->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || pEvent->GetGenerator() || !(pNote->GetTieNext() || pNote->GetTiePrevious()))
                continue;
            for (const CMidiNote* p = pNote->GetFirstTied(); p; p = p->GetTieNext()) {
                CMidiMeasure* pMeasure = p->GetMeasure();
                if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
                    measures.push_back(pMeasure);
            }
        }
    }
}

// Whether a note can share a voice with the notes already in it: it overlaps none of them, or
// only notes of its start and length (a chord).
bool TranscribeFitsVoice(
    const std::vector<TTranscribedNote>& notes, const std::vector<int>& voice, const TTranscribedNote& note)
{
    for (int n : voice) {
        const TTranscribedNote& other = notes[size_t(n)];
        const bool bOverlaps
            = other.start < note.start + note.duration && note.start < other.start + other.duration;
        if (bOverlaps && !(other.start == note.start && other.duration == note.duration))
            return false;
    }
    return true;
}

// Puts each note in its own voice, in time order; a note that would overlap a note of another
// length there (a slot holds one stem length at a time, so the score would drop it) goes to the
// next voice that takes it, and stays in its own when none does.
void TranscribeAssignVoices(
    std::vector<TTranscribedNote>& notes, const std::vector<int>& measureNotes, std::vector<int>* voices)
{
    std::vector<int> order = measureNotes;
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return notes[size_t(a)].start < notes[size_t(b)].start; });
    for (int n : order) {
        TTranscribedNote& note = notes[size_t(n)];
        for (int k = 0; k < kTranscribeVoices; ++k) {
            const int nVoice = (note.nVoice + k) % kTranscribeVoices;
            if (TranscribeFitsVoice(notes, voices[nVoice], note)) {
                note.nVoice = nVoice;
                break;
            }
        }
        voices[note.nVoice].push_back(n);
    }
}

// Each note of the group becomes one head of the scaled length at its own time; when every note got
// a head, a tuplet of the kind spans them in the voice.
void WriteTuplet(CScoreMeasureNotationWriter& writer, std::vector<TTranscribedNote>& notes,
    const std::vector<int>& group, const TMidiTupletKind& kind, long long scaled, long long division,
    int nVoice)
{
    bool bAll = true;
    int nFirst = 0;
    int nLast = 0;
    for (int n : group) {
        TTranscribedNote& note = notes[size_t(n)];
        writer.SetNote(nVoice, note.nKey, note.nVelocity);
        note.pFirstHead = note.pLastHead
            = writer.Head(writer.WriteNoteHead(int(TranscribeUnits(note.start, division)), int(scaled)));
        CopyNotationToScoreNotes(note, writer.GetTransaction());
        const CDurationChunk* pHolder = note.pFirstHead ? note.pFirstHead->GetHolder() : nullptr;
        const CVerticalEventChunk* pEvent = pHolder ? pHolder->GetVerticalEvent() : nullptr;
        if (!pEvent) {
            bAll = false;
            continue;
        }
        const int nPosition = pEvent->GetPosition();
        nFirst = n == group.front() ? nPosition : std::min(nFirst, nPosition);
        nLast = n == group.front() ? nPosition : std::max(nLast, nPosition);
    }
    if (!bAll)
        return;
    CEditTransaction* pTransaction = writer.GetTransaction();
    CMeasure& measure = writer.GetMeasure();
    if (CTupletChunkData* pTuplet
        = CTupletChunkData::Create(pTransaction, &measure, nFirst - 1, &measure, nLast + 1)) {
        pTuplet->ChangeVoice(pTransaction, nVoice);
        pTuplet->ChangeData(pTransaction, kind.nNotes, kind.nInTimeOf,
            CTupletChunkData::TupletLabel(kind.nInTimeOf, kind.nNotes));
        // The members now last their share of the tuplet: the events take the times that gives.
        measure.RecalcTimes();
    }
}

// One note written singly: a single note value as it is (cut at the split points), any other
// length split at beats into tied values; the heads take the notation of the note's old head.
void TranscribeNote(CScoreMeasureNotationWriter& writer, TTranscribedNote& note, int nVoice,
    long long division, long long beat, const std::vector<long long>& splits)
{
    const long long p = TranscribeUnits(note.start, division);
    writer.SetNote(nVoice, note.nKey, note.nVelocity);
    const long long b = std::max<long long>(1, TranscribeUnits(note.start + note.duration, division) - p);
    const TMidiHeadRange range = IsSingleNoteValue(b) ? WriteNotes(writer, p, b, beat, &splits)
                                                      : SplitNote(writer, p, b, beat, &splits);
    note.pFirstHead = writer.Head(range.nFirst);
    note.pLastHead = writer.Head(range.nLast);
    CopyNotationToScoreNotes(note, writer.GetTransaction());
}

// The voice's notes in time order, rests in the gaps, as the notes' written times give them.
void TranscribeVoice(CScoreMeasureNotationWriter& writer, std::vector<TTranscribedNote>& notes,
    const std::vector<int>& voice, long long division, long long measureUnits, long long beat, int nVoice)
{
    const auto units = [&](long long ticks) { return TranscribeUnits(ticks, division); };
    std::vector<long long> splits;
    for (int n : voice) {
        for (long long tick :
            { notes[size_t(n)].start, notes[size_t(n)].start + notes[size_t(n)].duration }) {
            const long long u = units(tick);
            if (splits.empty() || splits.back() != u)
                splits.push_back(u);
        }
    }
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    // Notes of one tuplet kind and scaled length gather until the kind's count of starts is
    // reached; a chord's notes share a start.
    std::vector<int> pending;
    int nPendingKind = -1;
    long long pendingScaled = 0;
    int nPendingStarts = 0;
    const auto writePendingSingly = [&] {
        for (int n : pending)
            TranscribeNote(writer, notes[size_t(n)], nVoice, division, beat, splits);
        pending.clear();
        nPendingKind = -1;
        nPendingStarts = 0;
    };
    const double dScale = double(kTranscribeWholeNote) / 4 / double(division);
    long long w = 0;
    for (int n : voice) {
        TTranscribedNote& note = notes[size_t(n)];
        const long long p = units(note.start);
        if (w < p) {
            writer.SetNote(nVoice, 0, 0);
            SplitRest(writer, w, p - w, kTranscribeWholeNote, &splits);
        }
        const long long b = std::max<long long>(1, units(note.start + note.duration) - p);
        int nKind = -1;
        long long scaled = 0;
        // A plain or dotted value is never a tuplet member (a dotted value would otherwise pass the
        // scaled-length test and be written as a shorter tuplet note).
        const bool bTuplet = !IsSingleNoteValue(b) && FindTuplet(dScale, note.duration, nKind, scaled);
        if (bTuplet) {
            const bool bSameStart = !pending.empty() && notes[size_t(pending.back())].start == note.start;
            if (nKind != nPendingKind || scaled != pendingScaled)
                writePendingSingly();
            if (pending.empty() || !bSameStart)
                ++nPendingStarts;
            pending.push_back(n);
            nPendingKind = nKind;
            pendingScaled = scaled;
            const TMidiTupletKind& kind = MidiTupletKinds()[size_t(nKind)];
            if (nPendingStarts == kind.nNotes) {
                WriteTuplet(writer, notes, pending, kind, scaled, division, nVoice);
                pending.clear();
                nPendingKind = -1;
                nPendingStarts = 0;
            }
        } else {
            writePendingSingly();
            TranscribeNote(writer, notes[size_t(n)], nVoice, division, beat, splits);
        }
        w = std::max(w, p + b);
    }
    writePendingSingly();
    if (w < measureUnits) {
        writer.SetNote(nVoice, 0, 0);
        SplitRest(writer, w, measureUnits - w, kTranscribeWholeNote, &splits);
    }
}

// Writes one MIDI measure into its emptied score measure: its key, each voice's notes and rests,
// a whole-bar rest and a hidden bar when it holds no notes.
CMeasure* TranscribeMeasure(
    TTranscribedMeasure& pair, std::vector<TTranscribedNote>& notes, CEditTransaction* pTransaction)
{
    CMidi* pMidi = pair.pMidi->GetMidi();
    const long long division = std::max(1, pMidi->GetDivision());
    const long long length = pair.pMidi->GetLength();
    const CMidiSystem* pSystem = pair.pMidi->GetSystem();
    const int nDenominator = pSystem ? std::max(1, pSystem->GetTimeSignature().nDenominator) : 4;
    const long long measureUnits = length * kTranscribeWholeNote / 4 / division;
    TranscribeTakeKey(*pair.pMidi, *pair.pScore, pTransaction);
    CScoreMeasureNotationWriter writer(*pair.pScore, pTransaction, measureUnits);
    std::vector<int> voices[kTranscribeVoices];
    TranscribeAssignVoices(notes, pair.notes, voices);
    bool bAny = false;
    for (int nVoice = 0; nVoice < kTranscribeVoices; ++nVoice) {
        std::vector<int>& voice = voices[nVoice];
        if (voice.empty())
            continue;
        bAny = true;
        std::stable_sort(voice.begin(), voice.end(),
            [&](int a, int b) { return notes[size_t(a)].start < notes[size_t(b)].start; });
        TranscribeVoice(
            writer, notes, voice, division, measureUnits, kTranscribeWholeNote / nDenominator, nVoice);
    }
    if (!bAny)
        pair.pScore->AddRestFromMidi(pTransaction, 0.5, DWORD(kTranscribeWholeNote), 0);
    // A bar left without notes is hidden; one with notes shown.
    if (pair.pScore->IsVisible() != bAny)
        pair.pScore->ChangeVisibility(pTransaction, bAny);
    return pair.pScore;
}

// Ties between pieces of one chain that the writing of single measures did not join: those
// across bar lines.
void TieAcrossBarlines(const std::vector<TTranscribedNote>& notes, CEditTransaction* pTransaction)
{
    for (const TTranscribedNote& note : notes) {
        if (note.nTieNext < 0 || !note.pLastHead)
            continue;
        auto* pLast = dynamic_cast<CNoteChunk*>(note.pLastHead);
        auto* pNext = dynamic_cast<CNoteChunk*>(notes[size_t(note.nTieNext)].pFirstHead);
        if (pLast && pNext && pLast->GetTieEndNote() != pNext)
            pLast->InsertTieAuto(pTransaction, pNext, false);
    }
}

} // namespace

void SortMidiMeasures(std::vector<CMidiMeasure*>& measures)
{
    auto key = [](const CMidiMeasure* p) {
        const CMidiSystem* pSystem = p->GetSystem();
        const CMidiTrack* pTrack = p->GetTrack();
        return std::make_pair(pSystem ? pSystem->GetIndex() : -1, pTrack ? pTrack->GetIndex() : -1);
    };
    measures.erase(std::remove(measures.begin(), measures.end(), nullptr), measures.end());
    std::stable_sort(measures.begin(), measures.end(),
        [&](const CMidiMeasure* a, const CMidiMeasure* b) { return key(a) < key(b); });
    measures.erase(std::unique(measures.begin(), measures.end()), measures.end());
}

void CollectTieMeasures(const CMidiNote* pNote, std::vector<CMidiMeasure*>& measures)
{
    SortMidiMeasures(measures);
    if (!pNote)
        return;
    const CMidiNote* pFirst = pNote;
    while (const CMidiNote* pPrev
        = pFirst->GetTiePrevious() ? pFirst->GetTiePrevious() : pFirst->GetOrnamentPrevious())
        pFirst = pPrev;
    for (const CMidiNote* p = pFirst; p; p = p->GetTieNext() ? p->GetTieNext() : p->GetOrnamentNext()) {
        if (CMidiMeasure* pMeasure = p->GetMeasure())
            measures.push_back(pMeasure);
    }
    SortMidiMeasures(measures);
}

void ReformatScorePartsOf(const std::vector<CMidiMeasure*>& measures)
{
    std::vector<CMidiPart*> parts;
    for (CMidiMeasure* pMeasure : measures) {
        CMidiTrack* pTrack = pMeasure->GetTrack();
        CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
        if (pPart && std::find(parts.begin(), parts.end(), pPart) == parts.end())
            parts.push_back(pPart);
    }
    for (CMidiPart* pPart : parts)
        pPart->ReformatScorePart();
}

void RetranscribeMeasures(std::vector<CMidiMeasure*> measures, CEditTransaction* pTransaction)
{
    TranscribeWidenToTieChains(measures);
    SortMidiMeasures(measures);
    std::vector<TTranscribedMeasure> pairs;
    for (CMidiMeasure* pMeasure : measures) {
        CMeasure* pScore = pMeasure->GetScoreMeasure();
        if (pScore && pMeasure->GetMidi() && pMeasure->GetLength() > 0)
            pairs.push_back({ pMeasure, pScore, {}, {}, {}, {} });
    }
    if (pairs.empty())
        return;
    CEditGroup group(pTransaction, 0);

    // What the notes say, read before anything is cleared.
    std::vector<TTranscribedNote> notes;
    std::map<const CMidiNote*, int> indexOf;
    for (TTranscribedMeasure& pair : pairs) {
        for (CMidiTrackEvent* pEvent : pair.pMidi->GetEvents()) {
            if (!TranscribeIsPlainNote(pEvent))
                continue;
            auto* pNote = static_cast<CMidiNote*>(pEvent);
            TTranscribedNote note;
            // A note that never had a voice (read from a file, pasted) plays in the first.
            note.nVoice = std::max(0, pNote->GetVoice());
            note.nKey = pNote->GetKey();
            // The written velocity: the played one carries what accents and dynamics add, which
            // the new heads' marks would add again.
            note.nVelocity = pNote->GetWrittenVelocity();
            note.start = std::max(0, pNote->GetTime2());
            note.duration = std::min<long long>(pNote->GetDuration2(), pair.pMidi->GetLength() - note.start);
            const auto* pOldHead = dynamic_cast<const CNoteChunk*>(pNote->GetScoreObject());
            if (const CStemChunk* pOldStem = pOldHead ? pOldHead->GetStem() : nullptr) {
                note.bHadHead = true;
                note.articulations = pOldStem->GetArticulations();
                note.nFermata = pOldStem->GetFermata();
                note.nFermataLength = pOldStem->GetParam(CDurationChunk::PARAM_FERMATA_LENGTH);
                note.nStemHeight = pOldStem->GetStemHeight();
                note.nLayoutValue = pOldStem->GetParam(CDurationChunk::PARAM_LAYOUT_ORDER);
                note.nHeadShape = pOldHead->GetHeadShape();
            }
            if (note.nVoice < 0 || note.nVoice >= kTranscribeVoices || note.duration <= 0)
                continue;
            indexOf[pNote] = int(notes.size());
            pair.notes.push_back(int(notes.size()));
            notes.push_back(note);
        }
    }
    for (TTranscribedMeasure& pair : pairs) {
        for (CMidiTrackEvent* pEvent : pair.pMidi->GetEvents()) {
            auto* pNote = TranscribeIsPlainNote(pEvent) ? static_cast<CMidiNote*>(pEvent) : nullptr;
            const auto it = pNote ? indexOf.find(pNote) : indexOf.end();
            if (it == indexOf.end() || !pNote->GetTieNext())
                continue;
            const auto next = indexOf.find(pNote->GetTieNext());
            if (next != indexOf.end())
                notes[size_t(it->second)].nTieNext = next->second;
        }
    }

    // The old notation goes (and with it the MIDI notes that mirror it); notes no head mirrors are
    // dropped too, so that the rendering afterwards holds exactly the new notation. Its beams are
    // made again over the new stems.
    for (TTranscribedMeasure& pair : pairs) {
        pair.beams = TranscribeReadBeams(*pair.pScore);
        pair.positions = TranscribeReadPositions(*pair.pScore);
        for (CMeasureChunk* pChunk : pair.pScore->GetChunks()) {
            if (dynamic_cast<CLongChunkEnd*>(pChunk))
                pair.spannerEnds.emplace_back(pChunk->GetObjectId(), pChunk->GetPosition());
        }
        // Recorded first, undone last: an undo, which moves the ends as it takes the chords away
        // and back, ends with them where they are now.
        for (const auto& [id, nPosition] : pair.spannerEnds) {
            if (auto* pEnd = dynamic_cast<CMeasureChunk*>(pair.pScore->FindChunk(id)))
                pEnd->SetPosition(pTransaction, nPosition);
        }
        pair.pScore->DeleteAllVerticalEvents(pTransaction);
    }
    for (TTranscribedMeasure& pair : pairs) {
        std::vector<CMidiTrackEvent*> stale;
        for (CMidiTrackEvent* pEvent : pair.pMidi->GetEvents()) {
            if (TranscribeIsPlainNote(pEvent))
                stale.push_back(pEvent);
        }
        for (CMidiTrackEvent* pEvent : stale)
            pair.pMidi->RemoveEvent(pEvent, true);
    }

    for (TTranscribedMeasure& pair : pairs)
        TranscribeMeasure(pair, notes, pTransaction);
    TieAcrossBarlines(notes, pTransaction);

    for (TTranscribedMeasure& pair : pairs) {
        TranscribeTakeOverPositions(*pair.pScore, pair.positions, pTransaction);
        TranscribeTakeOverBeams(*pair.pScore, pair.beams, pTransaction);
        pair.pScore->RemoveEmptySpanners(pTransaction);
        for (const auto& [id, nPosition] : pair.spannerEnds) {
            auto* pEnd = dynamic_cast<CMeasureChunk*>(pair.pScore->FindChunk(id));
            if (pEnd && pEnd->GetMeasure() == pair.pScore && pEnd->GetPosition() != nPosition)
                pEnd->SetPosition(pTransaction, nPosition);
        }
        pair.pMidi->Invalidate(false);
    }
    // The spanners over the rewritten bars find their new notes (a slur plays them legato again).
    std::vector<CStaff*> staves;
    for (TTranscribedMeasure& pair : pairs) {
        CStaff* pStaff = pair.pScore->GetStaff();
        if (pStaff && std::find(staves.begin(), staves.end(), pStaff) == staves.end())
            staves.push_back(pStaff);
    }
    for (CStaff* pStaff : staves)
        pStaff->UpdateLongChunks();
    for (TTranscribedMeasure& pair : pairs)
        pair.pMidi->FlushRendering(true);
}

void SyncTrackToScore(CMidiTrack* pTrack, CEditTransaction* pTransaction)
{
    if (!pTrack || !pTrack->GetStaff())
        return;
    std::vector<CMidiMeasure*> measures;
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        measures.push_back(pMeasure);
    RetranscribeMeasures(measures, pTransaction);
}

void SyncPartToScore(CMidiPart* pPart, CEditTransaction* pTransaction)
{
    if (!pPart || !pPart->GetScorePart())
        return;
    std::vector<CMidiMeasure*> measures;
    for (int i = 0; i < pPart->GetTrackCount(); ++i) {
        CMidiTrack* pTrack = pPart->GetTrack(i);
        if (!pTrack || !pTrack->GetStaff())
            continue;
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            measures.push_back(pMeasure);
    }
    RetranscribeMeasures(measures, pTransaction);
}

} // namespace qm
