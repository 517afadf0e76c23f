// The tempo spanners: a gradual change of the playback tempo between two points of a staff, from a
// begin to an end percent of the tempo in force where it starts. CAccelerandoChunkData "acc-" (kind
// 3 accel., 4 decel., 9 rit.) with its ends "acc[" and "acc]" and one segment CAccelerandoChunk
// "acc~" per measure. The vertical events under it (all voices) give their notes to a
// CMidiAccelerando group, which writes the tempo ramp.
#pragma once

#include "score/symbols/endedspanner.h"

namespace qm {

class CMidiAccelerando;

class CAccelerandoChunk : public TEndedSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    CAccelerandoChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
};

// What every tempo spanner holds: the base pitch, begin and end, the vertical events under it and
// the MIDI group of their notes.
class CTempoChunkData : public TEndedSpannerData<CLongChunkData>
{
public:
    static constexpr int DEFAULT_BASE_PITCH = 0x8801000;

    CTempoChunkData(const TSpannerTags& tags, DWORD id);
    // Takes itself off the lists of the events under it.
    ~CTempoChunkData() override;
    CTempoChunkData(const CTempoChunkData&) = delete;
    CTempoChunkData& operator=(const CTempoChunkData&) = delete;

    int GetBegin() const { return m_nBegin; }
    int GetEnd() const { return m_nEnd; }
    // Store the value; the ramp takes it and its measures re-render.
    void SetBegin(int nValue);
    void SetEnd(int nValue);
    // Tempo spanners are not bound to a voice.
    int GetVoice() const override { return -1; }
    void SetVoiceDirect(int /*nVoice*/) override { }
    // The stems of every voice, then the vertical events (RebuildVerticalEvents).
    void RebuildStems() override;
    // Every listed event leaves, then every vertical event from the start up to (not including)
    // the end joins.
    void RebuildVerticalEvents();
    // Every listed event leaves the spanner and forgets it.
    void ClearVerticalEvents();
    const std::vector<CVerticalEventChunk*>& GetVerticalEvents() const { return m_events; }
    // An event joins the list (once) and lists the spanner back. The notes reach the MIDI group
    // through the stems collected beside the events.
    void AddVerticalEvent(CVerticalEventChunk* pEvent);
    // An event leaves the list (one under the spanner that is going away, too); the list keeps the
    // others in order.
    void RemoveVerticalEvent(CVerticalEventChunk* pEvent);
    // Sets (clears) the highlight mark of every listed event.
    void MarkVerticalEvents(bool bSet);
    CMidiAccelerando* GetMidiAccelerando() const;
    // MIDI ticks of the part: where the first vertical event under it starts, and where the last
    // one's longest voice ends; 0 without events or without MIDI systems.
    long long GetStartTick() const;
    long long GetEndTick() const;
    // The group takes the notes again and the ramp its span and percentages.
    void UpdateMidi() override;

protected:
    int m_nBegin = 100;
    int m_nEnd = 150;

private:
    // The ramp takes the span of the events and the current percentages.
    void UpdateRamp();

    std::vector<CVerticalEventChunk*> m_events;
};

class CAccelerandoChunkData : public CTempoChunkData
{
public:
    static const DWORD TAG;
    static const TSpannerTags TAGS;
    enum Kind { KIND_ACCELERANDO = 3, KIND_DECELERATION = 4, KIND_RITENUTO = 9 };
    static constexpr int UNCOMMON_NAME_VERSION = 577;

    // The three kinds take their begin and end from the settings; any other kind is an
    // accelerando of 100 to 150 percent until the record is read.
    CAccelerandoChunkData(DWORD id, int nKind);

    // The start and end at the positions with the kind; the caller names the step.
    static CAccelerandoChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition, int nKind);

    // The base body, u32 base pitch, u16 kind, begin and end, and (from 577) the text.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer) override;

    int GetKind() const { return m_nKind; }
    int GetCreationValue() const override { return m_nKind; }
    CString GetUncommonName() const override { return m_strName; }
    void SetUncommonNameDirect(const CString& strName) override { m_strName = strName; }

    // One step "Accelerando/descelerando properties".
    bool ChangeBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd);
    // "Delete accelerando", "Delete rittenuto" or "Delete descelerando": begin and end, base pitch,
    // visibility and text recorded for undo, the ends, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;
    // Base pitch, begin and end, text.
    void CopyPropertiesFrom(CEditTransaction* pTransaction, const CLongChunkData* pOther) override;

    void GetPlacementBand(int& nBelow, int& nAbove) const override
    {
        nBelow = 256;
        nAbove = 512;
    }
    // The word (or the text) on the first piece; the dashed continuation when the drawing flags
    // ask for it.
    void DrawSegment(
        CScorePainter& painter, CLongChunk* pSegment, CDrawnObject* pDrawnObject, int nFlags) override;
    int GetSegmentToolId() const override;
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

protected:
    CLongChunk* CreateAnchor() override;

private:
    // Begin and end, recorded or directly.
    void RecordBeginEnd(CEditTransaction* pTransaction, int nBegin, int nEnd);

    int m_nKind = KIND_ACCELERANDO;
    CString m_strName;
};

} // namespace qm
