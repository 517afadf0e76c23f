/*
 * Keeps a measure's chunks in position order, tracks the clefs and the key signature in force, and
 * ties the measure to its bar column and staff. Loading first stores ids; AttachChild resolves
 * them to pointers and AfterLoad sorts the result. Later changes pass through AddChunk and
 * RemoveChunk, which also refresh the column times. DeriveClefs finds the clefs at the bar's start
 * and end, after which ApplyContext gives clefs and accidentals to the events and invalidates the
 * MIDI measures concerned. Saving writes the measure's record with its chunk ids first, then the
 * chunks themselves.
 */
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/measurechunk.h"
#include "score/model/scorelogging.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace qm {

const DWORD CMeasure::TAG = MakeZAVTag("meas");

QM_REGISTER_SCORE_CLASSES(CMeasure)
{
    registry.Register(
        CMeasure::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CMeasure>(args.id);
        },
        SCORE_ROLE_RECORD);
}

namespace {

const DWORD kMeasureMetaTag = MakeZAVTag("meta");

// The tags of the chunks a measure takes into its list.
bool MeasureListsChunkTag(DWORD tag)
{
    static const DWORD kTags[] = {
        MakeZAVTag("vert"),
        MakeZAVTag("clef"),
        MakeZAVTag("text"),
        MakeZAVTag("fing"),
        MakeZAVTag("guch"),
        MakeZAVTag("brth"),
        MakeZAVTag("expr"),
        MakeZAVTag("dyns"),
        MakeZAVTag("pedl"),
        MakeZAVTag("temp"),
        MakeZAVTag("temk"),
        MakeZAVTag("temr"),
        MakeZAVTag("acc["),
        MakeZAVTag("acc]"),
        MakeZAVTag("al8["),
        MakeZAVTag("al8]"),
        MakeZAVTag("cre["),
        MakeZAVTag("cre]"),
        MakeZAVTag("dyn["),
        MakeZAVTag("dyn]"),
        MakeZAVTag("oss["),
        MakeZAVTag("oss]"),
        MakeZAVTag("slu["),
        MakeZAVTag("slu]"),
        MakeZAVTag("tri["),
        MakeZAVTag("tri]"),
        MakeZAVTag("tup["),
        MakeZAVTag("tup]"),
        MakeZAVTag("ped^"),
        MakeZAVTag("meta"),
        MakeZAVTag("ctrl"),
        MakeZAVTag("pchg"),
        MakeZAVTag("bend"),
        MakeZAVTag("chpr"),
        MakeZAVTag("kepr"),
        MakeZAVTag("sysx"),
    };
    // AttachChild refuses an object whose tag is missing from this table, even if the chunk row
    // names its id.
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// The hidden-line mask holds 32 lines.
constexpr int kMeasureMaxLines = 32;

} // namespace

CMeasure::CMeasure(DWORD id)
    : CScoreObject(TAG, id)
{
    // The fixed rows exist from construction on, so the id setters work on a measure that was
    // never read.
    PrepareLinkRows();
}

CMeasure::~CMeasure()
{
    SetStartDynamic(nullptr);
    SetEndDynamic(nullptr);
    std::vector<CMeasureChunk*> chunks;
    // The list is emptied before the first chunk is deleted, so code that reaches this measure
    // from a chunk's destructor does not walk over deleted entries.
    chunks.swap(m_chunks);
    for (CMeasureChunk* pChunk : chunks) {
        pChunk->m_pMeasure = nullptr;
        delete pChunk;
    }
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    // A key signature is shared between measures, so this measure only withdraws from it instead
    // of deleting it directly.
    if (m_pKeySignature)
        CKeySignatureChunk::RemoveMeasure(m_pKeySignature, this, true, nullptr);
}

void CMeasure::SetMarked(bool bMarked)
{
    CScoreObject::SetMarked(bMarked);
    // Chunks with the meta tag stay unmarked even when the whole measure is marked.
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->SetMarked(pChunk->GetTag() == kMeasureMetaTag ? false : bMarked);
    if (m_pKeySignature)
        m_pKeySignature->SetMarked(bMarked);
}

// Works upwards from the chunks: the measure ends up marked when it is selected as a whole or when
// a chunk or the key signature reports a mark.
bool CMeasure::UpdateMarked()
{
    bool bMarked = m_bWholeSelected;
    // The base version is called on purpose: the measure's own SetMarked would overwrite the flags
    // of the chunks that are about to be asked.
    CScoreObject::SetMarked(bMarked);
    auto update = [&](CChunk* pChunk) {
        if (pChunk->GetTag() == kMeasureMetaTag)
            pChunk->SetMarked(false);
        else if (m_bWholeSelected)
            pChunk->SetMarked(true);
        else if (pChunk->UpdateMarked())
            bMarked = true;
    };
    // There is no early exit at the first marked chunk, as the others still have to refresh their
    // own flags.
    for (CMeasureChunk* pChunk : m_chunks)
        update(pChunk);
    if (m_pKeySignature)
        update(m_pKeySignature);
    CScoreObject::SetMarked(bMarked);
    return IsMarked();
}

void CMeasure::PrepareLinkRows()
{
    TLinkRowShape shape;
    // The system, staff and key signature rows hold one id each. The chunk row is left unsized
    // here because its length varies; Read sizes it and AddChunkId extends it.
    shape.nRows = LINK_ROW_COUNT;
    shape.SizeRow(ROW_SYSTEM, 1);
    shape.SizeRow(ROW_STAFF, 1);
    shape.SizeRow(ROW_KEY_SIGNATURE, 1);
    ShapeLinkRows(shape);
}

void CMeasure::SetLinkIds(DWORD systemId, DWORD keySignatureId)
{
    SetLinkId(ROW_SYSTEM, 0, systemId);
    SetLinkId(ROW_KEY_SIGNATURE, 0, keySignatureId);
}

void CMeasure::SetStaffId(DWORD id)
{
    SetLinkId(ROW_STAFF, 0, id);
}

void CMeasure::AddChunkId(DWORD id)
{
    AddLinkId(ROW_CHUNKS, id);
}

// Reads the fields in the order WriteRecord stores them. A field that the stream's version does
// not have yet keeps the value the member already holds.
void CMeasure::Read(CZAVReader& reader)
{
    PrepareLinkRows();
    ClearLinkRow(ROW_CHUNKS);
    const int nVersion = reader.GetVersion();
    SetLinkId(ROW_SYSTEM, 0, reader.ReadU32());
    SetLinkId(ROW_STAFF, 0, reader.ReadU32());
    SetLinkId(ROW_KEY_SIGNATURE, 0, reader.ReadU32());
    std::int32_t nValue = 0;
    reader.Read(nValue, 4);
    m_nSpaceAbove = nValue;
    reader.Read(nValue, 4);
    m_nSpaceBelow = nValue;
    m_nLineDistance = reader.ReadU16();
    if (nVersion >= PARAM_3_VERSION)
        m_param3 = reader.ReadU32();
    if (nVersion >= LINES_VERSION) {
        reader.Read(nValue, 4);
        m_nBottomLineStep = nValue;
        reader.Read(nValue, 4);
        // A count outside 0 to 32 is reported and clamped, since the hidden-line mask has one bit
        // for each of 32 lines.
        if (nValue < 0 || nValue > kMeasureMaxLines) {
            qCWarning(lcScoreModel) << "measure" << GetObjectId() << "line count" << nValue << "out of range";
            nValue = std::clamp<std::int32_t>(nValue, 0, kMeasureMaxLines);
        }
        m_nLineCount = nValue;
    }
    if (nVersion >= HIDDEN_LINES_VERSION)
        m_hiddenLines = reader.ReadU32();
    m_recogRect.Read(reader);
    m_bVisible = reader.ReadBool();
    m_bRepeatLast = reader.ReadBool();
    const WORD nCount = reader.ReadU16();
    // Each id takes four bytes. If the reader refuses the count, the chunk row stays empty while
    // the fields above keep what was read.
    if (!reader.RequireCount(nCount, 4))
        return;
    // Sized once: the row was emptied above.
    SizeLinkRow(ROW_CHUNKS, nCount);
    for (WORD i = 0; i < nCount; ++i)
        SetLinkId(ROW_CHUNKS, i, reader.ReadU32());
}

// Resolves one stored id to its object. The system, staff and key signature are matched by tag and
// id together; whatever is left must be named in the chunk row, and objects not named there are
// ignored without a warning.
void CMeasure::AttachChild(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const DWORD tag = pObject->GetTag();
    const DWORD id = pObject->GetObjectId();
    if (tag == MakeZAVTag("syst") && id == GetLinkId(ROW_SYSTEM, 0)) {
        // A bar column that took the measure already keeps it: a measure has one owner.
        auto* pSystem = LinkCast<CSystem>(pObject);
        if (!pSystem)
            qCWarning(lcScoreModel) << "measure" << GetObjectId() << ": object" << id << "is no bar column";
        else if (!m_pSystem)
            m_pSystem = pSystem;
        return;
    }
    if (tag == MakeZAVTag("staf") && id == GetLinkId(ROW_STAFF, 0)) {
        // Unlike the bar column and the key signature, a staff delivered later replaces the
        // earlier one.
        if (auto* pStaff = LinkCast<CStaff>(pObject))
            m_pStaff = pStaff;
        else
            qCWarning(lcScoreModel) << "measure" << GetObjectId() << ": object" << id << "is no staff";
        return;
    }
    if (tag == CKeySignatureChunk::TAG && id == GetLinkId(ROW_KEY_SIGNATURE, 0)) {
        auto* pKeySignature = LinkCast<CKeySignatureChunk>(pObject);
        if (!pKeySignature) {
            qCWarning(lcScoreModel) << "measure" << GetObjectId() << ": object" << id
                                    << "is no key signature";
        } else if (!m_pKeySignature) {
            m_pKeySignature = pKeySignature;
            // The signature learns its user here too, because IsFirstUserOfKeySignature depends on
            // that list.
            pKeySignature->AddUserDirect(this);
        }
        return;
    }
    if (!HasLinkId(ROW_CHUNKS, id))
        return;
    auto* pChunk = LinkCast<CMeasureChunk>(pObject);
    if (!pChunk || !MeasureListsChunkTag(tag)) {
        qCWarning(lcScoreModel) << "measure" << GetObjectId() << ": object" << id << "tagged"
                                << ScoreTagText(tag) << "is no chunk of a measure";
        return;
    }
    if (m_pKeySignature && id == m_pKeySignature->GetObjectId())
        return;
    // Linking delivers one object per id, and a chunk is listed only by the measure it names.
    if (pChunk->m_pMeasure == this)
        return;
    // The link has to agree from both sides: the chunk has no measure yet and its own stored id
    // names this one. A chunk listed by two measures therefore ends up in one of them.
    const bool bMine = !pChunk->m_pMeasure && pChunk->GetMeasureId() == GetObjectId();
    if (!bMine) {
        qCWarning(lcScoreModel) << "measure" << GetObjectId() << ": chunk" << id
                                << "belongs to another measure";
        return;
    }
    pChunk->m_pMeasure = this;
    // The row lists every stored chunk; the beam and tuplet segments that loading adds after
    // linking come on top, so the list takes them without growing again.
    if (m_chunks.empty()) {
        const std::size_t nStored = GetLinkRow(ROW_CHUNKS).size();
        // For 40 stored chunks this reserves 40 + 10 + 2 = 52 places.
        m_chunks.reserve(nStored + nStored / 4 + 2);
    }
    m_chunks.push_back(pChunk);
}

void CMeasure::AfterLoad()
{
    // AttachChild appended the chunks in the order they were linked, so the list gets its position
    // order only here.
    SortChunks();
    // A load that defers the column times re-times every column once it is complete.
    if (!CColumnTimesDeferral::IsActive())
        RecalcTimes();
}

void CMeasure::CollectObjects(CScoreObjectList& objects)
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->CollectObjects(objects);
    // The signature is collected by its first user alone; otherwise it would turn up once for each
    // measure sharing it.
    if (IsFirstUserOfKeySignature())
        m_pKeySignature->CollectObjects(objects);
}

