// The text engine over the Tesseract library, and the small wrapper that owns one library object,
// crops the page to the rectangle being read and turns the library's iterators into symbols.
#pragma once

#include "recognition/ocr/ocrinterpreter.h"
#include "recognition/ocr/textocr.h"

#include <memory>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace qm {

// The data folder given, when it holds the English and German data; else TESSDATA_PREFIX when
// that does; else the system's tessdata folder.
CString ResolveTesseractDataPath(const CString& strPreferred);

} // namespace qm

namespace tesseract_ocr {

struct TBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class BaseAPI
{
public:
    // Initialises the library from the data folder as given. Without a library object
    // (initialisation failed) every operation answers empty.
    BaseAPI(const qm::CString& strDataPath, bool bDefaultEngine);
    virtual ~BaseAPI();
    BaseAPI(const BaseAPI&) = delete;
    BaseAPI& operator=(const BaseAPI&) = delete;

    bool IsReady() const { return m_pApi != nullptr; }

protected:
    tesseract::TessBaseAPI* m_pApi = nullptr;
};

class LayoutAnalysisAPI : public BaseAPI
{
public:
    using BaseAPI::BaseAPI;
};

class RecognitionAPI : public LayoutAnalysisAPI
{
public:
    RecognitionAPI(const qm::CString& strDataPath, bool bDefaultEngine);

    void SetMargins(int mx, int my);
    // On: a word's box is cut to the region instead of the word being dropped when the box
    // reaches past it (on one line the library may box a word with the whole crop).
    void SetClipWordsToRegion(bool bClip) { m_bClipWords = bClip; }
    void SetPageSegMode(int nMode);
    // The characters the library may answer; empty for all.
    void SetCharWhitelist(const char* pszChars);
    // Hands the library the rectangle enlarged by the margins plus 5 pixels, white outside the
    // page and on a 5-pixel border; boxes the library reports are moved back to the page.
    void SetImage(Pix* pPage, const qm::CRect& rect);
    // Recognises the image set; only when that succeeds collects its words.
    void Recognize(qm::TOcrResults& results);
    bool RecognizeImage();
    // The library's mean word confidence (0 to 100) of the last recognition.
    int MeanConfidence();
    // The words inside the region (and their symbols), numbering lines from 1.
    void CollectWords(qm::TOcrResults& results);
    // The symbols of every word, no region test and no word records.
    void CollectAll(qm::TOcrResults& results);
    // The text of the first word of the last recognition, blanks trimmed.
    qm::CString FirstWordText();
    std::vector<TBox> FindTextLines();
    // The text lines sorted by y, lines whose vertical centres fall in each other merged.
    std::vector<TBox> FindMergedTextLines();
    void Clear();

    const TBox& Region() const { return m_region; }

private:
    TBox m_region;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_marginX = 5;
    int m_marginY = 5;
    bool m_bClipWords = false;
    Pix* m_pSource = nullptr; // the page the last image was cut from
};

// Merges boxes sorted by y whose vertical centres fall inside each other.
std::vector<TBox> MergeTextLines(std::vector<TBox> lines);

} // namespace tesseract_ocr

namespace qm {

class CQMOcr;

class CTesseractOcr : public CTextOcr
{
public:
    // bDefaultEngine: the library's default engine; else its legacy engine, where the data has it.
    CTesseractOcr(const CString& strDataPath, CPageScoreBuilder* pBuilder, bool bDefaultEngine);
    ~CTesseractOcr() override;

    void RecognizePage(const TOcrPageImages& page, const TStaffTrace* pStaves, int nStaves,
        CProgressInterface* pProgress) override;
    void RecognizeRegion(const TOcrPageImages& page, const CRect& rect) override;
    void RecognizeWord(const TOcrPageImages& page, const CRect& rect) override;
    int RecognizeNumber(const TOcrPageImages& page, const CRect& rect) override;
    void InterpretTexts(CLocPage& page) override;
    CString Dump() const override;

    bool IsReady() const { return m_api.IsReady(); }
    bool UsesDefaultEngine() const { return m_bDefaultEngine; }
    const std::vector<CRect>& GetRecognitionRects() const { return m_rects; }

    // The text regions of a page: above the first staff, between each pair, below the last.
    static std::vector<CRect> PageTextRegions(
        const TStaffTrace* pStaves, int nStaves, int nWidth, int nHeight);

    // A number field the library reads with low confidence, or not at all, is read by the own
    // glyph reader, which takes its reading when that holds a digit: the library's line model
    // reads an engraved bold "1" with its long flag as "4" or as nothing.
    void ReadRect(const CRect& rect) override;
    // Below this confidence a number field's reading is doubted.
    static constexpr int kSureNumberConfidence = 60;

protected:
    void BeginRectReading() override;
    void EndRectReading() override;
    void PageImagesChanged() override;

private:
    void ReadRegion(Pix* pPage, const CRect& rect);

    tesseract_ocr::RecognitionAPI m_api;
    bool m_bDefaultEngine;
    std::vector<CRect> m_rects;
    COcrInterpreter m_interpreter;
    bool m_bRectReading = false;
    bool m_bNumberField = false;
    int m_nFieldConfidence = 100; // the lowest block confidence of the number field being read
    std::unique_ptr<CQMOcr> m_pDigitReader; // made for the first doubted number field
};

} // namespace qm
