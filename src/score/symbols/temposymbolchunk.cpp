/*
 * Implements tempo words, each a kind that selects a row of a fixed table with its text, width,
 * tool and factory tempo. The tempo itself is held per symbol, starting from a program setting,
 * and 0 means that the word falls back on the score's default tempo. A custom text can replace the
 * word in drawing and in the width without changing the kind or the tempo. Edits go through
 * operations when the transaction records and directly otherwise.
 */
#include "score/symbols/temposymbolchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/endedspanner.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>

namespace qm {

namespace {

// Undo group "Delete symbol".
constexpr UINT kTempoSymbolIdsDelete = 44040;

struct TTempoWord
{
    const char* pszWord;
    int nWidth;
    int nTool;
    int nTempo;
    // The program setting that holds a new word's tempo; nTempo is its factory value.
    DWORD nSetting;
};

// Rows stand in the order of the kinds, starting with kind 1, so a new kind needs its row at the
// matching place. The factory tempo 0 of "a tempo" leaves the choice to GetTempo.
const TTempoWord kTempoWords[CTempoSymbolChunk::KIND_A_TEMPO] = {
    { "Lento", 5, 16518, 60, 1053 },
    { "Largo", 5, 16519, 70, 1054 },
    { "Adagio", 6, 16520, 80, 1055 },
    { "Andante", 7, 16521, 90, 1056 },
    { "Allegro", 6, 16522, 120, 1057 },
    { "Allegretto", 8, 16523, 110, 1058 },
    { "Presto", 5, 16524, 180, 1059 },
    { "Prestissimo", 10, 16525, 210, 1060 },
    { "a tempo", 6, 16562, 0, 1067 },
};

// Clamping keeps the index inside the table for any kind: 0 or less gives the first row, too large
// a kind the last.
const TTempoWord& TempoWord(int nKind)
{
    return kTempoWords[std::clamp(nKind, 1, int(CTempoSymbolChunk::KIND_A_TEMPO)) - 1];
}

} // namespace

const DWORD CTempoSymbolChunk::TAG = MakeZAVTag("temp");

QM_REGISTER_SCORE_CLASSES(CTempoSymbolChunk)
{
    registry.Register(
        CTempoSymbolChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            // The creation value carries the kind; the constructor brings it into range.
            return std::make_unique<CTempoSymbolChunk>(args.id, args.nValue);
        },
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD);
}

CTempoSymbolChunk::CTempoSymbolChunk(DWORD id, int nKind)
    : CSimpleMeasureChunk(TAG, id, 0x8800C00)
{
    // The kind has to be set first, because the tempo and the width below are looked up by it.
    SetKind(std::clamp(nKind, int(KIND_LENTO), int(KIND_A_TEMPO)));
    m_nTempo = SpannerSetting(TempoWord(GetKind()).nSetting, true, DefaultTempo(GetKind()));
    UpdateWidth();
}

const char* CTempoSymbolChunk::Word(int nKind)
{
    return TempoWord(nKind).pszWord;
}

int CTempoSymbolChunk::DefaultTempo(int nKind)
{
    return TempoWord(nKind).nTempo;
}

void CTempoSymbolChunk::Read(CZAVReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    m_nTempo = reader.ReadU16();
    reader.ReadCString(m_customText, ZAV_ENCODING_NATIVE);
    // Read after the base body, so this flag replaces whatever hidden state was set before it.
    SetHidden(reader.ReadBool());
}

void CTempoSymbolChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nTempo), 2);
    writer.WriteCString(m_customText, ZAV_ENCODING_NATIVE);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

void CTempoSymbolChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    // Returning here also skips PopColors, which belongs to a successful push.
    if (!PushSymbolColour(painter, pDrawnObject, nFlags))
        return;
    if (!m_customText.IsEmpty())
        painter.DrawTempoSymbolText(pDrawnObject->GetRefX(), GetPitch(), m_customText.GetString());
    else
        painter.DrawTempoSymbol(pDrawnObject->GetRefX(), GetPitch(), GetKind(), Word(GetKind()));
    painter.PopColors(1);
}

int CTempoSymbolChunk::GetToolId(int /*nPaletteState*/) const
{
    return TempoWord(GetKind()).nTool;
}

bool CTempoSymbolChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // Ends at 16525, the last consecutive word tool, so the metronome mark's tool 16528 does not
    // count as a tool of this symbol.
    const bool bWordTool = (nToolId >= 16518 && nToolId <= 16525) || nToolId == 16562;
    return AcceptsPlacedSymbolTool(modeFlags, nToolId, nOptions, bWordTool, true);
}

void CTempoSymbolChunk::UpdateWidth()
{
    // A custom text is as wide as its number of characters, while the standard words use the
    // table: "Allegro" has seven letters but a width of 6.
    SetWidth(m_customText.IsEmpty() ? TempoWord(GetKind()).nWidth : m_customText.GetLength());
}

bool CTempoSymbolChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording())
        return CSimpleMeasureChunk::Delete(pTransaction);
    CEditGroup group(pTransaction, kTempoSymbolIdsDelete);
    // The present pitch and tempo are recorded again, and the custom text and the hidden flag are
    // cleared, all ahead of the deletion. Undo runs backwards, so it first brings the word back
    // and then restores these values.
    ChangePitch(pTransaction, GetPitch());
    SetTempo(pTransaction, m_nTempo);
    SetUncommonName(pTransaction, CString());
    ChangeVisibility(pTransaction, false);
    return pTransaction->Execute(std::make_unique<COpSimpleMeasureChunkDel>(this));
}

bool CTempoSymbolChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    // PasteSimpleCopy finds the place and makes the copy; the custom text and the tempo exist only
    // in this class, so they are transferred here.
    auto* pCopy = dynamic_cast<CTempoSymbolChunk*>(PasteSimpleCopy(pTarget, pTransaction, pasteMap, nOffset));
    if (!pCopy)
        return false;
    pCopy->SetUncommonName(pTransaction, m_customText);
    pCopy->SetTempo(pTransaction, m_nTempo);
    return true;
}

// The result is at least 1, so callers may divide by it. A stored 0 gives the score's default
// quarter tempo, or the factory tempo of KIND_LENTO when the word belongs to no score.
int CTempoSymbolChunk::GetTempo() const
{
    if (m_nTempo != 0)
        return std::max(m_nTempo, 1);
    const CMeasure* pMeasure = GetMeasure();
    const CScore* pScore = pMeasure ? pMeasure->GetScore() : nullptr;
    return std::max(pScore ? pScore->GetDefaultQuarterTempo() : DefaultTempo(KIND_LENTO), 1);
}

// Stores nTempo unclamped, 0 included, which hands the choice back to the score's default. No undo
// group is opened here; Delete, for one, calls this inside its own.
bool CTempoSymbolChunk::SetTempo(CEditTransaction* pTransaction, int nTempo)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetSymbolValue(nTempo);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpChangeTempo>(this, nTempo));
}

CTempoSymbolChunk* CTempoSymbolChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nKind, int nPosition, DWORD id)
{
    if (!pMeasure)
        return nullptr;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpSimpleMeasureChunkIns>(pMeasure, TAG, nKind, id, nPosition));
    else
        pMeasure->InsertSimpleChunkDirect(TAG, nKind, id, nPosition);
    // Neither way of inserting hands the chunk back, so it is fetched by id; the result is null if
    // the insertion failed.
    return dynamic_cast<CTempoSymbolChunk*>(pMeasure->FindChunk(id));
}

} // namespace qm