bool CMeasure::IsOwned() const
{
    // The back pointer is not enough: the bar column must list the measure as well.
    return m_pSystem && m_pSystem->IndexOfMeasure(this) >= 0;
}

void CMeasure::Attach(CSystem* pSystem, CStaff* pStaff)
{
    m_pStaff = pStaff;
    m_pSystem = pSystem;
    // Each side of the grid is entered under the index of the other: the column under the staff's
    // row, the staff under the column's bar index.
    if (pSystem && pStaff)
        pSystem->SetMeasure(pStaff->GetRowIndex(), this);
    if (pStaff && pSystem)
        pStaff->SetMeasure(pSystem->GetBarIndex(), this);
    m_bVisible = false;
    CMidiSystem* pMidiSystem = pSystem ? pSystem->GetMidiSystem() : nullptr;
    // Requires a MIDI system on the column and a MIDI track on the staff. A measure that already
    // has a MIDI object gets no second one.
    const bool bReachesMidi = pMidiSystem && pStaff && pStaff->GetMidiTrack() && !GetMidiObject();
    if (CMeasure* pPrevious = pStaff ? pStaff->GetPrevMeasure(this) : nullptr) {
        if (CKeySignatureChunk* pKeySignature = pPrevious->GetKeySignature())
            pKeySignature->AddMeasure(this);
        if (CClefChunk* pClef = pPrevious->GetStartClef()) {
            SetStartClef(pClef);
            SetEndClef(pClef);
        }
    }
    // Done last, so that the key signature and clefs taken from the previous measure are in place
    // before the MIDI measure is added.
    if (bReachesMidi)
        AddMidiMeasure(*this, *pMidiSystem);
}

