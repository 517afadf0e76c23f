/*
 * Keeps free text and rehearsal marks in a measure, each a positioned symbol with a CTextData as
 * its content. Content edits go through ChangeData, which records an operation when the
 * transaction is recording and otherwise calls the virtual SetData, where a mark puts its own
 * style back. Drawing looks the style up in the score's table. The measured size is a separate
 * cache: MeasureText fills it, ScaleMeasuredSize adjusts it and BuildDrawnObject turns it into the
 * symbol's box.
 */
#include "score/symbols/textchunk.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "framework/gdi/dc.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/textdatadrawer.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/palettemodes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qm {

namespace {

// Undo group names.
constexpr UINT kTextIdsChange = 44126;
constexpr UINT kTextIdsDelete = 44127;

// Texts start 16 steps above the bottom staff line.
constexpr int kTextDefaultPitch = 0x8801000;

// The colour flag of a text's own colour.
constexpr int kTextOwnColourFlag = 0x40;

// Gives a reference in each case: a chunk without a measure, or a measure without a score, gets
// the shared default styles, so callers need no null check.
const CETextStyleMgr& TextChunkStyles(const CMeasure* pMeasure)
{
    static const CETextStyleMgr kDefaults;
    const CScore* pScore = pMeasure ? pMeasure->GetScore() : nullptr;
    return pScore ? pScore->GetTextStyles() : kDefaults;
}

} // namespace

const DWORD CTextChunk::TAG = MakeZAVTag("text");
const DWORD CRehearsalChunk::TAG = MakeZAVTag("fing");

// Both tags are registered in this one block. Each factory passes on the id alone, and the class's
// constructor supplies the tag.
QM_REGISTER_SCORE_CLASSES(CTextChunk)
{
    registry.Register(
        CTextChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CTextChunk>(args.id);
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD);
    registry.Register(
        CRehearsalChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CRehearsalChunk>(args.id);
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD);
}

CTextChunk::CTextChunk(DWORD id)
    : CTextChunk(TAG, id)
{
}

// A derived class hands its own tag through here. CopyTo later reads it back with GetTag to make a
// copy of the same kind.
CTextChunk::CTextChunk(DWORD tag, DWORD id)
    : CMeasureSimplePosChunk(tag, id, kTextDefaultPitch)
{
}

void CTextChunk::Read(CZAVReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_text.Read(reader);
}

void CTextChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bMarkedOnly);
    m_text.Write(writer);
}

void CTextChunk::Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int /*nExtra*/)
{
    if (!pDrawnObject || m_bEditing)
        return;
    const CETextStyleMgr& styles = TextChunkStyles(GetMeasure());
    // The stored index is checked against the table on each draw. With 8 styles an index of 9 or
    // -1 draws in style 0, while m_text keeps its number.
    const int nStyle = m_text.GetStyle() >= 0 && m_text.GetStyle() < styles.GetSize() ? m_text.GetStyle() : 0;
    // This push is paired with PopColors(1) below; an exit added between them would leave the
    // colour on the painter's stack.
    painter.PushObjectColor(nFlags | kTextOwnColourFlag, -1, styles.GetAt(nStyle).crColor);
    painter.DrawTextChunk(pDrawnObject->GetRefX(), GetPitch(), m_text, nStyle);
    painter.PopColors(1);
}

bool CTextChunk::Delete(CEditTransaction* pTransaction)
{
    // The group encloses both steps, so the content record and the deletion belong together.
    // Without a recording transaction there is nothing to restore, and the content step is
    // skipped.
    CEditGroup group(pTransaction, kTextIdsDelete);
    if (pTransaction && pTransaction->IsRecording())
        ChangeData(pTransaction, m_text);
    return CMeasureSimplePosChunk::Delete(pTransaction);
}

bool CTextChunk::AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const
{
    // GetToolId is virtual, so a rehearsal mark answers to its own tool here without a second
    // version of this method.
    const int nOwnTool = GetToolId(0);
    if (nOptions & TOOL_FORCE)
        return true;
    if ((modeFlags & PALETTE_INSERT) && nToolId == nOwnTool)
        return true;
    if (modeFlags & PALETTE_SELECT)
        return true;
    return (modeFlags & PALETTE_DELETE) && (nToolId == nOwnTool || nToolId == 0);
}

int CTextChunk::GetToolId(int /*nPaletteState*/) const
{
    return TOOL_ID;
}

