/*
 * Keeps the pages of a TIFF or BMP file as decoded images and carries out the page, save, undo and
 * pen commands on them. Opening measures the file, decodes it on a worker and moves the pages into
 * a bounded array; saving settles format and path in DoSave before OnSaveDocument writes. Undo and
 * redo each hold one image of the current page, so stepping to another page or deleting one drops
 * both. Tool, line width, pen colour and drawing mode pass from one document to the next through
 * hidden settings. EnsureImageEditorCommands registers the handlers that tie command ids to all
 * this.
 */
#include "imageeditor/imagedoc.h"

#include "framework/core/cmdui.h"
#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/docview/view.h"
#include "framework/gdi/imageconversion.h"
#include "framework/io/file.h"
#include "framework/io/mirrorfile.h"
#include "framework/progress/progressinterface.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/imageview.h"
#include "imageeditor/pdfconversion.h"
#include "imageeditor/thresholddlg.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/waitstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <mutex>

namespace qm {

CString g_strRecognitionImage;

IMPLEMENT_DYNCREATE(CImageDoc, CDocument)

namespace {

// Takes the pointer by reference and nulls it, so a slot can be freed repeatedly and an empty one
// is simply skipped. Cleanup throughout the document relies on this.
void ImageDocFree(TImage*& pImage)
{
    if (pImage)
        ImgFree(pImage);
    pImage = nullptr;
}

// Save formats and the save dialog's filters.
struct ImageSaveFilter
{
    int nFormat;
    unsigned nFilterBit;
};
// Read in both directions: format to filter bit for preselecting the dialog's filter, and filter
// bit to format for the user's answer. Each format and each bit must therefore appear once.
constexpr ImageSaveFilter kImageSaveFilters[] = {
    { kImageSaveTiff, kFileTypeTiffUncompressed },
    { kImageSavePackBits, kFileTypeTiffPackbits },
    { kImageSaveG4, kFileTypeTiffG4 },
    { kImageSaveBmp, kFileTypeBitmap },
};
constexpr unsigned kImageSaveFilterMask = 0x5C00;

unsigned ImageSaveFilterOf(int nFormat)
{
    for (const ImageSaveFilter& filter : kImageSaveFilters)
        if (filter.nFormat == nFormat)
            return filter.nFilterBit;
    // A format without an entry still needs a preselected filter, so uncompressed TIFF stands in.
    return kFileTypeTiffUncompressed;
}

int ImageSaveFormatOf(unsigned nFilterBit)
{
    for (const ImageSaveFilter& filter : kImageSaveFilters)
        if (filter.nFilterBit == nFilterBit)
            return filter.nFormat;
    // An unmatched bit yields kImageSaveNone, which AcceptSaveFormat refuses, so DoSave asks again
    // instead of writing in an unknown format.
    return kImageSaveNone;
}

} // namespace

// The header is tested before the bit count is read, so a null page or one without a header counts
// as not one-bit.
bool ImageIsOneBitPage(const TImage* pImage)
{
    return pImage && ImgGetHeader(pImage) && ImgGetBitCount(pImage) == 1;
}

// Makes the extension agree with the chosen filter. With a TIFF filter "page.png" becomes
// "page.tif", while "page.tiff" and "PAGE.TIF" are returned unchanged because the comparison is
// made in lower case and accepts both spellings.
QString FixImageFileExtension(const QString& strPath, unsigned nFilterBit)
{
    const QString wanted = nFilterBit == kFileTypeBitmap ? QStringLiteral("bmp") : QStringLiteral("tif");
    const QFileInfo info(strPath);
    const QString suffix = info.completeSuffix().toLower();
    if (suffix == wanted || (wanted == QLatin1String("tif") && suffix == QLatin1String("tiff")))
        return strPath;
    return info.absolutePath() + QLatin1Char('/') + info.baseName() + QLatin1Char('.') + wanted;
}

CImageDoc::CImageDoc()
{
    // A new document starts with the drawing settings that the last destroyed one wrote back in
    // its destructor. Without a settings object the members keep their initial values.
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        m_nTool = pSettings->GetHiddenInt(kImageDocToolSetting);
        m_nLineWidth = pSettings->GetHiddenInt(kImageDocLineWidthSetting);
        m_crPen = pSettings->GetHiddenDword(kImageDocPenColorSetting);
        m_dwRop = pSettings->GetHiddenDword(kImageDocRopSetting);
    }
}

