// The measure's context beyond the clef chain of measure.cpp: dynamics, the start clef inserted
// when a bar column goes, key changes bar by bar, redundant clefs, and the widths and string
// pitches that depend on the clef and key in force.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "midi/model/midimeasure.h"
#include "score/model/measurechunk.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"

namespace qm {

namespace {

const DWORD kMeasureContextDynamicsTag = MakeZAVTag("dyns");

// Document property: clefs shown in every line (0) or in the first one only (1).
constexpr UINT kShowClefsProperty = 8254;

// The tag test comes first and spares the cast for other kinds; a chunk that has the tag but does
// not implement IDynamicContext still yields null.
IDynamicContext* MeasureContextDynamicOf(CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == kMeasureContextDynamicsTag ? dynamic_cast<IDynamicContext*>(pChunk) : nullptr;
}

// Visitors are the only other vertical-event kind, and they carry their own tag.
CVerticalEventChunk* MeasureContextEventOf(CMeasureChunk* pChunk)
{
    CVeBaseChunk* pEvent = pChunk->AsVeBase();
    return pEvent && pEvent->GetTag() == CVerticalEventChunk::TAG ? static_cast<CVerticalEventChunk*>(pEvent)
                                                                  : nullptr;
}

} // namespace

// The flag passed to RemoveUser and AddUser names the role: false for the dynamic at the start of
// the measure, true for the one at its end. One dynamic can therefore hold the same measure in
// both roles, and giving up one leaves the other registered. Setting the dynamic already in place
// changes nothing, so it is not registered twice.
void CMeasure::SetStartDynamic(IDynamicContext* pDynamic)
{
    if (pDynamic == m_pStartDynamic)
        return;
    if (m_pStartDynamic)
        m_pStartDynamic->RemoveUser(this, false);
    m_pStartDynamic = pDynamic;
    if (pDynamic)
        pDynamic->AddUser(this, false);
}

void CMeasure::SetEndDynamic(IDynamicContext* pDynamic)
{
    if (pDynamic == m_pEndDynamic)
        return;
    if (m_pEndDynamic)
        m_pEndDynamic->RemoveUser(this, true);
    m_pEndDynamic = pDynamic;
    if (pDynamic)
        pDynamic->AddUser(this, true);
}

// Clears the pointers alone and does not call RemoveUser, so the dynamic's own user entries are
// left to the caller. Both roles are tested separately because one dynamic may fill both.
void CMeasure::ForgetDynamic(const IDynamicContext* pDynamic)
{
    if (m_pStartDynamic == pDynamic)
        m_pStartDynamic = nullptr;
    if (m_pEndDynamic == pDynamic)
        m_pEndDynamic = nullptr;
}

// Takes the dynamic in force before the measure and returns the one in force after it, which a
// caller can hand to the next measure. The last dynamic in list order wins; a measure without one
// returns pBefore, which then fills both the start and the end role.
IDynamicContext* CMeasure::DeriveDynamics(IDynamicContext* pBefore)
{
    SetStartDynamic(pBefore);
    IDynamicContext* pCurrent = pBefore;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (IDynamicContext* pDynamic = MeasureContextDynamicOf(pChunk))
            pCurrent = pDynamic;
    }
    SetEndDynamic(pCurrent);
    // Needs the start dynamic set above, since the walk over the events begins with it.
    ApplyDynamics();
    return m_pEndDynamic;
}

// Gives each vertical event the nearest dynamic listed before it. Events ahead of the first
// dynamic get the start dynamic, which may be null. The result depends on the order of the chunk
// list, so the list must be sorted before this runs.
void CMeasure::ApplyDynamics()
{
    IDynamicContext* pCurrent = m_pStartDynamic;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (IDynamicContext* pDynamic = MeasureContextDynamicOf(pChunk))
            pCurrent = pDynamic;
        else if (CVerticalEventChunk* pEvent = MeasureContextEventOf(pChunk))
            pEvent->SetDynamicContext(pCurrent);
    }
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->Invalidate(false);
}

CClefChunk* CMeasure::InsertClefDirect(int nPosition, DWORD id)
{
    if (id == 0 || FindChunk(id))
        return nullptr;
    auto* pClef = new CClefChunk(id);
    // The position is set before Attach because attaching sorts the chunk into the measure's list.
    pClef->SetPositionDirect(nPosition);
    if (!pClef->Attach(this)) {
        // A refused chunk belongs to no measure, so it is still owned here.
        delete pClef;
        return nullptr;
    }
    // The new clef can also change the clef in force in later measures, so the whole staff's chain
    // is linked again.
    if (m_pStaff)
        m_pStaff->RelinkClefs();
    return pClef;
}

CKeySignatureChunk* CMeasure::InsertKeySignatureDirect(DWORD id)
{
    // A measure writes one key signature at most: two would claim it.
    if (id == 0 || IsFirstUserOfKeySignature())
        return nullptr;
    auto* pKey = new CKeySignatureChunk(id);
    pKey->AddMeasure(this);
    if (m_pStaff)
        m_pStaff->RelinkKeySignatures();
    return pKey;
}

