/*
 * Implements a chord of the score: owned note heads sorted by code, a signed stem height,
 * articulations, and links to a beam, a long tremolo, octave lines and other spanners. AddNote and
 * RemoveNote re-sort the heads, derive the lowest and highest code and the side of each head, then
 * renew the arpeggio and MIDI groups. Geometry, drawing and ledger lines read those derived
 * values, so they hold only after a sort. Methods taking a transaction mostly execute undoable
 * operations while it records and otherwise change the stem at once. On load, Read stores link
 * ids, AttachChild accepts notes against them and AfterLoad sorts.
 */
#include "score/symbols/stemchunk.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/noteoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiscoresync.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/headmidinotes.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/trillchunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace qm {

const DWORD CStemChunk::TAG = MakeZAVTag("stem");

QM_REGISTER_SCORE_CLASSES(CStemChunk)
{
    registry.Register(
        CStemChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The record reader passes no duration code; the record sets it.
            return std::make_unique<CStemChunk>(args.id, args.nValue != 0 ? args.nValue : 4, 0);
        },
        SCORE_ROLE_RECORD | SCORE_ROLE_VOICE_CHUNK);
}

namespace {

// These two tags let AttachChild recognise beams and tremolos before any cast, so that it can
// leave the linking to them.
const DWORD kStemBeamTag = MakeZAVTag("bea-");
const DWORD kStemTremoloTag = MakeZAVTag("tre-");
// Layout heights count 256 units to one code step, so 1792 is seven steps. The sign gives the
// direction, and a positive default makes a new stem point up.
constexpr int kStemDefaultHeight = 1792;
// The bits that UpdateExtremes strips from a code so that heads on different staves compare by
// position alone: 0x208003 becomes 0x8003.
constexpr int kStemFlagBits = 0x2F0000;
// The side extremes before any head: per side the three maxima at 0, the three minima unset.
constexpr std::array<int, 12> kStemNoSideExtremes { 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0,
    0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF };

// The document setting "Overlap notes" (voices may share note heads), on by default.
constexpr UINT kStemOverlapNotesSetting = 8225;
// The document setting for the lines that join a chord drawn on another staff to its voice: 0
// solid, 1 dotted.
constexpr UINT kStemVoicingLineSetting = 8248;

// Turns the staff bits of a code into the index used by the side extremes: 0 staff above, 1 own
// staff, 2 staff below. This equals nStaffOffset + 1 in DrawLedgerLines, so the two numberings
// must stay in step. The bit for the staff above is tested first and wins if both are set.
int StemReferenceOf(int nCode)
{
    if (nCode & 0x200000)
        return 0;
    if (nCode & 0x10000)
        return 2;
    return 1;
}

// Products and sums of codes and heights are formed in 64 bits and saturate here, because 256
// times a code overflows an int early: a code of 0x1000000 already gives 2 to the power of 32.
int StemClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT_MIN, INT_MAX));
}

// Pairs one articulation byte with the tool that stands for it. GetToolId walks the table from
// byte to tool and AcceptsTool from tool to byte, so a mark added here is known to both.
struct TStemArticulationTool
{
    int nByte;
    int nTool;
};

// Order in which the articulation areas answer a tool.
const TStemArticulationTool kStemAreaTools[] = {
    { TArticulations::STACCATO, 16434 },
    { TArticulations::TENUTO, 16435 },
    { TArticulations::ACCENT, 16437 },
    { TArticulations::SOFT_ACCENT, 16438 },
    { TArticulations::MORDENT, 16441 },
    { TArticulations::INVERTED_MORDENT, 16442 },
    { TArticulations::TURN, 16548 },
};

constexpr int kStemToolFermata = 16439;
constexpr int kStemToolDownBow = 16549;
constexpr int kStemToolUpBow = 16550;
constexpr int kStemToolSforzato = 16516;
constexpr int kStemToolSforzando = 16517;
constexpr int kStemToolDot = 16432;
constexpr int kStemToolDoubleDot = 16433;
constexpr int kStemToolMultipleTie = 16415;

// Undo groups "Change articulation", "Delete articulation" and "Delete note".
constexpr UINT kStemIdsChangeArticulation = 44041;
constexpr UINT kStemIdsDeleteArticulation = 44042;
constexpr UINT kStemIdsDeleteNote = 44048;
constexpr UINT kStemIdsInsertMultipleTie = 44051;
constexpr UINT kStemIdsDeleteMultipleTie = 44053;
// The one octave line kind that GetOctaveShift counts as +1; other kinds count as -1.
constexpr int kStemOctaveUpKind = 5;

} // namespace

// ---------------------------------------------------------------------------------------------
// TArticulations

TArticulations::TArticulations()
{
    // The three playing amounts come from settings, each with its own fallback. They are held in
    // signed bytes, so an amount has to lie in -128 to 127 to be kept unchanged.
    bytes[STACCATO_LENGTH]
        = std::int8_t(CDurationChunk::NewChunkAmount(SETTING_STACCATO_LENGTH, DEFAULT_STACCATO_LENGTH));
    bytes[TENUTO_LENGTH]
        = std::int8_t(CDurationChunk::NewChunkAmount(SETTING_TENUTO_LENGTH, DEFAULT_TENUTO_LENGTH));
    bytes[ACCENT_INCREASE]
        = std::int8_t(CDurationChunk::NewChunkAmount(SETTING_ACCENT_INCREASE, DEFAULT_ACCENT_INCREASE));
}

// Writes one byte and keeps turn, mordent and inverted mordent exclusive. An index outside the
// array is ignored. Code that writes to bytes directly skips this rule.
void TArticulations::Set(int nByte, int nValue)
{
    if (nByte < 0 || nByte >= SIZE)
        return;
    // Switching one of the three ornaments on clears all three and both alterations before the new
    // value is stored: with MORDENT at -1, setting TURN to 1 leaves TURN alone at 1. Setting one
    // of them to 0 touches neither the others nor the alterations.
    if (nValue != 0 && (nByte == TURN || nByte == MORDENT || nByte == INVERTED_MORDENT)) {
        bytes[TURN] = bytes[MORDENT] = bytes[INVERTED_MORDENT] = 0;
        bytes[UPPER_ALTERATION] = bytes[LOWER_ALTERATION] = 0;
    }
    bytes[std::size_t(nByte)] = std::int8_t(nValue);
}

// A mark's sign is its place: negative above the chord, positive below, 0 absent. SFORZATO holds 1
// or 2 as a kind instead of a side and counts as above whenever it is set.
bool TArticulations::HasAbove() const
{
    // The loop relies on the placed marks lying together in the enumeration from STACCATO to
    // INVERTED_MORDENT; a signed mark added outside that range would be missed here, in HasBelow
    // and in DeleteAt.
    for (int i = STACCATO; i <= INVERTED_MORDENT; ++i) {
        if (bytes[std::size_t(i)] < 0)
            return true;
    }
    return bytes[BOWING] < 0 || bytes[SFORZATO] != 0;
}

// Bowing and sforzato are not asked, since SetArticulationByType stores bowing as -1 or -2 and
// sforzato belongs to the upper side.
bool TArticulations::HasBelow() const
{
    for (int i = STACCATO; i <= INVERTED_MORDENT; ++i) {
        if (bytes[std::size_t(i)] > 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// CStemChunk: construction, record and links

CStemChunk::CStemChunk(DWORD id, int nCode, int nDots)
    : CDurationChunk(TAG, id, nCode, nDots)
    , m_sideExtremes(kStemNoSideExtremes)
    , m_nStemHeight(GetDurationCode() >= 3 ? kStemDefaultHeight : 0)
{
}

// The stem owns its notes and deletes them, while the tremolo, octave lines and spanners live
// elsewhere and are only told to drop their pointer to it.
CStemChunk::~CStemChunk()
{
    if (auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(m_pLongTremolo))
        pTremolo->ForgetStem(this);
    // The list is swapped out first, so that a line calling back into RemoveOctaveLine finds
    // nothing to erase: the walk stays valid and no pitches are refreshed during destruction. The
    // spanners and notes below are taken out in the same way.
    std::vector<IOctaveLine*> lines;
    lines.swap(m_octaveLines);
    for (IOctaveLine* pLine : lines)
        pLine->ForgetStem(this);
    std::vector<IStemSpanner*> spanners;
    spanners.swap(m_stemSpanners);
    for (IStemSpanner* pSpanner : spanners)
        pSpanner->ForgetStem(this);
    TNoteList notes;
    notes.swap(m_notes);
    for (CNoteChunk* pNote : notes) {
        // The back pointer is cleared before the delete, so that the note's destructor does not
        // reach into a stem that is half destroyed.
        pNote->SetStemDirect(nullptr);
        delete pNote;
    }
}

// Reads the fields in exactly the order WriteBody writes them. Fields that came with later record
// versions are read only from such records and otherwise get a fixed value, so a new field needs
// its own version test and default.
void CStemChunk::Read(CZAVReader& reader)
{
    CDurationChunk::Read(reader);
    // Stores straight into the bytes instead of calling Set, because Set would let one ornament
    // read from the record clear another.
    auto readByte = [&reader](int nByte, TArticulations& articulations) {
        std::int8_t nValue = 0;
        reader.Read(nValue, 1);
        articulations.bytes[std::size_t(nByte)] = nValue;
    };
    TArticulations articulations;
    for (int i = TArticulations::STACCATO; i <= TArticulations::BOWING; ++i)
        readByte(i, articulations);
    // A record older than SFORZATO_VERSION has no such byte, so the value becomes 0 and the read
    // position stays where it is.
    articulations.bytes[TArticulations::SFORZATO] = 0;
    if (reader.GetVersion() >= SFORZATO_VERSION)
        readByte(TArticulations::SFORZATO, articulations);
    readByte(TArticulations::ACCENT_INCREASE, articulations);
    readByte(TArticulations::STACCATO_LENGTH, articulations);
    readByte(TArticulations::TENUTO_LENGTH, articulations);
    articulations.bytes[TArticulations::UPPER_ALTERATION] = 0;
    articulations.bytes[TArticulations::LOWER_ALTERATION] = 0;
    if (reader.GetVersion() >= ALTERATIONS_VERSION) {
        readByte(TArticulations::UPPER_ALTERATION, articulations);
        readByte(TArticulations::LOWER_ALTERATION, articulations);
    }
    // Assigned directly: SetArticulations would also rebuild and invalidate the MIDI groups in the
    // middle of a load.
    m_articulations = articulations;
    std::int32_t nHeight = 0;
    reader.Read(nHeight, 4);
    m_nStemHeight = nHeight;
    // Older records carry no half-beam switch and keep the 1 set here.
    SetStemSwitch(1);
    if (reader.GetVersion() >= HALF_BEAM_VERSION) {
        std::int8_t nSwitch = 1;
        reader.Read(nSwitch, 1);
        SetStemSwitch(nSwitch);
    }
    // Kept from record to record: a load reads thousands of stems.
    thread_local std::vector<DWORD> ids;
    // Only the ids are known at this point. They are kept as link ids, which AttachChild compares
    // with the objects it is handed later.
    if (reader.ReadIntVector(ids)) {
        for (DWORD id : ids)
            AddLinkId(LINK_ROW_NOTES, id);
    }
    if (reader.ReadIntVector(ids)) {
        for (DWORD id : ids)
            AddLinkId(LINK_ROW_SPANNERS, id);
    }
}

void CStemChunk::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD tag = pObject->GetTag();
    const DWORD id = pObject->GetObjectId();
    if (tag == CNoteChunk::TAG) {
        auto* pNote = LinkCast<CNoteChunk>(pObject);
        // A note is taken only if the record named its id and no other stem holds it. Otherwise a
        // damaged file listing one note under two stems would pull it from one to the other.
        if (pNote && HasLinkId(LINK_ROW_NOTES, id) && (!pNote->GetStem() || pNote->GetStem() == this))
            AddNote(pNote);
        return;
    }
    if (tag == kStemBeamTag || tag == kStemTremoloTag) {
        // Beams and tremolos link their stems themselves, so that a stem never holds one that does
        // not hold it (and would outlive it in a damaged file).
        if (tag == kStemBeamTag && HasLinkId(LINK_ROW_SPANNERS, id) && !GetBeam()
            && !LinkCast<CBeamChunkData>(pObject))
            SetBeamLink(pObject);
        // Tremolos and beams of class CBeamChunkData leave here without a link. Only a beam-tagged
        // object of some other class is linked, provided the record named it and the stem has no
        // beam yet.
        return;
    }
    CDurationChunk::AttachChild(pObject);
}

// Sorts once more at the end of the load, because the extremes and sides are right only for the
// codes the notes had at the last sort.
void CStemChunk::AfterLoad()
{
    SortNoteHeads();
}

void CStemChunk::CollectObjects(CScoreObjectList& objects)
{
    for (CNoteChunk* pNote : m_notes)
        pNote->CollectObjects(objects);
    objects.push_back(this);
}

// The counterpart of Read: the order and width of the fields must match it. Beams and tremolos are
// written as ids, and the notes' own records follow in WriteTail.
void CStemChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    // The size given to the run adds up as SIZE articulation bytes, 4 + 1 for height and switch, 2
    // for the note count, 4 for each note id, and 10 for a count with two spanner ids. A chord of
    // three notes asks for SIZE + 29.
    CDurationChunk::WriteBody(writer, bMarkedOnly);
    // The articulation bytes, height, switch, the notes' ids and at most two spanners'.
    CZAVFieldRun run(
        writer, TArticulations::SIZE + 5 + 2 + int(std::min<std::size_t>(m_notes.size(), 256)) * 4 + 10);
    auto writeByte = [&run, this](int nByte) {
        run.Write(DWORD(std::uint8_t(m_articulations.bytes[std::size_t(nByte)])), 1);
    };
    // The marks are stored in their order, the playing amounts not.
    static_assert(TArticulations::STACCATO == 0, "the marks lead the articulation bytes");
    // This block covers what Read takes in two parts, STACCATO to BOWING and then SFORZATO, so
    // SFORZATO has to stay directly behind BOWING in the enumeration.
    run.WriteBytes(m_articulations.bytes.data(), TArticulations::SFORZATO + 1);
    writeByte(TArticulations::ACCENT_INCREASE);
    writeByte(TArticulations::STACCATO_LENGTH);
    writeByte(TArticulations::TENUTO_LENGTH);
    writeByte(TArticulations::UPPER_ALTERATION);
    writeByte(TArticulations::LOWER_ALTERATION);
    run.Write(DWORD(m_nStemHeight), 4);
    run.Write(DWORD(GetStemSwitch()), 1);
    // The loop goes by the count that was actually written, so that the ids in the record agree
    // with the number in front of them.
    const std::size_t nNotes = run.WriteCount(m_notes.size());
    for (std::size_t i = 0; i < nNotes; ++i)
        run.WriteObjectId(m_notes[i]->GetObjectId());
    // The beam comes before the tremolo, and the vector holds zero, one or two ids.
    DWORD spanners[2];
    std::size_t nSpanners = 0;
    if (GetBeam())
        spanners[nSpanners++] = GetBeam()->GetObjectId();
    if (m_pLongTremolo)
        spanners[nSpanners++] = m_pLongTremolo->GetObjectId();
    run.WriteObjectIdVector(spanners, nSpanners);
}

// The notes' full records come after the stem's body, which has already named them by id.
void CStemChunk::WriteTail(CZAVWriter& writer, bool bMarkedOnly)
{
    for (CNoteChunk* pNote : m_notes)
        pNote->Write(writer, bMarkedOnly);
}

CChunk* CStemChunk::FindChild(DWORD id)
{
    return FindNote(id);
}

void CStemChunk::Select()
{
    CDurationChunk::Select();
    for (CNoteChunk* pNote : m_notes)
        pNote->Select();
}

void CStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (CNoteChunk* pNote : m_notes)
        pNote->Deselect();
}