void CMeasure::DetachFromGrid(CScoreObjectList* pRemoved)
{
    if (m_pSystem) {
        const int nRow = m_pSystem->IndexOfMeasure(this);
        if (nRow >= 0)
            m_pSystem->TakeMeasure(nRow);
    }
    if (m_pStaff)
        m_pStaff->ClearMeasureSlot(this);
    // Its track would go on playing the bar's notes; a re-created measure gets a MIDI measure anew.
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure()) {
        if (CMidiTrack* pTrack = pMidiMeasure->GetTrack())
            pTrack->UnlinkMeasure(pMidiMeasure, false, true);
    }
    // Dispose deletes this object, so nothing may touch a member after this call.
    Dispose(pRemoved);
}

// Takes the measure out of its column and withdraws it from the clefs, dynamics and key signature
// that refer to it, then deletes it. It does not clear the staff's slot; DetachFromGrid does that
// beforehand.
void CMeasure::Dispose(CScoreObjectList* pRemoved)
{
    if (m_pSystem) {
        const int nRow = m_pSystem->IndexOfMeasure(this);
        if (nRow >= 0)
            m_pSystem->TakeMeasure(nRow);
    }
    SetStartClef(nullptr);
    SetEndClef(nullptr);
    SetStartDynamic(nullptr);
    SetEndDynamic(nullptr);
    if (m_pKeySignature)
        CKeySignatureChunk::RemoveMeasure(m_pKeySignature, this, true, pRemoved);
    // The list receives the address just before the deletion, so the receiver may compare it but
    // must not follow it.
    if (pRemoved)
        pRemoved->push_back(this);
    delete this;
}

