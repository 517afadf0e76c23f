/*
 * Makes and undoes edits of a score's symbols, from clefs and signatures to barlines, jumps and
 * arpeggios. An operation stores the ids leading to its symbol and the old and new values, read
 * when it is built. Do finds the target and writes the new values; CreateInverse passes the path
 * on with the values exchanged, or pairs an insertion with a deletion. Key and time signatures,
 * barlines and jumps are searched afresh at every Do, the others through the base's resolved path.
 * An insertion carries few values, so the delete helpers first record changes back to defaults and
 * delete last.
 */
#include "editing/symboloperations.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/timesignaturechunk.h"

namespace qm {

namespace {

// Undo group names.
constexpr UINT kSymbolOpsIdsChangeVisibility = 44115;
constexpr UINT kSymbolOpsIdsChangeTimeSignature = 44068;
constexpr UINT kSymbolOpsIdsChangeKeySignature = 44069;
constexpr UINT kSymbolOpsIdsDeleteClef = 44071;

// The containers of the path (levels 0-3); the symbol levels are looked up by each operation.
CScoreAtomOperation::TPathPointers SymbolOpsContainers(const CScoreAtomOperation& operation, bool* pbFound)
{
    // Works on a copy of the ids with the chunk level and everything below it set to 0. The ids
    // kept there may name a key signature, time signature or barline, which the callers find by
    // their own routes, so they must not take part in this lookup.
    CScoreAtomOperation::TPathIds ids = operation.GetPathIds();
    for (int nLevel = CScoreAtomOperation::LEVEL_CHUNK; nLevel < CScoreAtomOperation::LEVEL_COUNT; ++nLevel)
        ids[std::size_t(nLevel)] = 0;
    CScoreAtomOperation::TPathPointers pointers {};
    *pbFound = operation.Resolve(operation.GetScoreRoot(), ids, pointers);
    return pointers;
}

// Starts from the score root at each call and uses no pointer cached in the operation, so a
// measure that was deleted and re-created under the same id is found again. Null when the
// containers do not resolve.
CMeasure* SymbolOpsMeasure(const CScoreAtomOperation& operation)
{
    bool bFound = false;
    const auto pointers = SymbolOpsContainers(operation, &bFound);
    return bFound ? dynamic_cast<CMeasure*>(pointers[CScoreAtomOperation::LEVEL_MEASURE]) : nullptr;
}

// The same fresh lookup for the bar column, used by the time signature operations because a time
// signature is reached through columns and not through a measure.
CSystem* SymbolOpsSystem(const CScoreAtomOperation& operation)
{
    bool bFound = false;
    const auto pointers = SymbolOpsContainers(operation, &bFound);
    return bFound ? dynamic_cast<CSystem*>(pointers[CScoreAtomOperation::LEVEL_SYSTEM]) : nullptr;
}

// The key signature written at the measure of the path, when it has the id of level 4.
CKeySignatureChunk* SymbolOpsKeySignature(const CScoreAtomOperation& operation)
{
    CMeasure* pMeasure = SymbolOpsMeasure(operation);
    CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignature() : nullptr;
    // Several measures can share one key signature, so matching the id is not enough: the measure
    // must also be its first user, the place where it is written. A path that leads to a later
    // user of the same signature gives null.
    if (!pKey || pKey->GetObjectId() != operation.GetPathId(CScoreAtomOperation::LEVEL_CHUNK)
        || pKey->GetFirstUser() != pMeasure)
        return nullptr;
    return pKey;
}

// Goes from the part straight to the barline id, which sits at the chunk level of the path. The
// measure and bar column play no role in the search, so the barline is found whatever the levels
// between hold.
CBarlineChunk* SymbolOpsBarline(const CScoreAtomOperation& operation)
{
    CScore* pScore = operation.GetScoreRoot();
    CPart* pPart = pScore ? pScore->FindPart(operation.GetPathId(CScoreAtomOperation::LEVEL_PART)) : nullptr;
    return pPart ? pPart->FindBarline(operation.GetPathId(CScoreAtomOperation::LEVEL_CHUNK)) : nullptr;
}

// The jump's id sits one level below its barline's. Null when either of them is gone, which makes
// the calling Do fail without changing anything.
CJumpChunk* SymbolOpsJump(const CScoreAtomOperation& operation)
{
    CBarlineChunk* pBarline = SymbolOpsBarline(operation);
    return pBarline ? pBarline->FindJump(operation.GetPathId(CScoreAtomOperation::LEVEL_SUBCHUNK)) : nullptr;
}

} // namespace

// Sets the visibility directly when nothing is being recorded. Otherwise a group is opened first,
// and makeHide is called only if the state really differs, so a call that changes nothing builds
// and runs no operation.
void SetHiddenInOwnGroup(CEditTransaction* pTransaction, CChunk& chunk, bool bHidden,
    const std::function<std::unique_ptr<CAtomOperation>()>& makeHide)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        chunk.SetHidden(bHidden);
        return;
    }
    CEditGroup group(pTransaction, kSymbolOpsIdsChangeVisibility);
    if (chunk.IsHidden() != bHidden)
        pTransaction->Execute(makeHide());
}

// --- Clefs -------------------------------------------------------------------------------------

COpClefIns::COpClefIns(CMeasure* pMeasure, int nPosition, DWORD id)
    : CScoreAtomOperation(0)
    , m_nPosition(nPosition)
{
    SetMeasurePath(pMeasure);
    // Only the id can be entered, as the clef does not exist until Do creates it. For the same
    // reason the base gets 0 here, while operations on an existing clef pass 1 to have the chunk
    // level resolved too.
    SetPathId(LEVEL_CHUNK, id);
}

// Succeeds only if the path resolves and the measure accepts the clef. The id comes from the
// operation, so a redo or the undo of a deletion gives the clef the id that other recorded
// operations refer to.
bool COpClefIns::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    return pMeasure && pMeasure->InsertClefDirect(m_nPosition, m_ids[LEVEL_CHUNK]);
}