void CStemChunk::SetMarked(bool bMarked)
{
    CDurationChunk::SetMarked(bMarked);
    for (CNoteChunk* pNote : m_notes)
        pNote->SetMarked(bMarked);
}

// The grace kind belongs to the vertical event, not to the stem. A stem outside an event therefore
// counts as an ordinary one, with kind 0.
int CStemChunk::GraceKind() const
{
    return GetVerticalEvent() ? GetVerticalEvent()->GetGraceKind() : 0;
}

// ---------------------------------------------------------------------------------------------
// Notes

CNoteChunk* CStemChunk::GetNextNote(const CNoteChunk* pAfter) const
{
    // Null starts the walk at the lowest note. The last note, or a note that is not in this stem,
    // ends it with null.
    if (!pAfter)
        return GetFirstNote();
    const int nIndex = IndexOfNote(pAfter);
    if (nIndex < 0 || nIndex + 1 >= int(m_notes.size()))
        return nullptr;
    return m_notes[std::size_t(nIndex) + 1];
}

CNoteChunk* CStemChunk::FindNote(DWORD id) const
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetObjectId() == id)
            return pNote;
    }
    return nullptr;
}

// Compares whole codes including the staff bits, so the same step written on a neighbouring staff
// is no match.
CNoteChunk* CStemChunk::FindNoteByCode(int nCode) const
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetCode() == nCode)
            return pNote;
    }
    return nullptr;
}

CNoteChunk* CStemChunk::FindNoteByMidiPitch(int nPitch) const
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetMidiPitch() == nPitch)
            return pNote;
    }
    return nullptr;
}

// Compares pointers only and never reads through pNote, so any pointer may be passed; -1 means the
// note is not in this stem.
int CStemChunk::IndexOfNote(const CNoteChunk* pNote) const
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    return it == m_notes.end() ? -1 : int(it - m_notes.begin());
}

// Takes ownership of the note. Null and a note already present are refused with false, which
// leaves the list without duplicates.
bool CStemChunk::AddNote(CNoteChunk* pNote)
{
    if (!pNote || IndexOfNote(pNote) >= 0)
        return false;
    // The note leaves its old stem first, so that two stems never both list it and delete it.
    // RemoveNote clears the note's stem pointer, which is why the new one is set afterwards.
    if (CStemChunk* pOld = pNote->GetStem())
        pOld->RemoveNote(pNote);
    pNote->SetStemDirect(this);
    m_notes.push_back(pNote);
    // Sorting comes before NotesChanged, so that the arpeggio and the MIDI groups are renewed from
    // the final order and extremes.
    SortNoteHeads();
    NotesChanged(false);
    return true;
}

// Takes the note out without deleting it; from here on the caller owns it. False means the note
// was not in this stem.
bool CStemChunk::RemoveNote(CNoteChunk* pNote)
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    if (it == m_notes.end())
        return false;
    m_notes.erase(it);
    // A note that has already been given to another stem keeps that pointer.
    if (pNote->GetStem() == this)
        pNote->SetStemDirect(nullptr);
    SortNoteHeads();
    NotesChanged(true);
    return true;
}

// The common end of adding and removing a note. The event's arpeggio is renewed first, then the
// MIDI groups, and only then is the MIDI data invalidated. AddNote passes false for bFlush and
// RemoveNote true.
void CStemChunk::NotesChanged(bool bFlush)
{
    if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->RefreshArpeggio();
    UpdateMidiGroups();
    InvalidateMidi(bFlush);
}

CNoteChunk* CStemChunk::CreateNote(DWORD id)
{
    auto note = std::make_unique<CNoteChunk>(id);
    // With room reserved the stem takes the note over without a throw in between.
    m_notes.reserve(m_notes.size() + 1);
    CNoteChunk* pNote = note.release();
    AddNote(pNote);
    // By now the note knows its stem, so its pitch and velocity are taken in that context before
    // the MIDI head is made.
    AddHeadToMidi(pNote, pNote->GetMidiPitch(), pNote->GetPlayingVelocity());
    return pNote;
}

// Brings the list, the two extreme codes and the head sides back into agreement; it has to run
// after any change of a code. Equal codes keep their order because the sort is stable.
void CStemChunk::SortNoteHeads()
{
    const auto byCode = [](const CNoteChunk* a, const CNoteChunk* b) { return a->GetCode() < b->GetCode(); };
    // Mostly sorted already; the sort would take a buffer from the heap for nothing.
    if (!std::is_sorted(m_notes.begin(), m_notes.end(), byCode))
        std::stable_sort(m_notes.begin(), m_notes.end(), byCode);
    // An empty chord reports 0 for both extremes. The codes are stored whole, with their staff
    // bits.
    m_nLowestCode = m_notes.empty() ? 0 : m_notes.front()->GetCode();
    m_nHighestCode = m_notes.empty() ? 0 : m_notes.back()->GetCode();
    ArrangeNoteHeads();
}

// Adds one head to the table of twelve: six entries per side, the maxima at 0 to 2 and the minima
// at 3 to 5, indexed by staff. The table's side 0 is the left one, although a left head itself has
// side 1. A right-hand head on its own staff thus updates entries 7 and 10.
void CStemChunk::UpdateExtremes(CNoteChunk* pNote)
{
    const int nSide = pNote->GetSide() == 1 ? 0 : 1;
    const int nReference = StemReferenceOf(pNote->GetCode());
    const int nValue = pNote->GetCode() & ~kStemFlagBits;
    int& nMax = m_sideExtremes[std::size_t(nSide * 6 + nReference)];
    int& nMin = m_sideExtremes[std::size_t(nSide * 6 + 3 + nReference)];
    nMax = std::max(nMax, nValue);
    nMin = std::min(nMin, nValue);
}

// Decides for each head which side of the stem it takes, so that heads one step apart do not
// overlap. Sides and extremes are worked out afresh on each call, from the codes and the stem's
// direction.
void CStemChunk::ArrangeNoteHeads()
{
    m_bDisplaced = false;
    m_sideExtremes = kStemNoSideExtremes;
    const bool bDown = IsStemDown();
    // SetBeamedStemEnd compares this with the current direction to tell whether the sides are
    // still good.
    m_nArrangedDown = bDown ? 1 : 0;
    // Sides: 1 left of the stem, 0 right. The normal side is left of an upward stem.
    const int nNormal = bDown ? 0 : 1;
    int nPrevious = 0;
    bool bPreviousDisplaced = false;
    // A head at most one step from the one before it changes sides unless that one already did.
    // Going upward through 0x8000, 0x8001 and 0x8002, the first stays normal, the second is
    // displaced, and the third is normal again because its neighbour stands on the other side.
    // Codes on different staves differ by their staff bits and do not displace each other.
    const auto arrange = [&](CNoteChunk* pNote) {
        const std::int64_t nDistance = std::llabs(std::int64_t(pNote->GetCode()) - nPrevious);
        if (nDistance <= 1 && !bPreviousDisplaced) {
            pNote->SetSide(1 - nNormal);
            m_bDisplaced = true;
            bPreviousDisplaced = true;
        } else {
            pNote->SetSide(nNormal);
            bPreviousDisplaced = false;
        }
        nPrevious = pNote->GetCode();
        UpdateExtremes(pNote);
    };
    // The walk starts at the end away from the stem's tip: from the top for a downward stem, from
    // the bottom for an upward one. In a close pair it is then the head nearer the tip that moves
    // over.
    if (bDown)
        std::for_each(m_notes.rbegin(), m_notes.rend(), arrange);
    else
        std::for_each(m_notes.begin(), m_notes.end(), arrange);
    // The event is told last, when the extremes and sides it may read are complete.
    if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->RearrangeVoices();
}

// Here nSide 0 means left and 1 right, as in the table. A wrong index answers like a side without
// heads: 0 for the maximum and 0x7FFFFFFF for the minimum.
int CStemChunk::GetSideMaximum(int nSide, int nReference) const
{
    if (nSide < 0 || nSide > 1 || nReference < 0 || nReference > 2)
        return 0;
    return m_sideExtremes[std::size_t(nSide * 6 + nReference)];
}

