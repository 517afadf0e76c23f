// Reads the characters of one text rectangle with the character net: classifies the scanner's
// dark objects, groups confident characters into text lines, keeps the marks that belong to a
// line, merges broken characters and dots (i with its dot, colon, semicolon, quotation and
// exclamation marks, umlaut dots) and drops specks.
#pragma once

#include "recognition/classify/learnednet.h"
#include "recognition/classify/recogtask.h"
#include "recognition/classify/textlineinputs.h"
#include "recognition/classify/verscanner.h"

#include <vector>

namespace qm {
namespace prodigy {

// One text line under construction: its extent, its four lines and its symbols by x.
struct TTextGroup
{
    int left = 0;
    int right = 0;
    int topLine = 0;
    int xHeightLine = 0;
    int baseline = 0;
    int bottomLine = 0;
    int maxWidth = 0;
    std::vector<SharedComplexSymbol> symbols;

    void Start(const SharedComplexSymbol& symbol);
    // Takes the symbol when its top and bottom fit the lines; adjusts the lines.
    bool TryAdd(const SharedComplexSymbol& symbol);
    // Inserts after every symbol whose x is not greater.
    void InsertByX(const SharedComplexSymbol& symbol);
    // Removes the marks (neither letters nor digits) that lie inside a horizontally overlapping
    // neighbour.
    void RemoveEnclosedMarks();
    bool IsEnclosed(std::size_t index) const;
};

class TextSymbolRecognizer : public RecogTask
{
public:
    TextSymbolRecognizer(SharedImage image, const TRect& rect, LearnedNet& net,
        const std::vector<SharedVerObject>& objects, std::vector<SharedComplexSymbol>& output,
        int nCandidates, void* pContext);

    // Appends the text symbols of the rectangle to the output.
    bool Run() override;

    // The objects inside the rectangle (not touching its edge): the characters to classify.
    static std::vector<TRect> InsideBoxes(const TRect& rect, const std::vector<SharedVerObject>& objects);

private:
    struct TMerge
    {
        SharedComplexSymbol merged;
        std::size_t replaced;
        std::size_t removed;
    };

    std::vector<SharedComplexSymbol> CollectSymbols();
    void PostProcess(std::size_t start);
    bool TryMerge(std::size_t start, std::size_t i, TMerge& merge);
    bool MergeVertical(std::size_t start, std::size_t i, TMerge& merge);
    bool MergePair(std::size_t i, TMerge& merge);
    bool MakeDoubleQuote(std::size_t start, std::size_t& i);
    bool MakeColon(std::size_t start, std::size_t& i);
    bool MakeSemicolon(std::size_t start, std::size_t& i);
    bool MakeExclamation(std::size_t start, std::size_t& i);
    void AttachUmlautDots(std::size_t start, std::size_t& i);

    SharedComplexSymbol ClassifyBox(const TRect& rect);
    // The first partner from start on (other than i) with a score of at least 0.75 that passes.
    template <typename Pred> std::size_t FindPartner(std::size_t start, std::size_t i, Pred pred) const;
    // S = entry i takes the code and the union box with entry t; t is removed and i follows.
    void Absorb(std::size_t& i, std::size_t t, int nCode);

    TRect m_rect;
    LearnedNet& m_net;
    // The line of the rectangle's objects, which the net is told each character's place in.
    TextLineGeometry m_line;
    const std::vector<SharedVerObject>& m_objects;
    std::vector<SharedComplexSymbol>& m_output;
    int m_nCandidates;
};

} // namespace prodigy
} // namespace qm
