// The score context's in-place text editing: opening the editor on a text, a new text or a lyric
// line, drawing it, and committing its content as one undo step when editing ends.
#include "scoreview/scorecontext.h"

#include "dialogs/textstylesdlg.h"
#include "editing/edittransaction.h"
#include "framework/core/guithreadquestion.h"
#include "layout/drawnobject.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/textchunk.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/texteditor.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

constexpr UINT kInsertTextStep = 44125;
constexpr UINT kInsertRehearsalStep = 44039;
// New rehearsal marks are typed in the rehearsal-mark style.
constexpr int kRehearsalTextStyle = 5;
// Positions inside a measure count this many units across its width.
constexpr std::int64_t kMeasurePositionUnits = 0x8000;
// The staff selector shifted up by 8 bits for fine positions: 0x80000 << 8 is 0x8000000.
// CommitNewText uses it with the painter already set to the staff that receives the text.
constexpr int kCurrentStaffFineSelector = 0x80000 << 8;

// Both ends of the range count as lyric kinds. Subtracting TEXT_EDIT_LYRIC_FIRST from such a kind
// gives the zero-based lyric line, so the kinds have to stay consecutive.
bool IsLyricKind(int nKind)
{
    return nKind >= CScoreContext::TEXT_EDIT_LYRIC_FIRST && nKind <= CScoreContext::TEXT_EDIT_LYRIC_LAST;
}

// Takes plain texts and rehearsal marks alike and gives null for a null chunk or another tag, so
// callers can pass whatever is highlighted or being edited and test only the result.
CTextChunk* TextChunkOf(CChunk* pChunk)
{
    if (!pChunk || (pChunk->GetTag() != CTextChunk::TAG && pChunk->GetTag() != CRehearsalChunk::TAG))
        return nullptr;
    return dynamic_cast<CTextChunk*>(pChunk);
}

CVerticalEventChunk* VerticalEventOf(CChunk* pChunk)
{
    if (!pChunk || pChunk->GetTag() != CVerticalEventChunk::TAG)
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(pChunk);
}

// Reads the CString as UTF-8 and yields one element per code point: the two bytes C3 A9 become the
// single element U+00E9. LineToText is the way back.
std::u32string TextToLine(const CString& text)
{
    const QVector<uint> ucs4 = QString::fromUtf8(text.GetString()).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

CString LineToText(const std::u32string& line)
{
    return CString(QString::fromUcs4(line.data(), int(line.size())).toUtf8().constData());
}

} // namespace

// Climbs from the object through staff and line to the page before changing anything. If one link
// is missing the context stays as it was, so the current staff, line, page and indexes always come
// from the same object.
void CScoreContext::MakeObjectCurrent(CDrawnObject* pObject)
{
    CZAVStaff* pStaff = pObject ? pObject->GetStaff() : nullptr;
    CZAVSystem* pLine = pStaff ? pStaff->GetLine() : nullptr;
    CZAVPage* pPage = pLine ? pLine->GetPage() : nullptr;
    if (!pPage)
        return;
    SetHighlighted(pObject);
    m_pStaff = pStaff;
    m_pLine = pLine;
    m_pPage = pPage;
    m_pPart = pPage->GetPart();
    m_nStaffIndex = pLine->FindStaff(pStaff);
    m_nLineIndex = pPage->IndexOfLine(pLine);
    m_nPageIndex = pPage->GetScorePageIndex();
    if (m_pScore && m_pPart)
        m_nPartIndex = m_pScore->IndexOfPart(m_pPart);
}