int CStemChunk::GetSideMinimum(int nSide, int nReference) const
{
    if (nSide < 0 || nSide > 1 || nReference < 0 || nReference > 2)
        return 0x7FFFFFFF;
    return m_sideExtremes[std::size_t(nSide * 6 + 3 + nReference)];
}

bool CStemChunk::HasHeadsLeft() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const CNoteChunk* p) { return p->GetSide() == 1; });
}

bool CStemChunk::HasHeadsRight() const
{
    return std::any_of(m_notes.begin(), m_notes.end(), [](const CNoteChunk* p) { return p->GetSide() == 0; });
}

int CStemChunk::SumVelocities(bool bPlaying) const
{
    int nSum = 0;
    for (const CNoteChunk* pNote : m_notes)
        nSum += bPlaying ? pNote->GetPlayingVelocity() : pNote->GetVelocity();
    return nSum;
}

// The first of two passes: the notes of one staff enter their accidentals into the shared state.
// Pitches are recomputed separately in FinishAccidentals, so both must be called with the same
// nStaffKind.
void CStemChunk::ApplyAccidentals(CAccidentalState& state, int nStaffKind)
{
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetStaffKind() == nStaffKind)
            pNote->ApplyAccidental(state);
    }
}

void CStemChunk::FinishAccidentals(int nStaffKind)
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetStaffKind() == nStaffKind)
            pNote->RefreshMidiPitch();
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

int CStemChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_HALF_BEAM:
        return GetStemSwitch();
    case PARAM_STACCATO_LENGTH:
        return m_articulations.Get(TArticulations::STACCATO_LENGTH);
    case PARAM_TENUTO_LENGTH:
        return m_articulations.Get(TArticulations::TENUTO_LENGTH);
    case PARAM_ACCENT:
        return m_articulations.Get(TArticulations::ACCENT_INCREASE);
    default:
        return CDurationChunk::GetParam(nIndex);
    }
}

void CStemChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_HALF_BEAM:
        SetStemSwitch(std::int8_t(nValue));
        break;
    case PARAM_STACCATO_LENGTH:
        m_articulations.Set(TArticulations::STACCATO_LENGTH, nValue);
        break;
    case PARAM_TENUTO_LENGTH:
        m_articulations.Set(TArticulations::TENUTO_LENGTH, nValue);
        break;
    case PARAM_ACCENT:
        m_articulations.Set(TArticulations::ACCENT_INCREASE, nValue);
        break;
    default:
        CDurationChunk::SetParam(nIndex, nValue);
        // Parameters of the base class leave here, so the invalidation below covers just the four
        // handled by the stem. Those change how the notes sound or are beamed, and the MIDI
        // measure is marked as out of date.
        return;
    }
    if (CMeasure* pMeasure = GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->Invalidate(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry

void CStemChunk::SetStemHeight(int nHeight)
{
    // The direction is read from the height, so it has to be taken before the new value is stored.
    // The heads change sides only when the direction does; SetHeightDirect is the variant that
    // arranges them in any case.
    const bool bWasDown = IsStemDown();
    m_nStemHeight = nHeight;
    if (bWasDown != IsStemDown())
        ArrangeNoteHeads();
}

// Duration codes below 3 have no stem and give 0, whatever height is stored. Otherwise the result
// is signed: positive up, negative down.
int CStemChunk::GetStemLength() const
{
    return GetDurationCode() >= 3 ? m_nStemHeight : 0;
}

// The height counts from the outermost head in the stem's direction. With a highest code of 10 and
// a height of 1792 the tip lies at 2560 + 1792 = 4352; with a lowest code of 4 and -1792 it lies
// at 1024 - 1792 = -768.
int CStemChunk::GetStemTipY() const
{
    const std::int64_t nEnd = IsStemDown() ? m_nLowestCode : m_nHighestCode;
    return StemClampToInt(GetStemLength() + 256 * nEnd);
}

// With bStemLength the stem's own stored height counts, without it the effective one, which for a
// beamed stem can differ. Only an upward stem extends the top; for a downward one the highest head
// is the limit.
int CStemChunk::GetTop(bool bStemLength) const
{
    const int nHeight = bStemLength ? GetStemLength() : GetEffectiveHeight();
    const bool bUp = bStemLength ? nHeight > 0 : !IsStemDown();
    std::int64_t nTop = 256 * std::int64_t(m_nHighestCode);
    if (bUp && GetDurationCode() >= 3)
        nTop += nHeight;
    return StemClampToInt(nTop);
}

// The mirror of GetTop. The height is negative for a downward stem, so adding it lowers the
// bottom.
int CStemChunk::GetBottom(bool bStemLength) const
{
    const int nHeight = bStemLength ? GetStemLength() : GetEffectiveHeight();
    const bool bDown = bStemLength ? nHeight <= 0 : IsStemDown();
    std::int64_t nBottom = 256 * std::int64_t(m_nLowestCode);
    if (bDown && GetDurationCode() >= 3)
        nBottom += nHeight;
    return StemClampToInt(nBottom);
}

// The lower end of the space the flags take along the stem, with GetFlagEnd as the upper end.
// Codes below 5 have no flags and give 0 for both.
int CStemChunk::GetFlagStart() const
{
    if (GetDurationCode() < 5)
        return 0;
    // The length grows by 256 for every second code because of the integer division: codes 5 and 6
    // give 1536, 7 and 8 give 1792, and 9 gives 2048. GetFlagEnd has the same formula and must
    // change with it.
    const int nLength = ((GetDurationCode() - 5) / 2) * 256 + 1536;
    return IsStemDown() ? GetBottom() : StemClampToInt(std::int64_t(GetTop()) - nLength);
}

int CStemChunk::GetFlagEnd() const
{
    if (GetDurationCode() < 5)
        return 0;
    const int nLength = ((GetDurationCode() - 5) / 2) * 256 + 1536;
    return IsStemDown() ? StemClampToInt(std::int64_t(GetBottom()) + nLength) : GetTop();
}

// Measured in quarters of a head width, the unit of the horizontal shift in GetX. One column of
// heads is 4 and two are 8, so a shift of 2 with heads on both sides gives 10, or two and a half
// heads. A flag takes up the right side even without a head there.
int CStemChunk::GetWidth() const
{
    const int nShift = GetHorizontalShift();
    const bool bRight = HasHeadsRight() || HasFlag();
    const bool bLeft = HasHeadsLeft();
    if (bRight && bLeft)
        return nShift + 8;
    if (bRight || bLeft)
        return nShift + 4;
    return nShift;
}

// The widest reach of any accidental. Subtracting the column lets an accidental set farther out
// count for more than its own width; a chord without accidentals gives 0.
int CStemChunk::GetAccidentalWidth() const
{
    int nWidth = 0;
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->HasAccidental())
            nWidth = std::max(nWidth, pNote->GetAccidentalExtents().nWidth - pNote->GetAccidentalColumn());
    }
    return nWidth;
}

// True for two stems of opposite direction whose notes are equal pair by pair. Comparing by index
// works because both lists are sorted by code.
bool CStemChunk::SharesHeadsWith(const CStemChunk& other) const
{
    if (IsStemDown() == other.IsStemDown() || m_notes.size() != other.m_notes.size())
        return false;
    for (std::size_t i = 0; i < m_notes.size(); ++i) {
        if (!m_notes[i]->Equals(*other.m_notes[i]))
            return false;
    }
    return true;
}

// Tells whether two voices may be drawn over each other on common heads. It looks at direction,
// range, setting, duration and dots, not at the single notes, which SharesHeadsWith compares.
bool CStemChunk::CanShareNoteHeads(const CStemChunk& other) const
{
    if (IsStemDown() == other.IsStemDown())
        return false;
    // If one chord lies wholly above the other they have no position in common.
    if (m_nLowestCode > other.m_nHighestCode || other.m_nLowestCode > m_nHighestCode)
        return false;
    // The setting belongs to the stem's own document; a stem outside a score has it on.
    const CMeasure* pMeasure = GetMeasure();
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    if (pScore && pScore->GetDocumentInt(kStemOverlapNotesSetting, 1) == 0)
        return false;
    const int a = GetDurationCode();
    const int b = other.GetDurationCode();
    // Codes 1 and 2 never share, and 3 shares only with 3. From 4 upward different codes may
    // share, so 4 with 5 passes and 3 with 4 does not.
    if (a <= 2 || b <= 2)
        return false;
    if ((a == 3 || b == 3) && a != b)
        return false;
    return GetDots() == other.GetDots();
}

// A head is 9/8 of the line distance wide, a grace head half of that: 18 and 9 for a distance of
// 16. A stem without a measure uses the default distance.
int CStemChunk::GetHeadWidth() const
{
    const CMeasure* pMeasure = GetMeasure();
    const int nSpacing = pMeasure ? pMeasure->GetLineDistanceInForce() : CMeasure::DEFAULT_LINE_DISTANCE;
    return GraceKind() != 0 ? nSpacing * 9 / 16 : nSpacing * 9 / 8;
}

// Returns the x of the stem line. The event's x is the left edge of the left column, so the stem
// moves one head to the right when that column is used. With nEventX 100, a head of 18, heads on
// the left and a shift of 2 quarters it is 100 + 18 + 9 = 127.
int CStemChunk::GetX(int nEventX, int nHeadWidth) const
{
    std::int64_t x = nEventX;
    if (HasHeadsLeft())
        x += nHeadWidth;
    x += std::int64_t(nHeadWidth) * GetHorizontalShift() / 4;
    return StemClampToInt(x);
}

// ---------------------------------------------------------------------------------------------
// Tools

int CStemChunk::GetToolId(int nAreaFlags) const
{
    const int nFermata = GetFermata();
    // 0x200 marks the area above the chord and 0x400 the one below, the flags
    // BuildVoiceDrawnObject gives to its articulation areas. Such an area answers with the first
    // mark on its side, in table order, then bowing, fermata and sforzato, and with 0 if there is
    // none.
    if (nAreaFlags & 0x600) {
        const bool bAbove = (nAreaFlags & 0x200) != 0;
        const auto onSide = [bAbove](int nValue) { return bAbove ? nValue < 0 : nValue > 0; };
        for (const TStemArticulationTool& entry : kStemAreaTools) {
            if (onSide(m_articulations.Get(entry.nByte)))
                return entry.nTool;
        }
        const int nBowing = m_articulations.Get(TArticulations::BOWING);
        if (onSide(nBowing))
            return std::abs(nBowing) == 1 ? kStemToolDownBow : kStemToolUpBow;
        if (bAbove) {
            if (nFermata < 0)
                return kStemToolFermata;
            const int nSforzato = m_articulations.Get(TArticulations::SFORZATO);
            return nSforzato == 1 ? kStemToolSforzato : nSforzato == 2 ? kStemToolSforzando : 0;
        }
        return nFermata > 0 ? kStemToolFermata : 0;
    }
    const int nCode = GetDurationCode();
    // Away from those areas the duration answers: code 1 gives 16400 and 9 gives 16408. Any other
    // code falls back to 16403, the tool of code 4.
    return nCode >= 1 && nCode <= 9 ? 16399 + nCode : 16403;
}

int CStemChunk::BeamToolId(int nAreaFlags) const
{
    return (nAreaFlags & 0x200) ? 0 : BeamPlaceToolId();
}

int CStemChunk::GraceToolId() const
{
    const int nKind = GraceKind();
    return nKind == 1 ? 16574 : nKind == 2 ? 16575 : 0;
}

int CStemChunk::DotsToolId(int nAreaFlags) const
{
    if (GetDots() == 0 || (nAreaFlags & 0x200) || m_articulations.Get(TArticulations::MORDENT) != 0
        || m_articulations.Get(TArticulations::INVERTED_MORDENT) != 0)
        return 0;
    return GetDots() == 2 ? kStemToolDoubleDot : kStemToolDot;
}

