// COcrRecognizer: reads the blobs of a text region glyph by glyph. A glyph is a dot, a bar or a
// character of the classifier; glyphs the classifier rejects are read again from the whole region
// image or cut in two halves read one by one. Every piece read enters the results' symbol list in
// page coordinates, ordered by left edge.
#pragma once

#include "recognition/ocr/charclassifier.h"
#include "recognition/ocr/featureextractor.h"
#include "recognition/ocr/picture.h"
#include "recognition/ocr/textocr.h"

#include <vector>

namespace qm {

class CImage;

class COcrRecognizer
{
public:
    // The results the pieces enter: the given lists (the engine's), or the recogniser's own. The
    // glyphs are read by the tree and the net together, as the held-out families were measured.
    explicit COcrRecognizer(TOcrResults* pResults = nullptr,
        const COcrModelData& data = COcrModelData::Compiled(), const CGlyphNet& net = CGlyphNet::Compiled());
    COcrRecognizer(const COcrRecognizer&) = delete;
    COcrRecognizer& operator=(const COcrRecognizer&) = delete;

    // The image of the region being read (ink set, not owned) and its page position.
    void SetRegion(const CImage* pImage, int x, int y);
    const CImage* GetRegionImage() const { return m_pRegion; }
    int GetOriginX() const { return m_originX; }
    int GetOriginY() const { return m_originY; }

    // Reads a blob: its image holds ink as set pixels with the origin at rect's top-left; rect is
    // the blob's box in region coordinates. The symbol carries the blob's ink count and umlaut mark
    // and receives the blob's result. Answers the score (-1 for umlaut dots, which are not read).
    double ReadBlob(const CImage& blob, const CRect& rect, TOcrSymbol& symbol, bool bAllowSplit);
    // Reads the glyph in rect of the image, whose pixel (x, y) is rect's top-left. out gets the
    // last piece read; nPieces counts the pieces; bCommit keeps accepted pieces for the commit.
    double ReadGlyph(const CImage& image, const CRect& rect, TOcrSymbol& out, bool bAllowSplit, bool bCommit,
        int& nPieces, int x, int y);
    // The set pixels of the image in rect's size placed at (x, y).
    static int InkCount(const CImage& image, const CRect& rect, int x, int y);
    // Enters rect (page coordinates) as one unread symbol.
    void AddUnreadSymbol(const CRect& rect, TOcrSymbol& symbol);
    // Moves the pieces read into the results; without bKeep the symbol enters alone, unread.
    void CommitPieces(bool bKeep, TOcrSymbol& symbol);

    TOcrResults& Results() { return *m_pResults; }
    const CCharClassifier& Classifier() const { return m_classifier; }
    CCharClassifier& Classifier() { return m_classifier; }
    const std::vector<TOcrSymbol>& WorkList() const { return m_work; }

private:
    int ReadDot(const CImage& image, const CRect& r, int x, int y);
    double SplitGlyph(const CRect& r, const CImage& image, TOcrSymbol& out, int& nPieces, int x, int y);
    static int FindSplitColumn(const CImage& image, const CRect& r, int x, int y);

    CCharClassifier m_classifier;
    std::vector<TOcrSymbol> m_work;
    const CImage* m_pRegion = nullptr;
    int m_originX = 0;
    int m_originY = 0;
    TOcrResults m_ownResults;
    TOcrResults* m_pResults;
    CNormalizedPictureInterface m_picture;
    CFeatureExtractor m_extractor;
};

} // namespace qm