void CTextChunk::BuildDrawnObject(
    CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int /*nExtra*/)
{
    const CMeasure* pMeasure = GetMeasure();
    const int x = pMeasure ? pMeasure->GetXOfPosition(GetPosition(), nXOffset) : nXOffset;
    // The width is -1 until the text is measured; the box then has no width instead of a right
    // edge left of x.
    const int nWidth = std::max(m_nWidth, 0);
    // Converts the measured height to vertical units, 512 to one nUnitWidth: a height of 30 with a
    // unit width of 15 gives 1024. The product is formed in 64 bits so that it cannot overflow,
    // and a unit width of zero gives depth 0 instead of a division by zero.
    const int nDepth = nUnitWidth > 0 ? int(std::int64_t(m_nHeight) * 512 / nUnitWidth) : 0;
    const int nIndex = pool.Allocate();
    pool.Get(nIndex)->Set(this, x, GetPitch() - nDepth, x + nWidth, GetPitch(), x);
    indices.push_back(nIndex);
}

bool CTextChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
    const TPasteOptions* pOptions, int nOffset)
{
    int nPosition = 0;
    // PasteTarget may replace the measure and fills in the position inside it, so the later steps
    // must use these two results and not the original arguments.
    pTarget = PasteTarget(pTarget, GetPosition(), nOffset, &nPosition);
    if (!pTarget || !pTransaction)
        return false;
    // Of the own tag, so that a pasted rehearsal mark stays a mark in the marks' style.
    CTextChunk* pCopy = InsertTagged(pTransaction, pTarget, GetTag(), nPosition, pTransaction->NewObjectId());
    if (!pCopy)
        return false;
    // The map is given the source's id with the new chunk, so the copy can be found from the
    // original.
    pasteMap.AddPastedObject(GetObjectId(), pCopy);
    // An unmapped style stays: the copy keeps its lines whatever the clipboard knew of the style.
    int nStyle = m_text.GetStyle();
    // With style 7 mapped to 9 the copy takes 9 and 9 is noted as used; with no entry for 7 the
    // copy keeps 7 and 7 is noted. Without options the style stays and nothing is noted.
    if (pOptions) {
        const auto it = pOptions->textStyleMap.find(nStyle);
        if (it != pOptions->textStyleMap.end())
            nStyle = it->second;
        pOptions->usedTextStyles.insert(nStyle);
    }
    // The style is changed on a local copy, which leaves the source text as it was.
    CTextData text = m_text;
    text.SetStyle(nStyle);
    pCopy->ChangeData(pTransaction, text);
    pCopy->ChangePitch(pTransaction, GetPitch());
    return true;
}

// Virtual, because CRehearsalChunk has to correct the style after the assignment.
void CTextChunk::SetData(const CTextData& text)
{
    if (&text != &m_text)
        m_text = text;
}

// The common path for content edits. The direct route returns true at once; the recorded route
// returns the result of Execute. Writing m_text elsewhere would bypass the undo record.
bool CTextChunk::ChangeData(CEditTransaction* pTransaction, const CTextData& text)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetData(text);
        return true;
    }
    CEditGroup group(pTransaction, kTextIdsChange);
    return pTransaction->Execute(std::make_unique<COpTextChangeData>(this, text));
}

bool CTextChunk::SetStyle(CEditTransaction* pTransaction, int nStyle)
{
    // False here means that nothing changed, and no undo step is made.
    if (m_text.GetStyle() == nStyle)
        return false;
    return ChangeContentStyle(pTransaction, nStyle);
}

bool CTextChunk::ResetStyle(CEditTransaction* pTransaction, int nStyle)
{
    if (m_text.GetStyle() != nStyle)
        return false;
    return ChangeContentStyle(pTransaction, CETextStyleMgr::STYLE_DEFAULT);
}

bool CTextChunk::ChangeContentStyle(CEditTransaction* pTransaction, int nStyle)
{
    CTextData text = m_text;
    text.SetStyle(nStyle);
    return ChangeData(pTransaction, text);
}

