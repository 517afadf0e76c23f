// Pedal lines: a bracket under the staff with a start hook, a notch at every pedal change and an
// end hook. The line's data (CLongPedalChunkData, "ped-") keeps its steps (CLongPedalStepChunk,
// "ped^": the press, each change, the release) sorted in score order; one segment
// (CLongPedalChunk, "ped~") per measure from the first step's to the last step's is rebuilt from
// them and never stored. Each step keeps a visitor ("lpv~") on the other staves of its grand-staff
// group, so that their tracks sound the pedal too.
#pragma once

#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/spannersegment.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/pedalchunk.h"

#include <vector>

namespace qm {

class CLongPedalChunkData;
class CLongPedalStepChunk;
class CLongPedalStepVisitingChunk;

class CLongPedalChunk : public TSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_NOTCHED = 16534;
    static constexpr int TOOL_STRAIGHT = 16535;

    CLongPedalChunk(CLongPedalChunkData* pLine, DWORD id);

    CLongPedalChunkData* GetLine() const;
    // The line's steps that lie in this segment's measure, in the line's order.
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    void ClearSteps() { m_steps.clear(); }
    void AddStep(CLongPedalStepChunk* pStep) { m_steps.push_back(pStep); }

    // Style 7: the straight form; other styles: the notched bracket, a notch at every step that is
    // neither the line's first nor its last.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // From start x to end x, from the line position to the hook end; the reference x is start x.
    void PlaceDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices) override;
    CLongChunkData* GetLayoutData() const override { return nullptr; }
    // The handles are the steps': the first and the last step each offer one on the line (moving
    // the line and the step) and one at the hook end (the hook height and the step); a step
    // between them offers one halfway up the hook that moves only the step.
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;

private:
    std::vector<CLongPedalStepChunk*> m_steps;
};

class CLongPedalChunkData : public CLongChunkData
{
public:
    static const DWORD TAG;
    static constexpr int STYLE_PASTED = 0;
    static constexpr int STYLE_STRAIGHT = 7;
    static constexpr int STYLE_NOTCHED = 8;
    static constexpr int DEFAULT_LINE_POSITION = 0x087FF000;
    static constexpr int DEFAULT_HOOK_HEIGHT = 0x900;

    CLongPedalChunkData(DWORD id, int nStyle);
    // Segments and steps forget the line.
    ~CLongPedalChunkData() override;

    // The spanner body, then style (16 bits), line position, hook height and the step ids (kept in
    // the bound row until linking).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;
    // The staff, and the steps the bound row names.
    void AttachChild(CScoreObject* pObject) override;

    // A line made of recorded steps: the data in the first measure's staff, a step at the first and
    // one at the last place. Null when the data cannot be made. (The pedal line tools'
    // CreatePedalLine.)
    static CLongPedalChunkData* Create(CEditTransaction* pTransaction, int nStyle, CMeasure* pFirst,
        int nFirstPosition, CMeasure* pLast, int nLastPosition);

    void RebuildSegments() override;
    // The line's anchors rebuilt (then laid out), its copy pasted and its properties copied, by
    // the names the pedal editing uses.
    using CLongChunkData::CopyProperties;
    using CLongChunkData::PasteCopy;
    using CLongChunkData::RebuildAnchors;
    using CLongChunkData::UpdateExtents;
    void LayoutSegments() override;
    bool IsComplete() const override { return true; }
    bool AttachEnd(CLongChunkEnd* /*pEnd*/) override { return false; }
    void OnEndRemoved(CLongChunkEnd* pEnd) override;
    void OnSegmentRemoved(CLongChunk* pSegment) override;
    // One group "Delete pedal": line position and hook height recorded again, every step leaves
    // the line and is deleted, then the line goes.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    void CollectSegments(std::vector<CLongChunk*>& segments) const override;
    CLongChunk* GetFirstSegment() const override;
    CLongChunk* GetLastSegment() const override;
    int GetCreationValue() const override { return m_nStyle; }
    int GetBasePitch() const override { return m_nLinePosition; }
    void SetBasePitchDirect(int nPitch) override { m_nLinePosition = nPitch; }
    int GetProperty0() const override { return m_nHookHeight; }
    void SetProperty0Direct(int nValue) override { m_nHookHeight = nValue; }
    int GetMemberLevel() const override { return MEMBER_EVENT; }
    // A step joins: appended, the steps re-sorted, the step's line set.
    bool AddMember(CChunk* pMember) override;
    bool RemoveMember(CChunk* pMember) override;
    void CollectMembers(std::vector<CChunk*>& members) const override;
    // A line has steps, not two ends: it goes with a copy when it is selected, when a step is
    // marked or its measure is selected whole, and then takes every step along.
    bool UpdateMarked() override;
    // A copy keeping the style, with the properties and a step at each source step's place in the
    // target staff (shifted by the offset, carried into later measures).
    void CopyTo(CStaff* pStaff, CEditTransaction* pTransaction, CPasteAssociationsMap* pPasteMap, int nExtra,
        int nOffset) override;
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    int GetStyle() const { return m_nStyle; }
    void SetStyle(int nStyle) { m_nStyle = nStyle; }
    // A pasted line of style 0 draws as the notched bracket.
    bool IsStraight() const { return m_nStyle == STYLE_STRAIGHT; }
    int GetHookEnd() const { return m_nLinePosition + m_nHookHeight; }
    int GetLength() const { return m_nLength; }
    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    const std::vector<CLongPedalChunk*>& GetSegments() const { return m_segments; }
    // The step's place: first, last (not also first) or intermediate; none when not listed.
    TPedalEvents::Kind GetStepKind(const CLongPedalStepChunk* pStep) const;
    bool IsInnerStep(const CLongPedalStepChunk* pStep) const;

private:
    void SortSteps();
    // The steps other than the one given (none: every step) sound again by their places.
    void RenderOtherSteps(const CLongPedalStepChunk* pChanged);

