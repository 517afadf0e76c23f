// A spanner kind for the tests of the spanner base classes and operations (the real kinds come
// later). It borrows the slur's tags, which measures take as chunks: data "slu-" with the ends
// "slu[" and "slu]", one segment "slu~" per measure from the start's measure to the end's, a base
// pitch, property 0, a voice, an uncommon name and bound stems, all stored in its record. Under
// "tri-" it is the same kind binding no members. CTestSpannerKind registers the tags while it lives.
#pragma once

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/spannersegment.h"
#include "score/model/staff.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qm::test {

inline const DWORD kTestSpannerTag = MakeZAVTag("slu-");
inline const DWORD kTestPlainSpannerTag = MakeZAVTag("tri-");
inline const DWORD kTestSpannerStartTag = MakeZAVTag("slu[");
inline const DWORD kTestSpannerEndTag = MakeZAVTag("slu]");
inline const DWORD kTestSpannerSegmentTag = MakeZAVTag("slu~");

// Needed because the two classes refer to each other: a segment is built from its data, and the
// data creates and keeps segments.
class CTestSpannerData;

// One measure's share of a spanner. It holds a plain pointer back to the data, which the data
// clears through ForgetData before it drops the segment or is destroyed itself.
class CTestSpannerSegment : public TSpannerSegment<CLongChunk>
{
public:
    CTestSpannerSegment(CTestSpannerData* pData, DWORD id);

    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void PlaceDrawnObject(CDrawnObjectPool&, int, int, std::vector<int>&) override { }
    // The base layout places the data's handles.
    CLongChunkData* GetLayoutData() const override { return GetData(); }
};

