// CImageDoc: the document of the image editor: up to 128 page images with a current page, the
// floating image and one level of undo and redo of the current page, the editing tool settings
// (remembered in the program settings between documents) and the format of the next save. Pages
// load from TIFF and BMP files (a PDF is converted to a TIFF that opens as a document of its own)
// and save as one TIFF (uncompressed, PackBits, CCITT G4) or a BMP. The operations that change a
// page's pixels are in imagedocops.cpp.
#pragma once

#include "framework/core/rect.h"
#include "framework/docview/document.h"
#include "imaging/imagebudget.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qm {

class CBitmap;
class CCmdUI;
class CDC;
class QMQtActionManager;
struct TImage;

// The program settings of the image editor's tools, and the last folder images were saved in.
enum : DWORD {
    kImageDocToolSetting = 194,
    kImageDocLineWidthSetting = 195,
    kImageDocRopSetting = 196,
    kImageDocPenColorSetting = 197,
    kImageDocSaveFolderSetting = 268,
};

// Why the pages a measure describes cannot be opened within a budget (in bytes), as a message
// naming the file; empty when they can.
CString ImageOpenProblemText(const char* lpszPath, const TImgFileMeasure& measure, std::int64_t nBudget);

// Save formats (TIFF compressions, and the BMP file kind).
enum : int {
    kImageSaveNone = 0,
    kImageSaveTiff = 1,
    kImageSaveG4 = 4,
    kImageSaveLzw = 5,
    kImageSavePackBits = 32773,
    kImageSaveBmp = 1024,
    kImageSaveCompressedBmp = 1025,
};

// How a floating image joins a 1-bit page.
enum : DWORD { kImageRopOpaque = 0x00CC0020, kImageRopTransparent = 0x008800C6 };

// Editing tools.
enum : int {
    kToolNone = 0,
    kToolSelection = 1,
    kToolLine = 2,
    kToolBrush = 3,
    kToolDeskew = 4,
    kToolZoom = 5
};

// The page file the recognition dialog starts with: an image document being recognised, or pages
// just scanned; empty when the dialog starts with no pages.
extern CString g_strRecognitionImage;

// The file extension a save-dialog filter wants ("bmp" for the bitmap filter, "tif" else): the
// path as it is when it has it (or "tiff" for a TIFF filter), else folder/base name.extension.
QString FixImageFileExtension(const QString& strPath, unsigned nFilterBit);

// A page with a header and one bit per pixel.
bool ImageIsOneBitPage(const TImage* pImage);

class CImageDoc : public CDocument
{
    DECLARE_DYNCREATE(CImageDoc)
public:
    static constexpr int kMaxPages = 128;

    // Reads the tool settings; makes no image.
    CImageDoc();
    // Writes the tool settings back and frees every image.
    ~CImageDoc() override;

    int GetPageCount() const { return m_nPageCount; }
    int GetCurPageIndex() const { return m_nCurPage; }
    // Null outside 0 .. count - 1.
    TImage* GetPage(int nIndex) const;
    TImage* GetCurPage() const { return GetPage(m_nCurPage); }
    TImage** GetCurPageSlot();
    TImage* GetFloating() const { return m_pFloating; }
    TImage* GetUndo() const { return m_pUndo; }
    TImage* GetRedo() const { return m_pRedo; }
    int GetTool() const { return m_nTool; }
    int GetLineWidth() const { return m_nLineWidth; }
    DWORD GetPenColor() const { return m_crPen; }
    DWORD GetRop() const { return m_dwRop; }
    int GetSaveFormat() const { return m_nSaveFormat; }
    void SetSaveFormat(int nFormat) { m_nSaveFormat = nFormat; }
    bool IsCurPageOneBit() const;
    // True when every page is 1-bit (also for no pages).
    bool IsAllOneBit() const;
    // Pages of the opened file that did not fit (beyond 128); 0 for a file that fitted.
    int GetDroppedPageCount() const { return m_nDroppedPages; }

    // Takes the page; false (the page not taken) with 128 pages or a null page.
    bool AddPage(TImage* pPage);
    // False when the index is outside 0 .. count - 1.
    bool SetCurPage(int nIndex);
    void SetTool(int nTool);
    // Deskew becomes Selection and Zoom becomes Brush; other tools stay.
    void EndOneShotTool();
    // Keeps a copy of the current page for Undo (and forgets Redo): false when no copy was made.
    bool PrepareUndo();

    void DeleteContents() override;
    BOOL OnOpenDocument(const char* lpszPathName) override;
    BOOL OnSaveDocument(const char* lpszPathName) override;
    BOOL DoSave(const char* lpszPathName, BOOL bReplace = TRUE) override;
    // Asks for the name and format to save as: false when the user cancels.
    bool PromptSaveName(CString& strPath, BOOL bReplace);

