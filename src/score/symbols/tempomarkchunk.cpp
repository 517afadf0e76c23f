/*
 * Keeps a metronome mark as note value, dots and beats per minute, and converts these to quarter
 * notes per minute for playback and back again when a tempo is set. Edits of the values end in
 * SetValues, called directly or through a COpTempoMarkData when the transaction records, and that
 * also invalidates the MIDI measure. Read fills the fields itself. Insert makes a mark with
 * default values, so CopyTo has to fill in the rest afterwards.
 */
#include "score/symbols/tempomarkchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qm {

namespace {

// Undo group names.
constexpr UINT kTempoMarkIdsProperties = 44116;
constexpr UINT kTempoMarkIdsRemove = 44097;

constexpr int kQuarterLength = 0x4000;

} // namespace

// Shifts the quarter's length by the distance from value 4, then adds a half, a quarter and so on
// of the undotted length. Value 5 with one dot gives 0x2000 + 0x1000 = 0x3000. The result is at
// least 1, since value 18 still leaves 0x4000 >> 14 = 1; SetTempo relies on that when it divides.
int NoteValueLength(int nValue, int nDots)
{
    int nLength = kQuarterLength;
    if (nValue >= 1 && nValue < 4)
        nLength = kQuarterLength << (4 - nValue);
    else if (nValue > 4 && nValue < 4 + 15)
        nLength = kQuarterLength >> (nValue - 4);
    int nTotal = nLength;
    for (int i = 1; i <= nDots && i < 31; ++i)
        nTotal += nLength >> i;
    return nTotal;
}

const DWORD CTempoMarkChunk::TAG = MakeZAVTag("temk");

QM_REGISTER_SCORE_CLASSES(CTempoMarkChunk)
{
    registry.Register(
        CTempoMarkChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTempoMarkChunk>(args.id);
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD);
}

CTempoMarkChunk::CTempoMarkChunk(DWORD id)
    : CMeasureSimplePosChunk(TAG, id, 0x8800C00)
{
}

void CTempoMarkChunk::Read(CZAVReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_nNoteValue = reader.ReadU8();
    m_nDots = reader.ReadU8();
    m_nBpm = reader.ReadU16();
    SetHidden(reader.ReadBool());
    // Records before SHOWN_FLAG_VERSION have no such byte: the left-hand test then skips the read,
    // which keeps the reader in step, and the mark counts as shown.
    m_bShown = reader.GetVersion() < SHOWN_FLAG_VERSION || reader.ReadBool();
}

void CTempoMarkChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_nNoteValue), 1);
    writer.Write(DWORD(m_nDots), 1);
    writer.Write(DWORD(m_nBpm), 2);
    writer.Write(IsHidden() ? 1 : 0, 1);
    writer.Write(m_bShown ? 1 : 0, 1);
}

void CTempoMarkChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject)
        return;
    painter.PushObjectColor(nFlags, -1, 0);
    painter.DrawTempoMarkChunk(pDrawnObject->GetRefX(), GetPitch(), m_nNoteValue, m_nDots, m_nBpm);
    painter.PopColors(1);
}

int CTempoMarkChunk::GetToolId(int /*nPaletteState*/) const
{
    return 16528;
}

bool CTempoMarkChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // The range takes in the tools of the tempo words as well as the mark's own 16528, and 16562
    // is the tool of the "a tempo" word.
    const bool bTempoTool = (nToolId >= 16518 && nToolId <= 16528) || nToolId == 16562;
    return AcceptsPlacedSymbolTool(modeFlags, nToolId, nOptions, bTempoTool, true);
}

void CTempoMarkChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    // Without a drawn object nothing is painted, but GetTempo does not look at the flag, so the
    // tempo still counts.
    if (!m_bShown)
        return;
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, x - nUnitWidth / 2, GetPitch(), x + 8 * nUnitWidth, GetPitch() + 1536, x);
    indices.push_back(nIndex);
}

bool CTempoMarkChunk::Delete(CEditTransaction* pTransaction)
{
    CEditGroup group(pTransaction, kTempoMarkIdsRemove);
    // Has to precede the deletion: undo runs the steps backwards, so the mark is back in its
    // measure before its values are restored.
    if (pTransaction && pTransaction->IsRecording())
        ChangeData(pTransaction, m_nNoteValue, m_nDots, m_nBpm);
    CMeasureSimplePosChunk::Delete(pTransaction);
    return true;
}

