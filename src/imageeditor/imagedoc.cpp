#include "imageeditor/imagedoc.h"

#include "framework/core/globals.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QFileInfo>

namespace qm {

CString g_strRecognitionImage;

IMPLEMENT_DYNCREATE(CImageDoc, CDocument)

namespace {

void ImageDocReport(UINT nPromptId, const char* lpszPath)
{
    CString text = GetResourceString(nPromptId);
    text.Replace("%1", lpszPath ? lpszPath : "");
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void ImageDocFree(TImage*& pImage)
{
    if (pImage)
        ImgFree(pImage);
    pImage = nullptr;
}

} // namespace

CImageDoc::CImageDoc()
{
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

void CImageDoc::DeleteContents()
{
    for (TImage*& pPage : m_apPages)
        ImageDocFree(pPage);
    ImageDocFree(m_pFloating);
    ImageDocFree(m_pUndo);
    ImageDocFree(m_pRedo);
    m_nPageCount = 0;
    m_nCurPage = 0;
}

BOOL CImageDoc::OnOpenDocument(const char* lpszPathName)
{
    if (!lpszPathName || !QFileInfo(QString::fromUtf8(lpszPathName)).isFile()) {
        ImageDocReport(AFX_IDP_FAILED_TO_OPEN_DOC, lpszPathName);
        return FALSE;
    }
    int nKind = 0;
    TImageList* pList = ImgLoadFile(lpszPathName, &nKind);
    if (!pList || ImgListCount(pList) <= 0) {
        if (pList)
            ImgListFree(pList);
        ImageDocReport(AFX_IDP_FAILED_INVALID_FORMAT, lpszPathName);
        return FALSE;
    }
    DeleteContents();
    // The list owns its records: each page is copied out of it. Pages beyond 128 are left out.
    bool bComplete = true;
    for (int i = 0; i < ImgListCount(pList) && m_nPageCount < kMaxPages; ++i) {
        TImage* pPage = ImgNew();
        if (!pPage || ImgCopy(pPage, ImgListGet(pList, i)) != IMG_OK || !AddPage(pPage)) {
            if (pPage)
                ImgFree(pPage);
            bComplete = false;
            break;
        }
    }
    ImgListFree(pList);
    if (!bComplete || m_nPageCount == 0) {
        DeleteContents();
        ImageDocReport(AFX_IDP_FAILED_INVALID_FORMAT, lpszPathName);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CImageDoc::OnSaveDocument(const char*)
{
    AfxMessageBox("Page images cannot be saved yet; the file was not written.", MB_ICONEXCLAMATION);
    return FALSE;
}

} // namespace qm
