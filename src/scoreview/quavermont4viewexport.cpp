// The score view's printing through the framework's print loop, and its MP3 and MusicXML exports.
#include "scoreview/quavermont4view.h"

#include "framework/core/globals.h"
#include "framework/windows/widgethelpers.h"
#include "midi/playback/audioexport/audiofilewriter.h"
#include "midi/playback/audioexport/mp3export.h"
#include "resources/resourcestrings.h"
#include "score/model/score.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scoreprint.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4doc.h"

#include <QCoreApplication>
#include <QPrinter>

#include <algorithm>

namespace qm {

namespace {

// Prints the score page by page and exports it under a suggested file name. Printing runs through
// hooks in a fixed order: the page range is set, the print scale is built, pages are laid out and
// drawn, and at the end the scale is dropped. The audio exports suggest a name from the document's
// path or the title, ask the user, then give the writer an adapter that plays the document.
constexpr UINT kIdsUnnamed = 63527;
// The file-type mask that matches no entry of the table: the dialog shows no filter.
constexpr unsigned kNoFileTypeMask = 0x20;
constexpr unsigned kMp3FileTypeMask = 0x20000;
constexpr DWORD kSettingLastScoreFolder = 266;

// Everything from the last "." of the file name cut off.
CString WithoutExtension(const CString& strPath)
{
    // A dot before the last slash belongs to a folder: in "/my.scores/waltz" the dot is at 3 and
    // the slash at 10, so nothing is cut.
    const int nSlash = strPath.ReverseFind('/');
    const int nDot = strPath.ReverseFind('.');
    return nDot > nSlash ? strPath.Left(nDot) : strPath;
}

// A score title as a file name: a "/" or ".." in it must not lead the name into another folder.
CString FileNameFromTitle(const CString& strTitle)
{
    QString name = strTitle.ToQString();
    name.replace(QChar('/'), QChar('-'));
    // One pass can leave a new pair behind: "...." becomes "..", and only the second pass gives
    // ".". Each pass shortens the name, so the loop ends.
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QStringLiteral("."));
    return CString(name);
}

// The score document's performance for the audio export.
class CScoreAudioExport : public IAudioExportDocument
{
public:
    // Only a reference is kept, so the document must outlive the adapter; both exports create it
    // for a single call.
    explicit CScoreAudioExport(CQuavermont4Doc& document)
        : m_document(document)
    {
    }
    CMidi* GetExportMidi() override { return m_document.GetMidi(); }
    void PlayMidi() override { m_document.Play(); }
    void StopMidi() override { m_document.Stop(); }

private:
    CQuavermont4Doc& m_document;
};

} // namespace

CString SuggestMp3FileName(const CString& strDocumentPath, const CString& strTitle, const CString& strFolder)
{
    // A saved document decides the name alone: "/s/waltz.abc" gives "/s/waltz.mp3", and title and
    // folder are not looked at.
    if (!strDocumentPath.IsEmpty())
        return WithoutExtension(strDocumentPath) + ".mp3";
    CString strFolderPath = strFolder;
    // An empty folder gets no slash, which would otherwise place the name in the root folder.
    if (!strFolderPath.IsEmpty() && strFolderPath.Right(1) != "/")
        strFolderPath += "/";
    const CString strName = strTitle.IsEmpty() ? GetResourceString(kIdsUnnamed) : FileNameFromTitle(strTitle);
    // This cuts the ".mp3" just added, so an unsaved score's suggestion has no extension, and a
    // dot in the title survives: "Op. 9" stays "Op. 9".
    return WithoutExtension(strFolderPath + strName + ".mp3");
}

CString SuggestMusicXmlFileName(const CString& strDocumentPath, const CString& strTitle)
{
    CString strSuggested = strDocumentPath;
    // The ".xml" is added to be cut again below; without it the title "Op. 9" would be shortened
    // to "Op".
    if (strSuggested.IsEmpty() && !strTitle.IsEmpty())
        strSuggested = FileNameFromTitle(strTitle) + ".xml";
    if (strSuggested.IsEmpty())
        strSuggested = GetResourceString(kIdsUnnamed);
    return WithoutExtension(strSuggested);
}

BOOL CQuavermont4View::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !m_pContext)
        return FALSE;
    pInfo->SetMinPage(1);
    // A score without pages still gets the range 1 to 1.
    pInfo->SetMaxPage(UINT(std::max(1, GetScorePrintPageCount(*m_pContext))));
    pInfo->m_pPrinter->setFullPage(true);
    return DoPreparePrinting(pInfo);
}

void CQuavermont4View::OnPreparePrinterPage(CPrintInfo* pInfo)
{
    // The print loop counts pages from 1 and the score functions from 0, so page 1 is index 0.
    if (pInfo && m_pContext)
        SetScorePrintPageLayout(*m_pContext, int(pInfo->m_nCurPage) - 1, *pInfo->m_pPrinter);
}

void CQuavermont4View::OnBeginPrinting(CDC*, CPrintInfo* pInfo)
{
    if (!pInfo || !m_pContext)
        return;
    m_bPrinting = true;
    // OnPrint draws nothing without this scale, so it has to exist before the first page.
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

void CQuavermont4View::ExportMp3()
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    if (!pDoc)
        return;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const CString strSuggested
        = SuggestMp3FileName(pDoc->GetPathName(), GetScore() ? GetScore()->GetTitle() : CString(),
            pSettings ? pSettings->GetHiddenString(kSettingLastScoreFolder) : CString());
    const QString chosen = GetSaveFileNameDlg(kMp3FileTypeMask, kMp3FileTypeMask, strSuggested.ToQString());
    // A cancelled dialog gives an empty name, and the export ends before the document is played.
    if (chosen.isEmpty())
        return;
    CScoreAudioExport performance(*pDoc);
    ExportDocumentToMp3(performance, CString(chosen));
}

void CQuavermont4View::ExportWav()
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    if (!pDoc)
        return;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    CString strSuggested
        = SuggestMp3FileName(pDoc->GetPathName(), GetScore() ? GetScore()->GetTitle() : CString(),
            pSettings ? pSettings->GetHiddenString(kSettingLastScoreFolder) : CString());
    // For a saved document "/s/waltz.mp3" loses its last four characters and becomes
    // "/s/waltz.wav"; a suggestion without that ending passes unchanged.
    if (strSuggested.Right(4) == ".mp3")
        strSuggested = strSuggested.Left(strSuggested.GetLength() - 4) + ".wav";
    const QString chosen = GetSaveFileNameDlg(kFileTypeWav, kFileTypeWav, strSuggested.ToQString());
    if (chosen.isEmpty())
        return;
    CScoreAudioExport performance(*pDoc);
    ExportDocumentToWav(performance, CString(chosen));
}

void CQuavermont4View::ExportMusicXml()
{
    CQuavermont4Doc* pDoc = GetScoreDocument();
    const CString strSuggested = SuggestMusicXmlFileName(
        pDoc ? pDoc->GetPathName() : CString(), GetScore() ? GetScore()->GetTitle() : CString());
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