// Does nothing off the GUI thread, because it may lay out lines and move the view. With bOn false
// it only takes the highlight off again and does not scroll to the object.
void CScoreContext::ShowPlayHighlight(CChunk* pChunk, bool bOn)
{
    if (!pChunk || !IsGuiThread())
        return;
    EnsureSynced();
    auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk);
    const CMeasure* pMeasure = pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr;
    // A measure that is on no line yet has no drawn object to find, so the lines are laid out
    // first and the context synced to the result.
    if (pMeasure && !pMeasure->IsOnLine() && m_pScore) {
        m_pScore->RelayoutAllLines();
        EnsureSynced();
    }
    if (bOn)
        if (CDrawnObject* pObject = FindDrawnObjectOf(pChunk))
            GoToObject(pObject, false, false);
    // A tied note lights up together with its whole chain, starting from the chain's first note
    // even if pChunk is a later one. Other chunks form a chain of one.
    std::vector<const CChunk*> chain;
    if (const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk)) {
        // A chain closed into a loop by damaged data ends where it meets itself.
        for (const CNoteChunk* pTied = pNote->GetTieChainStart();
             pTied && std::find(chain.begin(), chain.end(), pTied) == chain.end();
             pTied = pTied->GetTieEndNote())
            chain.push_back(pTied);
    }
    if (chain.empty())
        chain.push_back(pChunk);
    for (const CChunk* pLink : chain)
        if (CDrawnObject* pObject = FindDrawnObjectOf(pLink))
            HighlightObject(pObject, bOn, false);
}

// Searches the pages, lines and staves of the current part only and returns the first match. Null
// means the chunk is not drawn there, which callers must expect.
CDrawnObject* CScoreContext::FindDrawnObjectOf(const CChunk* pChunk) const
{
    if (!pChunk || !m_pPart)
        return nullptr;
    for (const auto& pPage : m_pPart->GetPages())
        for (int l = 0; l < pPage->GetLineCount(); ++l) {
            CZAVSystem* pLine = pPage->GetLine(l);
            for (int s = 0; pLine && s < pLine->GetStaffCount(); ++s) {
                CZAVStaff* pStaff = pLine->GetStaff(s);
                const int nIndex = pStaff->FindDrawnObjectIndex(pChunk);
                if (nIndex >= 0 && pStaff->GetDrawnObjectPool())
                    return pStaff->GetDrawnObjectPool()->Get(nIndex);
            }
        }
    return nullptr;
}

// Drops an editor that is still open without saving its text; only EndTextEdit commits. Callers
// set m_nTextEditKind and m_pEditedChunk themselves, since EndTextEdit decides from these two what
// to do with the content.
void CScoreContext::OpenTextEditor(int x, int y, const CTextData& text)
{
    m_pTextEditor.reset();
    m_pTextEditor = std::make_unique<CTextEditor>(
        x, y, GetZoom(), m_pView, m_pScore ? &m_pScore->GetTextStyles() : nullptr);
    m_pTextEditor->SetText(text);
}

void CScoreContext::StartLyricEntry(CDrawnObject* pObject, int nKind)
{
    EnsureSynced();
    CVerticalEventChunk* pEvent = VerticalEventOf(pObject ? pObject->GetChunk() : nullptr);
    CZAVStaff* pStaff = pObject ? pObject->GetStaff() : nullptr;
    // All checks come before the first change of state, so a wrong object or kind leaves the
    // highlight and the edit kind alone.
    if (!pEvent || !pStaff || !IsLyricKind(nKind))
        return;
    SetHighlighted(pObject);
    m_nTextEditKind = nKind;
    const int nLine = nKind - TEXT_EDIT_LYRIC_FIRST;
    CZAVStaff* pPrevious = m_painter.SetStaff(pStaff);
    const CMeasure* pMeasure = pEvent->GetMeasure();
    // The measure's own PARAM_3 is the lyric baseline; the staff's baseline serves only an event
    // without a measure.
    const int nBaseline = pMeasure ? int(pMeasure->GetParam(CMeasure::PARAM_3)) : pStaff->GetLyricBaseline();
    const int y = m_painter.GetLyricLineY(nBaseline, nLine, 0);
    // Layout units become view pixels through the zoom percentage: staff left 200 plus reference x
    // 300 at zoom 150 gives 750. The sum is made in 64 bits so that it cannot overflow an int.
    const int x = int((std::int64_t(pStaff->GetLeft()) + pObject->GetRefX()) * GetZoom() / 100.0);
    m_painter.SetStaff(pPrevious);
    const CLyric lyric = pEvent->GetLyric(nLine);
    // Marks this line of the event as the one being edited. EndTextEdit sets it back to -1, so
    // each path that closes a lyric editor has to go through there.
    pEvent->SetEditedLyricLine(nLine);
    OpenTextEditor(x, y, CTextData(TextToLine(lyric.GetText()), CTextEditor::LYRIC_STYLE));
    m_pTextEditor->SelectAll();
    m_pTextEditor->SetSeparator(lyric.GetSeparator());
    m_pEditedChunk = pEvent;
}

