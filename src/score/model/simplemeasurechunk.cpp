/*
 * Loads, saves, deletes, pastes and draws a measure symbol that consists of a kind and a width,
 * and finds the matching symbol or spanner on other staves. Edits take one of two paths: a
 * recording transaction gets undoable operations, while without one the change is made directly.
 * Pasting inserts a bare symbol under a new id, finds it again by that id and then adds the pitch.
 * The twin searches share one walk over the chunks of a tag in a bar column and differ only in the
 * test they hand to it.
 */
#include "score/model/simplemeasurechunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/symbolcolourflags.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/dynamicsspanners.h"

#include <functional>

namespace qm {

namespace {

// Undo group "Delete symbol".
constexpr UINT kSimpleSymbolIdsDelete = 44040;

// The spanner of one of its ends or of one of its drawn pieces in a measure.
CLongChunkData* SpannerDataOf(CChunk* pChunk)
{
    // The two casts cover the two ways a spanner shows up in a measure: an end names it as its
    // partner, a drawn piece as its data. A null chunk or one of another class gives null.
    if (auto* pEnd = dynamic_cast<CLongChunkEnd*>(pChunk))
        return pEnd->GetPartner();
    auto* pSegment = dynamic_cast<CLongChunk*>(pChunk);
    return pSegment ? pSegment->GetData() : nullptr;
}

// Both anchors at the same position of measures of one bar column.
bool SameAnchorPlace(const CLongChunkEnd* pA, const CLongChunkEnd* pB)
{
    const CMeasure* pMeasureA = pA ? pA->GetMeasure() : nullptr;
    const CMeasure* pMeasureB = pB ? pB->GetMeasure() : nullptr;
    // The measures are tested first, so a spanner that lacks an end matches nothing and its null
    // end is never read for a position.
    return pMeasureA && pMeasureB && pMeasureA->GetSystem() == pMeasureB->GetSystem()
        && pA->GetPosition() == pB->GetPosition();
}

} // namespace

// Kind and width keep their defaults of 0 and 2 here. UpdateWidth is pure virtual in this class,
// so it cannot be called from this constructor; it runs after loading instead.
CSimpleMeasureChunk::CSimpleMeasureChunk(DWORD tag, DWORD id, int nPitch)
    : CMeasureSimplePosChunk(tag, id, nPitch)
{
}

void CSimpleMeasureChunk::Read(CZAVReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    // The kind follows the base body, as WriteBody puts it; the two must change together or every
    // later field is read from the wrong place.
    m_nKind = reader.ReadU16();
}

void CSimpleMeasureChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nKind), 2);
}

bool CSimpleMeasureChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        // A dynamic mark that goes hands its events back to the dynamic in force before it.
        CStaff* pRelinked = dynamic_cast<IDynamicContext*>(this) ? GetStaff() : nullptr;
        // The staff was fetched while the symbol was still in place; after this call only that
        // local pointer is used, not the symbol.
        DeleteDirect();
        if (pRelinked)
            pRelinked->RelinkDynamics();
        return true;
    }
    // The deletion is recorded last, so the pitch and visibility steps still act on a symbol that
    // is in its measure. Only the result of the deletion is returned.
    CEditGroup group(pTransaction, kSimpleSymbolIdsDelete);
    pTransaction->Execute(std::make_unique<COpMeasureChunkSimplePosPitch>(this, GetPitch()));
    // A hidden symbol comes back hidden.
    ChangeVisibility(pTransaction, false);
    return pTransaction->Execute(std::make_unique<COpSimpleMeasureChunkDel>(this));
}

bool CSimpleMeasureChunk::SetUncommonName(CEditTransaction* pTransaction, const CString& text)
{
    bool bDone = true;
    if (pTransaction && pTransaction->IsRecording())
        bDone = pTransaction->Execute(std::make_unique<COpMeasureChunkSetUncommonName>(this, text));
    else
        SetUncommonNameDirect(text);
    // The width is recomputed on both paths, also when the transaction reports failure, so it fits
    // whatever text the symbol now has.
    UpdateWidth();
    return bDone;
}

bool CSimpleMeasureChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    return PasteSimpleCopy(pTarget, pTransaction, pasteMap, nOffset) != nullptr;
}