    int m_nStyle;
    int m_nLinePosition = DEFAULT_LINE_POSITION;
    int m_nHookHeight = DEFAULT_HOOK_HEIGHT;
    int m_nLength = 1;
    std::vector<CLongPedalStepChunk*> m_steps;
    std::vector<CLongPedalChunk*> m_segments;
};

class CLongPedalStepChunk : public CLongChunkEnd, public IControlChange, public IPedalMark
{
public:
    static const DWORD TAG;
    enum DragFlags { DRAG_STEP = 1, DRAG_LINE = 2, DRAG_HOOK = 4 };
    // Placement kinds of the handles at the line's two ends and of those between them.
    static constexpr int END_HANDLE_KIND = 3;
    static constexpr int INNER_HANDLE_KIND = 2;

    explicit CLongPedalStepChunk(DWORD id);
    ~CLongPedalStepChunk() override;

    // A recorded step of the line at the place: the insertion, then the association (the pedal
    // change tool's InsertPedalChange).
    static CLongPedalStepChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, CLongPedalChunkData* pLine);

    CLongPedalChunkData* GetLine() const;
    // The rendered events go, the line is stored, and inside a line the step and its visitors sound
    // again by their new place.
    void SetLine(CLongPedalChunkData* pLine);
    // Renders the step's controller events and its visitors' into their MIDI measures, where the
    // measures have them.
    void RenderControlEvents();
    // Leaves the line (recorded), then goes as a measure chunk.
    bool DeleteStep(CEditTransaction* pTransaction);
    // Deleting a step deletes its line.
    bool Attach(CMeasure* pMeasure) override;
    void SetPositionDirect(int nPosition) override;
    void Reshare() override { SyncVisitors(); }
    void SyncVisitors();
    // A visitor of this step in the measure, listed by the step.
    CLongPedalStepVisitingChunk* AddVisitor(CMeasure* pTarget);
    const std::vector<CLongPedalStepVisitingChunk*>& GetVisitors() const { return m_visitors; }
    void OnVisitorRemoved(CLongPedalStepVisitingChunk* pVisitor);
    // Flag 2 moves the whole line to y, flag 4 sets the hook height to y less the line position,
    // flag 1 moves the step to x; each one undoable change, and a handle may carry two.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;

    TPedalEvents::Kind GetEventKind() const;
    int GetEventCount() const override { return TPedalEvents::Count(GetEventKind()); }
    int GetEventVoice(int nIndex) const override { return TPedalEvents::Voice(GetEventKind(), nIndex); }
    int GetController(int /*nIndex*/) const override { return TPedalEvents::SUSTAIN_CONTROLLER; }
    int GetEventValue(int nIndex) const override { return TPedalEvents::Value(GetEventKind(), nIndex); }
    void SetEventValue(CEditTransaction* /*pTransaction*/, int /*nIndex*/, int /*nValue*/) override { }
    int GetEventTime(int /*nIndex*/) const override { return GetTime(); }
    void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) override
    {
        MovePedalToMidiTime(*this, pTransaction, pMidiMeasure, nTime);
    }

private:
    std::vector<CLongPedalStepVisitingChunk*> m_visitors;
};

// A pedal step's copy on another staff of its group: every answer is its owner's. Never stored.
class CLongPedalStepVisitingChunk : public CMeasureChunk, public IControlChange
{
public:
    static const DWORD TAG;

    CLongPedalStepVisitingChunk(DWORD id, CLongPedalStepChunk* pOwner);
    ~CLongPedalStepVisitingChunk() override;

    CLongPedalStepChunk* GetOwner() const { return m_pOwner; }
    void ForgetOwner() { m_pOwner = nullptr; }
    bool IsNeverStored() const override { return true; }
    void Write(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) override { }
    void CollectObjects(CScoreObjectList& /*objects*/) override { }
    bool Delete(CEditTransaction* /*pTransaction*/) override { return false; }
    void Draw(
        CScorePainter& /*painter*/, CDrawnObject* /*pDrawnObject*/, int /*nFlags*/, int /*nExtra*/) override
    {
    }
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    bool AcceptsTool(DWORD /*modeFlags*/, int /*nToolId*/, int /*nOptions*/) const override { return false; }
    void BuildDrawnObject(CDrawnObjectPool& /*pool*/, int /*nXOffset*/, int /*nUnitWidth*/,
        std::vector<int>& /*indices*/, int /*nExtra*/) override
    {
    }

    int GetEventCount() const override { return m_pOwner ? m_pOwner->GetEventCount() : 0; }
    int GetEventVoice(int nIndex) const override { return m_pOwner ? m_pOwner->GetEventVoice(nIndex) : -1; }
    int GetController(int nIndex) const override { return m_pOwner ? m_pOwner->GetController(nIndex) : 0; }
    int GetEventValue(int nIndex) const override { return m_pOwner ? m_pOwner->GetEventValue(nIndex) : 0; }
    void SetEventValue(CEditTransaction* pTransaction, int nIndex, int nValue) override
    {
        if (m_pOwner)
            m_pOwner->SetEventValue(pTransaction, nIndex, nValue);
    }
    int GetEventTime(int nIndex) const override { return m_pOwner ? m_pOwner->GetEventTime(nIndex) : 0; }
    void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) override
    {
        if (m_pOwner)
            m_pOwner->MoveToTime(pTransaction, pMidiMeasure, nTime);
    }

private:
    CLongPedalStepChunk* m_pOwner;
};

} // namespace qm
