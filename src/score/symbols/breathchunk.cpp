/*
 * Registers a factory for breath marks under their tag, building each from an id and a value, and
 * supplies the mark's drawing, palette tool and tool matching.
 */
#include "score/symbols/breathchunk.h"

#include "framework/io/zavformat.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/palettemodes.h"

namespace qm {

const DWORD CBreathChunk::TAG = MakeZAVTag("brth");

QM_REGISTER_SCORE_CLASSES(CBreathChunk)
{
    registry.Register(
        CBreathChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CBreathChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD);
}

CBreathChunk::CBreathChunk(DWORD id, int nKind)
    : CSimpleMeasureChunk(TAG, id, DEFAULT_POSITION)
{
    SetKind(nKind);
    // Inside a constructor this virtual call runs this class's version, not one from a derived
    // class.
    UpdateWidth();
}

void CBreathChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // This exit skips PopColors, so a refused push must leave nothing on the colour stack.
    if (!PushSymbolColour(painter, pDrawnObject, nFlags))
        return;
    painter.DrawBreath(pDrawnObject->GetRefX(), GetPitch());
    painter.PopColors(1);
}

int CBreathChunk::GetToolId(int /*nPaletteState*/) const
{
    return 16551;
}

bool CBreathChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    return AcceptsPlacedSymbolTool(modeFlags, nToolId, nOptions, nToolId == 16551, false);
}

} // namespace qm