CImageDoc::~CImageDoc()
{
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        pSettings->SetHiddenInt(kImageDocToolSetting, m_nTool);
        pSettings->SetHiddenInt(kImageDocLineWidthSetting, m_nLineWidth);
        pSettings->SetHiddenDword(kImageDocPenColorSetting, m_crPen);
        pSettings->SetHiddenDword(kImageDocRopSetting, m_dwRop);
    }
    DeleteContents();
}

TImage* CImageDoc::GetPage(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nPageCount)
        return nullptr;
    return m_apPages[size_t(nIndex)];
}

// Returns the address of the slot, not the image, so that a caller such as OnUndo can exchange the
// page in place. Whoever overwrites the slot takes charge of the image that was in it.
TImage** CImageDoc::GetCurPageSlot()
{
    if (m_nCurPage < 0 || m_nCurPage >= m_nPageCount)
        return nullptr;
    return &m_apPages[size_t(m_nCurPage)];
}

bool CImageDoc::IsCurPageOneBit() const
{
    return ImageIsOneBitPage(GetCurPage());
}

// True for a document without pages as well; DoSave returns before asking in that case.
bool CImageDoc::IsAllOneBit() const
{
    for (int i = 0; i < m_nPageCount; ++i)
        if (!ImageIsOneBitPage(m_apPages[size_t(i)]))
            return false;
    return true;
}

// On success the document owns the page and frees it in DeleteContents or OnDeletePage. On false,
// for a null page or a full array, ownership stays with the caller.
bool CImageDoc::AddPage(TImage* pPage)
{
    if (!pPage || m_nPageCount >= kMaxPages)
        return false;
    m_apPages[size_t(m_nPageCount++)] = pPage;
    return true;
}

bool CImageDoc::SetCurPage(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nPageCount)
        return false;
    m_nCurPage = nIndex;
    return true;
}

void CImageDoc::SetTool(int nTool)
{
    m_nTool = nTool;
    UpdateAllViews(nullptr);
}

// Falls back from the tools meant for a single use: deskew returns to selection and zoom to the
// brush. Other tools stay. The pen and line width commands call it so that the user can draw or
// select right after choosing.
void CImageDoc::EndOneShotTool()
{
    if (m_nTool == kToolDeskew)
        m_nTool = kToolSelection;
    else if (m_nTool == kToolZoom)
        m_nTool = kToolBrush;
}

void CImageDoc::FreeUndoRedo()
{
    ImageDocFree(m_pUndo);
    ImageDocFree(m_pRedo);
}

// Copies the current page into the undo slot, so it has to run before the page is changed. Both
// old images go first, since a redo image would no longer follow from the new edit; when the copy
// fails, nothing is left to undo.
bool CImageDoc::PrepareUndo()
{
    FreeUndoRedo();
    const TImage* pPage = GetCurPage();
    if (!pPage)
        return false;
    TImage* pCopy = ImgNew();
    if (!pCopy || ImgCopy(pCopy, pPage) != IMG_OK) {
        if (pCopy)
            ImgFree(pCopy);
        return false;
    }
    m_pUndo = pCopy;
    return true;
}

void CImageDoc::DeleteContents()
{
    // Walks every slot, not just the first m_nPageCount, which works because unused slots are
    // null.
    for (TImage*& pPage : m_apPages)
        ImageDocFree(pPage);
    ImageDocFree(m_pFloating);
    FreeUndoRedo();
    m_nPageCount = 0;
    m_nCurPage = 0;
    m_nDroppedPages = 0;
}

