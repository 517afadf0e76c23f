/*
 * Keeps a text at a position in a measure and lets it be loaded, saved, drawn, pasted and deleted.
 * The string is the state this class adds to its base, and setting it also sets the width to its
 * length. Reading and writing run the base part first and then the string, so both must keep the
 * same order. Pasting and deleting change the text through the transaction, next to the base's own
 * step.
 */
#include "score/symbols/expressionchunk.h"

#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/palettemodes.h"

namespace qm {

namespace {

// Undo group "Delete expression".
constexpr UINT kExpressionIdsDelete = 44191;

} // namespace

const DWORD CExpressionChunk::TAG = MakeZAVTag("expr");

QM_REGISTER_SCORE_CLASSES(CExpressionChunk)
{
    registry.Register(
        CExpressionChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CExpressionChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD);
}

// The text is still empty here, so UpdateWidth gives 0; setting "dolce" later gives 5.
CExpressionChunk::CExpressionChunk(DWORD id, int nKind)
    : CSimpleMeasureChunk(TAG, id, 0x8800C00)
{
    SetKind(nKind);
    UpdateWidth();
}

void CExpressionChunk::Read(CZAVReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    reader.ReadCString(m_text, ZAV_ENCODING_NATIVE);
}

void CExpressionChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.WriteCString(m_text, ZAV_ENCODING_NATIVE);
}

void CExpressionChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // A false result leaves before PopColors, so the pop below runs only after a successful push.
    if (!PushSymbolColour(painter, pDrawnObject, nFlags))
        return;
    painter.DrawExpression(pDrawnObject->GetRefX(), GetPitch(), m_text.GetString());
    painter.PopColors(1);
}

int CExpressionChunk::GetToolId(int /*nPaletteState*/) const
{
    return 16563;
}

bool CExpressionChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    return AcceptsSignatureTool(modeFlags, nToolId, nOptions, nToolId == 16563, true);
}

bool CExpressionChunk::Delete(CEditTransaction* pTransaction)
{
    // The group lives until the function returns, after the base deletion has run, so one undo
    // covers both steps.
    CEditGroup group(pTransaction, kExpressionIdsDelete);
    SetUncommonName(pTransaction, CString());
    return CSimpleMeasureChunk::Delete(pTransaction);
}

bool CExpressionChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    CSimpleMeasureChunk* pCopy = PasteSimpleCopy(pTarget, pTransaction, pasteMap, nOffset);
    if (!pCopy)
        return false;
    // PasteSimpleCopy is not given the text, so it is set on the copy afterwards.
    pCopy->SetUncommonName(pTransaction, m_text);
    return true;
}

CExpressionChunk* CExpressionChunk::Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition)
{
    if (!pTransaction)
        return nullptr;
    // The cast passes a failed insertion on as null.
    return dynamic_cast<CExpressionChunk*>(
        pTransaction->InsertSimpleMeasureChunk(pMeasure, TAG, 0, nPosition));
}

} // namespace qm