bool CMeasure::IsOnOssiaStaff() const
{
    return m_pStaff && m_pStaff->GetKind() != 0;
}

CMidiMeasure* CMeasure::GetMidiMeasure() const
{
    return dynamic_cast<CMidiMeasure*>(GetMidiObject());
}

bool CMeasure::AddChunk(CMeasureChunk* pChunk)
{
    if (!pChunk)
        return false;
    // The chunk's own Attach gets the first say; when it reports success, the sorting and timing
    // below are skipped.
    if (pChunk->Attach(this))
        return true;
    // Otherwise the chunk must already name this measure as its own, or it is refused.
    if (pChunk->m_pMeasure != this)
        return false;
    if (!HoldsChunk(pChunk))
        m_chunks.insert(FindReturnPlace(*pChunk), pChunk);
    // The sort keeps the order of chunks at equal positions, so the place found by FindReturnPlace
    // survives it.
    SortChunks();
    RecalcColumnTimes();
    return true;
}

// Finds where a removed chunk stood among others at its position. Say A, B and C share a position
// and A, then B, is removed, which leaves the entries A to B and B to C. If A returns first, B is
// missing and hands on to C, so A goes before C; B then also goes before C, which restores A, B,
// C.
std::vector<CMeasureChunk*>::iterator CMeasure::FindReturnPlace(const CMeasureChunk& chunk)
{
    auto entry = m_removedSuccessors.find(chunk.GetObjectId());
    if (entry == m_removedSuccessors.end())
        return m_chunks.end();
    DWORD next = entry->second;
    // An entry serves for one return; the next removal of the chunk records a new one.
    m_removedSuccessors.erase(entry);
    // Successors that are not back yet hand on to theirs.
    for (std::size_t nStep = 0; next != 0 && nStep <= m_removedSuccessors.size(); ++nStep) {
        const auto found = std::find_if(m_chunks.begin(), m_chunks.end(),
            [next](const CMeasureChunk* pOther) { return pOther->GetObjectId() == next; });
        // If the successor has moved to another position since, it says nothing about the order
        // any more and the chunk is appended for the sort to place.
        if (found != m_chunks.end())
            return (*found)->GetPosition() == chunk.GetPosition() ? found : m_chunks.end();
        // Id 0 ends the walk when no further successor is known. The step limit of the loop ends
        // it even if entries lead back to one another.
        const auto handOn = m_removedSuccessors.find(next);
        next = handOn == m_removedSuccessors.end() ? 0 : handOn->second;
    }
    return m_chunks.end();
}

bool CMeasure::RemoveChunk(CMeasureChunk* pChunk, bool bDestroy, CScoreObjectList* pRemoved)
{
    if (!pChunk)
        return false;
    if (pChunk->Detach(this, bDestroy, pRemoved))
        return true;
    // A chunk of another measure is refused here; one without a measure is still looked up in the
    // list.
    if (pChunk->m_pMeasure && pChunk->m_pMeasure != this)
        return false;
    const auto it = std::find(m_chunks.begin(), m_chunks.end(), pChunk);
    if (it == m_chunks.end())
        return false;
    // Only a successor at the same position is worth remembering, because the sort restores the
    // order between different positions. In the other case an older entry for this chunk is
    // dropped.
    const auto next = std::next(it);
    if (next != m_chunks.end() && (*next)->GetPosition() == pChunk->GetPosition())
        m_removedSuccessors[pChunk->GetObjectId()] = (*next)->GetObjectId();
    else
        m_removedSuccessors.erase(pChunk->GetObjectId());
    m_chunks.erase(it);
    // Cleared before the clefs are derived again, so the removed clef no longer counts as
    // belonging to this measure.
    pChunk->m_pMeasure = nullptr;
    if (pChunk->GetTag() == CClefChunk::TAG) {
        // A clef can stay in force across later measures, so the whole staff is relinked when it
        // lists this measure.
        if (m_pStaff && m_pStaff->IndexOfMeasure(this) >= 0) {
            m_pStaff->RelinkClefs();
        } else {
            // Without a staff only a clef inherited from another measure can still be in force.
            CClefChunk* pBefore = m_pStartClef;
            // A start clef is carried in only if it belongs to a different measure. One that
            // belongs to this measure is found again by DeriveClefs in the chunk list.
            if (pBefore && (pBefore == pChunk || !pBefore->GetMeasure() || pBefore->GetMeasure() == this))
                pBefore = nullptr;
            DeriveClefs(pBefore);
        }
    }
    RecalcColumnTimes();
    if (pRemoved)
        pRemoved->push_back(pChunk);
    // With bDestroy set, the address just added to pRemoved is no longer valid for access.
    if (bDestroy)
        delete pChunk;
    return true;
}