std::unique_ptr<COperation> COpClefIns::CreateInverse() const
{
    std::unique_ptr<COpClefDel> pInverse(new COpClefDel());
    // The 1 replaces this operation's 0: by the time the inverse runs the clef exists and has to
    // be found by its id.
    CopyPathTo(*pInverse, 1);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

COpClefDel::COpClefDel(CClefChunk* pClef)
    : CScoreAtomOperation(1)
    , m_nPosition(pClef ? pClef->GetPosition() : 0)
{
    SetPathEntry(LEVEL_CHUNK, pClef);
    SetMeasurePath(pClef ? pClef->GetMeasure() : nullptr);
}

// Finds the clef by its path and deletes it; a refusal by the clef is passed on and leaves the
// resolved path as it was.
bool COpClefDel::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pClef = Target<CClefChunk>(LEVEL_CHUNK);
    if (!pClef || !pClef->DeleteDirect())
        return false;
    // The cached pointers would now lead to a deleted clef. Clearing them makes the next run
    // resolve the ids again, which is needed after an undo, when a different object stands under
    // the same id.
    m_pointers.fill(nullptr);
    m_bResolved = false;
    return true;
}

// Only the id and the position go into the insertion. Kind, visibility and string pitches come
// back through changes recorded before the deletion, as DeleteClefUndoable does.
std::unique_ptr<COperation> COpClefDel::CreateInverse() const
{
    std::unique_ptr<COpClefIns> pInverse(new COpClefIns());
    CopyPathTo(*pInverse, 0);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

COpClefChg::COpClefChg(CClefChunk* pClef, int nKind)
    : CScoreAtomOperation(1)
    , m_nOld(pClef ? pClef->GetKind() : 0)
    , m_nNew(nKind)
{
    SetPathEntry(LEVEL_CHUNK, pClef);
    SetMeasurePath(pClef ? pClef->GetMeasure() : nullptr);
}

// The result of SetKindDirect is the result of the operation, so a kind that the clef refuses
// makes Do fail.
bool COpClefChg::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pClef = Target<CClefChunk>(LEVEL_CHUNK);
    return pClef && pClef->SetKindDirect(m_nNew);
}

std::unique_ptr<COperation> COpClefChg::CreateInverse() const
{
    std::unique_ptr<COpClefChg> pInverse(new COpClefChg());
    CopyPathTo(*pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// Shared by the symbols whose whole editable state is one int. The old value is read here, before
// Do, so the operation has to be built while the symbol still holds the value that undo should
// bring back.
template <class TSymbol, class TDerived>
CSymbolValueOperation<TSymbol, TDerived>::CSymbolValueOperation(TSymbol* pSymbol, int nValue)
    : CScoreAtomOperation(1)
    , m_nOld(pSymbol ? pSymbol->GetSymbolValue() : 0)
    , m_nNew(nValue)
{
    SetPathEntry(LEVEL_CHUNK, pSymbol);
    SetMeasurePath(pSymbol ? pSymbol->GetMeasure() : nullptr);
}

template <class TSymbol, class TDerived> bool CSymbolValueOperation<TSymbol, TDerived>::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pSymbol = Target<TSymbol>(LEVEL_CHUNK);
    if (!pSymbol)
        return false;
    // The setter reports nothing, so once the symbol is found the operation counts as done, also
    // when the new value equals the old one.
    pSymbol->SetSymbolValue(m_nNew);
    return true;
}

// Builds the derived type, not this base, so that the inverse keeps its own class. With old 80 and
// new 96 the inverse has old 96 and new 80, and the inverse of that is the first operation again.
// make_unique needs a default constructor it can reach in TDerived.
template <class TSymbol, class TDerived>
std::unique_ptr<COperation> CSymbolValueOperation<TSymbol, TDerived>::CreateInverse() const
{
    auto pInverse = std::make_unique<TDerived>();
    CopyPathTo(*pInverse);
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// The member definitions stand in this source file, so other files can link only against the
// versions instantiated here. A further symbol type built on the template needs its own line.
template class CSymbolValueOperation<CDynaSymbolChunk, COpDynamicsSymbolVolume>;
template class CSymbolValueOperation<CTempoSymbolChunk, COpChangeTempo>;
template class CSymbolValueOperation<CTempoRubatoChunk, COpTempoRubatoData>;

COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* pMark, int nNoteValue, int nDots, int nBpm, bool bShown)
    : CScoreAtomOperation(1)
{
    SetPathEntry(LEVEL_CHUNK, pMark);
    SetMeasurePath(pMark ? pMark->GetMeasure() : nullptr);
    m_new = { nNoteValue, nDots, nBpm, bShown };
    if (pMark)
        m_old.bShown = pMark->IsShown();
    pMark->GetValues(m_old.nNoteValue, m_old.nDots, m_old.nBpm);
}

// Writes note value, dots, tempo and visibility in one call, so one undo step brings all four back
// together.
bool COpTempoMarkData::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pMark = Target<CTempoMarkChunk>(LEVEL_CHUNK);
    if (!pMark)
        return false;
    pMark->SetValues(m_new.nNoteValue, m_new.nDots, m_new.nBpm, m_new.bShown);
    return true;
}

std::unique_ptr<COperation> COpTempoMarkData::CreateInverse() const
{
    std::unique_ptr<COpTempoMarkData> pInverse(new COpTempoMarkData());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

// Keeps complete copies of the text data before and after. A caller that wants to change one
// property has to pass the whole current data with that property altered, since Do replaces
// everything.
COpTextChangeData::COpTextChangeData(CTextChunk* pText, const CTextData& text)
    : CScoreAtomOperation(1)
    , m_new(text)
{
    SetPathEntry(LEVEL_CHUNK, pText);
    SetMeasurePath(pText ? pText->GetMeasure() : nullptr);
    if (pText)
        m_old = pText->GetData();
}

bool COpTextChangeData::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pText = Target<CTextChunk>(LEVEL_CHUNK);
    if (!pText)
        return false;
    pText->SetData(m_new);
    return true;
}

