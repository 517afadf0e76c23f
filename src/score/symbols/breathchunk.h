// CBreathChunk: a breath mark ("brth"), a simple measure symbol without a kind of its own.
#pragma once

#include "score/model/simplemeasurechunk.h"

namespace qm {

class CBreathChunk : public CSimpleMeasureChunk
{
public:
    static const DWORD TAG;
    // 12 steps above the bottom staff line.
    static constexpr int DEFAULT_POSITION = 0x8800C00;

    explicit CBreathChunk(DWORD id, int nKind = 0);

    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // Forced; tool 16551 or 0 in delete mode; select mode; tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // One glyph unit wide.
    void UpdateWidth() override { SetWidth(1); }
};

} // namespace qm