void CMeasure::PrefetchChunkList() const
{
    // A cache hint without effect on results. PrefetchChunks reads this list, so fetching it some
    // time earlier can save a wait there.
    __builtin_prefetch(m_chunks.data());
}

void CMeasure::PrefetchChunks() const
{
    for (const CMeasureChunk* pChunk : m_chunks)
        PrefetchScoreObject(pChunk);
}

void CMeasure::SortChunks()
{
    const auto byPosition
        = [](const CMeasureChunk* a, const CMeasureChunk* b) { return a->GetPosition() < b->GetPosition(); };
    // Mostly sorted already; the sort would take a buffer from the heap for nothing.
    const auto unsorted = std::is_sorted_until(m_chunks.begin(), m_chunks.end(), byPosition);
    if (unsorted == m_chunks.end())
        return;
    // A chunk appended to a sorted list: the stable sort would move it behind its equals.
    if (std::next(unsorted) == m_chunks.end()) {
        // With positions 0, 100, 200 and a new 100 at the back, the place found is that of 200.
        // The rotation gives 0, 100, 100, 200 with the new chunk behind its equal, just as the
        // stable sort would.
        const auto place = std::upper_bound(m_chunks.begin(), unsorted, *unsorted, byPosition);
        std::rotate(place, unsorted, m_chunks.end());
        return;
    }
    std::stable_sort(m_chunks.begin(), m_chunks.end(), byPosition);
}

bool CMeasure::HoldsChunk(const CMeasureChunk* pChunk) const
{
    return std::find(m_chunks.begin(), m_chunks.end(), pChunk) != m_chunks.end();
}

CChunk* CMeasure::FindChunk(DWORD id) const
{
    // The key signature is not in the chunk list, so it is checked separately.
    if (m_pKeySignature && m_pKeySignature->GetObjectId() == id)
        return m_pKeySignature;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetObjectId() == id)
            return pChunk;
    }
    return nullptr;
}

std::vector<CMeasureChunk*>::const_iterator CMeasure::ChunkAfter(const CMeasureChunk* pAfter) const
{
    // Null starts at the first chunk, while a chunk that is not listed gives the end, so
    // GetNextChunk then returns null.
    if (!pAfter)
        return m_chunks.begin();
    const auto it = std::find(m_chunks.begin(), m_chunks.end(), pAfter);
    return it == m_chunks.end() ? it : std::next(it);
}