int CStemChunk::SingleNoteToolId() const
{
    return m_notes.size() == 1 ? m_notes.front()->SingleNoteToolId(0) : 0;
}

// Tells whether a tool may act on this chord. The 0x10 branch asks whether something can be added,
// the 0x40 branch whether there is something of that kind to act on. A tool that the first branch
// does not decide goes on to the next and finally to the mode test at the end.
bool CStemChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    if (((modeFlags & 0x10010) == 0x10010 && nToolId == 0) || (nOptions & 1))
        return true;
    const auto inRange = [nToolId](int nFirst, int nLast) { return nToolId >= nFirst && nToolId <= nLast; };
    const bool bDotTool = nToolId == kStemToolDot || nToolId == kStemToolDoubleDot;
    if (modeFlags & 0x10) {
        if (inRange(16400, 16409) || inRange(16434, 16446) || inRange(16498, 16507) || nToolId == 16561
            || nToolId == kStemToolSforzato || nToolId == kStemToolSforzando || inRange(16546, 16550))
            return true;
        // With 0x10 a dot tool needs room below MAX_DOTS, while the 0x40 branch needs at least one
        // dot.
        if (bDotTool)
            return GetDots() < MAX_DOTS;
        // These tools work on a long tremolo already present or on a following stem that
        // GetTremoloPartner finds fit to form one.
        if (inRange(16564, 16567))
            return m_pLongTremolo != nullptr || GetTremoloPartner() != nullptr;
        if (nToolId == kStemToolMultipleTie)
            return std::any_of(
                m_notes.begin(), m_notes.end(), [](const CNoteChunk* pNote) { return pNote->CanStartTie(); });
    }
    if (modeFlags & 0x40) {
        if (nToolId == 0 || inRange(16400, 16408))
            return true;
        if (nToolId == kStemToolMultipleTie)
            return std::any_of(m_notes.begin(), m_notes.end(),
                [](const CNoteChunk* pNote) { return pNote->GetTie(CNoteChunk::LINK_OUTGOING) != nullptr; });
        if (bDotTool)
            return GetDots() > 0;
        for (const TStemArticulationTool& entry : kStemAreaTools) {
            if (entry.nTool == nToolId)
                return m_articulations.Get(entry.nByte) != 0;
        }
        const int nBowing = std::abs(m_articulations.Get(TArticulations::BOWING));
        if (nToolId == kStemToolDownBow)
            return nBowing == 1;
        if (nToolId == kStemToolUpBow)
            return nBowing == 2;
        if (nToolId == kStemToolSforzato)
            return m_articulations.Get(TArticulations::SFORZATO) == 1;
        if (nToolId == kStemToolSforzando)
            return m_articulations.Get(TArticulations::SFORZATO) == 2;
        if (nToolId == kStemToolFermata)
            return GetFermata() != 0;
        if (inRange(16443, 16446))
            return m_articulations.Get(TArticulations::TREMOLO) != 0;
        if (inRange(16564, 16567))
            return m_pLongTremolo != nullptr;
    }
    // In modes 0x100 and 0x400 any tool that was not decided above is accepted.
    return (modeFlags & (0x100 | 0x400)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Layout and drawing

void CStemChunk::BuildVoiceDrawnObject(
    CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int /*nExtra*/)
{
    // Without the event's drawn object there is neither an x nor a staff to lay the chord out
    // against, so nothing is built.
    if (!pEventObject)
        return;
    // The same 9/8 and 9/16 as in GetHeadWidth, but from the unit width the caller lays out with.
    const int w = GraceKind() != 0 ? nUnitWidth * 9 / 16 : nUnitWidth * 9 / 8;
    const int nEventX = pEventObject->GetRefX();
    const int x = GetX(nEventX, w);
    const int nLeft = HasHeadsLeft() ? x - w : x;
    const int nRight = HasHeadsRight() || HasFlag() ? x + w : x;
    const int nTop = GetTop();
    const int nBottom = GetBottom();
    const int nIndex = pool.Allocate();
    CDrawnObject* pStemObject = pool.Get(nIndex);
    // The stem's object spans the heads on both sides and keeps x as its reference. Draw,
    // GetHandles and DrawLedgerLines later take the stem's position from there.
    pStemObject->Set(this, nLeft, nTop, nRight, nBottom, x);
    pStemObject->SetStaff(pEventObject->GetStaff());
    // Each note builds its own objects around the stem's x; they then receive the staff of the
    // event's object.
    for (CNoteChunk* pNote : m_notes) {
        pNote->BuildHeadDrawnObject(pool, x, w, nEventX);
        for (int nNoteIndex : pNote->GetDrawnObjectIndices()) {
            if (CDrawnObject* pObject = pool.Get(nNoteIndex))
                pObject->SetStaff(pEventObject->GetStaff());
        }
    }
    const auto addArea = [&](int nAreaTop, int nAreaBottom, int nFlags) {
        const int nArea = pool.Allocate();
        CDrawnObject* pArea = pool.Get(nArea);
        pArea->Set(this, nLeft, StemClampToInt(nAreaTop), nRight, StemClampToInt(nAreaBottom), x);
        pArea->SetFlags(nFlags);
        pArea->SetStaff(pEventObject->GetStaff());
    };
    // The area lies 512 to 1536 units over the top, two to six steps, and exists only if there is
    // a mark or a fermata on that side. The lower one spans one to five steps under the bottom.
    // Their flags carry the side to GetToolId and DeleteAt.
    if (GetFermata() < 0 || m_articulations.HasAbove())
        addArea(std::int64_t(nTop) + 512, std::int64_t(nTop) + 1536, 0x200);
    if (GetFermata() > 0 || m_articulations.HasBelow())
        addArea(std::int64_t(nBottom) - 1280, std::int64_t(nBottom) - 256, 0x400);
}

void CStemChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra)
{
    // The articulation areas are drawn objects of this same chunk with flags set. Drawing for them
    // too would paint the chord several times.
    if (!pDrawnObject || pDrawnObject->GetFlags() != 0)
        return;
    const int nColour = SymbolColourFlags(nFlags, false, IsHidden());
    painter.PushObjectColor(nColour, GetVoice(), 0);
    const int x = pDrawnObject->GetRefX();
    // The painter leaves the strokes off grace stems itself.
    const int nStrokes = m_articulations.Get(TArticulations::TREMOLO);
    const int nHeight = GetEffectiveHeight();
    // A beam of several stems stands for the flags: its stems draw as quarters.
    const CBeamChunkData* pBeam = GetBeamData();
    // A beam with a single stem leaves that stem its flags. With several, a code such as 6 is
    // drawn as 4.
    const int nDrawnCode
        = pBeam && pBeam->HasSeveralStems() ? std::min(GetDurationCode(), 4) : GetDurationCode();
    painter.DrawStem(x, nDrawnCode, m_nLowestCode, m_nHighestCode, nHeight, GraceKind(), nStrokes);

    // Articulations over the middle of the heads, clear of the stem's end.
    const CMeasure* pMeasure = GetMeasure();
    const int nSpacing = pMeasure ? pMeasure->GetLineDistanceInForce() : CMeasure::DEFAULT_LINE_DISTANCE;
    const int nHalfHead = nSpacing * 9 / 16;
    const bool bLong = GetDurationCode() >= 3;
    // The height is turned from layout units into code steps, so 1792 becomes 7, and the marks
    // then stand 7 + 3 = 10 steps over the highest head. A downward stem leaves only the 3 on this
    // side.
    const int nUp = bLong && !IsStemDown() ? (nHeight >> 8) : 0;
    // The absolute value is taken before the shift because shifting a negative number rounds away
    // from zero: 1793 gives 7, but -1793 would give -8.
    const int nDown = bLong && IsStemDown() ? (StemClampToInt(std::llabs(std::int64_t(nHeight))) >> 8) : 0;
    // The stem runs along the edge of the heads, so the marks move half a head back over them, to
    // the left when there are heads on the left.
    painter.DrawArticulations(StemClampToInt(std::int64_t(x) + (HasHeadsLeft() ? -nHalfHead : nHalfHead)),
        StemClampToInt(std::int64_t(m_nHighestCode) + nUp + 3),
        StemClampToInt(std::int64_t(m_nLowestCode) - nDown - 3), &m_articulations, GetFermata());

    if (nExtra != 0) {
        for (CNoteChunk* pNote : m_notes) {
            for (int nIndex : pNote->GetDrawnObjectIndices()) {
                CDrawnObject* pHead
                    = pDrawnObject->GetPool() ? pDrawnObject->GetPool()->Get(nIndex) : nullptr;
                // The stored index may since have been given to another object, so the head is
                // drawn only if the object there still belongs to this note.
                if (pHead && pHead->GetChunk() == pNote)
                    pNote->Draw(painter, pHead, nFlags, nExtra);
            }
        }
    }

    if (GetDots() > 0 && !m_notes.empty()) {
        // One dot position per space: a head on a line takes the space above it.
        std::vector<int> positions;
        for (const CNoteChunk* pNote : m_notes) {
            // Even codes are lines and odd ones spaces. Heads on 0x8000 and 0x8001 both end at
            // 0x8001 and get one dot; since the list is sorted, comparing with the last position
            // is enough to find such repeats.
            const int nCode = (pNote->GetCode() % 2 == 0) ? pNote->GetCode() + 1 : pNote->GetCode();
            if (positions.empty() || positions.back() != nCode)
                positions.push_back(nCode);
        }
        const int u = painter.GetDotUnit();
        // The dots start three quarters of a unit right of the stem and one unit farther when
        // heads stand on that side.
        const std::int64_t nDotsX = std::int64_t(x) + 3 * std::int64_t(u) / 4 + (HasHeadsRight() ? u : 0);
        painter.DrawDots(StemClampToInt(nDotsX), GetDots(), int(positions.size()), positions.data());
    }
    if (!IsBeamed())
        DrawVoicingLines(painter, *pDrawnObject, nColour & 1);
    // Balances the PushObjectColor above; a return added between the two would leave the colour on
    // the painter's stack.
    painter.PopColors(1);
}

// An empty chord is on no staff. One head without the bit is enough for false, so a chord spread
// over two staves is neither above nor below.
bool CStemChunk::IsWhollyOnStaff(int nStaffBit) const
{
    if (m_notes.empty())
        return false;
    for (const CNoteChunk* pNote : m_notes) {
        if ((pNote->GetCode() & nStaffBit) == 0)
            return false;
    }
    return true;
}

bool CStemChunk::IsOnStaffAbove() const
{
    return IsWhollyOnStaff(0x200000);
}

bool CStemChunk::IsOnStaffBelow() const
{
    return IsWhollyOnStaff(0x10000);
}