std::unique_ptr<COperation> COpTextChangeData::CreateInverse() const
{
    std::unique_ptr<COpTextChangeData> pInverse(new COpTextChangeData());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

// The old size is whatever the text has cached at this moment, so undo puts back that size without
// measuring the text again.
COpTextMeasuredSize::COpTextMeasuredSize(CTextChunk* pText, int nWidth, int nHeight)
    : CScoreAtomOperation(1)
    , m_nWidth(nWidth)
    , m_nHeight(nHeight)
{
    SetPathEntry(LEVEL_CHUNK, pText);
    SetMeasurePath(pText ? pText->GetMeasure() : nullptr);
    if (pText) {
        m_nOldWidth = pText->GetCachedWidth();
        m_nOldHeight = pText->GetCachedHeight();
    }
}

bool COpTextMeasuredSize::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pText = Target<CTextChunk>(LEVEL_CHUNK);
    if (!pText)
        return false;
    pText->SetMeasuredSize(m_nWidth, m_nHeight);
    return true;
}

// All four numbers change places: a text measured from 120 x 20 to 150 x 24 gets an inverse that
// writes 120 x 20 and remembers 150 x 24.
std::unique_ptr<COperation> COpTextMeasuredSize::CreateInverse() const
{
    std::unique_ptr<COpTextMeasuredSize> pInverse(new COpTextMeasuredSize());
    CopyPathTo(*pInverse);
    pInverse->m_nWidth = m_nOldWidth;
    pInverse->m_nHeight = m_nOldHeight;
    pInverse->m_nOldWidth = m_nWidth;
    pInverse->m_nOldHeight = m_nHeight;
    return pInverse;
}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* pMeasure, DWORD id, int nPosition)
    : CScoreAtomOperation(0)
    , m_nPosition(nPosition)
{
    SetMeasurePath(pMeasure);
    SetPathId(LEVEL_CHUNK, id);
}

bool COpGuitarChordChunkIns::Do()
{
    if (!EnsureResolved())
        return false;
    CMeasure* pMeasure = Target<CMeasure>(LEVEL_MEASURE);
    const DWORD id = GetPathId(LEVEL_CHUNK);
    // An id of 0 or one the measure already holds is refused, because later operations find the
    // chord by this id alone and it must be unique within the measure.
    if (!pMeasure || id == 0 || pMeasure->FindChunk(id))
        return false;
    // The position is set before the chord is attached, so the measure receives it already in its
    // place. Until Attach succeeds the unique_ptr owns the chord and destroys it on the failing
    // return.
    auto pChord = std::make_unique<CGuitarChordChunk>(id);
    pChord->SetPositionDirect(m_nPosition);
    if (!pChord->Attach(pMeasure))
        return false;
    // The measure has taken the chord over; without the release it would be destroyed at the end
    // of this block while still attached.
    pChord.release();
    return true;
}

std::unique_ptr<COperation> COpGuitarChordChunkIns::CreateInverse() const
{
    std::unique_ptr<COpGuitarChordChunkDel> pInverse(new COpGuitarChordChunkDel());
    CopyPathTo(*pInverse, 1);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* pChord)
    : CScoreAtomOperation(1)
    , m_nPosition(pChord ? pChord->GetPosition() : 0)
{
    SetPathEntry(LEVEL_CHUNK, pChord);
    SetMeasurePath(pChord ? pChord->GetMeasure() : nullptr);
}

// The measure is taken from the chord itself and not from the path. A chord without a measure, or
// a detach that is refused, fails and leaves the resolved path alone.
bool COpGuitarChordChunkDel::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChord = Target<CGuitarChordChunk>(LEVEL_CHUNK);
    CMeasure* pMeasure = pChord ? pChord->GetMeasure() : nullptr;
    if (!pMeasure || !pChord->Detach(pMeasure, true, nullptr))
        return false;
    // As with a deleted clef, the next run must look the chord up by id, since undo puts a new
    // object in its place.
    m_pointers.fill(nullptr);
    m_bResolved = false;
    return true;
}

// Carries the position only. The chord itself and its display mode need a
// COpGuitarChordChunkChange recorded before the deletion if undo is to restore them.
std::unique_ptr<COperation> COpGuitarChordChunkDel::CreateInverse() const
{
    std::unique_ptr<COpGuitarChordChunkIns> pInverse(new COpGuitarChordChunkIns());
    CopyPathTo(*pInverse, 0);
    pInverse->m_nPosition = m_nPosition;
    return pInverse;
}

// Chord and display mode form one change, so an edit of just one of them must pass the present
// value of the other.
COpGuitarChordChunkChange::COpGuitarChordChunkChange(
    CGuitarChordChunk* pChord, const TGuitarChordData& chord, int nDisplayMode)
    : CScoreAtomOperation(1)
    , m_new(chord)
    , m_nNewMode(nDisplayMode)
{
    SetPathEntry(LEVEL_CHUNK, pChord);
    SetMeasurePath(pChord ? pChord->GetMeasure() : nullptr);
    if (pChord) {
        m_old = pChord->GetChord();
        m_nOldMode = pChord->GetDisplayMode();
    }
}

bool COpGuitarChordChunkChange::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChord = Target<CGuitarChordChunk>(LEVEL_CHUNK);
    if (!pChord)
        return false;
    pChord->SetChordDirect(m_new, m_nNewMode);
    return true;
}

std::unique_ptr<COperation> COpGuitarChordChunkChange::CreateInverse() const
{
    std::unique_ptr<COpGuitarChordChunkChange> pInverse(new COpGuitarChordChunkChange());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    pInverse->m_nNewMode = m_nOldMode;
    pInverse->m_nOldMode = m_nNewMode;
    return pInverse;
}

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* pClef, int nString, int nPitch)
    : CScoreAtomOperation(1)
    , m_nString(nString)
    , m_nNew(nPitch)
{
    SetPathEntry(LEVEL_CHUNK, pClef);
    SetMeasurePath(pClef ? pClef->GetMeasure() : nullptr);
    // A string past the tuning sounds at its default pitch: that is what undo writes back.
    if (pClef)
        m_nOld = pClef->GetStringPitch(nString);
}

