// Pedal marks ("pedl"): the press sign (type 1) and the release sign (type 0) as simple measure
// symbols that sound as sustain-pedal controller events. Pedalling acts on the whole instrument,
// so each mark keeps a visitor ("pdv~", never stored) on every other staff of its grand-staff
// group, through which that staff's MIDI track receives the events too.
#pragma once

#include "score/model/simplemeasurechunk.h"
#include "score/symbols/controlchange.h"
#include "score/symbols/pedalmark.h"

#include <functional>
#include <vector>

namespace qm {

class CVisitingPedalChunk;

// The controller events of a pedal symbol: every voice slot 0-3 gets a release before each press,
// a change gets two releases and then a press. All on the sustain controller.
struct TPedalEvents
{
    enum Kind { NONE = 0, RELEASE = 4, PRESS = 8, CHANGE = 12 };
    static constexpr int SUSTAIN_CONTROLLER = 64;
    static int Count(Kind kind) { return int(kind); }
    static int Voice(Kind kind, int nIndex);
    static int Value(Kind kind, int nIndex);
};

// Moves a pedal symbol that a MIDI view moved: into its staff's measure of the MIDI measure's bar
// column when that is another, then to the position of the time (validated); nothing without a
// measure or a target measure.
void MovePedalToMidiTime(
    CMeasureChunk& chunk, CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime);

// Visitor upkeep shared by pedal marks and pedal steps: drops the visitors outside the owner's
// group or bar column, moves the rest to the owner's position and lets addVisitor add one to each
// measure of the group's column that lacks one.
void SyncPedalVisitors(CMeasureChunk& owner, const std::vector<CMeasureChunk*>& visitors,
    const std::function<void(CMeasure* pTarget)>& addVisitor);
// The new visitor of an owner in the measure: made by make with the next id of the score's counter
// (outside undo), then at the owner's position attached there. Null without a score counter.
CMeasureChunk* AddPedalVisitor(
    const CMeasureChunk& owner, CMeasure* pTarget, const std::function<CMeasureChunk*(DWORD id)>& make);

class CPedalBaseChunk : public CSimpleMeasureChunk, public IControlChange
{
public:
    static constexpr int TYPE_RELEASE = 0;
    static constexpr int TYPE_PRESS = 1;
    static constexpr int DEFAULT_POSITION = 0x087FF900;

    CPedalBaseChunk(DWORD tag, DWORD id, int nType);
    // The rendered events leave their MIDI measures.
    ~CPedalBaseChunk() override;

    int GetType() const { return GetKind(); }
    // Type and width factor together (3 for the press sign, 2 for the release sign, other types
    // keep the width).
    void SetType(int nType);
    void UpdateWidth() override;

    TPedalEvents::Kind GetEventKind() const
    {
        return GetType() == TYPE_PRESS ? TPedalEvents::PRESS : TPedalEvents::RELEASE;
    }
    int GetEventCount() const override { return TPedalEvents::Count(GetEventKind()); }
    int GetEventVoice(int nIndex) const override { return TPedalEvents::Voice(GetEventKind(), nIndex); }
    int GetController(int /*nIndex*/) const override { return TPedalEvents::SUSTAIN_CONTROLLER; }
    int GetEventValue(int nIndex) const override { return TPedalEvents::Value(GetEventKind(), nIndex); }
    // Pedal values follow the sign.
    void SetEventValue(CEditTransaction* /*pTransaction*/, int /*nIndex*/, int /*nValue*/) override { }
    int GetEventTime(int /*nIndex*/) const override { return GetTime(); }
};

class CPedalChunk : public CPedalBaseChunk, public IPedalMark
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_PRESS = 16532;
    static constexpr int TOOL_RELEASE = 16533;

    explicit CPedalChunk(DWORD id, int nType = TYPE_RELEASE);
    // The visitors leave their measures and go.
    ~CPedalChunk() override;

    // A pedal mark made through the simple-symbol insertion (recorded when the transaction
    // records); null when it is not there afterwards.
    static CPedalChunk* Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nType, int nPosition);

    // The visitors follow the owner's measure and position.
    bool Attach(CMeasure* pMeasure) override;
    void SetPositionDirect(int nPosition) override;
    // The visitors take a changed type too, so every staff of the group plays the same pedal.
    void UpdateWidth() override;
    void Reshare() override { SyncVisitors(); }
    void SyncVisitors();
    // A visitor of this mark in the measure, listed by the mark.
    CVisitingPedalChunk* AddVisitor(CMeasure* pTarget);
    void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) override
    {
        MovePedalToMidiTime(*this, pTransaction, pMidiMeasure, nTime);
    }

    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int /*nPaletteState*/) const override
    {
        return GetType() == TYPE_PRESS ? TOOL_PRESS : TOOL_RELEASE;
    }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    int GetStepsAbove() const override { return 1; }
    int GetStepsBelow() const override { return 1; }

    const std::vector<CVisitingPedalChunk*>& GetVisitors() const { return m_visitors; }
    // A visitor going tells its owner.
    void OnVisitorRemoved(CVisitingPedalChunk* pVisitor);

private:
    std::vector<CVisitingPedalChunk*> m_visitors;
};

// A pedal mark's copy on another staff of its group: answers the events from the type it copied
// and forwards moves to its owner. Never stored and not drawn.
class CVisitingPedalChunk : public CPedalBaseChunk
{
public:
    static const DWORD TAG;

    CVisitingPedalChunk(DWORD id, CPedalChunk* pOwner);
    ~CVisitingPedalChunk() override;

    CPedalChunk* GetOwner() const { return m_pOwner; }
    void ForgetOwner() { m_pOwner = nullptr; }
    bool IsNeverStored() const override { return true; }
    void Write(CZAVWriter& /*writer*/, bool /*bMarkedOnly*/) override { }
    void CollectObjects(CScoreObjectList& /*objects*/) override { }
    void MoveToTime(CEditTransaction* pTransaction, CMidiMeasure* pMidiMeasure, int nTime) override;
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
    // Deleting a visitor deletes nothing: it follows its owner.
    bool Delete(CEditTransaction* /*pTransaction*/) override { return false; }

private:
    CPedalChunk* m_pOwner;
};

} // namespace qm