// Joins a chord written wholly on a neighbouring staff to the notes or rests before and after it
// in its voice. A chord with at least one head elsewhere draws no such lines.
void CStemChunk::DrawVoicingLines(CScorePainter& painter, const CDrawnObject& own, int nHighlight)
{
    const bool bAbove = IsOnStaffAbove();
    if (!bAbove && !IsOnStaffBelow())
        return;
    const CMeasure* pMeasure = GetMeasure();
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const CScore* pScore = pStaff ? pStaff->GetScore() : nullptr;
    const bool bDotted = pScore && pScore->GetDocumentInt(kStemVoicingLineSetting, 0) != 0;
    // Drawn objects keep the larger layout value (higher on the page) as their bottom.
    const auto upper
        = [](const CDrawnObject& o) { return StemClampToInt(std::int64_t(o.GetBottom()) + 512); };
    const auto lower = [](const CDrawnObject& o) { return StemClampToInt(std::int64_t(o.GetTop()) - 512); };
    // A neighbour is joined when it is drawn on its own staff.
    const auto ownStaffObject = [](const CDurationChunk* pChunk) -> const CDrawnObject* {
        // A rest is no stem chunk and passes the test, while a neighbour that is itself wholly on
        // another staff gives null and gets no line.
        const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
        if (!pChunk || (pStem && (pStem->IsOnStaffAbove() || pStem->IsOnStaffBelow())))
            return nullptr;
        return pChunk->GetDrawObject();
    };
    // The lines end on the side facing the voice's own staff: 512 units under a chord on the staff
    // above, or over one on the staff below. At the neighbours the opposite end is used, so the
    // line runs through the gap between the staves.
    const int nOwnEnd = bAbove ? lower(own) : upper(own);
    CDurationChunk* pPreviousChunk = nullptr;
    CDurationChunk* pNextChunk = nullptr;
    if (const CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->FindVoiceNeighbours(GetVoice(), &pPreviousChunk, &pNextChunk);
    if (const CDrawnObject* pPrevious = ownStaffObject(pPreviousChunk)) {
        painter.DrawCrossStaffLine(pPrevious->GetRight(), bAbove ? upper(*pPrevious) : lower(*pPrevious),
            own.GetLeft(), nOwnEnd, bDotted, GetVoice(), nHighlight);
    }
    if (const CDrawnObject* pNext = ownStaffObject(pNextChunk)) {
        painter.DrawCrossStaffLine(own.GetRight(), nOwnEnd, pNext->GetLeft(),
            bAbove ? upper(*pNext) : lower(*pNext), bDotted, GetVoice(), nHighlight);
    }
}

// ---------------------------------------------------------------------------------------------
// Articulations and their MIDI renderers

void CStemChunk::SetArticulations(const TArticulations& articulations)
{
    m_articulations = articulations;
    RebuildArticulationGroups();
}

// The groups are renewed before UpdateMidiGroups passes them on, and the MIDI data is invalidated
// last. Changing m_articulations without this leaves the old playback in place.
void CStemChunk::RebuildArticulationGroups()
{
    RenewArticulationGroups();
    UpdateMidiGroups();
    InvalidateMidi(true);
}

void CStemChunk::RenewArticulationGroups()
{
    // The groups are built from nothing each time; without clearing, every change would stack
    // another set on the old one.
    ClearArticulationGroups();
    const TArticulations& a = m_articulations;
    // Only whether a mark is set matters for the sound, so moving it from above to below yields
    // the same groups.
    if (a.Get(TArticulations::ACCENT) != 0)
        AddArticulationGroup(std::make_unique<CMidiAccent>(7));
    if (a.Get(TArticulations::SOFT_ACCENT) != 0)
        AddArticulationGroup(std::make_unique<CMidiAccent>(6));
    const int nSforzato = a.Get(TArticulations::SFORZATO);
    if (nSforzato == 1)
        AddArticulationGroup(std::make_unique<CMidiAccent>(4));
    else if (nSforzato > 1)
        AddArticulationGroup(std::make_unique<CMidiAccent>(5));
    if (a.Get(TArticulations::STACCATO) != 0)
        AddArticulationGroup(std::make_unique<CMidiStaccatoTenuto>(true));
    if (a.Get(TArticulations::TENUTO) != 0)
        AddArticulationGroup(std::make_unique<CMidiStaccatoTenuto>(false));
    if (a.Get(TArticulations::MORDENT) != 0)
        AddArticulationGroup(std::make_unique<CMidiMordent>(0));
    if (a.Get(TArticulations::INVERTED_MORDENT) != 0)
        AddArticulationGroup(std::make_unique<CMidiMordent>(1));
    if (a.Get(TArticulations::TREMOLO) != 0)
        AddArticulationGroup(std::make_unique<CMidiTremolo>());
    if (a.Get(TArticulations::TURN) != 0)
        AddArticulationGroup(std::make_unique<CMidiTurn>());
}

// While the transaction records, the change runs as an operation that can be undone. Without one
// it is applied directly and counts as successful.
bool CStemChunk::ChangeArticulation(CEditTransaction* pTransaction, const TArticulations& articulations)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetArticulations(articulations);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpStemArticulationChg>(this, articulations));
}

bool CStemChunk::SetArticulationByType(CEditTransaction* pTransaction, int nType, bool bAbove)
{
    // The side becomes the sign of the stored mark, -1 above and 1 below.
    const int s = bAbove ? -1 : 1;
    // The change is made on a copy, so that the operation receives the complete new state and the
    // stem stays as it is until then.
    TArticulations a = m_articulations;
    switch (nType) {
    case ART_STACCATO:
        a.bytes[TArticulations::STACCATO] = std::int8_t(s);
        break;
    case ART_TENUTO:
        a.bytes[TArticulations::TENUTO] = std::int8_t(s);
        break;
    case ART_ACCENT:
        a.bytes[TArticulations::ACCENT] = std::int8_t(s);
        break;
    case ART_SOFT_ACCENT:
        a.bytes[TArticulations::SOFT_ACCENT] = std::int8_t(s);
        break;
    case ART_DOWN_BOW:
        // Bowing marks ignore bAbove: the kind is in the number and the minus sign places them
        // above.
        a.bytes[TArticulations::BOWING] = -1;
        break;
    case ART_UP_BOW:
        a.bytes[TArticulations::BOWING] = -2;
        break;
    case ART_SFORZANDO:
        a.bytes[TArticulations::SFORZATO] = 2;
        break;
    case ART_SFORZATO:
        a.bytes[TArticulations::SFORZATO] = 1;
        break;
    case ART_TURN:
        // The three ornaments go through Set, which clears the other two, whereas the marks above
        // can stand side by side and are written directly.
        a.Set(TArticulations::TURN, s);
        break;
    case ART_MORDENT:
        a.Set(TArticulations::MORDENT, s);
        break;
    case ART_INVERTED_MORDENT:
        a.Set(TArticulations::INVERTED_MORDENT, s);
        break;
    default:
        // An unknown type returns before the undo group is opened, so no empty step is left
        // behind.
        if (nType < ART_TREMOLO_1 || nType > ART_TREMOLO_4)
            return false;
        // The distance from ART_TREMOLO_1 plus one is the stroke count that Draw hands to the
        // painter, so the first type gives 1.
        a.bytes[TArticulations::TREMOLO] = std::int8_t(nType - ART_TREMOLO_1 + 1);
        break;
    }
    CEditGroup group(pTransaction, kStemIdsChangeArticulation);
    return ChangeArticulation(pTransaction, a);
}

// ---------------------------------------------------------------------------------------------
// Height, direction and dragging

void CStemChunk::SetHeightDirect(int nHeight)
{
    SetStemHeight(nHeight);
    // Arranging follows even when the direction has stayed the same, because it also makes the
    // event rearrange its voices, which depend on the stem's ends.
    ArrangeNoteHeads();
}

bool CStemChunk::ChangeHeight(CEditTransaction* pTransaction, int nHeight)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetHeightDirect(nHeight);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpStemHeight>(this, nHeight));
}

// Mirrors the stem by changing the sign of its height, so 1792 becomes -1792. The negation is done
// in 64 bits because the lowest int has no positive counterpart. With bForce a beamed stem is
// turned without asking its beam.
bool CStemChunk::FlipStem(CEditTransaction* pTransaction, bool bForce)
{
    if (bForce || !IsBeamed())
        return ChangeHeight(pTransaction, StemClampToInt(-std::int64_t(m_nStemHeight)));
    // A beamed stem turns with its beam, which its first stem asks of the beam.
    CBeamChunkData* pBeam = GetBeamData();
    // Only the first stem passes the request on and the others return false. A command that runs
    // over all stems of a beam thus turns it once and not back again.
    if (!pBeam || pBeam->GetFirstStem() != this)
        return false;
    pBeam->Flip(pTransaction);
    return true;
}

void CStemChunk::RefreshBeam()
{
    if (CBeamChunkData* pBeam = GetBeamData())
        pBeam->LayoutSegments();
    if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->RearrangeVoices();
}

// Returns the beam of the voice's next or previous chunk. Grace and ordinary chords are not beamed
// together, so a neighbour of the other sort counts as having no beam.
CBeamChunkData* CStemChunk::NeighbourBeam(bool bNext) const
{
    const CDurationChunk* pNeighbour = bNext ? GetNextInVoice() : GetPreviousInVoice();
    if (!pNeighbour || (pNeighbour->GraceKind() != 0) != (GraceKind() != 0))
        return nullptr;
    return pNeighbour->GetBeamData();
}

void CStemChunk::BeamToNeighbours(CEditTransaction* pTransaction)
{
    CBeamChunkData* pNextBeam = NeighbourBeam(true);
    CBeamChunkData* pPreviousBeam = NeighbourBeam(false);
    // With different beams on both sides the stem would join two groups into one, so the later
    // beam is merged into the earlier. The pointer is then dropped because the merged beam must
    // not be used again.
    if (pNextBeam && pPreviousBeam && pNextBeam != pPreviousBeam) {
        pPreviousBeam->MergeFrom(pTransaction, pNextBeam);
        pNextBeam = nullptr;
    }
    CBeamChunkData* pBeam = pPreviousBeam ? pPreviousBeam : pNextBeam;
    if (!pBeam) {
        const CMeasure* pMeasure = GetMeasure();
        pBeam = CBeamChunkData::Create(pTransaction, pMeasure ? pMeasure->GetStaff() : nullptr);
    }
    if (!pBeam)
        return;
    if (GetBeamData() != pBeam)
        pBeam->Associate(pTransaction, this);
    // The end pitches depend on which stems are in the beam and are therefore worked out after the
    // stem has joined.
    pBeam->RecalcEndPitches(pTransaction);
}

void CStemChunk::BeamToNext(CEditTransaction* pTransaction)
{
    JoinNeighbourBeam(pTransaction, true);
}

void CStemChunk::BeamToPrevious(CEditTransaction* pTransaction)
{
    JoinNeighbourBeam(pTransaction, false);
}

void CStemChunk::JoinNeighbourBeam(CEditTransaction* pTransaction, bool bNext)
{
    CBeamChunkData* pBeam = NeighbourBeam(bNext);
    if (!pBeam) {
        const CMeasure* pMeasure = GetMeasure();
        pBeam = CBeamChunkData::Create(pTransaction, pMeasure ? pMeasure->GetStaff() : nullptr);
    }
    if (!pBeam)
        return;
    if (GetBeamData() != pBeam)
        pBeam->Associate(pTransaction, this);
    // Towards the next chord the beam is split before this stem, so that the stem begins its
    // group; towards the previous one it is split after the stem, which then ends it. The stem has
    // to be in the beam before either split.
    if (bNext)
        pBeam->SplitBefore(pTransaction, this);
    else
        pBeam->SplitAfter(pTransaction, this);
    pBeam->RecalcEndPitches(pTransaction);
}

void CStemChunk::OnDrag(const TDragInfo& drag, int /*x*/, int y, CEditTransaction* pTransaction)
{
    if (drag.nKind != HANDLE_STEM_TIP || m_notes.empty())
        return;
    const std::int64_t nLowest = 256 * std::int64_t(m_nLowestCode);
    const std::int64_t nHighest = 256 * std::int64_t(m_nHighestCode);
    // The tip's position decides length and direction together. With heads at codes 4 to 8, y = 0
    // gives -1024 and a downward stem, and y = 3000 gives 3000 - 2048 = 952 and an upward one.
    // Inside the chord, from 1024 to 2048, the drag changes nothing.
    if (y < nLowest)
        ChangeHeight(pTransaction, StemClampToInt(y - nLowest));
    else if (y > nHighest)
        ChangeHeight(pTransaction, StemClampToInt(y - nHighest));
}