// Adds a clef at position 0 of the model's kind, or a treble clef without a model, and works out
// this measure's start and end clef itself. Unlike InsertClefDirect it does not relink the staff,
// so the following measures keep the clefs they had.
CClefChunk* CMeasure::InsertStartClef(const CClefChunk* pModel, DWORD id)
{
    auto* pClef = new CClefChunk(id, pModel ? pModel->GetKind() : int(CClefChunk::KIND_TREBLE));
    pClef->SetPositionDirect(0);
    if (!AddChunk(pClef)) {
        delete pClef;
        return nullptr;
    }
    SetStartClef(pClef);
    CClefChunk* pCurrent = pClef;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pOther = dynamic_cast<CClefChunk*>(pChunk)) {
            // Of several clefs at position 0 the last in the list becomes the start clef. With the
            // new clef at 0 and another at 16384, the new one is the start clef and the other the
            // end clef.
            if (pOther->GetPosition() == 0)
                SetStartClef(pOther);
            pCurrent = pOther;
        }
    }
    SetEndClef(pCurrent);
    ApplyContext();
    return pClef;
}

// With bKeepFollowing the next measure keeps the key it had. The nested call passes false, so the
// correction goes one measure on and no further. Returns the key in force here afterwards, which
// is null when there was none and no transaction was given.
CKeySignatureChunk* CMeasure::SetKey(
    CEditTransaction* pTransaction, int nCount, int nKind, bool bKeepFollowing)
{
    if (m_pKeySignature && m_pKeySignature->GetCount() == nCount
        && m_pKeySignature->GetAccidentalKind() == nKind)
        return m_pKeySignature;
    // A key is inserted and changed only through operations, which need a transaction.
    if (!pTransaction)
        return m_pKeySignature;
    CMeasure* pNext = bKeepFollowing ? GetNext() : nullptr;
    // The values are copied before any operation runs: the next measure may share this measure's
    // key chunk, and the change below would then alter what pNextKey reads.
    const CKeySignatureChunk* pNextKey = pNext ? pNext->GetKeySignature() : nullptr;
    const int nNextCount = pNextKey ? pNextKey->GetCount() : 0;
    const int nNextKind = pNextKey ? pNextKey->GetAccidentalKind() : 0;
    // Without a key of its own the measure would change the chunk it shares with earlier measures,
    // and their key with it.
    if (!IsFirstUserOfKeySignature())
        pTransaction->Execute(std::make_unique<COpKeySignatureIns>(this, pTransaction->NewObjectId()));
    if (m_pKeySignature)
        pTransaction->Execute(std::make_unique<COpKeySignatureChg>(m_pKeySignature, nCount, nKind, true));
    // If both measures shared a key with count 2 and this one goes to 3, the next now reads 3; it
    // differs from the saved 2 and is set back through a key of its own.
    if (pNextKey) {
        const CKeySignatureChunk* pNow = pNext->GetKeySignature();
        if (pNow && (pNow->GetCount() != nNextCount || pNow->GetAccidentalKind() != nNextKind))
            pNext->SetKey(pTransaction, nNextCount, nNextKind, false);
    }
    return m_pKeySignature;
}

// Deletes clefs at position 0 that repeat the kind already in force. A clef of the same kind
// further into the measure stays and becomes the one in force for the clefs after it.
void CMeasure::RemoveRedundantClefs(CEditTransaction* pTransaction)
{
    const CMeasure* pPrev = GetPrev();
    CClefChunk* pInForce = pPrev ? pPrev->GetEndClef() : nullptr;
    std::size_t i = 0;
    while (i < m_chunks.size()) {
        auto* pClef = dynamic_cast<CClefChunk*>(m_chunks[i]);
        if (!pClef || pClef == pInForce) {
            ++i;
            continue;
        }
        if (pInForce && pClef->GetKind() == pInForce->GetKind() && pClef->GetPosition() == 0) {
            pClef->Delete(pTransaction);
            // The entry after the deleted clef now sits at i; a refused deletion moves on.
            if (i < m_chunks.size() && m_chunks[i] == pClef)
                ++i;
            continue;
        }
        pInForce = pClef;
        ++i;
    }
    // Kept through the users lists: the staff's clef chain rebuild that follows sets the rest.
    SetEndClef(pInForce);
}

// The width is 0 without a clef in force, and also when clefs show in the first line only and the
// clef was inherited, not listed in this measure.
int CMeasure::GetStartClefWidth(int nUnit) const
{
    if (!m_pStartClef)
        return 0;
    const CScore* pScore = GetScore();
    const int nShowClefs = pScore ? pScore->GetDocumentInt(kShowClefsProperty, 0) : 0;
    if (nShowClefs == 1 && !HoldsChunk(m_pStartClef))
        return 0;
    return CClefChunk::GetWidth(nUnit, false);
}

// With bAlways the key counts in any measure it governs; otherwise it takes room only in the
// measure that writes it. The two cases also ask the key for its width with a different flag.
int CMeasure::GetKeySignatureWidth(int nUnit, bool bAlways) const
{
    if (!m_pKeySignature)
        return 0;
    if (bAlways)
        return m_pKeySignature->GetWidth(nUnit, false);
    return IsFirstUserOfKeySignature() ? m_pKeySignature->GetWidth(nUnit, true) : 0;
}

// A tablature clef supplies its own string pitches; with another clef, or none, the default for
// the number of lines is used. The offset is added in both cases.
int CMeasure::GetStringPitch(int nString, int nOffset) const
{
    if (m_pStartClef && m_pStartClef->GetKind() == CClefChunk::KIND_TABLATURE)
        return nOffset + m_pStartClef->GetStringPitch(nString);
    return nOffset + CClefChunk::DefaultStringPitch(m_nLineCount, nString);
}

} // namespace qm