bool CTextChunk::ScaleMeasuredSize(CEditTransaction* pTransaction, int nPercent)
{
    // Refuses a text that was never measured (width -1), one in a style below FIRST_ADDED_STYLE
    // and one whose index lies past the table. False then means that the cached size is untouched.
    const int nStyle = m_text.GetStyle();
    if (m_nWidth < 0 || nStyle < CETextStyleMgr::FIRST_ADDED_STYLE
        || nStyle >= TextChunkStyles(GetMeasure()).GetSize())
        return false;
    // Multiplies in 64 bits before dividing, and the division truncates: 150 at 120 percent gives
    // 180, and 33 at 50 percent gives 16.
    const auto scaled = [nPercent](int nValue) { return int(std::int64_t(nValue) * nPercent / 100); };
    const int nWidth = scaled(m_nWidth);
    const int nHeight = scaled(m_nHeight);
    if (pTransaction && pTransaction->IsRecording())
        return pTransaction->Execute(std::make_unique<COpTextMeasuredSize>(this, nWidth, nHeight));
    SetMeasuredSize(nWidth, nHeight);
    return true;
}

void CTextChunk::MeasureText(const CDC& dc)
{
    // The drawer takes a non-const device context, hence the cast. The scale of 1.0 keeps the
    // cached size independent of the current zoom.
    CTextDataDrawer drawer(
        const_cast<CDC*>(&dc), &m_text, &TextChunkStyles(GetMeasure()), 1.0, CTextDataDrawer::ALIGN_LEFT);
    m_nWidth = drawer.GetMaxLineWidth();
    // The absolute value keeps the height from being negative, as BuildDrawnObject subtracts the
    // depth made from it.
    m_nHeight = std::abs(drawer.GetHeight());
}

CTextChunk* CTextChunk::InsertTagged(
    CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD tag, int nPosition, DWORD id)
{
    if (!pMeasure)
        return nullptr;
    // The same operation serves both routes: the transaction takes ownership of it when recording;
    // otherwise it runs once here and is destroyed on return, with no undo.
    auto pInsert = std::make_unique<COpMeasureChunkIns>(pMeasure, tag, nPosition, id, 0);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Execute(std::move(pInsert));
    else
        pInsert->Do();
    // The chunk is looked up by its id because the operation does not hand it back. The cast gives
    // null when no chunk has the id or when it is not a text.
    return dynamic_cast<CTextChunk*>(pMeasure->FindChunk(id));
}

CTextChunk* CTextChunk::Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id)
{
    return InsertTagged(pTransaction, pMeasure, TAG, nPosition, id);
}

// --- Rehearsal marks ---------------------------------------------------------------------------

CRehearsalChunk::CRehearsalChunk(DWORD id)
    : CTextChunk(TAG, id)
{
    // A new CTextData starts in style 0, so the mark's style has to be set here.
    m_text.SetStyle(CETextStyleMgr::STYLE_REHEARSAL);
}

CRehearsalChunk::CRehearsalChunk(DWORD id, int nValue)
    : CRehearsalChunk(id)
{
    m_text = CTextData(std::u32string(1, char32_t(nValue + 49)), CETextStyleMgr::STYLE_REHEARSAL);
}

void CRehearsalChunk::Read(CZAVReader& reader)
{
    // Version 585 takes the older branch and 586 the newer one. The older branch calls the
    // positioned-symbol Read directly, since those records hold a number where CTextChunk::Read
    // expects a style and lines.
    if (reader.GetVersion() >= TEXT_RECORD_VERSION) {
        CTextChunk::Read(reader);
    } else {
        CMeasureSimplePosChunk::Read(reader);
        const int nValue = reader.ReadU16();
        m_text = CTextData(std::u32string(1, char32_t(nValue + 49)), CETextStyleMgr::STYLE_REHEARSAL);
    }
    // Read last in both layouts, so this byte overrides any hidden state set by the calls above.
    SetHidden(reader.ReadBool());
}

void CRehearsalChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    // Writes just the newer layout; the order, text record and then one hidden byte, must match
    // the first branch of Read.
    CTextChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(IsHidden() ? 1 : 0, 1);
}

int CRehearsalChunk::GetToolId(int /*nPaletteState*/) const
{
    return TOOL_ID;
}

void CRehearsalChunk::SetData(const CTextData& text)
{
    // The base call copies the incoming style along with the lines, so the mark's style must be
    // set after it. A style change, or a mapped style from CopyTo, therefore has no lasting effect
    // on a mark.
    CTextChunk::SetData(text);
    m_text.SetStyle(CETextStyleMgr::STYLE_REHEARSAL);
}

CRehearsalChunk* CRehearsalChunk::Insert(
    CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id)
{
    return dynamic_cast<CRehearsalChunk*>(InsertTagged(pTransaction, pMeasure, TAG, nPosition, id));
}

} // namespace qm