CDurationChunk* CStemChunk::GetNextInVoice() const
{
    CDurationChunk* pNext = nullptr;
    if (const CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->FindVoiceNeighbours(GetVoice(), nullptr, &pNext);
    return pNext;
}

CDurationChunk* CStemChunk::GetPreviousInVoice() const
{
    CDurationChunk* pPrevious = nullptr;
    if (const CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->FindVoiceNeighbours(GetVoice(), &pPrevious, nullptr);
    return pPrevious;
}

// Finds the one stem that the ties of this chord lead to, backward for direction 0 and forward
// otherwise. Notes without such a tie are passed over.
CDurationChunk* CStemChunk::GetTiedStem(int nDirection) const
{
    const bool bIncoming = nDirection == 0;
    CStemChunk* pFound = nullptr;
    for (const CNoteChunk* pNote : m_notes) {
        if (!pNote->GetTie(bIncoming ? CNoteChunk::LINK_INCOMING : CNoteChunk::LINK_OUTGOING))
            continue;
        const CNoteChunk* pOther = bIncoming ? pNote->GetTieStartNote() : pNote->GetTieEndNote();
        CStemChunk* pStem = pOther ? pOther->GetStem() : nullptr;
        // A tie with an open end, or ties leading to two different stems, leave no single answer
        // and give null.
        if (!pStem || (pFound && pStem != pFound))
            return nullptr;
        pFound = pStem;
    }
    return pFound == this ? nullptr : pFound;
}

void CStemChunk::ClearFlagBDeep()
{
    Unhighlight();
    for (CNoteChunk* pNote : m_notes)
        pNote->Unhighlight();
}

// Appends the pitches that CacheNoteMidiPitches last stored, not freshly computed ones. Entries
// already in the vector stay.
void CStemChunk::CollectNoteMidiPitches(std::vector<int>& pitches) const
{
    for (const CNoteChunk* pNote : m_notes)
        pitches.push_back(pNote->GetCachedMidiPitch());
}

void CStemChunk::CacheNoteMidiPitches()
{
    for (CNoteChunk* pNote : m_notes)
        pNote->CacheMidiPitch();
}

bool CStemChunk::IsFirstOfLongTremolo() const
{
    const auto* pTremolo = dynamic_cast<const CLongTremoloChunkData*>(m_pLongTremolo);
    return pTremolo && pTremolo->GetFirstStem() == this;
}

// Walks the live list, so the callback must not add, remove or re-sort notes of this stem.
void CStemChunk::VisitNoteHeads(const std::function<void(CNoteChunk&)>& visit) const
{
    for (CNoteChunk* pNote : m_notes)
        visit(*pNote);
}

// Returns the next chord if the two could carry a long tremolo together: neither is a grace chord
// or already has one, and code and dots agree. From code 5 on, a beam on either of them rules it
// out.
CStemChunk* CStemChunk::GetTremoloPartner() const
{
    auto* pNext = dynamic_cast<CStemChunk*>(GetNextInVoice());
    if (!pNext || GraceKind() != 0 || pNext->GraceKind() != 0 || m_pLongTremolo || pNext->m_pLongTremolo)
        return nullptr;
    if (pNext->GetDurationCode() != GetDurationCode() || pNext->GetDots() != GetDots())
        return nullptr;
    if (GetDurationCode() >= 5 && (IsBeamed() || pNext->IsBeamed()))
        return nullptr;
    return pNext;
}

// Starts a tie at every note that can have one, in a single undo group, and returns how many were
// made. Notes that cannot start a tie are skipped, and 0 is a normal result.
int CStemChunk::InsertMultipleTie(CEditTransaction* pTransaction, bool bFlip)
{
    // The notes are copied first: a tie can re-lay out the staff's long chunks.
    const std::vector<CNoteChunk*> notes(m_notes.begin(), m_notes.end());
    int nTies = 0;
    CEditGroup group(pTransaction, kStemIdsInsertMultipleTie);
    for (CNoteChunk* pNote : notes) {
        if (!pNote->CanStartTie())
            continue;
        CTieChunkData* pTie = pNote->InsertTieToNext(pTransaction, false);
        if (!pTie)
            continue;
        ++nTies;
        if (bFlip) {
            // Reverses whatever side the new tie was given, instead of forcing it below.
            const int nBelow = pTie->GetProperty(CTieChunkData::PROPERTY_BELOW) ? 0 : 1;
            pTie->ChangeProperty(pTransaction, CTieChunkData::PROPERTY_BELOW, nBelow);
        }
    }
    return nTies;
}

int CStemChunk::ApplyHeadShapeToSimilar(
    CEditTransaction* pTransaction, const CNoteChunk* pReference, int nShape)
{
    // Without a reference note every note of the chord is changed. With one, the two chords must
    // first agree in duration, dots and being beamed, and then each note in code, accidental and
    // sounding pitch.
    const CStemChunk* pReferenceStem = pReference ? pReference->GetStem() : nullptr;
    if (pReference
        && (!pReferenceStem || pReferenceStem->GetDurationCode() != GetDurationCode()
            || pReferenceStem->GetDots() != GetDots() || pReferenceStem->IsBeamed() != IsBeamed()))
        return 0;
    int nChanged = 0;
    // Iterates over a copy, so that a change that touches the note list cannot upset the loop.
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        if (pReference
            && (pNote->GetCode() != pReference->GetCode()
                || pNote->GetAccidentalFlags() != pReference->GetAccidentalFlags()
                || pNote->GetMidiPitch() != pReference->GetMidiPitch()))
            continue;
        if (pNote->ChangeParam4(pTransaction, nShape))
            ++nChanged;
    }
    return nChanged;
}

// Brings the ties back in line after the neighbouring chords have changed. Each tie of this chord
// is led to the note of the same code in the chord now beside it, or deleted if there is none.
void CStemChunk::RepairTies(CEditTransaction* pTransaction)
{
    auto* pPrevious = dynamic_cast<CStemChunk*>(GetPreviousInVoice());
    auto* pNext = dynamic_cast<CStemChunk*>(GetNextInVoice());
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    CEditGroup group(pTransaction, 0);
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        for (const bool bIncoming : { true, false }) {
            CTieChunkData* pTie
                = pNote->GetTie(bIncoming ? CNoteChunk::LINK_INCOMING : CNoteChunk::LINK_OUTGOING);
            if (!pTie)
                continue;
            CNoteChunk* pOld = bIncoming ? pTie->GetStartNote() : pTie->GetEndNote();
            CStemChunk* pNeighbour = bIncoming ? pPrevious : pNext;
            CNoteChunk* pMatch = pNeighbour ? pNeighbour->FindNoteByCode(pNote->GetCode()) : nullptr;
            // The far end is already the right note, or there is neither an old nor a new one; the
            // tie stays as it is.
            if (pMatch == pOld)
                continue;
            // Seen from the other note the tie runs the opposite way, so an incoming tie here
            // takes up the outgoing place there. If that place is occupied the tie has to go,
            // since a note holds one tie in each direction.
            const int nSide = bIncoming ? CNoteChunk::LINK_OUTGOING : CNoteChunk::LINK_INCOMING;
            if (!pMatch || pMatch->GetTie(nSide)) {
                pTie->Delete(pTransaction, 0);
                continue;
            }
            // On record the old note is released before the new one is attached, so that undo can
            // take the two steps back in reverse order.
            if (bRecording) {
                if (pOld)
                    pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(pTie, pOld));
                pTransaction->Execute(std::make_unique<COpLongChunkAssociate>(pTie, pMatch));
            } else {
                pTie->SetNote(bIncoming ? CTieChunkData::NOTE_START : CTieChunkData::NOTE_END, pMatch);
            }
        }
    }
    // If at least one note of the previous or of this chord still has a tie going out, the notes
    // of that chord without one are tied as well where possible.
    for (CStemChunk* pStem : { pPrevious, this }) {
        if (!pStem)
            continue;
        const bool bTied = std::any_of(pStem->m_notes.begin(), pStem->m_notes.end(),
            [](const CNoteChunk* pNote) { return pNote->GetTie(CNoteChunk::LINK_OUTGOING) != nullptr; });
        if (bTied)
            pStem->InsertMultipleTie(pTransaction, false);
    }
}

int CStemChunk::DeleteMultipleTie(CEditTransaction* pTransaction)
{
    // The ties are gathered first because deleting one unlinks it from its note. Only outgoing
    // ties are taken, so those arriving from the previous chord remain.
    std::vector<CTieChunkData*> ties;
    for (const CNoteChunk* pNote : m_notes) {
        if (CTieChunkData* pTie = pNote->GetTie(CNoteChunk::LINK_OUTGOING))
            ties.push_back(pTie);
    }
    CEditGroup group(pTransaction, kStemIdsDeleteMultipleTie);
    int nDeleted = 0;
    for (CTieChunkData* pTie : ties) {
        if (pTie->Delete(pTransaction, 0))
            ++nDeleted;
    }
    return nDeleted;
}

// Moves the lower half of the chord to a new stem in a free voice. With four notes, the upper two
// stay here on an upward stem and the lower two go to a downward one. An odd count, an empty
// chord, or an event with no free voice is refused before anything is changed.
bool CStemChunk::SplitChordIntoVoices(CEditTransaction* pTransaction)
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    const std::size_t nNotes = m_notes.size();
    if (!pEvent || nNotes == 0 || nNotes % 2 != 0)
        return false;
    int nOccupied = 0;
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
        nOccupied += pEvent->GetVoice(v) ? 1 : 0;
    if (nOccupied >= CVerticalEventChunk::VOICE_COUNT)
        return false;
    // The lower half, taken before anything moves.
    const std::vector<CNoteChunk*> lower(m_notes.begin(), m_notes.begin() + std::ptrdiff_t(nNotes / 2));
    // The caller's command names the step.
    CEditGroup group(pTransaction, 0);
    if (IsStemDown())
        FlipStem(pTransaction, true);
    CStemChunk* pNew = GetOrInsert(pTransaction, pEvent, -1, GetDurationCode());
    // Getting this very stem back would mean moving notes onto the chord they come from.
    if (!pNew || pNew == this)
        return false;
    if (GetDots() != 0)
        pNew->ChangeDots(pTransaction, GetDots(), false);
    if (!pNew->IsStemDown())
        pNew->FlipStem(pTransaction, true);
    for (CNoteChunk* pNote : lower) {
        if (pTransaction && pTransaction->IsRecording()) {
            pTransaction->Execute(std::make_unique<COpNoteHeadChgStem>(pNote, pNew));
        } else {
            // The unrecorded path does by hand what the operation does: the note leaves this list
            // before it is given its new stem.
            RemoveNote(pNote);
            pNote->SetStem(pNew);
        }
    }
    return true;
}

void CStemChunk::GetHandles(std::vector<TDragHandle>& handles) const
{
    const CDrawnObject* pObject = GetDrawObject();
    // A stem that is beamed, not drawn, or of a code without a stem offers no tip to drag. OnDrag
    // answers the handle pushed here.
    if (!pObject || IsBeamed() || GetDurationCode() < 3)
        return;
    handles.push_back({ HANDLE_STEM_TIP, pObject->GetRefX(), GetStemTipY() });
}

// Turns the stem when the deciding note crosses the middle line, and leaves it alone while both
// codes lie on the same side. The layout value becomes the voice number above the limit and the
// voice number plus 4 otherwise: 1 or 5 for voice 1.
void CStemChunk::ApplyMiddleLineRule(CEditTransaction* pTransaction, int nOldCode, int nNewCode)
{
    const bool bOldAbove = nOldCode > MIDDLE_LINE_LIMIT;
    const bool bNewAbove = nNewCode > MIDDLE_LINE_LIMIT;
    if (bOldAbove == bNewAbove)
        return;
    FlipStem(pTransaction, false);
    ChangeLayoutValue(pTransaction, bNewAbove ? GetVoice() : GetVoice() + 4);
}

