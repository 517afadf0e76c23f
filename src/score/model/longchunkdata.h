// CLongChunkData: the data object of a spanner (slur, tie, hairpin, beam ...), tag "xxx-". It belongs
// to a staff, knows its start and end (CLongChunkEnd, measure chunks that fix where the spanner
// starts and stops) and its hidden flag, and is stored as a record of its own after its staff's.
// The pieces the layout works with, one segment (CLongChunk) per measure crossed, are rebuilt by the
// concrete kind from the ends or the bound chunks and are never stored.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/scoreobject.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm {

// The entry nStep places after (before, for -1) the chunk in a spanner's member list; null past
// either end and for a chunk the list does not hold.
template <class T>
CChunk* SpannerMemberNeighbour(const std::vector<T*>& members, const CChunk* pMember, int nStep)
{
    const auto it = std::find(members.begin(), members.end(), pMember);
    if (it == members.end())
        return nullptr;
    const auto nIndex = std::ptrdiff_t(it - members.begin()) + nStep;
    return nIndex >= 0 && nIndex < std::ptrdiff_t(members.size()) ? members[std::size_t(nIndex)] : nullptr;
}

class CChunk;
class CEditTransaction;
class CLongChunk;
class CLongChunkEnd;
class CMeasure;
class CMeasureChunk;
class CPasteAssociationsMap;
class CScore;
class CStaff;
class CZAVWriter;

class CLongChunkData : public CScoreObject
{
public:
    // Rows of the pending link ids.
    enum LinkRow { ROW_STAFF = 0, ROW_ENDS = 1, ROW_BOUND = 2, LINK_ROW_COUNT = 3 };
    // Which member of a spanner an association uses (the path level of the member chunk).
    enum MemberLevel { MEMBER_NONE = -1, MEMBER_EVENT = 4, MEMBER_STEM = 5, MEMBER_NOTE = 6 };

    CLongChunkData(DWORD tag, DWORD id);
    // Every end linked to it forgets its partner. Segments and the staff list are the business of
    // Destroy.
    ~CLongChunkData() override;

    // Own flag and both ends'.
    void SetMarked(bool bMarked) override;
    // Included when selected, or when an end is marked or its measure is selected as a whole; then
    // every end is marked, and the data too when it has an end.
    bool UpdateMarked() override;
    // Staff id, the two end ids, the hidden byte.
    void Read(CZAVReader& reader) override;
    // Takes the staff its row 0 names (kinds take their ends and pass everything else here).
    void AttachChild(CScoreObject* pObject) override;
    // Owned while its staff lists it.
    bool IsOwned() const override;

