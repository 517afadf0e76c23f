// CImageDoc: the document of the image editor: up to 128 page images with a current page, the
// floating image and the undo and redo copies of the current page, the editing tool settings
// (remembered in the program settings between documents) and the format of the next save.
// Pages load from TIFF and BMP files; saving waits for the image editor's save path, so an
// image document refuses to save rather than write a file it cannot write faithfully.
#pragma once

#include "framework/docview/document.h"

#include <array>

namespace qm {

struct TImage;

// The program settings of the image editor's tools.
enum : DWORD {
    kImageDocToolSetting = 194,
    kImageDocLineWidthSetting = 195,
    kImageDocRopSetting = 196,
    kImageDocPenColorSetting = 197,
};

// The page file the recognition dialog starts with: an image document being recognised, or pages
// just scanned; empty when the dialog starts with no pages.
extern CString g_strRecognitionImage;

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
    TImage* GetFloating() const { return m_pFloating; }
    int GetTool() const { return m_nTool; }
    int GetLineWidth() const { return m_nLineWidth; }
    DWORD GetPenColor() const { return m_crPen; }
    DWORD GetRop() const { return m_dwRop; }
    int GetSaveFormat() const { return m_nSaveFormat; }

    // Takes the page; false (the page not taken) with 128 pages or a null page.
    bool AddPage(TImage* pPage);
    // False when the index is outside 0 .. count - 1.
    bool SetCurPage(int nIndex);

    void DeleteContents() override;
    // Every page of a TIFF or BMP file; a file that cannot be read is reported.
    BOOL OnOpenDocument(const char* lpszPathName) override;
    // Not yet: the user is told and nothing is written.
    BOOL OnSaveDocument(const char* lpszPathName) override;

private:
    std::array<TImage*, kMaxPages> m_apPages {};
    TImage* m_pFloating = nullptr;
    TImage* m_pUndo = nullptr;
    TImage* m_pRedo = nullptr;
    int m_nPageCount = 0;
    int m_nCurPage = 0;
    int m_nTool = 1;
    int m_nLineWidth = 1;
    DWORD m_crPen = 0;
    DWORD m_dwRop = 0x00CC0020;
    int m_nSaveFormat = 0;
};

} // namespace qm