bool CStemChunk::Transpose(CEditTransaction* pTransaction, int nSteps, int nStaffShift, bool bSelectedOnly)
{
    if (m_notes.empty())
        return false;
    bool bMoved = false;
    // A copy: every pitch change re-sorts the list.
    const std::vector<CNoteChunk*> notes = m_notes;
    int nOldLast = 0;
    int nNewLast = 0;
    for (CNoteChunk* pNote : notes) {
        if (bSelectedOnly && !pNote->IsSelected())
            continue;
        // A note tied from a selected note moves with it through the tie.
        bool bTiedFromSelected = false;
        // Follows the chain of ties backward until a selected note turns up. The list of visited
        // notes ends the search if the ties form a circle.
        std::vector<const CNoteChunk*> seen { pNote };
        for (const CNoteChunk* pPrevious = pNote->GetTieStartNote();
             pPrevious && std::find(seen.begin(), seen.end(), pPrevious) == seen.end();
             pPrevious = pPrevious->GetTieStartNote()) {
            seen.push_back(pPrevious);
            if (pPrevious->IsSelected()) {
                bTiedFromSelected = true;
                break;
            }
        }
        if (bTiedFromSelected)
            continue;
        const int nOld = pNote->GetCode();
        // The shift counts staves from where the note is now, so its present staff is added in: a
        // note on the staff above with shift 1 gets 0 and returns to its own staff. Anything
        // beyond one staff ends on the neighbouring one, for example 2 on the staff below.
        int f = nStaffShift;
        if (nOld & CVeBaseChunk::STAFF_ABOVE)
            --f;
        else if (nOld & CVeBaseChunk::STAFF_BELOW)
            ++f;
        const int nReference = f > 0 ? CVeBaseChunk::STAFF_BELOW
            : f < 0                  ? CVeBaseChunk::STAFF_ABOVE
                                     : CVeBaseChunk::STAFF_OWN;
        // Only the low sixteen bits are the step; masking keeps the sum from running into the
        // staff bits added on the next line.
        const int nStep = StemClampToInt(std::int64_t(pNote->GetStep()) + nSteps) & 0xFFFF;
        const int nNew = nStep | nReference;
        pNote->SetPitch(pTransaction, nNew, false);
        nOldLast = nOld;
        nNewLast = nNew;
        bMoved = true;
    }
    // Nothing moved: for the whole chord this is still success, since its notes go along through
    // their ties, but for a selection it means there was nothing to do.
    if (!bMoved)
        return !bSelectedOnly;
    // The last note that moved decides: a note left in place (unselected, or
    // carried through its tie) cannot cross the middle line, and the re-sorted
    // list no longer says which note was last before the move.
    ApplyMiddleLineRule(pTransaction, nOldLast, nNewLast);
    // Slurs come last because their curve is worked out from the stem's direction, which the rule
    // above may have turned.
    RecalcSlurCurves(pTransaction);
    return true;
}

void CStemChunk::RecalcSlurCurves(CEditTransaction* pTransaction)
{
    // Recalculating re-collects a slur's stems, which changes the list: the slurs are taken first.
    std::vector<CSlurChunkData*> slurs;
    for (IStemSpanner* pSpanner : m_stemSpanners) {
        if (auto* pSlur = dynamic_cast<CSlurChunkData*>(pSpanner->GetSpannerData()))
            slurs.push_back(pSlur);
    }
    for (CSlurChunkData* pSlur : slurs)
        pSlur->RecalcCurve(pTransaction, !IsStemDown());
}

// Called for a beamed stem with the y its end should reach. The result goes to m_nBeamedHeight, so
// the stem's own height in m_nStemHeight is untouched.
void CStemChunk::SetBeamedStemEnd(int y, const CStemChunk* pBeamFirstStem)
{
    const bool bDown = IsStemDown();
    const std::int64_t nEnd = 256 * std::int64_t(bDown ? m_nLowestCode : m_nHighestCode);
    m_nBeamedHeight = StemClampToInt(y - nEnd);
    // The sides of the heads follow from their codes and the direction alone, and every change of
    // the codes arranges them again: while the direction is the one they were arranged for, only
    // the event's voices (which read the stem's ends) need arranging.
    if (m_nArrangedDown != (IsStemDown() ? 1 : 0))
        ArrangeNoteHeads();
    else if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->RearrangeVoices();
    // A stem pointing the same way as the beam's first stem ends exactly at y. One pointing the
    // other way needs the correction below.
    if (!pBeamFirstStem || pBeamFirstStem == this || pBeamFirstStem->IsStemDown() == IsStemDown())
        return;
    const int nCode = GetDurationCode();
    // Code 5 gives 187 and each further code 375 more, so 6 gives 562; codes below 5 give -188. A
    // positive value lengthens the stem in its own direction and a negative one shortens it. Grace
    // stems take half, so 93 for code 5.
    int f = nCode < 5 ? -188 : 375 * nCode - 1688;
    if (GraceKind() != 0)
        f /= 2;
    m_nBeamedHeight = StemClampToInt(
        IsStemDown() ? std::int64_t(m_nBeamedHeight) - f : std::int64_t(m_nBeamedHeight) + f);
}

// ---------------------------------------------------------------------------------------------
// Deleting

bool CStemChunk::Delete(CEditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, 0);
}

bool CStemChunk::DeleteAt(CEditTransaction* pTransaction, int nAreaFlags)
{
    // A click on an articulation area removes just the marks of that side and leaves the chord.
    // The sign of each byte tells whether it belongs there.
    if (nAreaFlags & 0x600) {
        const bool bAbove = (nAreaFlags & 0x200) != 0;
        CEditGroup group(pTransaction, kStemIdsDeleteArticulation);
        if (bAbove ? GetFermata() < 0 : GetFermata() > 0)
            ChangeFermata(pTransaction, 0);
        TArticulations a = m_articulations;
        for (int i = TArticulations::STACCATO; i <= TArticulations::INVERTED_MORDENT; ++i) {
            std::int8_t& nByte = a.bytes[std::size_t(i)];
            if (bAbove ? nByte < 0 : nByte > 0)
                nByte = 0;
        }
        // Bowing and sforzato belong to the upper side and go with it.
        if (bAbove) {
            a.bytes[TArticulations::BOWING] = 0;
            a.bytes[TArticulations::SFORZATO] = 0;
        }
        ChangeArticulation(pTransaction, a);
        return true;
    }
    if (!pTransaction || !pTransaction->IsRecording()) {
        // The tremolo is deleted while the stem still holds its link; only then does the stem
        // leave its event.
        DeleteLongTremolo(pTransaction);
        DetachFromVerticalEvent(true);
        return true;
    }
    // The stem returns to its defaults first, so that undoing gives back a clean stem that the
    // inverses of these operations then restore.
    CEditGroup group(pTransaction, kStemIdsDeleteNote);
    ChangeArticulation(pTransaction, TArticulations());
    pTransaction->Execute(std::make_unique<COpStemHeight>(this, m_nStemHeight));
    ChangeDots(pTransaction, 0, false);
    ChangeLayoutValue(pTransaction, 0);
    ChangeFermata(pTransaction, 0);
    RecordParamChange(pTransaction, PARAM_FERMATA_LENGTH, 50);
    // The half-beam switch and the permanent voice are not kept by the deletion either.
    const CStemChunk fresh(0, GetDurationCode(), 0);
    if (GetParam(PARAM_HALF_BEAM) != fresh.GetParam(PARAM_HALF_BEAM))
        RecordParamChange(pTransaction, PARAM_HALF_BEAM, fresh.GetParam(PARAM_HALF_BEAM));
    if (GetPermanentVoice() != fresh.GetPermanentVoice())
        pTransaction->Execute(
            std::make_unique<COpDurationChunkPermanentVoice>(this, fresh.GetPermanentVoice()));
    pTransaction->Execute(std::make_unique<COpHideDurationChunk>(this, false));
    // Each deletion takes the note out of the list, so the front is asked for again every time
    // instead of iterating.
    while (!m_notes.empty()) {
        const std::size_t nBefore = m_notes.size();
        m_notes.front()->Delete(pTransaction);
        // A note that refuses to go must not hold the loop.
        if (m_notes.size() >= nBefore)
            break;
    }
    // Leaving the beam on record lets undo put the stem back into it; a beam left with one stem
    // goes.
    if (CBeamChunkData* pBeam = GetBeamData()) {
        pBeam->Deassociate(pTransaction, this);
        if (CStaff* pStaff = GetMeasure() ? GetMeasure()->GetStaff() : nullptr)
            pStaff->DeleteDanglingSpanners(pTransaction);
    }
    DeleteLongTremolo(pTransaction);
    // Comes last: the operations before it work on a stem that is still in its measure, and undo
    // puts the stem back before it restores them.
    return pTransaction->Execute(std::make_unique<COpStemDel>(this));
}

void CStemChunk::DeleteLongTremolo(CEditTransaction* pTransaction)
{
    if (auto* pTremolo = dynamic_cast<CLongTremoloChunkData*>(m_pLongTremolo))
        pTremolo->Delete(pTransaction, 0);
}

// ---------------------------------------------------------------------------------------------
// Spanner moves

namespace {

// The start (or end) of a stem-collecting spanner when its first (last) stem lies in the event.
template <class TData>
CMeasureChunk* StemSpannerSideAt(TData& data, const CVerticalEventChunk* pEvent, bool bStart, int& nStems)
{
    const std::vector<CStemChunk*>& stems = data.GetStems();
    // The count is handed back even when null is returned, because MoveSpannerSides uses it to
    // decide whether the spanner may move.
    nStems = int(stems.size());
    if (stems.empty() || (bStart ? stems.front() : stems.back())->GetVerticalEvent() != pEvent)
        return nullptr;
    return bStart ? data.GetStart() : data.GetEnd();
}

} // namespace

void CStemChunk::MoveSpannerStarts(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    // The base class moves its own spanners first; the slurs, trills, octave lines and dynamics
    // that collect stems follow in MoveSpannerSides.
    CDurationChunk::MoveSpannerStarts(pTransaction, nPosition, bAnyMeasure, bKeep);
    MoveSpannerSides(pTransaction, nPosition, bAnyMeasure, bKeep, true);
}

void CStemChunk::MoveSpannerEnds(CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep)
{
    CDurationChunk::MoveSpannerEnds(pTransaction, nPosition, bAnyMeasure, bKeep);
    MoveSpannerSides(pTransaction, nPosition, bAnyMeasure, bKeep, false);
}

void CStemChunk::MoveSpannerSides(
    CEditTransaction* pTransaction, int nPosition, bool bAnyMeasure, bool bKeep, bool bStarts)
{
    if (!GetMeasure())
        return;
    // Moving an end re-collects nothing now, but the list must not change under the walk.
    const std::vector<IStemSpanner*> spanners = m_stemSpanners;
    for (IStemSpanner* pSpanner : spanners) {
        CLongChunkData* pData = pSpanner->GetSpannerData();
        int nStems = 0;
        CMeasureChunk* pSide = nullptr;
        bool bTrill = false;
        // The four kinds share no interface for their stems, so each is cast separately and passed
        // to the template. Any other spanner leaves pSide null and nStems 0.
        if (auto* pSlur = dynamic_cast<CSlurChunkData*>(pData))
            pSide = StemSpannerSideAt(*pSlur, GetVerticalEvent(), bStarts, nStems);
        else if (auto* pTrill = dynamic_cast<CTrillChunkData*>(pData)) {
            pSide = StemSpannerSideAt(*pTrill, GetVerticalEvent(), bStarts, nStems);
            bTrill = true;
        } else if (auto* pLine = dynamic_cast<CAll8ChunkData*>(pData))
            pSide = StemSpannerSideAt(*pLine, GetVerticalEvent(), bStarts, nStems);
        else if (auto* pDynamics = dynamic_cast<CRelativeDynamicChunkData*>(pData))
            pSide = StemSpannerSideAt(*pDynamics, GetVerticalEvent(), bStarts, nStems);
        // A slur, octave line or dynamics spanner over fewer than two stems is passed as one to
        // keep, whatever bKeep says. A trill is exempt, as it can stand on a single stem.
        MoveSpannerSide(
            pTransaction, pSide, nPosition, bAnyMeasure, bStarts, bKeep || (!bTrill && nStems < 2));
    }
}

// ---------------------------------------------------------------------------------------------
// Octave lines

void CStemChunk::AddOctaveLine(IOctaveLine* pLine)
{
    // A line is entered once, so that GetOctaveShift does not count it twice. The sounding pitches
    // depend on the lines and are refreshed after the list has changed, here as in
    // RemoveOctaveLine.
    if (pLine && std::find(m_octaveLines.begin(), m_octaveLines.end(), pLine) == m_octaveLines.end()) {
        m_octaveLines.push_back(pLine);
        RefreshNotePitches();
    }
}