// The measures hold the segments and this class only points at them. Bound members are kept as
// object ids rather than pointers, so each use has to look them up again with FindMember.
class CTestSpannerData : public CLongChunkData
{
public:
    CTestSpannerData(DWORD tag, DWORD id, int nCreationValue)
        : CLongChunkData(tag, id)
        , m_nCreationValue(nCreationValue)
    {
    }
    ~CTestSpannerData() override
    {
        // The segments are not deleted here. They may outlive the data inside their measures, so
        // they must stop pointing at it first.
        for (CTestSpannerSegment* pSegment : m_segments)
            pSegment->ForgetData();
    }

    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CTestSpannerData>(args.tag, args.id, args.nValue);
    }

    void Read(CZAVReader& reader) override
    {
        // Fields come back in exactly the order WriteBody puts them out, the base part first; a
        // field added to one must be added to the other at the same place.
        CLongChunkData::Read(reader);
        m_nCreationValue = int(reader.ReadU32());
        m_nBasePitch = int(reader.ReadU32());
        m_nProperty0 = int(reader.ReadU32());
        // A voice of -1 is written as 0xFFFFFFFF; going through a signed 32-bit type turns it back
        // into -1.
        m_nVoice = int(std::int32_t(reader.ReadU32()));
        reader.ReadCString(m_strName, ZAV_ENCODING_NATIVE);
        std::vector<DWORD> ids;
        reader.ReadIntVector(ids);
        m_members = ids;
    }
    void WriteBody(CZAVWriter& writer) override
    {
        CLongChunkData::WriteBody(writer);
        writer.Write(DWORD(m_nCreationValue), 4);
        writer.Write(DWORD(m_nBasePitch), 4);
        writer.Write(DWORD(m_nProperty0), 4);
        writer.Write(DWORD(m_nVoice), 4);
        writer.WriteCString(m_strName, ZAV_ENCODING_NATIVE);
        // The id list is written by hand as a two-byte count and four-byte ids, and Read takes it
        // back with ReadIntVector.
        writer.Write(DWORD(m_members.size()), 2);
        for (DWORD id : m_members)
            writer.Write(id, 4);
    }
    void AttachChild(CScoreObject* pObject) override
    {
        // Side 0 is tried with the start tag and side 1 with the end tag; an object that is
        // neither of this spanner's ends goes to the base class.
        for (int i = 0; i < 2; ++i) {
            if (IsLinkedEnd(pObject, i, i == 0 ? kTestSpannerStartTag : kTestSpannerEndTag)) {
                AttachEnd(dynamic_cast<CLongChunkEnd*>(pObject));
                return;
            }
        }
        CLongChunkData::AttachChild(pObject);
    }

    void RebuildSegments() override
    {
        // The new list is built first, reusing the segments of measures still covered, and
        // leftovers are removed afterwards. If a spanner over bars 1 to 3 is shortened to end in
        // bar 2, segments 1 and 2 stay the same objects and 3 goes.
        std::vector<CTestSpannerSegment*> kept;
        CMeasure* pFirst = GetStart() ? GetStart()->GetMeasure() : nullptr;
        CMeasure* pLast = GetEnd() ? GetEnd()->GetMeasure() : nullptr;
        CStaff* pStaff = pFirst ? pFirst->GetStaff() : nullptr;
        // Without both ends on one staff and in order, the list stays empty and all old segments
        // are removed. With the ends reversed, the walk below would miss the last measure and run
        // to the end of the staff.
        if (pStaff && pLast && pLast->GetStaff() == pStaff
            && pStaff->IndexOfMeasure(pFirst) <= pStaff->IndexOfMeasure(pLast)) {
            for (CMeasure* pMeasure = pFirst; pMeasure; pMeasure = pStaff->GetNextMeasure(pMeasure)) {
                auto it = std::find_if(m_segments.begin(), m_segments.end(),
                    [&](const CTestSpannerSegment* pSegment) { return pSegment->GetMeasure() == pMeasure; });
                CTestSpannerSegment* pSegment = it != m_segments.end() ? *it : nullptr;
                if (!pSegment) {
                    // A new segment carries the data's own object id, which is why FindMember has
                    // to pass over segments.
                    pSegment = new CTestSpannerSegment(this, GetObjectId());
                    pSegment->Attach(pMeasure);
                }
                kept.push_back(pSegment);
                if (pMeasure == pLast)
                    break;
            }
        }
        // The member list is replaced before anything is removed, and the loop runs over a copy,
        // because OnSegmentRemoved erases from m_segments.
        std::vector<CTestSpannerSegment*> old = m_segments;
        m_segments = kept;
        for (CTestSpannerSegment* pSegment : old) {
            if (std::find(kept.begin(), kept.end(), pSegment) != kept.end())
                continue;
            pSegment->ForgetData();
            // A segment in a measure has to leave through Detach; one without a measure has no
            // list to leave and is deleted directly.
            if (CMeasure* pMeasure = pSegment->GetMeasure())
                pSegment->Detach(pMeasure, true, nullptr);
            else
                delete pSegment;
        }
    }
    void LayoutSegments() override
    {
        // Two passes are needed, since the length after a segment depends on the total. With
        // lengths 30, 100 and 20, the middle segment gets 30 before it and 150 - 30 - 100 = 20
        // after it.
        int nBefore = 0;
        std::vector<int> lengths;
        for (CTestSpannerSegment* pSegment : m_segments) {
            const CMeasure* pMeasure = pSegment->GetMeasure();
            // Only the outer segments use the ends' positions; the others fill their measure's
            // content. A spanner within one bar has a single segment running from end to end.
            const int nFrom = pSegment->IsFirstSegment() ? GetStart()->GetX() : pMeasure->GetContentStart();
            const int nTo = pSegment->IsLastSegment()
                ? GetEnd()->GetX()
                : pMeasure->GetContentStart() + pMeasure->GetContentWidth();
            pSegment->SetExtent(nFrom, nTo);
            lengths.push_back(nTo - nFrom);
        }
        int nTotal = 0;
        for (int n : lengths)
            nTotal += n;
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            m_segments[i]->SetLengths(nBefore, nTotal - nBefore - lengths[i]);
            nBefore += lengths[i];
        }
    }
    bool IsComplete() const override { return GetStart() && GetEnd(); }
    bool AttachEnd(CLongChunkEnd* pEnd) override
    {
        if (!pEnd)
            return false;
        // The end's tag decides which side it takes. Any other tag is refused before either side
        // or the partner link changes.
        if (pEnd->GetTag() == kTestSpannerStartTag)
            SetStartDirect(pEnd);
        else if (pEnd->GetTag() == kTestSpannerEndTag)
            SetEndDirect(pEnd);
        else
            return false;
        pEnd->SetPartner(this);
        return true;
    }
    void OnSegmentRemoved(CLongChunk* pSegment) override
    {
        // Only the pointer is taken out; the segment itself is not deleted, and an unknown pointer
        // changes nothing.
        m_segments.erase(std::remove(m_segments.begin(), m_segments.end(), pSegment), m_segments.end());
    }
    int GetCreationValue() const override { return m_nCreationValue; }
    // As a kind's delete hook: values back to those of a new spanner, members and ends removed,
    // then the data.
    bool Delete(CEditTransaction* pTransaction, int /*nOptions*/) override
    {
        // With nothing being recorded there is no need to reset values first. Ends go before the
        // data, and the object is not touched after the final call.
        if (!pTransaction || !pTransaction->IsRecording()) {
            for (CLongChunkEnd* pEnd : { GetStartEnd(), GetEndEnd() }) {
                if (pEnd)
                    pEnd->DeleteDirect();
            }
            return DeleteLongChunkDirect(this);
        }
        // Each reset is a step of its own in the transaction, so undoing brings the values back
        // one by one. The targets are the defaults of the fields below; the creation value is left
        // alone.
        ChangeVoice(pTransaction, -1);
        pTransaction->Execute(std::make_unique<COpHideLongChunk>(this, false));
        ChangeBasePitch(pTransaction, 0);
        ChangeProperty(pTransaction, 0, 0);
        SetUncommonName(pTransaction, CString());
        // Both pointers are copied into the list before the loop starts, so removing the first end
        // does not affect reaching the second.
        for (CLongChunkEnd* pEnd : { GetStartEnd(), GetEndEnd() }) {
            if (pEnd)
                pTransaction->Execute(std::make_unique<COpLongChunkEndDel>(pEnd));
        }
        // A copy, because RemoveMember erases from m_members. Ids no longer found on the staff are
        // skipped.
        const std::vector<DWORD> members = m_members;
        for (DWORD id : members) {
            if (CChunk* pMember = FindMember(id))
                pTransaction->Execute(std::make_unique<COpLongChunkDeassociate>(this, pMember));
        }
        return pTransaction->Execute(std::make_unique<COpLongChunkDel>(this));
    }
    void CollectSegments(std::vector<CLongChunk*>& segments) const override
    {
        segments.insert(segments.end(), m_segments.begin(), m_segments.end());
    }
    CLongChunk* GetFirstSegment() const override { return m_segments.empty() ? nullptr : m_segments.front(); }
    CLongChunk* GetLastSegment() const override { return m_segments.empty() ? nullptr : m_segments.back(); }
    int GetBasePitch() const override { return m_nBasePitch; }
    void SetBasePitchDirect(int nPitch) override { m_nBasePitch = nPitch; }
    int GetProperty0() const override { return m_nProperty0; }
    void SetProperty0Direct(int nValue) override { m_nProperty0 = nValue; }
    int GetVoice() const override { return m_nVoice; }
    void SetVoiceDirect(int nVoice) override { m_nVoice = nVoice; }
    // Counts the calls and does nothing else, so a test can tell whether a voice change was
    // announced.
    void OnVoiceChanged() override { ++m_nVoiceChanges; }
    // The two sides use different factors, so swapping them shows: a spacing of 10 gives 20 at the
    // start and 30 at the end.
    int GetStartExtension(int nSpacing) const override { return nSpacing * 2; }
    int GetEndExtension(int nSpacing) const override { return nSpacing * 3; }
    CString GetUncommonName() const override { return m_strName; }
    void SetUncommonNameDirect(const CString& strName) override { m_strName = strName; }
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override
    {
        if (!pOther)
            return;
        // Every value goes through its change method with the transaction instead of being stored
        // directly. Bound members and the creation value are not copied.
        ChangeBasePitch(pTransaction, pOther->GetBasePitch());
        ChangeProperty(pTransaction, 0, pOther->GetProperty(0));
        ChangeVoice(pTransaction, pOther->GetVoice());
        SetUncommonName(pTransaction, pOther->GetUncommonName());
    }
    int GetMemberLevel() const override { return GetTag() == kTestSpannerTag ? MEMBER_STEM : MEMBER_NONE; }
    bool AddMember(CChunk* pMember) override
    {
        // Null and an id already in the list are refused, so each member appears once.
        if (!pMember
            || std::find(m_members.begin(), m_members.end(), pMember->GetObjectId()) != m_members.end())
            return false;
        m_members.push_back(pMember->GetObjectId());
        return true;
    }
    bool RemoveMember(CChunk* pMember) override
    {
        // Null is treated like a member that is not in the list, so both cases return false below.
        auto it = pMember ? std::find(m_members.begin(), m_members.end(), pMember->GetObjectId())
                          : m_members.end();
        if (it == m_members.end())
            return false;
        m_members.erase(it);
        return true;
    }

    const std::vector<CTestSpannerSegment*>& Segments() const { return m_segments; }
    // A member by id among the staff's chunks and the chunks they hold.
    CChunk* FindMember(DWORD id) const
    {
        CStaff* pStaff = GetStaff();
        for (int b = 0; pStaff && b < pStaff->GetMeasureCount(); ++b) {
            const CMeasure* pMeasure = pStaff->GetMeasure(b);
            // A missing measure gives an empty list and is passed over. The conditional yields a
            // temporary vector, so the loop walks a copy of the chunks.
            for (CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>()) {
                if (pChunk->IsSpannerSegment())
                    continue;
                // The chunk itself is tried before the chunks it holds, which is how a stem inside
                // another chunk is found.
                if (CChunk* pFound = pChunk->GetObjectId() == id ? pChunk : pChunk->FindChild(id))
                    return pFound;
            }
        }
        return nullptr;
    }

    int m_nCreationValue = 0;
    int m_nBasePitch = 0;
    int m_nProperty0 = 0;
    int m_nVoice = -1;
    int m_nVoiceChanges = 0;
    CString m_strName;
    std::vector<DWORD> m_members;

