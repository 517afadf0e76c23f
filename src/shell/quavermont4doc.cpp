#include "shell/quavermont4doc.h"

#include "framework/core/globals.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/widgets/zoomwnd.h"
#include "resources/resourcestrings.h"
#include "score/model/score.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include <QFileInfo>

namespace qm {

IMPLEMENT_DYNCREATE(CQuavermont4Doc, CDocument)

namespace {

// Restores the ready flag however the guarded step ends.
class ScoreDocReadyGuard
{
public:
    explicit ScoreDocReadyGuard(bool& bReady)
        : m_bReady(bReady)
        , m_bSaved(bReady)
    {
        m_bReady = false;
    }
    ~ScoreDocReadyGuard() { m_bReady = m_bSaved; }
    ScoreDocReadyGuard(const ScoreDocReadyGuard&) = delete;
    ScoreDocReadyGuard& operator=(const ScoreDocReadyGuard&) = delete;

private:
    bool& m_bReady;
    bool m_bSaved;
};

void ScoreDocReport(UINT nPromptId, const char* lpszPath)
{
    CString text = GetResourceString(nPromptId);
    text.Replace("%1", lpszPath ? lpszPath : "");
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

} // namespace

CQuavermont4Doc::CQuavermont4Doc()
    : m_undoStack(this)
{
}

CQuavermont4Doc::~CQuavermont4Doc()
{
    // The operations refer to the score: they go first.
    m_undoStack.DeleteOperationList();
    m_pScore.reset();
}

void CQuavermont4Doc::SetScore(std::unique_ptr<CScore> pScore)
{
    m_undoStack.DeleteOperationList();
    m_pScore = std::move(pScore);
    if (m_pScore)
        m_pScore->SetOwner(this);
}

bool CQuavermont4Doc::OwnsScore() const
{
    return m_pScore && m_pScore->GetOwner() == static_cast<const IScoreDocument*>(this);
}

void CQuavermont4Doc::DeleteContents()
{
    m_undoStack.DeleteOperationList();
    m_pScore.reset();
}

BOOL CQuavermont4Doc::OnNewDocument()
{
    ScoreDocReadyGuard ready(m_bReady);
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetScore(std::make_unique<CScore>());
    return TRUE;
}

BOOL CQuavermont4Doc::OnOpenDocument(const char* lpszPathName)
{
    ScoreDocReadyGuard ready(m_bReady);
    const CString path(lpszPathName ? lpszPathName : "");
    if (path.IsEmpty() || !QFileInfo(QString::fromUtf8(path.GetString())).isFile()) {
        ScoreDocReport(AFX_IDP_FAILED_TO_OPEN_DOC, path);
        return FALSE;
    }
    CZAVReader reader(path, this);
    if (!reader.LoadFile()) {
        ScoreDocReport(AFX_IDP_FAILED_ACCESS_READ, path);
        return FALSE;
    }
    // The score reader passes over a file of another kind silently; the user hears of it here.
    const ZAVHeaderCheck check = reader.CheckHeader();
    reader.SetPosition(0);
    if (check == ZAVHeaderCheck::UnknownTag) {
        ScoreDocReport(AFX_IDP_FAILED_INVALID_FORMAT, path);
        return FALSE;
    }
    auto pScore = std::make_unique<CScore>();
    if (!pScore->Load(this, reader))
        return FALSE;
    DeleteContents();
    SetScore(std::move(pScore));
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CQuavermont4Doc::ReportFileProblem(UINT nMessageId, UINT nStyle)
{
    AfxMessageBox(nMessageId, nStyle);
}

BOOL CQuavermont4Doc::OnSaveDocument(const char* lpszPathName)
{
    ScoreDocReadyGuard ready(m_bReady);
    if (!m_pScore) {
        AfxMessageBox("This document holds no score to save; the file was not written.", MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!lpszPathName || !*lpszPathName)
        return FALSE;
    if (!m_pScore->SaveToFile(lpszPathName))
        return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CQuavermont4Doc::OnCloseDocument()
{
    // The document may delete itself: nothing of it is used afterwards.
    CQuavermont4App* pApp = GetQuavermont4App();
    CDocument::OnCloseDocument();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    if (pFrame && pApp->CountDocuments(kTemplateMaskScore) == 0)
        if (CZoomWnd* pZoom = pFrame->GetZoomWnd()) {
            pZoom->SetShownFlag(0);
            if (pZoom->GetSafeHwnd())
                pZoom->ShowWindow(SW_HIDE);
        }
}

BOOL CQuavermont4Doc::InitAsCopy(CQuavermont4Doc* pSource, CPart*)
{
    ScoreDocReadyGuard ready(m_bReady);
    if (!pSource || !pSource->m_pScore)
        return FALSE;
    // A copy through the file form: the same records, read back into a score of this document.
    CZAVWriter writer;
    pSource->m_pScore->Save(writer);
    CZAVReader reader(writer, this);
    auto pScore = std::make_unique<CScore>();
    if (!pScore->Load(this, reader))
        return FALSE;
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetScore(std::move(pScore));
    SetModifiedFlag(FALSE);
    return TRUE;
}

} // namespace qm