CMeasureChunk* CMeasure::GetNextChunk(const CMeasureChunk* pAfter, DWORD tag) const
{
    for (auto it = ChunkAfter(pAfter); it != m_chunks.end(); ++it) {
        // Tag 0 matches chunks of every kind.
        if (tag == 0 || (*it)->GetTag() == tag)
            return *it;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::GetPrevChunk(const CMeasureChunk* pBefore, DWORD tag) const
{
    const auto it = pBefore ? std::find(m_chunks.begin(), m_chunks.end(), pBefore) : m_chunks.end();
    // Without this test a chunk that is not listed would be treated like null and the search would
    // start from the back.
    if (pBefore && it == m_chunks.end())
        return nullptr;
    // A reverse iterator refers to the element before its base, so pBefore itself is skipped.
    for (auto back = std::make_reverse_iterator(it); back != m_chunks.rend(); ++back) {
        if (tag == 0 || (*back)->GetTag() == tag)
            return *back;
    }
    return nullptr;
}

// In contrast to CollectObjects, this lists the chunks themselves without asking them for further
// objects, leaves out the key signature and puts the measure last.
void CMeasure::CollectAll(CScoreObjectList& objects)
{
    for (CMeasureChunk* pChunk : m_chunks)
        objects.push_back(pChunk);
    objects.push_back(this);
}

inline bool CMeasure::IsChunkWritten(
    const CMeasureChunk* pChunk, bool bMarkedOnly, const CClefChunk* pOwnStartClef)
{
    // Spanner segments and pedal visitors are rebuilt from others and never stored; a visiting
    // event is rebuilt from its host's notes on loading and writes no record.
    if (pChunk->IsNeverStored() || pChunk->GetTag() == CVisitingVe::TAG)
        return false;
    // In a marked-only save the measure's own start clef is left out here because WriteRecord and
    // Write put it first themselves; otherwise it would be stored twice.
    return !bMarkedOnly
        || (pChunk->IsMarked() && pChunk != pOwnStartClef && pChunk->GetTag() != kMeasureMetaTag);
}

void CMeasure::WriteRecord(CZAVWriter& writer, bool bMarkedOnly, const CClefChunk* pOwnStartClef) const
{
    writer.BeginRecord(GetTag(), GetObjectId());
    // The 40 bytes are three ids (12), two spaces and the line distance (10), the third parameter
    // (4), bottom line step, line count and hidden lines (12), and two flags (2).
    CZAVFieldRun run(writer, 40 + TRecogRect::STORED_BYTES);
    run.WriteObjectId(m_pSystem ? m_pSystem->GetObjectId() : 0);
    run.WriteObjectId(m_pStaff ? m_pStaff->GetObjectId() : 0);
    // Measures that merely share the signature write 0, in step with Write, which stores the
    // signature after its first user.
    run.WriteObjectId(IsFirstUserOfKeySignature() ? m_pKeySignature->GetObjectId() : 0);
    run.Write(DWORD(m_nSpaceAbove), 4);
    run.Write(DWORD(m_nSpaceBelow), 4);
    run.Write(DWORD(m_nLineDistance), 2);
    run.Write(m_param3, 4);
    run.Write(DWORD(m_nBottomLineStep), 4);
    run.Write(DWORD(m_nLineCount), 4);
    run.Write(m_hiddenLines, 4);
    m_recogRect.Write(run);
    run.Write(m_bVisible ? 1 : 0, 1);
    run.Write(m_bRepeatLast ? 1 : 0, 1);
    run.End();
    // The chunks written are chosen again at each pass rather than listed: a save writes every
    // measure.
    const bool bStartClefFirst = bMarkedOnly && pOwnStartClef;
    // Counting and writing must use the same test: Read takes the count as the exact number of ids
    // that follow.
    const auto nWritten = std::count_if(m_chunks.begin(), m_chunks.end(),
        [&](const CMeasureChunk* pChunk) { return IsChunkWritten(pChunk, bMarkedOnly, pOwnStartClef); });
    const std::size_t nListed = std::size_t(nWritten) + (bStartClefFirst ? 1 : 0);
    // Two bytes for the count and four for each id, so three ids ask for 14 bytes. The request
    // stops growing at 128 ids, or 514 bytes.
    CZAVFieldRun ids(writer, 2 + 4 * int(std::min<std::size_t>(nListed, 128)));
    ids.Write(DWORD(nListed), 2);
    if (bStartClefFirst)
        ids.WriteObjectId(pOwnStartClef->GetObjectId());
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (IsChunkWritten(pChunk, bMarkedOnly, pOwnStartClef))
            ids.WriteObjectId(pChunk->GetObjectId());
    }
    ids.End();
    writer.EndRecord();
}

void CMeasure::Write(CZAVWriter& writer, bool bMarkedOnly)
{
    CClefChunk* pOwnStartClef = GetOwnStartClef();
    WriteRecord(writer, bMarkedOnly, pOwnStartClef);
    // A marked-only save includes this clef even when it is not marked, so the stored chunks keep
    // the clef they start under. It comes first, as in the id list.
    if (bMarkedOnly && pOwnStartClef)
        pOwnStartClef->Write(writer, true);
    for (CMeasureChunk* pChunk : m_chunks) {
        if (IsChunkWritten(pChunk, bMarkedOnly, pOwnStartClef))
            pChunk->Write(writer, bMarkedOnly);
    }
    // A shared signature is stored once, behind the chunks of its first user. In a marked-only
    // save it has to be marked itself.
    if (IsFirstUserOfKeySignature()) {
        if (!bMarkedOnly)
            m_pKeySignature->Write(writer, false);
        else if (m_pKeySignature->IsMarked())
            m_pKeySignature->Write(writer, true);
    }
}

CClefChunk* CMeasure::GetOwnStartClef() const
{
    // A clef carried in from an earlier measure does not count, nor does one that is no longer in
    // the chunk list.
    return m_pStartClef && m_pStartClef->GetMeasure() == this && HoldsChunk(m_pStartClef) ? m_pStartClef
                                                                                          : nullptr;
}

// The two unsigned fields are returned as int with their bits unchanged, and SetParam converts
// them back. An unknown index gives 0.
int CMeasure::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_SPACE_ABOVE:
        return m_nSpaceAbove;
    case PARAM_SPACE_BELOW:
        return m_nSpaceBelow;
    case PARAM_LINE_DISTANCE:
        return m_nLineDistance;
    case PARAM_3:
        return int(m_param3);
    case PARAM_LINE_COUNT:
        return m_nLineCount;
    case PARAM_BOTTOM_LINE_STEP:
        return m_nBottomLineStep;
    case PARAM_HIDDEN_LINES:
        return int(m_hiddenLines);
    default:
        return 0;
    }
}

void CMeasure::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_SPACE_ABOVE:
        m_nSpaceAbove = nValue;
        break;
    case PARAM_SPACE_BELOW:
        m_nSpaceBelow = nValue;
        break;
    case PARAM_LINE_DISTANCE:
        m_nLineDistance = nValue;
        break;
    case PARAM_3:
        m_param3 = DWORD(nValue);
        break;
    case PARAM_LINE_COUNT:
        // The only parameter brought into a range; the others are stored as given.
        m_nLineCount = std::clamp(nValue, 0, kMeasureMaxLines);
        break;
    case PARAM_BOTTOM_LINE_STEP:
        m_nBottomLineStep = nValue;
        break;
    case PARAM_HIDDEN_LINES:
        m_hiddenLines = DWORD(nValue);
        break;
    default:
        break;
    }
}