    // --- Page operations (imagedocops.cpp) ---------------------------------------------------------
    void OnInvert();
    void OnRotate(UINT nId);
    bool RotatePage(double dAngle, bool bExpand, bool bWithUndo);
    bool RotateBitmapClipped(TImage** ppSlot, double dAngle);
    // Turns the current page so that the line p1-p2 (view coordinates) becomes horizontal.
    bool Deskew(CPoint p1, CPoint p2);
    void OnConvertToBW();
    bool CropToFloating(const CRect& rect);
    bool CropPage(const CRect& rect, bool bWithUndo);
    bool FreeFloating();
    bool CopyToClipboard(const CRect& rect);
    bool PasteFromClipboard(CDC* pDC);
    // Rebuilds the slot's page from a bitmap as the kind of page it is (1-bit, or 8-bit grey; the
    // current page's kind for an empty slot); false, with the page as it was, when that fails.
    bool ReplacePageFromBitmap(TImage** ppSlot, CBitmap& bitmap, int xppm, int yppm);
    // Writes a bitmap of part of the current page back into it at a place, keeping the rest of the
    // page as it is; false (and the page unchanged) when the part does not fit or convert.
    bool ReplacePageRectFromBitmap(TImage* pPage, CBitmap& bitmap, CPoint topLeft);
    // A 1-bit or an 8-bit grey page image made from a bitmap; null on failure.
    static TImage* PageImageFromBitmap(CBitmap& bitmap, int xppm, int yppm, bool bOneBit);
    bool NormalizePages();
    void OnImageInfo();
    // Save as PDF: every page on a PDF page of its own size at its resolution, under a name the
    // user chooses; a failed write says so and leaves a file already there as it was.
    void OnSaveAsPdf();
    // The pages as a PDF at the path, written beside it and renamed over it only when complete.
    bool WritePagesAsPdf(const QString& strPath) const;

    // --- Commands -----------------------------------------------------------------------------------
    void OnUpdateDeletePage(CCmdUI* pCmdUI);
    void OnDeletePage();
    void OnUpdateNextPage(CCmdUI* pCmdUI);
    void OnNextPage();
    void OnUpdatePrevPage(CCmdUI* pCmdUI);
    void OnPrevPage();
    void OnUpdateUndo(CCmdUI* pCmdUI);
    void OnUndo();
    void OnUpdateRedo(CCmdUI* pCmdUI);
    void OnRedo();
    void OnUpdateNoFloating(CCmdUI* pCmdUI);
    void OnUpdateTool(CCmdUI* pCmdUI);
    void OnTool(UINT nId);
    void OnUpdateLineWidth(CCmdUI* pCmdUI);
    void OnLineWidth(UINT nId);
    void OnUpdateBlackPen(CCmdUI* pCmdUI);
    void OnBlackPen();
    void OnUpdateWhitePen(CCmdUI* pCmdUI);
    void OnWhitePen();
    void OnUpdatePenToggle(CCmdUI* pCmdUI);
    void OnPenToggle();
    void OnUpdateTransparent(CCmdUI* pCmdUI);
    void OnTransparent();
    void OnUpdateOpaque(CCmdUI* pCmdUI);
    void OnOpaque();
    void OnUpdateConvertToBW(CCmdUI* pCmdUI);

    static void RegisterImageDocCommands(QMQtActionManager& manager);

protected:
    // The save dialog: the chosen path (empty on cancel) and the chosen filter's bit.
    virtual QString AskSaveFileName(const QString& strSuggested, unsigned nSelectedBit, unsigned* pChosenBit);
    // The threshold dialog of Convert To B/W: its result, with the level and the apply-to-all
    // choice read back.
    virtual int AskConvertThreshold(int& nLevel, bool& bApplyAll, bool bShowApplyAll);
    // The rotate dialog: IDOK with the angle and mode read back.
    virtual int AskRotation(double& dAngle, int& nMode);

private:
    // The format rule of a save: true when the format may be written, false when the name must
    // be asked (again), after the reason was shown.
    bool AcceptSaveFormat();
    void FreeUndoRedo();

    std::array<TImage*, kMaxPages> m_apPages {};
    TImage* m_pFloating = nullptr;
    TImage* m_pUndo = nullptr;
    TImage* m_pRedo = nullptr;
    int m_nPageCount = 0;
    int m_nCurPage = 0;
    int m_nTool = kToolSelection;
    int m_nLineWidth = 1;
    DWORD m_crPen = 0;
    DWORD m_dwRop = kImageRopOpaque;
    int m_nSaveFormat = kImageSaveNone;
    int m_nDroppedPages = 0;
    CString m_strSourcePath; // the file the pages came from
};

// Registers the image editor's commands and makes the threshold dialog the image library's
// question; once.
void EnsureImageEditorCommands();

} // namespace qm