bool CScoreContext::EditTextAt(const TScorePointer& pointer, CDrawnObject* pObject, int nKind)
{
    CTextChunk* pText = TextChunkOf(pObject ? pObject->GetChunk() : nullptr);
    CZAVStaff* pStaff = pObject ? pObject->GetStaff() : nullptr;
    if (!pText || !pStaff)
        return false;
    m_nTextEditKind = nKind;
    // Paired with SetBeingEdited(false) in EndTextEdit, which finds the chunk again through
    // m_pEditedChunk.
    pText->SetBeingEdited(true);
    CZAVStaff* pPrevious = m_painter.SetStaff(pStaff);
    const int x = int((std::int64_t(pStaff->GetLeft()) + pObject->GetLeft()) * GetZoom() / 100.0);
    const int y = m_painter.FinePositionToY(pObject->GetBottom());
    m_painter.SetStaff(pPrevious);
    OpenTextEditor(x, y, pText->GetData());
    m_pEditedChunk = pText;
    // The editor is drawn at once, before it receives the click. A DC taken from the view must be
    // given back with ReleaseClippedDC.
    if (CDC* pDC = m_pView ? m_pView->GetClippedDC() : nullptr) {
        m_pTextEditor->Draw(pDC, false);
        m_pView->ReleaseClippedDC(pDC);
    }
    return m_pTextEditor->OnLButtonDown(pointer.view, true);
}

void CScoreContext::StartNewText(const TScorePointer& pointer, int nKind)
{
    HitTest(pointer, true, 0);
    EnsureSynced();
    m_nTextEditKind = nKind;
    OpenTextEditor(pointer.view.x, pointer.view.y,
        CTextData(std::u32string(), nKind == TEXT_EDIT_NEW_REHEARSAL ? kRehearsalTextStyle : 0));
    // A new text has no chunk until CommitNewText inserts one, so nothing left from an earlier
    // edit may remain here.
    m_pEditedChunk = nullptr;
}

void CScoreContext::ChooseTextEditorStyle()
{
    if (!m_pTextEditor || !m_pScore || !m_pTransaction)
        return;
    const int nStyle = m_pTextEditor->GetText().GetStyle();
    // Keys and clicks reach no editor while the dialog runs; the pages still draw it.
    m_pParkedEditor = std::move(m_pTextEditor);
    // The editor must be moved back before the result is tested: returning early on a cancelled
    // dialog, a negative result, would otherwise leave it parked and out of reach.
    const int nChosen
        = CTextStylesCommand(*m_pScore, *m_pTransaction).Run(nStyle, IsLyricKind(m_nTextEditKind));
    m_pTextEditor = std::move(m_pParkedEditor);
    if (nChosen < 0)
        return;
    CTextData text = m_pTextEditor->GetText();
    text.SetStyle(nChosen);
    m_pTextEditor->SetText(text);
    if (m_pView)
        m_pView->InvalidateView();
}

void CScoreContext::DrawTextEditor(CDC* pDC)
{
    if (m_pTextEditor)
        m_pTextEditor->Draw(pDC, true);
    if (m_pParkedEditor)
        m_pParkedEditor->Draw(pDC, false);
}