private:
    // One segment per covered measure in staff order, as RebuildSegments leaves them; the first
    // and last are taken from the two ends of this list.
    std::vector<CTestSpannerSegment*> m_segments;
};

// Defined only here because the data class must be complete before a pointer to it can convert to
// its base class.
inline CTestSpannerSegment::CTestSpannerSegment(CTestSpannerData* pData, DWORD id)
    : TSpannerSegment(kTestSpannerSegmentTag, pData, id)
{
}

inline std::unique_ptr<CScoreObject> MakeTestSpannerEnd(const CScoreObjectCreateArgs& args)
{
    // One factory serves both ends; the tag it passes on is what AttachEnd later uses to tell
    // start from end.
    return std::make_unique<CLongChunkEnd>(args.tag, args.id);
}

// The test kind's tags in the registry while it lives.
struct CTestSpannerKind
{
    CScoreObjectRegistry::CScopedOverride data { kTestSpannerTag, &CTestSpannerData::Make,
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA };
    CScoreObjectRegistry::CScopedOverride plain { kTestPlainSpannerTag, &CTestSpannerData::Make,
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_DATA };
    CScoreObjectRegistry::CScopedOverride start { kTestSpannerStartTag, &MakeTestSpannerEnd,
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_END };
    CScoreObjectRegistry::CScopedOverride end { kTestSpannerEndTag, &MakeTestSpannerEnd,
        SCORE_ROLE_RECORD | SCORE_ROLE_LONG_CHUNK_END };
};