// Turns a measurement into the message for the user; an empty string means the file may be
// decoded. The limit for a single page is checked before the budget for the whole document, so a
// file that breaks both is reported for its page.
CString ImageOpenProblemText(const char* lpszPath, const TImgFileMeasure& measure, std::int64_t nBudget)
{
    // Rounds up to whole megabytes, so a need just over the limit shows as more than the limit:
    // 1,048,577 bytes give 2, and 1,048,576 give 1.
    const auto megabytes
        = [](std::int64_t nBytes) { return QString::number((nBytes + (1 << 20) - 1) >> 20); };
    QString text;
    switch (measure.nStatus) {
    case TImgFileMeasure::kReadable:
        if (measure.nLargestPageBytes > kImgMaxPixelBytes) {
            text = QObject::tr("The image {file} is too large: one of its pages needs {need} MB of memory, "
                               "more than the {budget} MB a page may take.");
            text.replace(QStringLiteral("{need}"), megabytes(measure.nLargestPageBytes));
            text.replace(QStringLiteral("{budget}"), megabytes(kImgMaxPixelBytes));
            break;
        }
        if (measure.nPixelBytes <= nBudget)
            return CString();
        text = QObject::tr("The image {file} is too large: its pages need {need} MB of memory, more than "
                           "the {budget} MB one image document may take.");
        text.replace(QStringLiteral("{need}"), megabytes(measure.nPixelBytes));
        text.replace(QStringLiteral("{budget}"), megabytes(nBudget));
        break;
    case TImgFileMeasure::kCompressedBmp:
        return GetResourceString(63057);
    case TImgFileMeasure::kUnsupported:
        return GetResourceString(63052);
    case TImgFileMeasure::kDamaged:
        text = QObject::tr("The image {file} is damaged and cannot be opened.");
        break;
    default:
        text = QObject::tr("{file} is not a TIFF or BMP image.");
        break;
    }
    // The path goes in last, so a file name that happens to contain "{need}" or "{budget}" is not
    // altered by the replacements above.
    text.replace(QStringLiteral("{file}"), QString::fromUtf8(lpszPath ? lpszPath : ""));
    return CString(text.toUtf8().constData());
}