bool COpClefTabStringPitch::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pClef = Target<CClefChunk>(LEVEL_CHUNK);
    return pClef && pClef->SetStringPitchDirect(m_nString, m_nNew);
}

// The string index is carried over and only the pitches change places: string 2 taken from 50 to
// 48 gives an inverse that sets string 2 back to 50.
std::unique_ptr<COperation> COpClefTabStringPitch::CreateInverse() const
{
    std::unique_ptr<COpClefTabStringPitch> pInverse(new COpClefTabStringPitch());
    CopyPathTo(*pInverse);
    pInverse->m_nString = m_nString;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// Deletes a clef so that undo restores it in full. The steps run as kind, visibility, pitches,
// deletion; undo goes backwards, so the clef is re-created first and its values are then written
// to it. The deletion must stay last, because the steps before it need the clef in place.
bool DeleteClefUndoable(CEditTransaction* pTransaction, CClefChunk* pClef)
{
    if (!pClef || !pClef->GetMeasure())
        return false;
    CEditGroup group(pTransaction, kSymbolOpsIdsDeleteClef);
    // Without recording there is nothing to restore later, so the resets are skipped and the clef
    // is deleted at once.
    if (!pTransaction || !pTransaction->IsRecording())
        return pClef->DeleteDirect();
    pTransaction->Execute(std::make_unique<COpClefChg>(pClef, CClefChunk::KIND_TREBLE));
    pTransaction->Execute(std::make_unique<COpHideChunk>(pClef, false));
    const std::vector<int> pitches = pClef->GetStringPitches();
    // Each operation writes the pitch that was just read, so the clef sounds as before. What
    // matters is the old value it records, which undo writes into the re-created clef.
    for (std::size_t i = 0; i < pitches.size(); ++i)
        pTransaction->Execute(std::make_unique<COpClefTabStringPitch>(pClef, int(i), pitches[i]));
    return pTransaction->Execute(std::make_unique<COpClefDel>(pClef));
}

// --- Key signatures ----------------------------------------------------------------------------

COpKeySignatureIns::COpKeySignatureIns(CMeasure* pMeasure, DWORD id)
    : CScoreAtomOperation(0)
{
    SetMeasurePath(pMeasure);
    SetPathId(LEVEL_CHUNK, id);
    // Do looks the measure up through SymbolOpsMeasure at each run and does not use the resolved
    // state, so the path is left marked as unresolved.
    m_bResolved = false;
}

bool COpKeySignatureIns::Do()
{
    CMeasure* pMeasure = SymbolOpsMeasure(*this);
    return pMeasure && pMeasure->InsertKeySignatureDirect(m_ids[LEVEL_CHUNK]);
}

std::unique_ptr<COperation> COpKeySignatureIns::CreateInverse() const
{
    std::unique_ptr<COpKeySignatureDel> pInverse(new COpKeySignatureDel());
    CopyPathTo(*pInverse, 1);
    return pInverse;
}

// The path leads to the first measure that uses the signature, because SymbolOpsKeySignature
// accepts it at no other one. The id is entered without a pointer, as the signature is found
// through the measure.
COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* pKeySignature)
    : CScoreAtomOperation(1)
{
    SetMeasurePath(pKeySignature ? pKeySignature->GetFirstUser() : nullptr);
    SetPathId(LEVEL_CHUNK, pKeySignature ? pKeySignature->GetObjectId() : 0);
    m_bResolved = false;
}

// Nothing cached has to be cleared afterwards: the signature is searched for at every run, so a
// redo finds the one that undo has created under the same id.
bool COpKeySignatureDel::Do()
{
    CKeySignatureChunk* pKey = SymbolOpsKeySignature(*this);
    return pKey && pKey->DeleteDirect();
}

std::unique_ptr<COperation> COpKeySignatureDel::CreateInverse() const
{
    std::unique_ptr<COpKeySignatureIns> pInverse(new COpKeySignatureIns());
    CopyPathTo(*pInverse, 0);
    return pInverse;
}

// Count, accidental kind and courtesy flag are recorded together, since SetDirect takes all three.
// A caller changing one passes the current values of the others.
COpKeySignatureChg::COpKeySignatureChg(
    CKeySignatureChunk* pKeySignature, int nCount, int nKind, bool bShowCourtesy)
    : CScoreAtomOperation(1)
{
    SetMeasurePath(pKeySignature ? pKeySignature->GetFirstUser() : nullptr);
    SetPathId(LEVEL_CHUNK, pKeySignature ? pKeySignature->GetObjectId() : 0);
    m_bResolved = false;
    m_new.nCount = nCount;
    m_new.nKind = nKind;
    m_new.bShowCourtesy = bShowCourtesy;
    if (pKeySignature) {
        m_old.nCount = pKeySignature->GetCount();
        m_old.nKind = pKeySignature->GetAccidentalKind();
        m_old.bShowCourtesy = pKeySignature->GetShowCourtesy();
    }
}

bool COpKeySignatureChg::Do()
{
    CKeySignatureChunk* pKey = SymbolOpsKeySignature(*this);
    return pKey && pKey->SetDirect(m_new.nCount, m_new.nKind, m_new.bShowCourtesy);
}

