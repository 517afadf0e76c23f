// The program's own text engine: glyph reading with the character classifier, confirmation and
// correction by the character net, umlauts checked by Tesseract, then line and word assembly.
#pragma once

#include "recognition/ocr/ocrinterpreter.h"
#include "recognition/ocr/ocrrecognizer.h"
#include "recognition/ocr/textocr.h"

#include "imaging/image.h"

#include <memory>
#include <vector>

namespace qm {

namespace prodigy {
struct ComplexSymbolData;
}

// The text of a net symbol code: "X" for 0, the character code + 31 for 1 .. 95, else none.
CString CharacterFromCode(int nCode);
// The net symbol code of a classifier label or a single character; 0 for none.
int CodeFromLabel(const CString& label);

class CQMOcr : public CTextOcr
{
public:
    CQMOcr(prodigy::Prodigy* pNets, CPageScoreBuilder* pBuilder);
    ~CQMOcr() override;

    void RecognizePage(const TOcrPageImages& page, const TStaffTrace* pStaves, int nStaves,
        CProgressInterface* pProgress) override;
    void RecognizeRegion(const TOcrPageImages& page, const CRect& rect) override;
    void RecognizeWord(const TOcrPageImages& page, const CRect& rect) override;
    // The own engine reads no numbers: the rectangle enters as one unread symbol.
    int RecognizeNumber(const TOcrPageImages& page, const CRect& rect) override;
    void InterpretTexts(CLocPage& page) override { m_interpreter.Interpret(page); }
    prodigy::Prodigy* GetNets() const { return m_pNets; }

    // Steps of the page reading, open for tests.
    void BuildRegions(int nPageWidth, int nPageHeight, const TStaffTrace* pStaves, int nStaves);
    void ReadPage(const TOcrPageImages& page, const CRect& box, CProgressInterface* pProgress);
    void MergeNetSymbols();
    // Finds the first symbol inside the net symbol's box from the cursor on (the cursor moves to
    // it) and removes further pieces inside it when the net is sure.
    bool FindOcrSymbol(std::size_t& nCursor, const prodigy::ComplexSymbolData& net);
    static bool ApplyNetReading(TOcrSymbol& symbol, const prodigy::ComplexSymbolData& net);
    void DropStrayDots();
    void CheckUmlauts(const TOcrPageImages& page);

    const std::vector<CRect>& GetRegions() const { return m_regions; }
    std::vector<std::shared_ptr<prodigy::ComplexSymbolData>>& NetSymbols() { return m_netSymbols; }
    std::vector<TOcrSymbol>& Symbols() { return m_results.symbols; }
    COcrRecognizer& Recognizer() { return *m_pRecognizer; }

protected:
    void BeginRectReading() override;
    void EndRectReading() override;
    void PageImagesChanged() override;

private:
    // The page as ink: converted once for the page set with SetPageImages, else for the call.
    const CImage& PageInk(const TOcrPageImages& page);
    void ReadBlobs(const CImage& crop, const CRect& box, int nPageWidth, CProgressInterface* pProgress);

    prodigy::Prodigy* m_pNets;
    std::vector<std::shared_ptr<prodigy::ComplexSymbolData>> m_netSymbols;
    std::unique_ptr<COcrRecognizer> m_pRecognizer;
    std::vector<CRect> m_regions;
    COcrInterpreter m_interpreter;
    // The region image the recogniser reads again from; lives until the next region.
    CImage m_regionImage;
    CImage m_pageInk;
    bool m_bPageInkMade = false;
    CImage m_otherInk;
    std::vector<CRect> m_keptRegions;
    std::vector<std::shared_ptr<prodigy::ComplexSymbolData>> m_keptNetSymbols;
};

// The page of the images record as a 1-bit image whose set pixels are ink; empty without a page.
// In a 1-bit page the paper is the majority of the pixels; an 8-bit page's ink is below mid grey.
CImage OcrPageInkImage(const TOcrPageImages& page);

} // namespace qm