BOOL CImageDoc::OnOpenDocument(const char* lpszPathName)
{
    const CString path(lpszPathName ? lpszPathName : "");
    const int nDot = path.ReverseFind('.');
    const CString ext = nDot > 0 ? path.Mid(nDot + 1) : CString();
    // Returns FALSE even when the conversion succeeds, because this document stays empty and the
    // TIFF gets another. "scan.pdf" has its dot at 4, so Left(5) keeps "scan." and the result is
    // "scan.tif".
    if (ext.CompareNoCase("pdf") == 0) {
        // The converted TIFF opens as a document of its own; none stays for the PDF.
        const CString tiff = path.Left(nDot + 1) + "tif";
        if (ConvertPdfToTiff(path, tiff))
            if (CWinApp* pApp = AfxGetApp())
                pApp->OpenDocumentFile(tiff);
        return FALSE;
    }
    if (!CDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    // The whole file is measured from its headers first: a few kilobytes may describe pages of
    // gigabytes, and nothing is decoded that the budget cannot hold.
    const TImgFileMeasure measure = ImgMeasureFile(lpszPathName, kMaxPages);
    CString problem = ImageOpenProblemText(lpszPathName, measure, ImgMemoryBudgetBytes());
    int nKind = 0;
    TImageList* pList = nullptr;
    bool bCancelled = false;
    if (problem.IsEmpty()) {
        // Decoded page by page on a worker behind a progress dialog that can cancel; the pages go
        // to the document as decoded, never copied.
        CProgressInterface progress([&](CProgressInterface& rProgress) {
            rProgress.BeginSteps(std::min(measure.nPages, kMaxPages));
            pList = ImgLoadFilePages(lpszPathName, &nKind, kMaxPages, [&rProgress](int, int) {
                rProgress.StepBy(1);
                return !rProgress.IsCancelled();
            });
            rProgress.EndSteps();
            return pList != nullptr;
        });
        progress.Run();
        bCancelled = progress.IsCancelled();
        // The headers measured well but the pages did not decode, so the file is reported as
        // damaged. A cancel is the user's own wish and gets no message.
        if (!pList && !bCancelled) {
            TImgFileMeasure damaged;
            damaged.nStatus = TImgFileMeasure::kDamaged;
            problem = ImageOpenProblemText(lpszPathName, damaged, 0);
        }
    }
    if (pList) {
        // The format the file came in becomes the format for saving, so a plain save keeps it as
        // long as AcceptSaveFormat agrees.
        m_nSaveFormat = nKind;
        for (int i = 0; i < ImgListCount(pList) && i < kMaxPages; ++i)
            AddPage(ImgListTake(pList, i));
        ImgListFree(pList);
        // Remembers how many pages were left out: with a limit of 128, a file of 130 pages gives
        // 2. DoSave uses the number to warn before the file is overwritten.
        m_nDroppedPages = std::max(0, measure.nPages - kMaxPages);
    }
    if (!pList) {
        DeleteContents();
        if (!bCancelled)
            AfxMessageBox(problem, MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_strSourcePath = path;
    // Transparent drawing can be chosen only on one-bit pages, as the update handlers show, so a
    // mode inherited from the settings is reset for other pages.
    if (!IsCurPageOneBit())
        m_dwRop = kImageRopOpaque;
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->SwitchMainTab(kViewKindImage, false);
    if (m_nDroppedPages > 0) {
        CString text;
        text.Format("Only the first %d of the %d pages of this file were opened.", kMaxPages,
            kMaxPages + m_nDroppedPages);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
    return TRUE;
}

// Writes the pages to the given path in m_nSaveFormat and reports failure only through the result;
// DoSave checks the format beforehand and shows the message.
BOOL CImageDoc::OnSaveDocument(const char* lpszPathName)
{
    if (!lpszPathName || m_nPageCount <= 0)
        return FALSE;
    // Over an existing file the pages go to a new file beside it, which replaces it only once
    // complete: a failed write leaves the old file as it was.
    CMirrorFile mirror;
    if (!mirror.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    const bool bMirrored = !mirror.GetMirrorName().IsEmpty();
    // GetMirrorName() is empty when no mirror is in use; the pages are then written straight to
    // the target.
    const CString written = bMirrored ? mirror.GetMirrorName() : CString(lpszPathName);
    if (ImgSavePageArray(written, m_apPages.data(), m_nPageCount, m_nSaveFormat) != IMG_OK) {
        mirror.Abort();
        // Without a mirror the half-written pages are in the target itself, so it is removed. With
        // one, Abort() has dealt with the mirror.
        if (!bMirrored)
            QFile::remove(QString::fromUtf8(lpszPathName));
        return FALSE;
    }
    try {
        // Closing is the step that puts the mirror in place of the old file, and it can fail by
        // throwing. The modified flag is therefore cleared only after it.
        mirror.Close();
    } catch (CException* pException) {
        pException->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Tells whether the pages fit m_nSaveFormat; false makes DoSave open the file dialog. G4
// compression stores only one-bit images, and a BMP holds a single page, so these two are refused
// with a message when the pages do not fit.
bool CImageDoc::AcceptSaveFormat()
{
    switch (m_nSaveFormat) {
    case kImageSaveTiff:
    case kImageSavePackBits:
        return true;
    case kImageSaveG4:
        if (IsAllOneBit())
            return true;
        AfxMessageBox(GetResourceString(63058), MB_OK);
        return false;
    case kImageSaveBmp:
        if (m_nPageCount == 1)
            return true;
        AfxMessageBox(GetResourceString(63059), MB_OK);
        return false;
    default:
        // No known format is set, so one is proposed from the page depths. The result is still
        // false, so the user gets to confirm it in the dialog.
        m_nSaveFormat = IsAllOneBit() ? kImageSaveG4 : kImageSavePackBits;
        return false;
    }
}

// Saves under the given path, or asks for one when it is null or empty. Returns FALSE when the
// user cancels, declines the warning or the write fails. With bReplace the document takes on the
// new path; without it the result is just a copy.
BOOL CImageDoc::DoSave(const char* lpszPathName, BOOL bReplace)
{
    if (!GetCurPage())
        return FALSE;
    CString path(lpszPathName ? lpszPathName : "");
    bool bAsk = true;
    if (path.IsEmpty())
        m_nSaveFormat = IsAllOneBit() ? kImageSaveG4 : kImageSavePackBits;
    else
        bAsk = !AcceptSaveFormat();
    // Repeats until there is both a path and a format the pages fit, or the user cancels. Choosing
    // BMP for three pages, for instance, shows the message and brings the dialog back.
    while (path.IsEmpty() || bAsk) {
        if (!PromptSaveName(path, bReplace))
            return FALSE;
        bAsk = !AcceptSaveFormat();
    }
    // Pages beyond the first 128 were never opened: writing over their file loses them.
    if (m_nDroppedPages > 0 && IsSameFilePath(path, m_strSourcePath)) {
        CString question;
        question.Format(
            "This file has %d pages, of which only the first %d were opened. Saving over it loses "
            "pages %d and up. Save anyway?",
            kMaxPages + m_nDroppedPages, kMaxPages, kMaxPages + 1);
        if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return FALSE;
    }
    bool bSaved = false;
    {
        CWaitStatus wait;
        bSaved = OnSaveDocument(path) != FALSE;
    }
    if (!bSaved) {
        AfxMessageBox(GetResourceString(24680), MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (bReplace)
        SetPathName(path);
    // Once the source has been overwritten it holds just the opened pages, so there is nothing
    // more to warn about. After saving elsewhere the source is still longer and the count stays.
    if (IsSameFilePath(path, m_strSourcePath))
        m_nDroppedPages = 0;
    return TRUE;
}

// Asks for a file name and updates both strPath and m_nSaveFormat from the answer. On cancel it
// returns false with both unchanged.
bool CImageDoc::PromptSaveName(CString& strPath, BOOL bReplace)
{
    CString name = strPath.IsEmpty() ? GetPathName() : strPath;
    // Accepts either separator, taking the later one: "C:\scans\page.tif" is cut to "page.tif"
    // here and to "page" below. A name that merely begins with a dot is kept whole.
    const int nSlash = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
    if (nSlash >= 0)
        name = name.Mid(nSlash + 1);
    const int nDot = name.ReverseFind('.');
    if (nDot > 0)
        name = name.Left(nDot);
    if (name.IsEmpty() && bReplace)
        name = GetTitle();
    IPropertiesOwner* pSettings = GetSettingsApp();
    const CString folder = pSettings ? pSettings->GetHiddenString(kImageDocSaveFolderSetting) : CString();
    const QString suggested
        = QString::fromUtf8(folder.GetString()) + QLatin1Char('/') + QString::fromUtf8(name.GetString());
    unsigned nChosen = 0;
    const QString chosen = AskSaveFileName(suggested, ImageSaveFilterOf(m_nSaveFormat), &nChosen);
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    if (pSettings)
        pSettings->SetHiddenString(
            kImageDocSaveFolderSetting, CString(info.absolutePath().toUtf8().constData()));
    // The chosen filter decides the format, whatever extension was typed; the file name is then
    // adapted to it.
    m_nSaveFormat = ImageSaveFormatOf(nChosen);
    strPath = CString(FixImageFileExtension(info.absoluteFilePath(), nChosen).toUtf8().constData());
    return true;
}

QString CImageDoc::AskSaveFileName(const QString& strSuggested, unsigned nSelectedBit, unsigned* pChosenBit)
{
    // PDF is offered alone, since it is written by WritePagesAsPdf and is not one of the formats
    // in kImageSaveFilters.
    const unsigned nMask = nSelectedBit == kFileTypePdf ? kFileTypePdf : kImageSaveFilterMask;
    return GetSaveFileNameDlg(nMask, nSelectedBit, strSuggested, pChosenBit);
}

bool CImageDoc::WritePagesAsPdf(const QString& strPath) const
{
    // A page that says nothing of its resolution is taken as a 300 dpi scan.
    constexpr int kAssumedDpi = 300;
    // QSaveFile replaces the target only on commit(), so each early return below leaves an
    // existing file untouched.
    QSaveFile file(strPath);
    if (m_nPageCount <= 0 || !file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Quavermont"));
    // At 72 dots per inch one painter unit equals one point, so the page size in points serves
    // directly as the drawing rectangle.
    writer.setResolution(72);
    QPainter painter;
    for (int i = 0; i < m_nPageCount; ++i) {
        const TImage* pPage = GetPage(i);
        const QImage image = QImageFromImage(pPage);
        if (image.isNull())
            return false;
        const int nDpiX = ImgGetDpiX(pPage) > 0 ? ImgGetDpiX(pPage) : kAssumedDpi;
        const int nDpiY = ImgGetDpiY(pPage) > 0 ? ImgGetDpiY(pPage) : kAssumedDpi;
        // Keeps the paper size of the scan: 2550 pixels at 300 dpi become 612 points, which is 8.5
        // inches. The two axes are computed apart because their resolutions may differ.
        const QSizeF points(image.width() * 72.0 / nDpiX, image.height() * 72.0 / nDpiY);
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        // The size and margins apply to the page started next, so they are set before begin() or
        // newPage(). The first page comes from begin(), and calling newPage() for it would leave a
        // blank one in front.
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return false;
        painter.drawImage(QRectF(QPointF(0, 0), points), image);
    }
    // end() must come first, as it finishes the PDF data that commit() then puts in place.
    return painter.end() && file.commit();
}

// Exports a copy: the document's path, save format and modified flag are left as they are.
void CImageDoc::OnSaveAsPdf()
{
    if (m_nPageCount <= 0)
        return;
    QString suggested = QFileInfo(QString::fromUtf8(GetPathName().GetString())).completeBaseName();
    if (suggested.isEmpty())
        suggested = QString::fromUtf8(GetTitle().GetString());
    if (IPropertiesOwner* pSettings = GetSettingsApp()) {
        const CString folder = pSettings->GetHiddenString(kImageDocSaveFolderSetting);
        if (!folder.IsEmpty())
            suggested = QString::fromUtf8(folder.GetString()) + QLatin1Char('/') + suggested;
    }
    unsigned nChosen = kFileTypePdf;
    QString chosen = AskSaveFileName(suggested, kFileTypePdf, &nChosen);
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        chosen += QLatin1String(".pdf");
    bool bWritten = false;
    {
        CWaitStatus wait;
        bWritten = WritePagesAsPdf(chosen);
    }
    if (!bWritten)
        AfxMessageBox(GetResourceString(24680), MB_ICONEXCLAMATION);
}

// --- Pages, undo and redo -------------------------------------------------------------------------

void CImageDoc::OnUpdateDeletePage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nPageCount >= 2);
}

void CImageDoc::OnDeletePage()
{
    if (m_nPageCount < 2 || !GetCurPage())
        return;
    ImageDocFree(m_apPages[size_t(m_nCurPage)]);
    for (int i = m_nCurPage; i + 1 < m_nPageCount; ++i)
        m_apPages[size_t(i)] = m_apPages[size_t(i + 1)];
    // Clears the slot freed by the shift. Otherwise two slots would point to the same image and
    // DeleteContents would free it twice.
    m_apPages[size_t(--m_nPageCount)] = nullptr;
    // Deleting the last page goes to the first: with three pages and index 2, the count drops to 2
    // and the index becomes 0.
    if (m_nCurPage >= m_nPageCount)
        m_nCurPage = 0;
    FreeUndoRedo();
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    EndOneShotTool();
}

namespace {

// Moves the current page by one step (next +1, previous -1).
void ImageDocStep(CImageDoc& doc, int nStep, int& nCurPage, TImage*& pUndo, TImage*& pRedo, DWORD& dwRop)
{
    const int nTarget = nCurPage + nStep;
    if (nTarget < 0 || nTarget >= doc.GetPageCount())
        return;
    CWaitStatus wait;
    // With a floating image present the views keep their selection; otherwise each image view
    // drops it, since it referred to the page being left.
    if (!doc.GetFloating()) {
        POSITION pos = doc.GetFirstViewPosition();
        while (pos)
            if (auto* pView = dynamic_cast<CImageView*>(doc.GetNextView(pos)))
                pView->ResetSelection();
    }
    // Both images belong to the page being left; an undo after the step would put them into the
    // wrong slot.
    ImageDocFree(pUndo);
    ImageDocFree(pRedo);
    nCurPage = nTarget;
    if (!ImageIsOneBitPage(doc.GetCurPage()))
        dwRop = kImageRopOpaque;
    doc.UpdateAllViews(nullptr);
}

} // namespace

void CImageDoc::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCurPage + 1 < m_nPageCount);
}

void CImageDoc::OnNextPage()
{
    ImageDocStep(*this, 1, m_nCurPage, m_pUndo, m_pRedo, m_dwRop);
}

void CImageDoc::OnUpdatePrevPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCurPage >= 1);
}

void CImageDoc::OnPrevPage()
{
    ImageDocStep(*this, -1, m_nCurPage, m_pUndo, m_pRedo, m_dwRop);
}

void CImageDoc::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pUndo != nullptr);
}

// Moves pointers round without copying: the page becomes the redo image and the undo image becomes
// the page. There is one level, so a second undo does nothing until OnRedo or PrepareUndo fills
// the slot again.
void CImageDoc::OnUndo()
{
    TImage** ppSlot = GetCurPageSlot();
    if (!m_pUndo || !ppSlot)
        return;
    ImageDocFree(m_pRedo);
    m_pRedo = *ppSlot;
    *ppSlot = m_pUndo;
    m_pUndo = nullptr;
    UpdateAllViews(nullptr);
}

void CImageDoc::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pRedo != nullptr);
}