std::unique_ptr<COperation> COpKeySignatureChg::CreateInverse() const
{
    std::unique_ptr<COpKeySignatureChg> pInverse(new COpKeySignatureChg());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

// Returns false for a null signature or one that no measure uses. The recorded way sets the
// default values, shows the signature and then deletes it, so that undo inserts a fresh one and
// writes the old values over it.
bool DeleteKeySignatureUndoable(CEditTransaction* pTransaction, CKeySignatureChunk* pKeySignature)
{
    if (!pKeySignature || !pKeySignature->GetFirstUser())
        return false;
    CEditGroup group(pTransaction, kSymbolOpsIdsChangeKeySignature);
    if (!pTransaction || !pTransaction->IsRecording())
        return pKeySignature->DeleteDirect();
    // A temporary signature supplies the defaults, so they always agree with what a newly
    // constructed one holds and are not repeated here as numbers.
    const CKeySignatureChunk fresh(0);
    pTransaction->Execute(std::make_unique<COpKeySignatureChg>(
        pKeySignature, fresh.GetCount(), fresh.GetAccidentalKind(), fresh.GetShowCourtesy()));
    CKeySignatureChunk::SetHiddenRecorded(pKeySignature, pTransaction, false);
    return pTransaction->Execute(std::make_unique<COpKeySignatureDel>(pKeySignature));
}

// --- Time signatures ---------------------------------------------------------------------------

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* pSystem, DWORD id)
    : CScoreAtomOperation(0)
{
    SetSystemPath(pSystem, true);
    SetPathId(LEVEL_CHUNK, id);
    m_bResolved = false;
}

// The bar column does the insertion and decides on refusal. The id comes from the operation, which
// lets the matching deletion recognise the signature again.
bool COpTimeSignatureIns::Do()
{
    CSystem* pSystem = SymbolOpsSystem(*this);
    return pSystem && pSystem->InsertTimeSignatureDirect(m_ids[LEVEL_CHUNK]);
}

std::unique_ptr<COperation> COpTimeSignatureIns::CreateInverse() const
{
    std::unique_ptr<COpTimeSignatureDel> pInverse(new COpTimeSignatureDel());
    CopyPathTo(*pInverse);
    return pInverse;
}

// Path and id are taken at the moment of building: the first of the columns sharing the signature
// and the signature's own id. With no columns the path has no bar column to lead to.
COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* pTimeSignature)
    : CScoreAtomOperation(0)
{
    CSystem* pFirst = pTimeSignature && !pTimeSignature->GetSystems().empty()
        ? pTimeSignature->GetSystems().front()
        : nullptr;
    SetSystemPath(pFirst, true);
    SetPathId(LEVEL_CHUNK, pTimeSignature ? pTimeSignature->GetObjectId() : 0);
    m_bResolved = false;
}

bool COpTimeSignatureDel::Do()
{
    CSystem* pSystem = SymbolOpsSystem(*this);
    CTimeSignatureChunk* pTime = pSystem ? pSystem->GetTimeSignature() : nullptr;
    // The column may have a different signature in force by now; comparing the id keeps the
    // deletion from removing that one.
    if (!pTime || pTime->GetObjectId() != m_ids[LEVEL_CHUNK])
        return false;
    CSystem* pPrevious = pSystem->GetPreviousBar();
    CTimeSignatureChunk* pBefore = pPrevious ? pPrevious->GetTimeSignature() : nullptr;
    // A signature still in force in the bar before cannot replace itself, or the loop below would
    // change nothing. The columns are then left without one, just as when there is no bar before.
    if (pBefore == pTime)
        pBefore = nullptr;
    // The last column to leave it deletes it.
    for (CSystem* pColumn = pSystem; pColumn;) {
        // The next column and the end of the run are determined before this column lets go,
        // because pTime must not be relied on after its last user has left. If columns 5 to 8
        // share it and column 4 has another, 5 to 8 in turn take that of column 4, and the loop
        // stops at 8 since column 9 does not use pTime.
        CSystem* pNext = pColumn->GetNext();
        const bool bLast = !pNext || pNext->GetTimeSignature() != pTime;
        pColumn->SetTimeSignature(pBefore);
        if (bLast)
            break;
        pColumn = pNext;
    }
    return true;
}

std::unique_ptr<COperation> COpTimeSignatureDel::CreateInverse() const
{
    std::unique_ptr<COpTimeSignatureIns> pInverse(new COpTimeSignatureIns());
    CopyPathTo(*pInverse);
    return pInverse;
}

COpTimeSignatureChg::COpTimeSignatureChg(
    CTimeSignatureChunk* pTimeSignature, int nNumerator, int nDenominator, bool bShowCourtesy)
    : CScoreAtomOperation(0)
{
    CSystem* pFirst = pTimeSignature && !pTimeSignature->GetSystems().empty()
        ? pTimeSignature->GetSystems().front()
        : nullptr;
    SetSystemPath(pFirst, true);
    m_bResolved = false;
    m_new.nNumerator = nNumerator;
    m_new.nDenominator = nDenominator;
    m_new.bShowCourtesy = bShowCourtesy;
    if (pTimeSignature) {
        m_old.nNumerator = pTimeSignature->GetNumerator();
        m_old.nDenominator = pTimeSignature->GetDenominator();
        m_old.bShowCourtesy = pTimeSignature->GetShowCourtesy();
    }
}

bool COpTimeSignatureChg::Do()
{
    CSystem* pSystem = SymbolOpsSystem(*this);
    CTimeSignatureChunk* pTime = pSystem ? pSystem->GetTimeSignature() : nullptr;
    return pTime && pTime->SetDirect(m_new.nNumerator, m_new.nDenominator, m_new.bShowCourtesy);
}

