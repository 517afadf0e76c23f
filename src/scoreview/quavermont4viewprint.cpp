// The score view's printing through the framework's print loop, and the MusicXML export command.
#include "scoreview/quavermont4view.h"

#include "framework/core/globals.h"
#include "framework/windows/widgethelpers.h"
#include "resources/resourcestrings.h"
#include "score/model/score.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scoreprint.h"
#include "shell/quavermont4doc.h"

#include <QCoreApplication>
#include <QPrinter>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kIdsUnnamed = 63527;
// The file-type mask that matches no entry of the table: the dialog shows no filter.
constexpr unsigned kNoFileTypeMask = 0x20;

// Everything from the last "." of the file name cut off.
CString WithoutExtension(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    const int nDot = strPath.ReverseFind('.');
    return nDot > nSlash ? strPath.Left(nDot) : strPath;
}

// A score title as a file name: a "/" or ".." in it must not lead the name into another folder.
CString FileNameFromTitle(const CString& strTitle)
{
    QString name = strTitle.ToQString();
    name.replace(QChar('/'), QChar('-'));
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QStringLiteral("."));
    return CString(name);
}

} // namespace

BOOL CQuavermont4View::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !m_pContext)
        return FALSE;
    pInfo->SetMinPage(1);
    pInfo->SetMaxPage(UINT(std::max(1, GetScorePrintPageCount(*m_pContext))));
    pInfo->m_pPrinter->setFullPage(true);
    return DoPreparePrinting(pInfo);
}

void CQuavermont4View::OnPreparePrinterPage(CPrintInfo* pInfo)
{
    if (pInfo && m_pContext)
        SetScorePrintPageLayout(*m_pContext, int(pInfo->m_nCurPage) - 1, *pInfo->m_pPrinter);
}

void CQuavermont4View::OnBeginPrinting(CDC*, CPrintInfo* pInfo)
{
    if (!pInfo || !m_pContext)
        return;
    m_bPrinting = true;
    m_pPrintScale = std::make_unique<CScorePrintScale>(*m_pContext, pInfo->m_pPrinter->resolution());
}

void CQuavermont4View::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    if (pInfo && m_pContext && m_pPrintScale)
        DrawScorePrintPage(*m_pContext, pDC, int(pInfo->m_nCurPage) - 1);
}

void CQuavermont4View::OnEndPrinting(CDC*, CPrintInfo*)
{
    m_pPrintScale.reset();
    m_bPrinting = false;
    InvalidateView();
}

void CQuavermont4View::OnScoreFilePrint()
{
    CView::OnFilePrint();
}

void CQuavermont4View::ExportMusicXml()
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    CString strSuggested = pDoc ? pDoc->GetPathName() : CString();
    if (strSuggested.IsEmpty() && GetScore() && !GetScore()->GetTitle().IsEmpty())
        strSuggested = FileNameFromTitle(GetScore()->GetTitle()) + ".xml";
    if (strSuggested.IsEmpty())
        strSuggested = GetResourceString(kIdsUnnamed);
    strSuggested = WithoutExtension(strSuggested);
    const QString chosen = GetSaveFileNameDlg(kNoFileTypeMask, 0, strSuggested.ToQString());
    if (chosen.isEmpty())
        return;
    // There is no MusicXML writer: say so rather than leave the user believing it was saved.
    const QString message = QCoreApplication::translate(
        "QObject", "Exporting to MusicXML is not available. Nothing was written to %1.")
                                .arg(chosen);
    AfxMessageBox(CString(message), MB_OK | MB_ICONINFORMATION);
}

} // namespace qm