// Mirror image of OnUndo; the two can alternate without end because no image is lost in the
// exchange.
void CImageDoc::OnRedo()
{
    TImage** ppSlot = GetCurPageSlot();
    if (!m_pRedo || !ppSlot)
        return;
    ImageDocFree(m_pUndo);
    m_pUndo = *ppSlot;
    *ppSlot = m_pRedo;
    m_pRedo = nullptr;
    UpdateAllViews(nullptr);
}

// --- Tools and pens ---------------------------------------------------------------------------------

namespace {
// Indexed by command id minus 950, so id 955 selects width 7. The eleven entries match ids 950 to
// 960 in RegisterImageDocCommands; a new width needs its id there too.
constexpr int kImageLineWidths[] = { 1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50 };
constexpr UINT kImageLineWidthFirstId = 950;
constexpr UINT kImageToolFirstId = 370;
} // namespace

void CImageDoc::OnUpdateNoFloating(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pFloating == nullptr);
}

void CImageDoc::OnUpdateTool(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(UINT(m_nTool) + kImageToolFirstId == pCmdUI->m_nID);
}

void CImageDoc::OnTool(UINT nId)
{
    // The tool number is the distance from id 370, giving 0 to 5 for the registered ids. There is
    // no range check, so ids outside that range must not be routed here.
    m_nTool = int(nId - kImageToolFirstId);
    UpdateAllViews(nullptr);
}

