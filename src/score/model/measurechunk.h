// CMeasureChunk: a chunk anchored directly in a measure's chunk list at a horizontal position, a
// fraction of 32768 of the measure's content width (0 its start, 32768 its end). It owns the
// attach, detach, move, change-measure, align and delete protocol.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/chunk.h"

#include <cstdint>

namespace qm {

class CClefChunk;
class CMeasure;
class CPasteAssociationsMap;
class IScoreDocument;
struct TPasteOptions;
class CStaff;
class CVeBaseChunk;

class CMeasureChunk : public CChunk
{
public:
    CMeasureChunk(DWORD tag, DWORD id);
    ~CMeasureChunk() override;

    // Body: the measure id (row 0) and the position.
    void Read(CZAVReader& reader) override;
    // A measure chunk is taken by the measure that lists it (CMeasure::AttachChild), which makes
    // itself the chunk's measure; the chunk does not take a measure on its own, so it can never be
    // in one measure's list while naming another.
    void AttachChild(CScoreObject* pObject) override;
    // Owned when its measure holds it in its chunk list.
    bool IsOwned() const override;
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    bool Delete(CEditTransaction* pTransaction) override;
    bool DragsInOwnMeasure() const override { return true; }
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;

    virtual bool IsSpannerSegment() const { return false; }
    // Chunks rebuilt from others (spanner segments, pedal visitors) are never written.
    virtual bool IsNeverStored() const { return IsSpannerSegment(); }
    // True for the anchor tags "acc~", "cre~", "dyn~", "gli~", "oss~", "ped~", "slu~", "tre~", "tri~".
    virtual bool HasLongChunkTag() const;
    virtual void UnhighlightAll() { Unhighlight(); }
    virtual void SetUncommonNameDirect(const CString& /*text*/) { }
    virtual CString GetUncommonName() const { return CString(); }
    // Puts the chunk into the measure (out of any other) and lets the measure list, sort and re-time
    // it; the MIDI measure gets the chunk's event. False when the chunk is already in that measure.
    virtual bool Attach(CMeasure* pMeasure);
    // The unlinking of the MIDI partner keeps its name beside the measure detach below.
    using CScoreSyncObject::Detach;
    // Takes the chunk out of the measure, appending it to the removed list when given; bDestroy
    // deletes the chunk, so the caller must not use it afterwards. False when the chunk is not in
    // that measure.
    virtual bool Detach(CMeasure* pMeasure, bool bDestroy, CScoreObjectList* pRemoved);
    // Fills the chunk's main drawn object and adds its index to the list. Not PlaceDrawnObject, the
    // symbols' usual name for it: spanner segments, arpeggios and time signatures already have
    // placing steps of that name with other arguments, which their drawn objects are built from.
    virtual void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra)
        = 0;
    virtual bool MoveTo(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition);
    // Directly (and refreshing the measure) unless the transaction records.
    virtual bool SetPosition(CEditTransaction* pTransaction, int nPosition);
    // The symbols' short name for the same move.
    bool SetPos(CEditTransaction* pTransaction, int nPosition)
    {
        return SetPosition(pTransaction, nPosition);
    }
    // Whether the position is acceptable; when not, *pnAdjusted receives one that is.
    virtual bool ValidatePosition(int nPosition, int* pnAdjusted) const;
    // The position a move to nPosition ends at: nPosition when accepted, else the correction.
    int ValidatePos(int nPosition) const
    {
        int nAdjusted = nPosition;
        return ValidatePosition(nPosition, &nAdjusted) ? nPosition : nAdjusted;
    }
    // Moves the chunk into another measure through the transaction; the position stays.
    virtual bool ChangeMeasure(CEditTransaction* pTransaction, CMeasure* pMeasure);
    // Pastes a copy into the target at the own position plus the offset (1/32768 of a bar); the
    // map learns the copy. Kinds that paste override it; the rest paste nothing. It has the name
    // and arguments of CMeasure::CopyTo, which calls it for each chunk, rather than PasteCopy:
    // among the chunks PasteCopy names the other step, a stem's or rest's copy into a given event.
    virtual bool CopyTo(CMeasure* /*pTarget*/, CEditTransaction* /*pTransaction*/,
        CPasteAssociationsMap& /*pasteMap*/, const TPasteOptions* /*pOptions*/, int /*nOffset*/)
    {
        return false;
    }
    virtual int GetPitch() const { return 0; }
    virtual bool ChangePitch(CEditTransaction* /*pTransaction*/, int /*nPitch*/) { return false; }
    // Brings the chunk to the other's position, negotiating through both ValidatePosition.
    virtual bool AlignWith(CEditTransaction* pTransaction, CMeasureChunk* pOther);
    virtual void SetPositionDirect(int nPosition) { m_nPosition = nPosition; }
    // The edit operations' name for the direct position change.
    void SetPosDirect(int nPosition) { SetPositionDirect(nPosition); }
    virtual void RefreshChildren() { }
    virtual bool IsAnySelectedWithTag(DWORD /*tag*/) const { return IsAnySelected(); }
    // Score time from the measure start, interpolated between the vertical events around the chunk.
    virtual int GetTime() const;
    // Kind tests for the walks over every chunk of a measure, cheaper than a dynamic_cast.
    virtual CVeBaseChunk* AsVeBase() { return nullptr; }
    virtual CClefChunk* AsClef() { return nullptr; }

    CMeasure* GetMeasure() const { return m_pMeasure; }
    // The document whose properties the chunk's score reads, through its bar column; null when
    // the chunk is detached or its score has no document.
    IScoreDocument* GetDocumentProperties() const;
    int GetPosition() const { return m_nPosition; }
    // The measure's content start plus content width × position / 32768; 0 when detached.
    int GetX() const;
    CStaff* GetStaff() const;
    // Bar index in the high 32 bits plus the position: comparing keys orders chunks in score order.
    std::int64_t GetOrderKey() const;
    // Queues the measure's MIDI bar for rendering, which re-renders the chunk's event from it.
    void InvalidateMidiMeasure() const;
    // One group "Change chunk visibility" holding the hide operation.
    bool ChangeVisibility(CEditTransaction* pTransaction, bool bHidden);
    // Sets the position, then the measure re-sorts, re-applies its context and re-times.
    bool SetPositionAndRefresh(int nPosition);
    // The same as the recorded move does.
    bool MoveDirect(int nPosition) { return SetPositionAndRefresh(nPosition); }
    // The value a re-creation of the chunk needs besides its tag and id: the value a MIDI-event
    // chunk stores, 0 for every other chunk.
    int GetCreationValue() const { return GetMidiValue(); }
    // Detaches the chunk from its own measure and destroys it; false, and nothing done, when it is in
    // no measure.
    bool DeleteDirect();

    // The position a drag at x in the measure's coordinates stands for, unclamped.
    int PositionFromX(int x) const;
    // Where a paste at the position plus the offset lands: the position moves on by whole measures
    // of the staff while it lies past the end; null when the staff ends first.
    static CMeasure* PasteTarget(CMeasure* pTarget, int nPosition, int nOffset, int* pnPosition);

protected:
    // Row 0: the measure id.
    void DescribeLinkRows(TLinkRowShape& shape) const override;

private:
    friend class CMeasure;
    CMeasure* m_pMeasure = nullptr;
    int m_nPosition = 0;
};

} // namespace qm