    // --- Kind protocol -----------------------------------------------------------------------------
    virtual bool IsHidden() const { return m_bHidden; }
    virtual void SetHidden(bool bHidden) { m_bHidden = bHidden; }
    // Re-creates the segments from the ends (or bound chunks), one per measure crossed, reusing
    // the segments that exist.
    virtual void RebuildSegments() = 0;
    // Fills each segment's extent and the lengths before and after it.
    virtual void LayoutSegments() = 0;
    // Whether the spanner has what it needs to exist.
    virtual bool IsComplete() const = 0;
    // Takes the end as start or end by its tag and becomes its partner; false when refused.
    virtual bool AttachEnd(CLongChunkEnd* pEnd) = 0;
    // A destroyed end tells its data, which forgets it.
    virtual void OnEndRemoved(CLongChunkEnd* pEnd);
    // A destroyed segment tells its data, which forgets it.
    virtual void OnSegmentRemoved(CLongChunk* /*pSegment*/) { }
    // The subtype a re-creation needs.
    virtual int GetCreationValue() const { return 0; }
    // Deletes the spanner, recorded when the transaction records.
    virtual bool Delete(CEditTransaction* pTransaction, int nOptions) = 0;
    virtual void CollectSegments(std::vector<CLongChunk*>& segments) const = 0;
    virtual CLongChunk* GetFirstSegment() const = 0;
    virtual CLongChunk* GetLastSegment() const = 0;
    // Whether the anchor is the spanner's first (last) segment; what a segment asks to know
    // whether it draws the spanner's start (end).
    virtual bool StemSpannerIsFirstAnchor(const CLongChunk* pAnchor) const;
    virtual bool IsLastAnchor(const CLongChunk* pAnchor) const;
    // Exactly three rows; row 0 one entry, row 1 two.
    virtual void PrepareLinks();
    // The record: frame, WriteBody, closed.
    virtual void Write(CZAVWriter& writer);
    virtual void WriteBody(CZAVWriter& writer);
    // After an end was moved.
    virtual void OnEndsMoved(CEditTransaction* /*pTransaction*/) { }
    // Vertical offset of the whole spanner.
    virtual int GetBasePitch() const { return 0; }
    virtual void SetBasePitchDirect(int /*nPitch*/) { }
    virtual bool ChangeBasePitch(CEditTransaction* pTransaction, int nPitch);
    virtual int GetProperty(int nIndex) const;
    virtual void SetPropertyDirect(int nIndex, int nValue);
    virtual int GetProperty0() const { return 0; }
    virtual void SetProperty0Direct(int /*nValue*/) { }
    virtual bool ChangeProperty0(CEditTransaction* pTransaction, int nValue);
    // -1: not bound to a voice.
    virtual int GetVoice() const { return -1; }
    virtual void SetVoiceDirect(int /*nVoice*/) { }
    // After the voice was set by the recorded change.
    virtual void OnVoiceChanged() { }
    virtual int GetStartExtension(int /*nSpacing*/) const { return 0; }
    virtual int GetEndExtension(int /*nSpacing*/) const { return 0; }
    virtual bool ChangeVoice(CEditTransaction* pTransaction, int nVoice);
    // Marked when it has no voice or one of the listed.
    virtual void MarkIfVoice(const int* pVoices, int nCount);
    // Pastes a copy (data and ends under new ids) onto a staff, the ends shifted by the offset.
    virtual void CopyTo(CStaff* /*pStaff*/, CEditTransaction* /*pTransaction*/,
        CPasteAssociationsMap* /*pPasteMap*/, int /*nExtra*/, int /*nOffset*/)
    {
    }
    // Copies the kind's properties from another spanner of the same kind.
    virtual void CopyPropertiesFrom(CEditTransaction* /*pTransaction*/, const CLongChunkData* /*pOther*/) { }
    virtual void UpdateMidi() { }
    // After an edit moved the ends: re-creates the spanner on the staff both ends now lie on, or
    // deletes it when they lie on different staves.
    virtual void Recreate(CEditTransaction* pTransaction);
    virtual void SetSegmentsHighlighted(bool bHighlighted);
    virtual CString GetUncommonName() const { return CString(); }
    virtual void SetUncommonNameDirect(const CString& /*strName*/) { }
    // The text a spanner shows (an accelerando's or crescendo's word as read from the page).
    void SetText(const CString& strText) { SetUncommonNameDirect(strText); }
    virtual bool SetUncommonName(CEditTransaction* pTransaction, const CString& strName);
    virtual bool HasUncommonName() const { return !GetUncommonName().IsEmpty(); }
    // Members bound without ends (the stems of a beam, the notes of a tie): the path level of the
    // member an association uses, and adding or removing one. None by default.
    virtual int GetMemberLevel() const { return MEMBER_NONE; }
    virtual bool AddMember(CChunk* /*pMember*/) { return false; }
    virtual bool RemoveMember(CChunk* /*pMember*/) { return false; }
    // The bound members in the spanner's order (the stems of a beam); none by default.
    virtual void CollectMembers(std::vector<CChunk*>& /*members*/) const { }
    // The member after (before) the given one in that order; null for the last (first) member and
    // for a chunk that is not a member.
    virtual CChunk* GetNextMember(const CChunk* pMember) const;
    virtual CChunk* GetPreviousMember(const CChunk* pMember) const;
    // Whether the spanner still makes sense (a beam: more than one bound chunk).
    virtual bool IsValid() const { return true; }
    // The value an ossia spanner gives the range of an ossia staff it covers; 0 for other kinds.
    virtual int GetOssiaValue() const { return 0; }
    // The bracket around a drag of one of the spanner's anchors: false when the move begins, true
    // when it has ended.
    virtual void SetMoving(bool bEnded) { m_bMoving = !bEnded; }
    bool IsMoving() const { return m_bMoving; }

