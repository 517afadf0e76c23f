// The text recognisers of a page: the record of one recognised element, the result lists every
// engine keeps, the engine interface and the factory that chooses an engine by setting 8359.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

#include <memory>
#include <vector>

struct Pix;

namespace qm {

namespace prodigy {
class Prodigy;
}

class CLocPage;
class CPageScoreBuilder;
class CProgressInterface;
struct TImage;
struct TStaffTrace;

// One recognised element: a character, or a word in the word list.
struct TOcrSymbol
{
    CRect Rect;
    // The text read; "*" marks an element that was not read. The own engine writes 8-bit Mac OS
    // Roman text, the Tesseract engine UTF-8 as the library delivers it.
    CString Recognized { "*" };
    CString Alternative;
    // -1 not read or rejected, -2 rejected by the class range check, 1 read, 2 a further piece
    // of one glyph, 3 read again from the region image, 4 read with the other pieces removed.
    int Group = -1;
    int Line = 0;
    int sLine = 0;
    int iItalic = 0;
    int countBlack = -1;
    int Umlaut = -1;
    bool bInserted = false;

    // The text form: every field as indent tabs, its label, its value and then a line break
    // (bNewline) or a blank. Rectangles read [left top width height], points [x y].
    void Format(CString& text, int nIndent, bool bNewline) const;
};

using TOcrTextLine = std::vector<TOcrSymbol>;

struct TOcrLineInfo
{
    int nLine = 0;
    int nChar = 0;
    CRect rcLine;
    int group = -1;
    CPoint AnchorPoint { -1, -1 };
    int lineHeight = 0;

    // The text form of TOcrSymbol::Format for the description's fields.
    void Format(CString& text, int nIndent, bool bNewline) const;
    // The anchor point, or the line box's top-left when it has none.
    CPoint GetAnchor() const { return AnchorPoint.x < 0 ? CPoint(rcLine.left, rcLine.top) : AnchorPoint; }
};

// The union of the boxes of a line's elements; empty for an empty line.
CRect LineBounds(const TOcrTextLine& line);
// "Rect: " and the line's bounds on a line of their own, then its elements one indent deeper,
// separated by line breaks.
void FormatLine(const TOcrTextLine& line, CString& text, int nIndent, bool bNewline);
// The texts of the symbols one after the other.
CString JoinTexts(const std::vector<TOcrSymbol*>& symbols);
CString JoinTexts(const std::vector<TOcrSymbol>& symbols);
// An engine text as UTF-8: Mac OS Roman texts are converted, UTF-8 texts returned as they are.
CString OcrTextToUtf8(const CString& text, bool bMacRoman);
// Mac OS Roman bytes of a UTF-8 text; characters that set lacks become '?'.
CString Utf8ToMacRoman(const CString& text);

// One text line under construction: its box, heights in two clusters, capital and x-height
// sums and two baseline points.
struct TOcrLineStats
{
    int nLine = 0;
    int nChar = 0;
    CRect rcLine;
    int group = -1;
    CPoint AnchorPoint { -1, -1 };
    int avgHeight = 0;
    int avgWidth = 0;
    int lo = 0;
    int hi = 0;
    int nLo = 0;
    int nHi = 0;
    int capCount = 0;
    int capSum = 0;
    int xCount = 0;
    int xSum = 0;
    TOcrSymbol last;
    CPoint base1;
    CPoint base2;

    static TOcrLineStats FromSymbol(const TOcrSymbol& c);
    void AddSymbol(TOcrSymbol& c);
    void UpdateHeights(int h);
    int LineHeight() const;
    TOcrLineInfo ToInfo() const;
    // The baseline's y at x through the two baseline points; the first point's y for x = -1 and
    // when both points share their x.
    double BaselineAt(int x) const;
    bool IsCapHeight(const TOcrSymbol& c) const;
    bool IsBelowBaseline(const TOcrSymbol& c) const;
};

// The four result lists of an engine; they only grow while the engine lives.
struct TOcrResults
{
    std::vector<TOcrSymbol> symbols;
    std::vector<TOcrSymbol> words;
    std::vector<TOcrTextLine> lines;
    std::vector<TOcrLineInfo> lineInfos;
    // The texts are Mac OS Roman (the own engine) rather than UTF-8 (the Tesseract engine).
    bool bMacRoman = false;