CSimpleMeasureChunk* CSimpleMeasureChunk::PasteSimpleCopy(
    CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap, int nOffset) const
{
    int nPosition = 0;
    // Both the measure and the position may change here, so the code below must use these two and
    // not the caller's measure with GetPosition().
    pTarget = PasteTarget(pTarget, GetPosition(), nOffset, &nPosition);
    if (!pTarget || !pTransaction)
        return nullptr;
    // The id is drawn before the insertion because both paths need it, and because it is the only
    // handle on the new symbol afterwards.
    const DWORD id = pTransaction->NewObjectId();
    if (pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpSimpleMeasureChunkIns>(pTarget, GetTag(), m_nKind, id, nPosition));
    else
        pTarget->InsertSimpleChunkDirect(GetTag(), m_nKind, id, nPosition);
    // Neither insertion path hands the symbol back, so it is looked up by id; a failed insertion
    // shows up here as null.
    auto* pCopy = dynamic_cast<CSimpleMeasureChunk*>(pTarget->FindChunk(id));
    if (!pCopy)
        return nullptr;
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    // The insertion takes only tag, kind, id and position, so the pitch is set as a second step.
    pCopy->ChangePitch(pTransaction, GetPitch());
    return pCopy;
}

bool CSimpleMeasureChunk::PushSymbolColour(
    CScorePainter& painter, const CDrawnObject* pDrawnObject, int nFlags) const
{
    if (!pDrawnObject)
        return false;
    painter.PushObjectColor(SymbolColourFlags(nFlags, IsSelected(), false), GetVoice(), 0);
    return true;
}

void CSimpleMeasureChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    // One staff step is 256 pitch units. With x 1000, unit 10, width 2, pitch 512 and one step
    // each way, the rectangle runs from 995 to 1020 and from 256 to 768, with 1000 as the last
    // argument.
    pObject->Set(this, x - nUnitWidth / 2, GetPitch() - GetStepsBelow() * 256, x + nUnitWidth * m_nWidth,
        GetPitch() + GetStepsAbove() * 256, x);
    indices.push_back(nIndex);
}

namespace {

// The chunk the predicate accepts among the other chunks of its tag in its bar column (staves of a
// brace group, in staff order): the last measure holding one decides.
CMeasureChunk* FindLinkedChunk(CMeasureChunk* pChunk, const std::function<bool(CMeasureChunk&)>& matches)
{
    // A symbol without a measure or bar column has no twins; a null chunk ends here too, before
    // the predicate can use it.
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : nullptr;
    CSystem* pColumn = pMeasure ? pMeasure->GetSystem() : nullptr;
    if (!pColumn)
        return nullptr;
    CMeasureChunk* pFound = nullptr;
    pColumn->ForEachChunkOfTag(pChunk->GetTag(), [&](CMeasureChunk& other) {
        if (&other == pChunk || !matches(other))
            return false;
        pFound = &other;
        return true;
    });
    return pFound;
}

} // namespace

CMeasureChunk* CSimpleMeasureChunk::FindLinkedDynamic(CChunk* pChunk)
{
    // A null result needs no test of its own: the cast below turns null into null and the method
    // returns.
    CLongChunkData* pData = SpannerDataOf(pChunk);
    // Only crescendos and hairpins have twins.
    if (!dynamic_cast<const CRelativeDynamicChunkData*>(pData))
        return nullptr;
    return FindLinkedChunk(dynamic_cast<CMeasureChunk*>(pChunk), [pData](CMeasureChunk& other) {
        CLongChunkData* pOtherData = SpannerDataOf(&other);
        // A twin is of the same kind and begins and ends where the spanner does.
        return pOtherData && pOtherData != pData && dynamic_cast<const CRelativeDynamicChunkData*>(pOtherData)
            && pOtherData->GetCreationValue() == pData->GetCreationValue()
            && pOtherData->GetProperty0() == pData->GetProperty0()
            && SameAnchorPlace(pData->GetStartEnd(), pOtherData->GetStartEnd())
            && SameAnchorPlace(pData->GetEndEnd(), pOtherData->GetEndEnd());
    });
}

CSimpleMeasureChunk* CSimpleMeasureChunk::FindLinkedDynamicSymbol(CSimpleMeasureChunk* pSymbol)
{
    // The static cast holds because the predicate accepts only chunks that passed the dynamic cast
    // to this class; null stays null.
    return static_cast<CSimpleMeasureChunk*>(FindLinkedChunk(pSymbol, [pSymbol](CMeasureChunk& other) {
        auto* pOther = dynamic_cast<CSimpleMeasureChunk*>(&other);
        return pOther && pOther->GetPosition() == pSymbol->GetPosition()
            && pOther->GetKind() == pSymbol->GetKind();
    }));
}

} // namespace qm