void CImageDoc::OnUpdateLineWidth(CCmdUI* pCmdUI)
{
    // The subtraction is unsigned: an id below 950 wraps to a huge index, so the one comparison
    // with the table size catches both ends.
    const UINT nIndex = pCmdUI->m_nID - kImageLineWidthFirstId;
    pCmdUI->SetCheck(nIndex < std::size(kImageLineWidths) && kImageLineWidths[nIndex] == m_nLineWidth);
}

void CImageDoc::OnLineWidth(UINT nId)
{
    const UINT nIndex = nId - kImageLineWidthFirstId;
    if (nIndex < std::size(kImageLineWidths))
        m_nLineWidth = kImageLineWidths[nIndex];
    EndOneShotTool();
}

void CImageDoc::OnUpdateBlackPen(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_crPen == 0);
}

void CImageDoc::OnBlackPen()
{
    m_crPen = 0;
    EndOneShotTool();
}

void CImageDoc::OnUpdateWhitePen(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_crPen == 0xFFFFFF);
}

void CImageDoc::OnWhitePen()
{
    m_crPen = 0xFFFFFF;
    EndOneShotTool();
}

void CImageDoc::OnUpdatePenToggle(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_crPen != 0);
}

void CImageDoc::OnPenToggle()
{
    // Swaps black and white by flipping all 24 colour bits, so it works as a toggle only while the
    // colour is one of these two.
    m_crPen ^= 0xFFFFFF;
    EndOneShotTool();
}

