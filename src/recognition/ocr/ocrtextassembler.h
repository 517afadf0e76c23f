// COcrTextAssembler: turns the symbols a region's glyph reading entered into text. It assigns every
// symbol to a text line, corrects single characters by what their line tells (baseline, capital
// and small-letter heights, spacing), joins broken glyphs, cuts the lines into words and fills the
// results' words, line lists and line descriptions.
#pragma once

#include "recognition/ocr/textocr.h"

#include <vector>

namespace qm {

class COcrRecognizer;

// The text set: letters, digits, & and %, and the Mac OS Roman umlaut letters and sharp s.
bool OcrHasTextChar(const CString& text);

// The word candidates of one line while it is cut into words: indices into the symbol list.
struct TOcrLineGroup
{
    const TOcrLineStats* pLine = nullptr;
    std::vector<std::vector<std::size_t>> words;
};

class COcrTextAssembler
{
public:
    // Over the recogniser's results; re-reads go through the recogniser's region image.
    explicit COcrTextAssembler(COcrRecognizer* pRecognizer);
    // Over results without a recogniser: rules that would read a glyph again leave it as it is.
    explicit COcrTextAssembler(TOcrResults& results);

    void SetRect(const CRect& rect) { m_rect = rect; }
    void Assemble();

    void BuildLines();
    // One line list per run of equal Line among the words from nFirstWord on, sorted by line.
    void BuildLineLists(std::size_t nFirstWord = 0);
    void BuildWords();
    void ApplyCharRules(const TOcrLineStats& L, TOcrSymbol& c);
    void FindPercentSigns();
    void MergePieces();
    // Reads the union of two neighbours again; on success P becomes that reading. The score.
    double Remerge(TOcrSymbol& P, const TOcrSymbol& N);

    void SplitWords(TOcrLineGroup& group);
    // Cuts the candidate at its first wide gap; the symbols after the cut (none when no cut).
    std::vector<std::size_t> SplitWordAtGap(std::vector<std::size_t>& candidate);
    std::vector<double> GapList(const std::vector<std::size_t>& candidate) const;
    std::vector<double> WidthList(const std::vector<std::size_t>& candidate) const;

    static bool IsOnLine(const TOcrSymbol& c, const TOcrLineStats& L);
    static bool IsNearLine(const TOcrSymbol& c, const TOcrLineStats& L);

    const std::vector<TOcrLineStats>& LineRecords() const { return m_lines; }
    std::vector<TOcrLineStats>& LineRecords() { return m_lines; }
    TOcrResults& Results() { return *m_pResults; }

private:
    void ReadAgain(TOcrSymbol& c);
    const TOcrLineStats* FindLine(int nLine) const;

    COcrRecognizer* m_pRecognizer = nullptr;
    CRect m_rect;
    TOcrResults* m_pResults = nullptr;
    std::vector<TOcrLineStats> m_lines;
};

// The middle value (the mean of the two middle values for an even count); 0 for none.
double Median(std::vector<double> values);

} // namespace qm