    void Append(const TOcrResults& other);
    // The largest nLine of the line descriptions; -1 without any.
    int MaxLine() const;
    void ShiftLines(int n);
    static void DropEmptySymbols(std::vector<TOcrSymbol>& list);
    void DropOrphanWords();
    void DropOverlapped();
    void SortSymbols();
    void SortWords();
    // One line per run of equal Line in the words list, in list order.
    void BuildLineListsUnsorted();
    void RebuildLineInfos();
    // The symbols whose Line is n, in list order.
    std::vector<TOcrSymbol*> SymbolsOfLine(int n);
};

// The three views of one page a text engine reads: the packed 1-bit bitmap (header, two-entry
// palette, bottom-up rows), the image-library image and the Leptonica image.
struct TOcrPageImages
{
    const void* pDib = nullptr;
    const TImage* pImage = nullptr;
    Pix* pPix = nullptr;
};

class CTextOcr
{
public:
    explicit CTextOcr(CPageScoreBuilder* pBuilder = nullptr)
        : m_pBuilder(pBuilder)
    {
    }
    virtual ~CTextOcr();
    CTextOcr(const CTextOcr&) = delete;
    CTextOcr& operator=(const CTextOcr&) = delete;

    // The text regions of a whole page: above the first staff, between the staves, below the last.
    virtual void RecognizePage(
        const TOcrPageImages& page, const TStaffTrace* pStaves, int nStaves, CProgressInterface* pProgress)
        = 0;
    virtual void RecognizeRegion(const TOcrPageImages& page, const CRect& rect) = 0;
    virtual void RecognizeWord(const TOcrPageImages& page, const CRect& rect) = 0;
    // A non-negative number read from the rectangle; -1 when it is none.
    virtual int RecognizeNumber(const TOcrPageImages& page, const CRect& rect) = 0;
    virtual void InterpretTexts(CLocPage& page) = 0;
    virtual CString Dump() const;

    const std::vector<TOcrSymbol>& GetSymbols() const { return m_results.symbols; }
    const std::vector<TOcrTextLine>& GetLines() const { return m_results.lines; }
    // The lines for marking words as used.
    std::vector<TOcrTextLine>& GetLines() { return m_results.lines; }
    const std::vector<TOcrLineInfo>& GetLineInfos() const { return m_results.lineInfos; }
    const std::vector<TOcrSymbol>& GetWords() const { return m_results.words; }
    CPageScoreBuilder* GetScoreBuilder() const { return m_pBuilder; }
    // Whether the texts read are Mac OS Roman (else UTF-8); OcrTextToUtf8 converts them.
    bool TextsAreMacRoman() const { return m_results.bMacRoman; }

    // The page the rectangle readings read; the caller keeps the images alive while the engine
    // reads them. Setting another page drops what the engine kept of the last one.
    void SetPageImages(const TOcrPageImages& page);
    const TOcrPageImages& GetPageImages() const { return m_page; }
    bool HasPageImages() const { return m_page.pDib || m_page.pImage || m_page.pPix; }

    // Reads a rectangle of the page images as a region of its own and puts the words that lie
    // wholly inside it into the word list (replacing it); the other lists stay as they were.
    // Without page images nothing is read.
    virtual void ReadRect(const CRect& rect);
    // What a rectangle holds: any words, or a number field (digits with "." or ",", such as
    // "1., 2."), which an engine that can narrow its alphabet reads as such.
    enum class TRectField { Words, Number };
    // The words read in a rectangle; the engine's word list stays as it was.
    std::vector<TOcrSymbol> ReadWordsIn(const CRect& rect, TRectField field = TRectField::Words);

protected:
    // Around a rectangle reading: the engine sets aside the state a region reading adds to, and
    // puts it back afterwards, so that a reading sees nothing of earlier ones.
    virtual void BeginRectReading() { }
    virtual void EndRectReading() { }
    // The page images changed: anything derived from the last page goes.
    virtual void PageImagesChanged() { }
    // The field of the rectangle being read (words outside a rectangle reading).
    TRectField RectField() const { return m_rectField; }

    CPageScoreBuilder* m_pBuilder;
    TOcrResults m_results;
    TOcrPageImages m_page;

private:
    TRectField m_rectField = TRectField::Words;
};

// The engine that recognises nothing.
class DummyOcr : public CTextOcr
{
public:
    void RecognizePage(const TOcrPageImages&, const TStaffTrace*, int, CProgressInterface*) override { }
    void RecognizeRegion(const TOcrPageImages&, const CRect&) override { }
    void RecognizeWord(const TOcrPageImages&, const CRect&) override { }
    int RecognizeNumber(const TOcrPageImages&, const CRect&) override { return -1; }
    void InterpretTexts(CLocPage&) override { }
};

// The folder of the Tesseract language data the program ships.
CString GetTesseractDataPath();

// The engine hidden setting 8359 chooses: 0 the own engine, 1 and 2 Tesseract (legacy and default
// engine), 3 the dummy; any other value (-1 when the setting is missing) logs a warning and gives
// the own engine.
std::unique_ptr<CTextOcr> CreateTextOcr(prodigy::Prodigy* pNets, CPageScoreBuilder* pBuilder);

} // namespace qm