void CImageDoc::OnUpdateTransparent(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwRop == kImageRopTransparent);
    pCmdUI->Enable(IsCurPageOneBit());
}

void CImageDoc::OnTransparent()
{
    m_dwRop = kImageRopTransparent;
    UpdateAllViews(nullptr);
}

void CImageDoc::OnUpdateOpaque(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_dwRop == kImageRopOpaque);
    pCmdUI->Enable(IsCurPageOneBit());
}

void CImageDoc::OnOpaque()
{
    m_dwRop = kImageRopOpaque;
    UpdateAllViews(nullptr);
}

void CImageDoc::OnUpdateConvertToBW(CCmdUI* pCmdUI)
{
    const TImage* pPage = GetCurPage();
    pCmdUI->Enable(!(pPage && ImgGetHeader(pPage) && ImgGetBitCount(pPage) == 1));
}

void CImageDoc::RegisterImageDocCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelDocument;
    using D = CImageDoc;
    RegisterCommand<D>(manager, L, 365, &D::OnDeletePage, &D::OnUpdateDeletePage);
    RegisterCommand<D>(manager, L, 32808, &D::OnNextPage, &D::OnUpdateNextPage);
    RegisterCommand<D>(manager, L, 32807, &D::OnPrevPage, &D::OnUpdatePrevPage);
    RegisterCommand<D>(manager, L, 57643, &D::OnUndo, &D::OnUpdateUndo);
    RegisterCommand<D>(manager, L, 57644, &D::OnRedo, &D::OnUpdateRedo);
    RegisterCommand<D>(manager, L, 32771, &D::OnInvert, &D::OnUpdateNoFloating);
    // The handlers registered with WithId receive the command id, which lets one method serve a
    // whole range.
    for (int nId = 141; nId <= 143; ++nId)
        RegisterCommandWithId<D>(manager, L, nId, &D::OnRotate, &D::OnUpdateNoFloating);
    for (int nId = 370; nId <= 375; ++nId)
        RegisterCommandWithId<D>(manager, L, nId, &D::OnTool, &D::OnUpdateTool);
    RegisterCommand<D>(manager, L, 32798, &D::OnBlackPen, &D::OnUpdateBlackPen);
    RegisterCommand<D>(manager, L, 32802, &D::OnWhitePen, &D::OnUpdateWhitePen);
    RegisterCommand<D>(manager, L, 33173, &D::OnPenToggle, &D::OnUpdatePenToggle);
    RegisterCommand<D>(manager, L, 32797, &D::OnTransparent, &D::OnUpdateTransparent);
    RegisterCommand<D>(manager, L, 32801, &D::OnOpaque, &D::OnUpdateOpaque);
    RegisterCommand<D>(manager, L, 32815, &D::OnImageInfo);
    RegisterCommand<D>(manager, L, 34107, &D::OnConvertToBW, &D::OnUpdateConvertToBW);
    RegisterCommand<D>(manager, L, 34106, &D::OnSaveAsPdf);
    for (int nId = 950; nId <= 960; ++nId)
        RegisterCommandWithId<D>(manager, L, nId, &D::OnLineWidth, &D::OnUpdateLineWidth);
}

// May be called repeatedly and from several threads; call_once makes sure the registrations are
// added a single time.
void EnsureImageEditorCommands()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        InstallAskThreshold();
        QMQtActionManager::AddRegistration(kRegisterImageDocument, &CImageDoc::RegisterImageDocCommands);
        QMQtActionManager::AddRegistration(kRegisterImageView, &CImageView::RegisterImageViewCommands);
    });
}

} // namespace qm