bool CTempoMarkChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* /*pOptions*/, int nOffset)
{
    int nPosition = 0;
    pTarget = PasteTarget(pTarget, GetPosition(), nOffset, &nPosition);
    // A transaction is needed even when it does not record, because the copy takes its new id from
    // it.
    if (!pTarget || !pTransaction)
        return false;
    CTempoMarkChunk* pCopy = Insert(pTransaction, pTarget, nPosition, pTransaction->NewObjectId());
    if (!pCopy)
        return false;
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    pCopy->ChangePitch(pTransaction, GetPitch());
    pCopy->ChangeVisibility(pTransaction, IsHidden());
    // ChangeData would keep the copy's own shown flag, so the operation is built here with the
    // source's flag.
    if (pTransaction->IsRecording())
        pTransaction->Execute(
            std::make_unique<COpTempoMarkData>(pCopy, m_nNoteValue, m_nDots, m_nBpm, m_bShown));
    else
        pCopy->SetValues(m_nNoteValue, m_nDots, m_nBpm, m_bShown);
    return true;
}

int CTempoMarkChunk::GetTempo() const
{
    // 120 beats of a dotted quarter give 120 * 0x6000 / 0x4000 = 180. The product is 64 bits wide
    // because 65535 beats of value 1 (0x20000) would overflow an int.
    const std::int64_t nTempo
        = std::int64_t(m_nBpm) * NoteValueLength(m_nNoteValue, m_nDots) / kQuarterLength;
    return int(std::clamp<std::int64_t>(nTempo, 1, INT_MAX));
}

bool CTempoMarkChunk::SetTempo(CEditTransaction* pTransaction, int nTempo)
{
    // The division drops the fraction, so the tempo read back can be lower: 100 on a dotted
    // quarter stores 66 beats, which GetTempo reports as 99. The clamp keeps the count within the
    // two bytes WriteBody stores.
    const std::int64_t nBpm = std::int64_t(nTempo) * kQuarterLength / NoteValueLength(m_nNoteValue, m_nDots);
    return ChangeData(pTransaction, m_nNoteValue, m_nDots, int(std::clamp<std::int64_t>(nBpm, 0, 0xFFFF)));
}

bool CTempoMarkChunk::ChangeData(CEditTransaction* pTransaction, int nNoteValue, int nDots, int nBpm)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetValues(nNoteValue, nDots, nBpm, m_bShown);
        return true;
    }
    CEditGroup group(pTransaction, kTempoMarkIdsProperties);
    return pTransaction->Execute(std::make_unique<COpTempoMarkData>(this, nNoteValue, nDots, nBpm, m_bShown));
}

void CTempoMarkChunk::SetValues(int nNoteValue, int nDots, int nBpm, bool bShown)
{
    m_nNoteValue = nNoteValue;
    m_nDots = nDots;
    m_nBpm = nBpm;
    m_bShown = bShown;
    InvalidateMidiMeasure();
}

CTempoMarkChunk* CTempoMarkChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id)
{
    if (!pMeasure)
        return nullptr;
    auto pInsert = std::make_unique<COpMeasureChunkIns>(pMeasure, TAG, nPosition, id, 0);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::move(pInsert));
    else
        pInsert->Do();
    // The operation returns no chunk, so the new mark is looked up by its id; a failed insertion
    // shows up here as null.
    return dynamic_cast<CTempoMarkChunk*>(pMeasure->FindChunk(id));
}

// Unlike NoteValueLength, codes outside 1 to 9 are clamped to the nearest end rather than read as
// a quarter. Code 5 with two dots gives 8192 + 4096 + 2048 = 14336. Dots stop adding once the part
// has shrunk to 1.
int TempoBeatDuration(int nBaseNote, int nDots)
{
    const int nCode = nBaseNote == 0 ? 4 : std::clamp(nBaseNote, 1, 9);
    int nPart = nCode >= 4 ? 16384 >> (nCode - 4) : 16384 << (4 - nCode);
    int nDuration = nPart;
    for (int i = 0; i < nDots && nPart > 1; ++i) {
        nPart /= 2;
        nDuration += nPart;
    }
    return nDuration;
}

} // namespace qm