void CStemChunk::RemoveOctaveLine(IOctaveLine* pLine)
{
    const auto it = std::find(m_octaveLines.begin(), m_octaveLines.end(), pLine);
    if (it == m_octaveLines.end())
        return;
    m_octaveLines.erase(it);
    RefreshNotePitches();
}

void CStemChunk::AddStemSpanner(IStemSpanner* pSpanner)
{
    if (pSpanner && std::find(m_stemSpanners.begin(), m_stemSpanners.end(), pSpanner) == m_stemSpanners.end())
        m_stemSpanners.push_back(pSpanner);
}

void CStemChunk::RemoveStemSpanner(IStemSpanner* pSpanner)
{
    m_stemSpanners.erase(
        std::remove(m_stemSpanners.begin(), m_stemSpanners.end(), pSpanner), m_stemSpanners.end());
}

// Adds up the lines over this stem: two of the upward kind and one other give 1, none gives 0.
int CStemChunk::GetOctaveShift() const
{
    int nShift = 0;
    for (const IOctaveLine* pLine : m_octaveLines)
        nShift += pLine->GetOctaveLineKind() == kStemOctaveUpKind ? 1 : -1;
    return nShift;
}

void CStemChunk::RefreshNotePitches()
{
    for (CNoteChunk* pNote : m_notes)
        pNote->RefreshMidiPitch();
}

// ---------------------------------------------------------------------------------------------
// Notes for the vertical event, the MIDI measure and recognition

void CStemChunk::CollectMidiNotes(std::vector<CMidiNote*>& notes) const
{
    CollectHeadMidiNotes(m_notes, notes);
}

void CStemChunk::CollectNotesWithPitches(std::vector<std::pair<CNoteChunk*, int>>& notes) const
{
    for (CNoteChunk* pNote : m_notes)
        notes.emplace_back(pNote, pNote->GetMidiPitch());
}

TRecogRect CStemChunk::GetJoinedRecogRect() const
{
    TRecogRect rect = GetRecogRect();
    for (const CNoteChunk* pNote : m_notes)
        rect.Union(pNote->GetRecogRect());
    return rect;
}

void CStemChunk::CollectRecogRects(std::vector<TRecogRect>& rects) const
{
    for (const CNoteChunk* pNote : m_notes) {
        if (pNote->GetRecogRect().IsSet())
            rects.push_back(pNote->GetRecogRect());
    }
}

// Adds to the caller's totals without resetting them, so several stems can be summed before an
// average is taken. Notes without a recognised rectangle count in neither total.
void CStemChunk::SumNoteRecogWidths(int& nSum, int& nCount) const
{
    for (const CNoteChunk* pNote : m_notes) {
        const TRecogRect& rect = pNote->GetRecogRect();
        if (!rect.IsSet())
            continue;
        nSum = StemClampToInt(std::int64_t(nSum) + rect.m_rect.Width());
        ++nCount;
    }
}

void CStemChunk::AttachMidiNotes(CMidiMeasure* pMidiMeasure)
{
    AttachHeadMidiNotes(m_notes, pMidiMeasure);
}

void CStemChunk::DetachMidiNotes(CMidiMeasure* pMidiMeasure, bool bDestroy)
{
    DetachHeadMidiNotes(m_notes, pMidiMeasure, bDestroy);
}

void CStemChunk::RecomputeSteps(int nStaffKind)
{
    for (CNoteChunk* pNote : m_notes) {
        if (pNote->GetStaffKind() == nStaffKind)
            pNote->RecomputeStepAndAlteration();
    }
}

CNoteChunk* CStemChunk::FindNoteNearPoint(
    int x, int y, int nKind, bool bStartSide, std::int64_t* pnDistance) const
{
    // Looks for the head that something at the point most likely belongs to, by its recognised
    // rectangle. Notes without one are skipped, and null means that no head was near enough.
    CNoteChunk* pBest = nullptr;
    // This value also goes to the caller as the distance when nothing is found, and a head farther
    // away than this is never taken.
    std::int64_t nBest = 0x7FFFFFFF;
    for (CNoteChunk* pNote : m_notes) {
        const TRecogRect& recog = pNote->GetRecogRect();
        if (!recog.IsSet())
            continue;
        const std::int64_t l = recog.m_rect.left;
        const std::int64_t t = recog.m_rect.top;
        const std::int64_t r = recog.m_rect.right;
        const std::int64_t b = recog.m_rect.bottom;
        const std::int64_t w = r - l;
        const std::int64_t h = b - t;
        // With bStartSide the point may lie at most three head widths right of the head, otherwise
        // at most three left of it.
        if (bStartSide ? x > r + 3 * w : x < l - 3 * w)
            continue;
        // The band is lopsided: for kind 1 it reaches half a height over the head and 6/5 below,
        // for other kinds the reverse. With a head from 100 to 110 that is 95 to 122, or 88 to
        // 115.
        const bool bInBand
            = nKind == 1 ? (t - h / 2 <= y && y <= b + 6 * h / 5) : (t - 6 * h / 5 <= y && y <= b + h / 2);
        if (!bInBand)
            continue;
        const std::int64_t nCentreY = (t + b) / 2;
        std::int64_t dy = y - nCentreY;
        // A point beyond the centre on the far side counts double.
        if (nKind == 1 ? y > nCentreY : y < nCentreY)
            dy *= 2;
        const std::int64_t dx = x - (l + r) / 2;
        const std::int64_t nDistance = dx * dx + dy * dy;
        // The distance is squared, so the limit is five times the head's diagonal. A head of 10 by
        // 8 gives 25 * 164 = 4100, a reach of about 64. Of two equally distant heads the lower
        // code wins, being met first.
        if (nDistance >= 25 * (w * w + h * h) || nDistance >= nBest)
            continue;
        pBest = pNote;
        nBest = nDistance;
    }
    if (pnDistance)
        *pnDistance = nBest;
    return pBest;
}

void CStemChunk::DrawStaffPart(CScorePainter& painter, int nStaffOffset, int /*nExtra*/)
{
    DrawLedgerLines(painter, nStaffOffset);
}

// Draws the lines for the heads on one staff, chosen by the offset: -1 above, 0 own, 1 below. Only
// the extremes of each side are needed, since the lines fill the space between the staff and the
// outermost head.
void CStemChunk::DrawLedgerLines(CScorePainter& painter, int nStaffOffset)
{
    const CDrawnObject* pObject = GetDrawObject();
    if (m_notes.empty() || !pObject || nStaffOffset < -1 || nStaffOffset > 1)
        return;
    const int nReference = nStaffOffset + 1;
    int nLines = 5;
    if (const CVerticalEventChunk* pEvent = GetVerticalEvent()) {
        const CMeasure* pMeasure = pEvent->GetMeasure();
        // Heads on a neighbouring staff need that staff's line count, which comes from the visited
        // measure. If it cannot be found, the count stays at 5.
        if (nStaffOffset != 0) {
            const CVisitingVe* pVisitor = pEvent->GetVisitor(
                nStaffOffset < 0 ? CVeBaseChunk::STAFF_ABOVE : CVeBaseChunk::STAFF_BELOW);
            pMeasure = pVisitor ? pVisitor->GetMeasure() : nullptr;
        }
        if (pMeasure)
            nLines = std::max(1, pMeasure->GetVisibleLineCount());
    }
    const int nHeadKind = GraceKind() != 0 ? 1 : GetDurationCode() >= 3 ? 0 : 2;
    constexpr int kBottomLine = 0x8000;
    // Side 0 is the left column here. A staff's lines are two codes apart, so five lines run from
    // 0x8000 to 0x8008; a side without heads passes its unset extremes.
    painter.DrawLedgerLines(pObject->GetRefX(), GetSideMinimum(0, nReference), GetSideMaximum(0, nReference),
        GetSideMinimum(1, nReference), GetSideMaximum(1, nReference), nHeadKind, kBottomLine,
        kBottomLine + 2 * (nLines - 1));
}

// ---------------------------------------------------------------------------------------------
// Pasting

CStemChunk* CStemChunk::GetOrInsert(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode)
{
    // Returns the stem of a voice, making one if needed. A stem already there is returned with its
    // own duration, so nCode matters only for a new one. Callers must be ready for null.
    if (!pEvent || nVoice < -1 || nVoice >= CVerticalEventChunk::VOICE_COUNT)
        return nullptr;
    if (CDurationChunk* pPresent = pEvent->GetVoice(nVoice)) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pPresent))
            return pStem;
        auto* pRest = dynamic_cast<CRestChunk*>(pPresent);
        if (!pRest)
            return nullptr;
        // A rest gives way to the stem. The voice is asked again afterwards, because a rest that
        // could not be deleted still occupies it.
        pRest->DeleteAt(pTransaction, 0);
        if (pEvent->GetVoice(nVoice))
            return nullptr;
    }
    return dynamic_cast<CStemChunk*>(InsertIntoEvent(pTransaction, pEvent, nVoice, TAG, nCode));
}

// Copies this chord into the event, onto whatever stem the voice already has or onto a new one.
// The map records which object stands for which original, so the target is entered before its
// notes are pasted.
bool CStemChunk::PasteCopy(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice,
    CPasteAssociationsMap& map, const TPasteOptions* pOptions)
{
    if (!pEvent)
        return false;
    if (pEvent->IsOnTablature()) {
        // Tablature has voices 0 and 1 only.
        if (nVoice != 0 && nVoice != 1)
            return false;
        CTabulatureStemChunk* pTabTarget
            = CTabulatureStemChunk::GetOrInsert(pTransaction, pEvent, nVoice, GetDurationCode());
        if (!pTabTarget)
            return false;
        map.AddPastedObject(GetObjectId(), pTabTarget);
        pTabTarget->ChangeDots(pTransaction, GetDots(), false);
        // Lowest first, and only as many as the strings hold: a chord's highest notes would be
        // deleted by the string assignment, after the paste map named them.
        std::vector<CNoteChunk*> notes = m_notes;
        std::stable_sort(notes.begin(), notes.end(), [](const CNoteChunk* pA, const CNoteChunk* pB) {
            return pA->GetMidiPitch() < pB->GetMidiPitch();
        });
        const CMeasure* pMeasure = pEvent->GetMeasure();
        const int nStrings = pMeasure ? pMeasure->GetLineCount() : 0;
        for (CNoteChunk* pNote : notes) {
            // Counts the notes of the whole event, not just of this stem, because both voices
            // share the strings.
            if (pEvent->CountTablatureNotes() >= nStrings)
                break;
            pNote->PasteOntoTabStem(pTransaction, pTabTarget, map);
        }
        // Each note found its string alone, a chord's notes often the same one: the event's notes
        // take their strings together.
        pEvent->RefreshTablature(pTransaction);
        return true;
    }
    CStemChunk* pTarget = GetOrInsert(pTransaction, pEvent, nVoice, GetDurationCode());
    if (!pTarget)
        return false;
    map.AddPastedObject(GetObjectId(), pTarget);
    // The stem's own height is copied, not the one its beam gave it. The target receives all its
    // attributes before the notes, and a stem that was already there has its own replaced.
    pTarget->ChangeHeight(pTransaction, GetStemLength());
    pTarget->ChangeLayoutValue(pTransaction, GetLayoutOrder());
    pTarget->ChangeFermata(pTransaction, GetFermata());
    pTarget->RecordParamChange(pTransaction, PARAM_FERMATA_LENGTH, GetFermataLength());
    pTarget->ChangeDots(pTransaction, GetDots(), false);
    pTarget->ChangeArticulation(pTransaction, m_articulations);
    // A copy: pasting onto this very stem adds to the list.
    const std::vector<CNoteChunk*> notes = m_notes;
    for (CNoteChunk* pNote : notes)
        pNote->PasteOntoStem(pTransaction, pTarget, map, pOptions);
    return true;
}

} // namespace qm
