// The ossia: COssiaChunkData "oss-" with its ends "oss[" and "oss]" and one segment COssiaChunk
// "oss~" per measure marks the stretch of an ossia staff that is shown. It has no voice, kind,
// height, text or sound, and its segments draw nothing: the page layout asks them where the ossia
// staff shows, by the spanner's id.
#pragma once

#include "score/symbols/endedspanner.h"

namespace qm {

class COssiaChunk : public TEndedSpannerSegment<CLongChunk>
{
public:
    static const DWORD TAG;
    COssiaChunk(CLongChunkData* pData, IEndedSpanner* pKind, DWORD id);
};

class COssiaChunkData : public TEndedSpannerData<CLongChunkData>
{
public:
    static const DWORD TAG;
    static const TSpannerTags TAGS;
    static constexpr int BASE_PITCH = 0x8800400;
    // Ends closer than this to a bar edge snap to it (5 % and 95 % of the bar).
    static constexpr int SNAP_START = 1638;
    static constexpr int SNAP_END = 31130;
    static constexpr int BAR_END = 32767;

    explicit COssiaChunkData(DWORD id, int nValue = 0);

    // Data, start and end under three new ids, recorded when the transaction records.
    static COssiaChunkData* Create(CEditTransaction* pTransaction, CMeasure* pStartMeasure,
        int nStartPosition, CMeasure* pEndMeasure, int nEndPosition);

    // The middle line, fixed; no voice.
    int GetBasePitch() const override { return BASE_PITCH; }
    void SetBasePitchDirect(int /*nPitch*/) override { }
    bool ChangeBasePitch(CEditTransaction* /*pTransaction*/, int /*nPitch*/) override { return true; }
    int GetVoice() const override { return -1; }
    void SetVoiceDirect(int /*nVoice*/) override { }
    int GetEndOverhang(int /*nSpacing*/) const override { return 0; }
    // The layout finds the spanner by this id.
    int GetOssiaValue() const override { return int(GetObjectId()); }

    // After an end was dragged: ends near a bar edge snap to it, and a start that is not before its
    // end in the same measure changes places with it.
    void OnEndsMoved(CEditTransaction* pTransaction) override;
    // A group without a name of its own (the caller's step names it): the ends, then the data.
    bool Delete(CEditTransaction* pTransaction, int nOptions) override;

    void DrawSegment(CScorePainter& /*painter*/, CLongChunk* /*pSegment*/, CDrawnObject* /*pDrawnObject*/,
        int /*nFlags*/) override
    {
    }
    int GetSegmentToolId() const override { return 0; }
    // Only in select mode, and never forced.
    bool SegmentAcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

protected:
    CLongChunk* CreateAnchor() override;
    bool CollectsStems() const override { return false; }
    // From the bar's edge when the start is at 0 (the end at the bar's end).
    bool TakesStartX() const override;
    bool TakesEndX() const override;
};

} // namespace qm