std::unique_ptr<COperation> COpTimeSignatureChg::CreateInverse() const
{
    std::unique_ptr<COpTimeSignatureChg> pInverse(new COpTimeSignatureChg());
    CopyPathTo(*pInverse);
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

// There is no direct deletion on the signature itself, so both ways run the same operation:
// unrecorded by calling Do, recorded through the transaction after the resets to default values.
bool DeleteTimeSignatureUndoable(CEditTransaction* pTransaction, CTimeSignatureChunk* pTimeSignature)
{
    if (!pTimeSignature || pTimeSignature->GetSystems().empty())
        return false;
    // Built before the resets, which is possible because it keeps only the path to the first
    // column and the id, and neither is altered by changing values or visibility.
    auto pDelete = std::make_unique<COpTimeSignatureDel>(pTimeSignature);
    CEditGroup group(pTransaction, kSymbolOpsIdsChangeTimeSignature);
    if (!pTransaction || !pTransaction->IsRecording())
        return pDelete->Do();
    const CTimeSignatureChunk fresh(0);
    pTransaction->Execute(std::make_unique<COpTimeSignatureChg>(
        pTimeSignature, fresh.GetNumerator(), fresh.GetDenominator(), fresh.GetShowCourtesy()));
    CTimeSignatureChunk::SetHiddenRecorded(pTimeSignature, pTransaction, false);
    return pTransaction->Execute(std::move(pDelete));
}

// --- Barlines ----------------------------------------------------------------------------------

namespace {

// Counts the bars of the part anew after a change to its endings. A barline outside a part, or a
// part without a system manager, is left alone.
void SymbolOpsRenumber(CBarlineChunk& barline)
{
    CPart* pPart = barline.GetPart();
    if (CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr)
        pManager->RenumberBars();
}

} // namespace

COpBarlineParam::COpBarlineParam(CBarlineChunk* pBarline, int nIndex, int nValue)
{
    SetBarlinePath(pBarline);
    m_nIndex = nIndex;
    m_new = nValue;
    m_old = pBarline ? pBarline->GetParam(nIndex) : 0;
}

bool COpBarlineParam::Apply(CBarlineChunk& barline, int nValue)
{
    return barline.SetParamDirect(m_nIndex, nValue);
}

// Replaces the base's lookup by path level, as a barline is held by its part and found there by
// id.
CBarlineChunk* COpBarlineParam::FindValueTarget()
{
    return SymbolOpsBarline(*this);
}

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* pBarline, bool bEnd)
{
    SetBarlinePath(pBarline);
    m_new = bEnd;
    m_old = pBarline && pBarline->IsEndingEnd();
}

// Renumbering follows the change and is part of Apply, so it also happens when the inverse runs
// and the bar numbers return together with the ending.
bool COpBarlineAltRepeatEnd::Apply(CBarlineChunk& barline, bool bEnd)
{
    barline.SetEndingEnd(bEnd);
    SymbolOpsRenumber(barline);
    return true;
}

CBarlineChunk* COpBarlineAltRepeatEnd::FindValueTarget()
{
    return SymbolOpsBarline(*this);
}

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* pBarline, DWORD mask)
{
    SetBarlinePath(pBarline);
    m_new = mask;
    m_old = pBarline ? pBarline->GetEndingNumbers() : 0;
}

// The mask replaces all ending numbers at once; to add one number the caller must pass the present
// mask with it included. The bars are counted again both on Do and on undo.
bool COpBarlineAltRepeatNum::Apply(CBarlineChunk& barline, DWORD mask)
{
    barline.SetEndingNumbers(mask);
    SymbolOpsRenumber(barline);
    return true;
}

CBarlineChunk* COpBarlineAltRepeatNum::FindValueTarget()
{
    return SymbolOpsBarline(*this);
}

COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* pBarline, DWORD id, int nKind)
    : CScoreAtomOperation(0)
    , m_nKind(nKind)
{
    SetBarlinePath(pBarline, id);
}

bool COpJumpSymbolIns::Do()
{
    CBarlineChunk* pBarline = SymbolOpsBarline(*this);
    const DWORD id = m_ids[LEVEL_SUBCHUNK];
    // The id has to be new to this barline and not 0, because SymbolOpsJump finds the jump by
    // nothing else. The check comes before the allocation, so a refusal leaves no object behind.
    if (!pBarline || id == 0 || pBarline->FindJump(id))
        return false;
    (new CJumpChunk(id, m_nKind))->AttachToBarline(pBarline);
    return true;
}

std::unique_ptr<COperation> COpJumpSymbolIns::CreateInverse() const
{
    std::unique_ptr<COpJumpSymbolDel> pInverse(new COpJumpSymbolDel());
    CopyPathTo(*pInverse);
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

// Remembers the kind, the one value the insertion can take. Position, offset and visibility have
// to be reset by recorded operations first if undo is to restore them, which ResetBarlineUndoable
// does.
COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* pJump)
    : CScoreAtomOperation(0)
    , m_nKind(pJump ? pJump->GetKind() : 0)
{
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetBarlinePath(pBarline, pJump ? pJump->GetObjectId() : 0);
}

bool COpJumpSymbolDel::Do()
{
    CJumpChunk* pJump = SymbolOpsJump(*this);
    if (!pJump)
        return false;
    pJump->DetachFromBarline(true);
    return true;
}

std::unique_ptr<COperation> COpJumpSymbolDel::CreateInverse() const
{
    std::unique_ptr<COpJumpSymbolIns> pInverse(new COpJumpSymbolIns());
    CopyPathTo(*pInverse);
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* pJump, DWORD position, int nXOffset)
    : CScoreAtomOperation(0)
    , m_oldPosition(pJump ? pJump->GetPosition() : 0)
    , m_newPosition(position)
    , m_nOldXOffset(pJump ? pJump->GetXOffset() : 0)
    , m_nNewXOffset(nXOffset)
{
    CBarlineChunk* pBarline = pJump ? pJump->GetBarline() : nullptr;
    SetBarlinePath(pBarline, pJump ? pJump->GetObjectId() : 0);
    SetMergeKind(MERGE_POINT);
}

// Joins two moves only if the later one starts exactly where this one ended, in both position and
// offset. With offsets 10 to 15 and then 15 to 22 they fit; if something else moved the jump to 18
// in between, they stay separate.
bool COpJumpSymbolPos::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpJumpSymbolPos*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_oldPosition == m_newPosition
        && pLater->m_nOldXOffset == m_nNewXOffset;
}

bool COpJumpSymbolPos::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPos = dynamic_cast<const COpJumpSymbolPos*>(pLater.get());
    if (!pPos)
        return false;
    // Only the new values are taken over. The old ones stay those of the first move, so after
    // merging 10 to 15 with 15 to 22 a single undo goes from 22 back to 10.
    m_newPosition = pPos->m_newPosition;
    m_nNewXOffset = pPos->m_nNewXOffset;
    return true;
}