bool CMeasure::InsertSimpleChunkDirect(DWORD tag, int nKind, DWORD id, int nPosition)
{
    // An id of 0 or one already used in this measure is refused, since chunks are looked up by id.
    if (id == 0 || FindChunk(id))
        return false;
    CScoreObjectCreateArgs args;
    args.tag = tag;
    args.id = id;
    args.nValue = nKind;
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_SIMPLE_SYMBOL);
    auto* pSymbol = dynamic_cast<CSimpleMeasureChunk*>(pObject.get());
    if (!pSymbol)
        return false;
    // The symbol's constructor took the kind (and brought it into its range).
    pSymbol->SetPositionDirect(nPosition);
    pSymbol->UpdateWidth();
    // Up to this point the unique_ptr owns the symbol, so a failed Attach deletes it on return.
    if (!pSymbol->Attach(this))
        return false;
    // The measure owns its chunks and deletes them in its destructor; keeping the pointer here
    // would delete the symbol twice.
    pObject.release();
    // A new dynamic mark changes the dynamic in force from here on.
    if (dynamic_cast<IDynamicContext*>(pSymbol) && GetStaff())
        GetStaff()->RelinkDynamics();
    return true;
}

bool CMeasure::SetParamUndoable(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    // Outside a recording transaction the value is set at once and nothing is recorded.
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(nIndex, nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpMeasureParam>(this, nIndex, nValue));
}

void CMeasure::SetLineCount(int nLines)
{
    // Two lines are stored as three with the middle one hidden: the mask 2 is bit 1, and
    // GetVisibleLineCount then gives 3 - 1 = 2.
    if (nLines == 2) {
        m_nLineCount = 3;
        m_hiddenLines = 2;
    } else {
        m_nLineCount = std::clamp(nLines, 0, kMeasureMaxLines);
        m_hiddenLines = 0;
    }
    // The bottom step follows from the count: five lines give 32768, three give 32770. For two
    // lines the stored count of three is used.
    m_nBottomLineStep = 32773 - m_nLineCount;
}

int CMeasure::GetVisibleLineCount() const
{
    int nHidden = 0;
    // Mask bits at or beyond the line count are ignored, so leftover bits do not reduce the
    // result.
    for (int i = 0; i < m_nLineCount && i < kMeasureMaxLines; ++i) {
        if (m_hiddenLines & (DWORD(1) << i))
            ++nHidden;
    }
    return m_nLineCount - nHidden;
}

void CMeasure::SetRepeatLast(bool bRepeatLast)
{
    m_bRepeatLast = bRepeatLast;
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->SetRepeatLast(bRepeatLast);
}

void CMeasure::SetStartClef(CClefChunk* pClef)
{
    // Setting the same clef again must not remove and re-add this measure among its users.
    if (pClef == m_pStartClef)
        return;
    // The clef keeps its users at the bar's start and end apart: false stands for the start here,
    // true for the end in SetEndClef.
    if (m_pStartClef)
        m_pStartClef->RemoveUser(this, false);
    m_pStartClef = pClef;
    if (pClef)
        pClef->AddUser(this, false);
}

void CMeasure::SetEndClef(CClefChunk* pClef)
{
    if (pClef == m_pEndClef)
        return;
    if (m_pEndClef)
        m_pEndClef->RemoveUser(this, true);
    m_pEndClef = pClef;
    if (pClef)
        pClef->AddUser(this, true);
}

// Clears the pointers without calling RemoveUser, unlike the setters, so a clef can use it while
// giving up its users.
void CMeasure::ForgetClef(const CClefChunk* pClef)
{
    if (m_pStartClef == pClef)
        m_pStartClef = nullptr;
    if (m_pEndClef == pClef)
        m_pEndClef = nullptr;
}

void CMeasure::SetKeySignature(CKeySignatureChunk* pKeySignature)
{
    // Only a change to another signature withdraws the measure from the old one. Null just clears
    // the pointer, and in neither case is the measure added to the new signature's users; the
    // caller has to see to that.
    if (m_pKeySignature && pKeySignature && pKeySignature != m_pKeySignature)
        CKeySignatureChunk::RemoveMeasure(m_pKeySignature, this, false, nullptr);
    m_pKeySignature = pKeySignature;
}

bool CMeasure::IsFirstUserOfKeySignature() const
{
    return m_pKeySignature && m_pKeySignature->GetFirstUser() == this;
}

// Relies on the chunks being sorted. With clef X carried in, Y at position 0 and Z at 16384, the
// start clef becomes Y and the end clef Z; without a clef in the bar both are X. The clef returned
// is the one in force at the bar's end.
CClefChunk* CMeasure::DeriveClefs(CClefChunk* pBefore)
{
    // The last clef at the bar's start, else the one carried in; each clef learns its users once.
    CClefChunk* pStart = pBefore;
    CClefChunk* pCurrent = pBefore;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (CClefChunk* pClef = pChunk->AsClef()) {
            if (pClef->GetPosition() == 0)
                pStart = pClef;
            pCurrent = pClef;
        }
    }
    SetStartClef(pStart);
    SetEndClef(pCurrent);
    ApplyContext();
    return m_pEndClef;
}

