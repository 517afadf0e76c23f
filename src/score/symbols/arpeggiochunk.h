// CArpeggioChunk: the arpeggio sign of a chord ("arpg"), a wavy line left of a vertical event.
// Arpeggios of neighbouring staves connect into one chain, drawn as one line by its lowest member
// and played as one rolled chord through each member's MIDI arpeggio.
#pragma once

#include "score/model/chunk.h"
#include "score/model/verticaleventchunk.h"

#include <functional>
#include <memory>

namespace qm {

class CEditTransaction;
class CMidiArpeggio;
class CPasteAssociationsMap;

class CArpeggioChunk : public CChunk, public IEventArpeggio
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_ID = 16556;
    static constexpr int KIND_PLAIN = 0;
    static constexpr int KIND_ARROW = 1;
    // The top of a new arpeggio: every note lies below it.
    static constexpr int TOP_ALL = 0x7FFFFFFF;
    static constexpr int DEFAULT_ROLL_VALUE = 32;
    // The drag handles.
    static constexpr int HANDLE_TOP = 0;
    static constexpr int HANDLE_BOTTOM = 1;

    CArpeggioChunk(DWORD id, int nKind);
    // Leaves its event and its neighbours (they rebuild their MIDI).
    ~CArpeggioChunk() override;

    // The first score-object flag (the selection) goes to the whole chain.
    void Select() override;
    void Deselect() override;

    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void PrepareLinks() override;
    void AttachChild(CScoreObject* pObject) override;
    bool IsOwned() const override;

    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // The top handle unless connected above, the bottom one unless connected below; the handle's
    // kind is the index OnDrag receives.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // Without draw-all only the lowest arpeggio of a chain draws, the whole line.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    bool Delete(CEditTransaction* pTransaction) override;
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    int GetToolId(int /*nPaletteState*/) const override { return TOOL_ID; }

    // IEventArpeggio: the neighbours are the arpeggios above (left) and below (right).
    void UpdateMidi() override;
    IEventArpeggio* GetLeftNeighbour() const override { return m_pAbove; }
    IEventArpeggio* GetRightNeighbour() const override { return m_pBelow; }
    CVerticalEventChunk* GetEvent() const override { return m_pEvent; }
    bool ChangeProperty(CEditTransaction* pTransaction, int nValue) override
    {
        return ChangePropertyValue(pTransaction, nValue);
    }

    // A new arpeggio with a new id on the event, through COpArpeggioIns when recording.
    static CArpeggioChunk* Insert(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nKind);
    void AttachToVerticalEvent(CVerticalEventChunk* pEvent);
    void DetachFromVerticalEvent(bool bDelete);

    // Direct forms, the only code that changes an arpeggio.
    void Connect(CArpeggioChunk* pBelow, bool bBothWays);
    // Breaks the link between this arpeggio and the one below it.
    void DisconnectBelow();
    void SetPitchRange(int nTop, int nBottom);
    void SetPropertyValue(int nValue);
    // Recorded forms. A connection fails across bar columns.
    bool ConnectRecorded(CEditTransaction* pTransaction, CArpeggioChunk* pBelow);
    // The arpeggio tool's record that this one continues into the next one below.
    bool ChangeConnection(CEditTransaction* pTransaction, CArpeggioChunk* pNext)
    {
        return ConnectRecorded(pTransaction, pNext);
    }
    bool Disconnect(CEditTransaction* pTransaction, CArpeggioChunk* pNeighbour);
    bool ChangePitches(CEditTransaction* pTransaction, int nTop, int nBottom);
    // The playing spread, recorded (the property dialog's SetValue).
    bool ChangePropertyValue(CEditTransaction* pTransaction, int nValue);

    // A copy on the target event with the same range, roll value and the chain links to the
    // members pasted already.
    CArpeggioChunk* PasteCopy(
        CVerticalEventChunk* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const;
    // The event of this arpeggio and of every arpeggio above and below it.
    void ForEachChainVerticalEvent(const std::function<void(CVerticalEventChunk*)>& apply) const;
    // The widest accidental room of the chain's events plus 2, so that the chain lines up.
    int GetChainOffset() const;
    // The horizontal extent left of x (start, end) and the anchor for the unit.
    bool PlaceDrawnObject(
        int x, int nUnit, int& nLeft, int& nRight, int& nTopWord, int& nBottomWord) const override;

    int GetKind() const { return m_nKind; }
    int GetTop() const { return m_nTop; }
    int GetBottom() const { return m_nBottom; }
    int GetPropertyValue() const { return m_nRollValue; }
    CArpeggioChunk* GetAbove() const { return m_pAbove; }
    CArpeggioChunk* GetBelow() const { return m_pBelow; }
    CMidiArpeggio* GetMidiArpeggio() const { return m_pMidi.get(); }
    // Whether the note position lies in the covered range (open towards connected sides).
    bool Covers(int nStep) const;

private:
    int GetOwnAccidentalRoom() const;
    const CArpeggioChunk* GetTopmost() const;

    int m_nKind;
    CArpeggioChunk* m_pAbove = nullptr;
    CArpeggioChunk* m_pBelow = nullptr;
    CVerticalEventChunk* m_pEvent = nullptr;
    int m_nTop = TOP_ALL;
    int m_nBottom = 0;
    int m_nRollValue = DEFAULT_ROLL_VALUE;
    std::unique_ptr<CMidiArpeggio> m_pMidi;
};

} // namespace qm