bool COpJumpSymbolPos::Do()
{
    CJumpChunk* pJump = SymbolOpsJump(*this);
    if (!pJump)
        return false;
    pJump->SetPosition(m_newPosition);
    pJump->SetXOffset(m_nNewXOffset);
    return true;
}

std::unique_ptr<COperation> COpJumpSymbolPos::CreateInverse() const
{
    std::unique_ptr<COpJumpSymbolPos> pInverse(new COpJumpSymbolPos());
    CopyPathTo(*pInverse);
    // The merge kind is not part of the path and must be copied separately for the inverse to be
    // treated like this operation.
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_oldPosition = m_newPosition;
    pInverse->m_newPosition = m_oldPosition;
    pInverse->m_nOldXOffset = m_nNewXOffset;
    pInverse->m_nNewXOffset = m_nOldXOffset;
    return pInverse;
}

// Brings a barline back to the values of a fresh single one and removes its jumps, recording each
// change but leaving the barline itself in place. Values that already match are skipped, so a
// plain barline without jumps adds no operations.
void ResetBarlineUndoable(CEditTransaction& transaction, CBarlineChunk* pBarline)
{
    if (!pBarline)
        return;
    // Iterates over a copy of the list, because each deletion takes a jump out of the barline's
    // own list and would upset a loop running over it.
    for (CJumpChunk* pJump : std::vector<CJumpChunk*>(pBarline->GetJumps())) {
        // The comparison jump has the same kind, since undo re-creates the jump from its id and
        // kind alone. Whatever differs from that has to be recorded before the deletion.
        const CJumpChunk freshJump(0, pJump->GetKind());
        if (pJump->GetPosition() != freshJump.GetPosition() || pJump->GetXOffset() != freshJump.GetXOffset())
            transaction.Execute(
                std::make_unique<COpJumpSymbolPos>(pJump, freshJump.GetPosition(), freshJump.GetXOffset()));
        if (pJump->IsHidden())
            transaction.Execute(std::make_unique<COpHideJumpSymbol>(pJump, false));
        transaction.Execute(std::make_unique<COpJumpSymbolDel>(pJump));
    }
    const CBarlineChunk fresh(0, nullptr, CBarlineChunk::KIND_SINGLE);
    // Runs over the parameter indexes from the kind to the repeat count, both included, so a
    // parameter added outside this range would not be reset here.
    for (int i = CBarlineChunk::PARAM_KIND; i <= CBarlineChunk::PARAM_REPEAT_COUNT; ++i) {
        if (pBarline->GetParam(i) != fresh.GetParam(i))
            transaction.Execute(std::make_unique<COpBarlineParam>(pBarline, i, fresh.GetParam(i)));
    }
    if (pBarline->GetEndingNumbers() != fresh.GetEndingNumbers())
        transaction.Execute(std::make_unique<COpBarlineAltRepeatNum>(pBarline, fresh.GetEndingNumbers()));
    if (pBarline->IsEndingEnd() != fresh.IsEndingEnd())
        transaction.Execute(std::make_unique<COpBarlineAltRepeatEnd>(pBarline, fresh.IsEndingEnd()));
}

} // namespace qm

namespace qm {

namespace {

// Fills the arrays it is given and not necessarily those of the operation, so one function serves
// the operation's own path and the extra paths of COpArpeggioConnect. The event goes to the chunk
// level and the arpeggio below it.
void ArpeggioPath(CArpeggioChunk* pArpeggio, CScoreAtomOperation::TPathIds& ids,
    CScoreAtomOperation::TPathPointers& pointers, CScoreAtomOperation& operation)
{
    CVerticalEventChunk* pEvent = pArpeggio ? pArpeggio->GetEvent() : nullptr;
    operation.SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr, ids, pointers);
    CScoreAtomOperation::SetPathEntry(ids, pointers, CScoreAtomOperation::LEVEL_CHUNK, pEvent);
    CScoreAtomOperation::SetPathEntry(ids, pointers, CScoreAtomOperation::LEVEL_SUBCHUNK, pArpeggio);
}

// Keeps the ids and drops the pointers, so the stored path stays usable after an arpeggio was
// deleted and re-created. A null arpeggio gives all zeros, which COpArpeggioConnect reads as no
// link.
CScoreAtomOperation::TPathIds ArpeggioPathIds(CArpeggioChunk* pArpeggio, CScoreAtomOperation& operation)
{
    CScoreAtomOperation::TPathIds ids {};
    CScoreAtomOperation::TPathPointers pointers {};
    if (pArpeggio)
        ArpeggioPath(pArpeggio, ids, pointers, operation);
    return ids;
}

} // namespace

// The event has to exist and is resolved, hence the 1; the arpeggio is only an id until Do creates
// it, so it is not counted among the levels to find.
COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* pEvent, DWORD id, int nKind)
    : CScoreAtomOperation(1)
    , m_nKind(nKind)
{
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetPathId(LEVEL_SUBCHUNK, id);
}

bool COpArpeggioIns::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pEvent = Target<CVerticalEventChunk>(LEVEL_CHUNK);
    const DWORD id = GetPathId(LEVEL_SUBCHUNK);
    // An event holds at most one arpeggio, so the insertion is refused if it has one, whatever its
    // id.
    if (!pEvent || id == 0 || pEvent->GetArpeggio())
        return false;
    (new CArpeggioChunk(id, m_nKind))->AttachToVerticalEvent(pEvent);
    return true;
}

std::unique_ptr<COperation> COpArpeggioIns::CreateInverse() const
{
    std::unique_ptr<COpArpeggioDel> pInverse(new COpArpeggioDel());
    CopyPathTo(*pInverse, 2);
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* pArpeggio)
    : CScoreAtomOperation(2)
    , m_nKind(pArpeggio ? pArpeggio->GetKind() : 0)
{
    ArpeggioPath(pArpeggio, m_ids, m_pointers, *this);
}