// A spanner of the test kind on the staff from (first, start position) to (last, end position),
// built directly; its segments are rebuilt and laid out.
inline CTestSpannerData* AddTestSpanner(CStaff* pStaff, CEditTransaction& transaction, CMeasure* pFirst,
    int nStart, CMeasure* pLast, int nEnd, DWORD tag = kTestSpannerTag)
{
    // The transaction only supplies fresh object ids here; the spanner is built directly and not
    // through recorded steps.
    const DWORD id = transaction.NewObjectId();
    if (!CreateLongChunkDataDirect(pStaff, tag, id, 0))
        return nullptr;
    // The cast is not checked, so a CTestSpannerKind must be alive for the tag to produce this
    // class.
    auto* pData = dynamic_cast<CTestSpannerData*>(pStaff->FindLongChunkData(id));
    // Passing null for a measure leaves that end out, which gives an incomplete spanner without
    // segments.
    if (pFirst)
        pData->CreateEndDirect(pFirst, kTestSpannerStartTag, transaction.NewObjectId(), nStart);
    if (pLast)
        pData->CreateEndDirect(pLast, kTestSpannerEndTag, transaction.NewObjectId(), nEnd);
    // Both ends must be in place by now, and rebuilding comes first because the layout only
    // measures segments that already exist.
    pData->RebuildSegments();
    pData->LayoutSegments();
    return pData;
}

} // namespace qm::test