    // The symbol kinds call the segments of a spanner its anchors (one per measure crossed) and
    // the protocol above by these names.
    void RebuildAnchors() { RebuildSegments(); }
    void UpdateExtents() { LayoutSegments(); }
    void CollectAnchors(std::vector<CLongChunk*>& anchors) const { CollectSegments(anchors); }
    CLongChunk* GetFirstAnchor() const { return GetFirstSegment(); }
    CLongChunk* GetLastAnchor() const { return GetLastSegment(); }
    void RemoveAnchor(CLongChunk* pAnchor) { OnSegmentRemoved(pAnchor); }
    void AfterEndMoved(CEditTransaction* pTransaction) { OnEndsMoved(pTransaction); }
    bool HasEnds() const { return IsComplete(); }
    // The edit operations set the stored values directly, bind members and paste by these names.
    void SetProperty(int nIndex, int nValue) { SetPropertyDirect(nIndex, nValue); }
    void SetBasePitch(int nPitch) { SetBasePitchDirect(nPitch); }
    void SetVoice(int nVoice) { SetVoiceDirect(nVoice); }
    bool AddChunk(CChunk* pMember) { return AddMember(pMember); }
    void PasteCopy(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap,
        int nExtra, int nOffset)
    {
        CopyTo(pStaff, pTransaction, pPasteMap, nExtra, nOffset);
    }
    void CopyProperties(CEditTransaction* pTransaction, const CLongChunkData* pOther)
    {
        CopyPropertiesFrom(pTransaction, pOther);
    }
    // Forgets the end as start or end and clears the end's link to this data; the end stays in
    // its measure.
    void DetachEnd(CLongChunkEnd* pEnd);

    // --- Upkeep ----------------------------------------------------------------------------------
    CStaff* GetStaff() const { return m_pStaff; }
    // True when already that staff; otherwise sets it and lets the staff list the spanner (out of
    // the list of the staff it had).
    bool SetStaff(CStaff* pStaff);
    // The staff pointer alone (the staff's own list keeping).
    void SetStaffPointer(CStaff* pStaff) { m_pStaff = pStaff; }
    CScore* GetScore() const;
    CMeasureChunk* GetStart() const { return m_pStart; }
    CMeasureChunk* GetEnd() const { return m_pEnd; }
    CLongChunkEnd* GetStartEnd() const;
    CLongChunkEnd* GetEndEnd() const;
    // Appends the segments to the list when given and takes them out of their measures, leaves the
    // staff, appends the data to the list when given and deletes it. The caller must not use it
    // afterwards.
    void Destroy(CScoreObjectList* pRemoved);
    // One group "Change chunk visibility" holding the hide operation.
    bool ChangeVisibility(CEditTransaction* pTransaction, bool bHidden);
    bool ChangeProperty(CEditTransaction* pTransaction, int nIndex, int nValue);
    // The staff's MIDI track re-renders its queued measures now.
    void FlushMidi();

    // Pending ids set by the importer of the old file layout.
    void SetStaffId(DWORD id);
    void SetEndIds(DWORD startId, DWORD endId);
    void AddBoundId(DWORD id);
    int GetBoundIdCount() const;

    // Creates an end (the tag registry's end role) with the id at the position in the measure and
    // hands it to this data (AttachEnd; kinds bound by members leave it without partner). False for
    // a tag outside the table or an id the measure holds.
    bool CreateEndDirect(CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition);
    // An end of that tag attached to the measure without partner (as a stored end of an unknown
    // partner is); null for a taken or zero id or a tag that is no end.
    static CLongChunkEnd* CreateLoneEndDirect(CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition);
    // The member joins (leaves) the spanner; false when the kind binds no members of that sort.
    bool AssociateDirect(CChunk* pMember);
    bool DeassociateDirect(CChunk* pMember);
    // The same as a recorded step when the transaction records, else directly. A kind whose
    // members belong to one spanner at a time takes the member from its old spanner first.
    virtual void Associate(CEditTransaction* pTransaction, CChunk* pMember);
    void Deassociate(CEditTransaction* pTransaction, CChunk* pMember);

protected:
    // Start and end as the kinds set them (their partner link is the kind's business).
    void SetStartDirect(CMeasureChunk* pStart) { m_pStart = pStart; }
    void SetEndDirect(CMeasureChunk* pEnd) { m_pEnd = pEnd; }
    // Whether the object is the end of row 1 at the index with the tag.
    bool IsLinkedEnd(const CScoreObject* pObject, int nIndex, DWORD tag) const;

private:
    friend class CLongChunkEnd;
    CMeasureChunk* m_pStart = nullptr;
    CMeasureChunk* m_pEnd = nullptr;
    CStaff* m_pStaff = nullptr;
    bool m_bHidden = false;
    bool m_bMoving = false;
    // Every end whose partner link names this data (also ends it does not hold as start or end), so
    // that none keeps the link after the data is gone.
    std::vector<CLongChunkEnd*> m_partneredEnds;
};

// Creates the spanner data of the tag (the tag registry's spanner-data role) with the id and the
// creation value and registers it with the staff. False for a tag outside the table or an id the
// staff holds already.
bool CreateLongChunkDataDirect(CStaff* pStaff, DWORD tag, DWORD id, int nCreationValue);
// Destroys the spanner (null: nothing); true.
bool DeleteLongChunkDirect(CLongChunkData* pData);

} // namespace qm