bool COpArpeggioDel::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pArpeggio = Target<CArpeggioChunk>(LEVEL_SUBCHUNK);
    // An arpeggio linked to a neighbour is refused, because the inverse knows only its kind and
    // could not restore the links. They must be parted first by COpArpeggioConnect operations,
    // which undo then reverses after the re-creation.
    if (!pArpeggio || pArpeggio->GetAbove() || pArpeggio->GetBelow())
        return false;
    pArpeggio->DetachFromVerticalEvent(true);
    return true;
}

std::unique_ptr<COperation> COpArpeggioDel::CreateInverse() const
{
    std::unique_ptr<COpArpeggioIns> pInverse(new COpArpeggioIns());
    CopyPathTo(*pInverse, 1);
    pInverse->m_nKind = m_nKind;
    return pInverse;
}

// Top and bottom are set as a pair, so moving one end means passing the current value of the
// other.
COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* pArpeggio, int nTop, int nBottom)
    : CScoreAtomOperation(2)
    , m_nOldTop(pArpeggio ? pArpeggio->GetTop() : 0)
    , m_nOldBottom(pArpeggio ? pArpeggio->GetBottom() : 0)
    , m_nNewTop(nTop)
    , m_nNewBottom(nBottom)
{
    ArpeggioPath(pArpeggio, m_ids, m_pointers, *this);
}

bool COpArpeggioChangePitches::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pArpeggio = Target<CArpeggioChunk>(LEVEL_SUBCHUNK);
    if (!pArpeggio)
        return false;
    pArpeggio->SetPitchRange(m_nNewTop, m_nNewBottom);
    return true;
}

std::unique_ptr<COperation> COpArpeggioChangePitches::CreateInverse() const
{
    std::unique_ptr<COpArpeggioChangePitches> pInverse(new COpArpeggioChangePitches());
    CopyPathTo(*pInverse);
    pInverse->m_nNewTop = m_nOldTop;
    pInverse->m_nNewBottom = m_nOldBottom;
    pInverse->m_nOldTop = m_nNewTop;
    pInverse->m_nOldBottom = m_nNewBottom;
    return pInverse;
}

COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* pArpeggio, int nValue)
    : CScoreAtomOperation(2)
    , m_nOld(pArpeggio ? pArpeggio->GetPropertyValue() : 0)
    , m_nNew(nValue)
{
    ArpeggioPath(pArpeggio, m_ids, m_pointers, *this);
}

bool COpArpeggioProperty::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pArpeggio = Target<CArpeggioChunk>(LEVEL_SUBCHUNK);
    if (!pArpeggio)
        return false;
    pArpeggio->SetPropertyValue(m_nNew);
    return true;
}

std::unique_ptr<COperation> COpArpeggioProperty::CreateInverse() const
{
    std::unique_ptr<COpArpeggioProperty> pInverse(new COpArpeggioProperty());
    CopyPathTo(*pInverse);
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

// Links or parts two arpeggios. The upper one is the operation's own path and the lower one a
// second path. Connecting also notes what stood below the upper and above the lower, since those
// links give way to the new one; a parting notes nothing.
COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* pUpper, CArpeggioChunk* pLower, bool bConnect)
    : CScoreAtomOperation(2)
    , m_bConnect(bConnect)
{
    ArpeggioPath(pUpper, m_ids, m_pointers, *this);
    m_lower = ArpeggioPathIds(pLower, *this);
    if (bConnect) {
        m_oldBelow = ArpeggioPathIds(pUpper ? pUpper->GetBelow() : nullptr, *this);
        m_oldAbove = ArpeggioPathIds(pLower ? pLower->GetAbove() : nullptr, *this);
    }
}

bool COpArpeggioConnect::Do()
{
    if (!EnsureResolved())
        return false;
    // A chain stands in one bar column of one part.
    if (m_lower[LEVEL_PART] != m_ids[LEVEL_PART] || m_lower[LEVEL_SYSTEM] != m_ids[LEVEL_SYSTEM])
        return false;
    auto* pUpper = Target<CArpeggioChunk>(LEVEL_SUBCHUNK);
    TPathPointers pointers {};
    if (!pUpper || !Resolve(GetScoreRoot(), m_lower, pointers))
        return false;
    auto* pLower = dynamic_cast<CArpeggioChunk*>(pointers[LEVEL_SUBCHUNK]);
    if (!pLower || pLower == pUpper)
        return false;
    if (m_bConnect) {
        pUpper->Connect(pLower, true);
        return true;
    }
    // The two must be linked to each other at this moment; otherwise the parting would cut a link
    // to some other arpeggio.
    if (pUpper->GetBelow() != pLower)
        return false;
    pUpper->DisconnectBelow();
    // Parting what a connection joined brings back the links both had before it.
    for (const TPathIds* pOld : { &m_oldBelow, &m_oldAbove }) {
        TPathPointers oldPointers {};
        if ((*pOld)[LEVEL_SUBCHUNK] == 0 || !Resolve(GetScoreRoot(), *pOld, oldPointers))
            continue;
        if (auto* pOldArpeggio = dynamic_cast<CArpeggioChunk*>(oldPointers[LEVEL_SUBCHUNK])) {
            if (pOld == &m_oldBelow)
                pUpper->Connect(pOldArpeggio, true);
            else
                pOldArpeggio->Connect(pLower, true);
        }
    }
    return true;
}

// Path and lower arpeggio stay as they are and only the direction flips. The old links travel
// along in both directions, so a redo followed by another undo can still restore them.
std::unique_ptr<COperation> COpArpeggioConnect::CreateInverse() const
{
    std::unique_ptr<COpArpeggioConnect> pInverse(new COpArpeggioConnect());
    CopyPathTo(*pInverse);
    pInverse->m_lower = m_lower;
    pInverse->m_bConnect = !m_bConnect;
    pInverse->m_oldBelow = m_oldBelow;
    pInverse->m_oldAbove = m_oldAbove;
    return pInverse;
}

} // namespace qm