// An empty text inserts nothing and opens no undo group. The height comes from the view point,
// while the measure is looked up with the logical x of the same point.
void CScoreContext::CommitNewText(const CTextData& text, const CPoint& viewPoint)
{
    if (!m_pStaff || text.IsEmpty())
        return;
    CZAVStaff* pPrevious = m_painter.SetStaff(m_pStaff);
    const int nFine = m_painter.YToFinePosition(viewPoint.y, false, kCurrentStaffFineSelector);
    m_painter.SetStaff(pPrevious);
    const CPoint logical = ViewToLogical(viewPoint);
    CEditGroup group(
        m_pTransaction, m_nTextEditKind == TEXT_EDIT_NEW ? kInsertTextStep : kInsertRehearsalStep);
    CMeasure* pMeasure = nullptr;
    int nOffset = 0;
    if (!m_pStaff->MeasureAtX(logical.x, &pMeasure, &nOffset, true) || !pMeasure)
        return;
    const std::int64_t nWidth = std::max(1, pMeasure->GetWidth());
    // Turns the offset into a share of the measure's width: 150 in a measure 600 wide gives 150 *
    // 32768 / 600 = 8192, a quarter of the way. The width is at least 1, which avoids a division
    // by zero.
    const int nPosition = int(std::int64_t(nOffset) * kMeasurePositionUnits / nWidth);
    pMeasure->ChangeVisibility(m_pTransaction, true);
    CTextChunk* pText = nullptr;
    if (m_pTransaction)
        pText = m_nTextEditKind == TEXT_EDIT_NEW ? m_pTransaction->InsertText(pMeasure, nPosition)
                                                 : m_pTransaction->InsertRehearsalMark(pMeasure, nPosition);
    if (!pText)
        return;
    pText->SetText(m_pTransaction, text);
    pText->ChangePitch(m_pTransaction, nFine);
}

// Returns 0 when no editor is open or the requested relayout fails, else 1. Anchor and text are
// read first, because the editor is destroyed before the end.
int CScoreContext::EndTextEdit(bool bRelayout)
{
    if (!m_pTextEditor)
        return 0;
    const CPoint anchor = m_pTextEditor->GetAnchor();
    const CTextData text = m_pTextEditor->GetText();
    switch (m_nTextEditKind) {
    case TEXT_EDIT_NEW:
    case TEXT_EDIT_NEW_REHEARSAL:
        CommitNewText(text, anchor);
        break;
    case TEXT_EDIT_EXISTING:
    case TEXT_EDIT_EXISTING_REHEARSAL:
        if (CTextChunk* pText = TextChunkOf(m_pEditedChunk)) {
            pText->SetBeingEdited(false);
            // Clearing a text deletes its chunk, and text equal to the stored data records no
            // change at all.
            if (text.IsEmpty()) {
                pText->Delete(m_pTransaction);
            } else if (text != pText->GetData()) {
                CTextData changed = text;
                changed.SetStyle(pText->GetData().GetStyle());
                pText->ChangeData(m_pTransaction, changed);
            }
        }
        break;
    default:
        // Lyric kinds have no case of their own. The kind test keeps TEXT_EDIT_NONE and other
        // values out, for which the subtraction below would give no valid line.
        if (CVerticalEventChunk* pEvent = VerticalEventOf(m_pEditedChunk);
            pEvent && IsLyricKind(m_nTextEditKind)) {
            const int nLine = m_nTextEditKind - TEXT_EDIT_LYRIC_FIRST;
            // An untouched lyric records no edit. A changed one stores only the editor's first
            // line, along with the separator.
            if (m_pTextEditor->IsModified())
                pEvent->ChangeLyricText(
                    m_pTransaction, nLine, LineToText(text.GetLine(0)), m_pTextEditor->GetSeparator());
            pEvent->SetEditedLyricLine(-1);
        }
        break;
    }
    if (m_pHighlighted)
        m_pHighlighted->Unhighlight();
    SetHighlighted(nullptr);
    m_pEditedChunk = nullptr;
    m_pTextEditor.reset();
    m_nTextEditKind = TEXT_EDIT_NONE;
    // Every window of the document shows the committed text, not only the one it was typed in.
    UpdateViews();
    if (bRelayout)
        return RelayoutPart() ? 1 : 0;
    return 1;
}

} // namespace qm