void CMeasure::ApplyContext()
{
    // The events are listed as they stand now: an event may create visitors in other measures
    // while it applies its notes. A measure's usual few fit the list on the stack.
    constexpr std::size_t kListedEvents = 48;
    std::array<CVeBaseChunk*, kListedEvents> listed;
    std::vector<CVeBaseChunk*> more;
    std::size_t nListed = 0;
    CClefChunk* pCurrent = nullptr;
    bool bVisitorAbove = false;
    bool bOtherVisitor = false;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (CClefChunk* pClef = pChunk->AsClef()) {
            pCurrent = pClef;
        } else if (CVeBaseChunk* pEvent = pChunk->AsVeBase()) {
            if (pChunk->GetTag() == CVisitingVe::TAG) {
                const bool bAbove = pEvent->GetStaffKind() == CVerticalEventChunk::STAFF_ABOVE;
                bVisitorAbove = bVisitorAbove || bAbove;
                bOtherVisitor = bOtherVisitor || !bAbove;
            }
            pEvent->SetClefContext(pCurrent);
            // The first 48 events go into the array and later ones into the vector, which
            // allocates only when needed. The loops below read them in that same sequence, so bar
            // order is kept.
            if (nListed < kListedEvents)
                listed[nListed++] = pEvent;
            else
                more.push_back(pEvent);
        }
    }
    // The accidentals in force pass from event to event, starting from the key's.
    CAccidentalState state {};
    if (m_pKeySignature)
        m_pKeySignature->FillKeyState(state);
    // Each event receives the state its predecessors left, so this order must not change.
    for (std::size_t i = 0; i < nListed; ++i)
        listed[i]->UpdateAccidentalState(state);
    for (CVeBaseChunk* pEvent : more)
        pEvent->UpdateAccidentalState(state);
    CMidiMeasure* pMidiMeasure = GetMidiMeasure();
    if (!pMidiMeasure)
        return;
    // Comes after the events were updated. A neighbour without a score measure is left alone
    // below.
    pMidiMeasure->Invalidate(false);
    // A visitor above also queues the track's next measure, any other visitor its previous one.
    if (CMidiMeasure* pNext = bVisitorAbove ? pMidiMeasure->GetNext() : nullptr;
        pNext && pNext->GetScoreMeasure())
        pNext->Invalidate(false);
    if (CMidiMeasure* pPrev = bOtherVisitor ? pMidiMeasure->GetPrev() : nullptr;
        pPrev && pPrev->GetScoreMeasure())
        pPrev->Invalidate(false);
}

int CMeasure::GetContentStart() const
{
    return m_pSystem ? m_pSystem->GetLeadingSpace() : 0;
}

int CMeasure::GetContentWidth() const
{
    if (!m_pSystem)
        return 0;
    // A column 500 wide with 40 leading and 10 trailing leaves 450. Large spaces can bring the
    // result to zero or below, which callers that divide by it must check.
    return m_pSystem->GetCurrentWidth() - m_pSystem->GetTrailingSpace() - m_pSystem->GetLeadingSpace();
}

int CMeasure::GetXOfPosition(int nPosition, int nXOffset) const
{
    // With leading space 40 and content width 450, position 16384 lies at 40 + 225 = 265 plus the
    // offset. Using double keeps the product from overflowing int.
    const double x
        = double(nXOffset) + GetContentStart() + std::trunc(double(GetContentWidth()) * nPosition / 32768.0);
    return int(std::clamp(x, double(INT32_MIN), double(INT32_MAX)));
}

int CMeasure::XToPosition(int nOffset) const
{
    const int nWidth = GetContentWidth();
    if (nWidth <= 0)
        return 0;
    // Reverses GetXOfPosition without its offset: 265 gives 225 / 450 * 32768 = 16384. Both
    // directions truncate, so a round trip may lose a little.
    const double dPosition = std::trunc(double(nOffset - GetContentStart()) / nWidth * 32768.0);
    return int(std::clamp(dPosition, double(INT32_MIN), double(INT32_MAX)));
}

int CMeasure::GetWidth() const
{
    return m_pSystem ? m_pSystem->GetCurrentWidth() : 0;
}

int CMeasure::GetBarWidth() const
{
    return m_pSystem ? m_pSystem->GetWidth() : 0;
}

namespace {

int MeasureHeadWidthAsPosition(int nDistance, int nWidth)
{
    if (nWidth <= 0)
        return 0;
    // Takes nine eighths of the distance: 16 becomes 18, and in a width of 450 that is 1310 after
    // truncation. The 64-bit product cannot overflow.
    const double d = double((std::int64_t(nDistance) * 9) / 8) / nWidth * 32768.0;
    return int(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

int CMeasure::GetHeadWidthPosition() const
{
    return MeasureHeadWidthAsPosition(m_nLineDistanceInForce, GetContentWidth());
}

// Differs from GetHeadWidthPosition in both inputs: the measure's own line distance and the width
// of the whole column, so the two results are not interchangeable.
int CMeasure::GetHeadWidthInBar() const
{
    return MeasureHeadWidthAsPosition(m_nLineDistance, GetBarWidth());
}

int MeasureBarIndex(const CMeasure* pMeasure)
{
    const CSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    // A null measure or one without a bar column yields 0, the same as a column with index 0.
    return pSystem ? pSystem->GetBarIndex() : 0;
}

} // namespace qm
