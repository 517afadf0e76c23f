// Text blobs: the connected ink components of a text region, each with its own small image,
// with noise and out-of-band components dropped, the parts of one character joined (the dot of
// an i, j, ! or ?, broken letters), umlaut dots marked and the blobs cut into text lines ordered
// left to right. In the region image ink is a set pixel; in a blob's image it is a clear pixel.
#pragma once

#include "framework/core/rect.h"

#include <climits>
#include <memory>
#include <vector>

namespace qm {

class CImage;
class CBlobExtractor;

struct CBlob
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int gapLeft = INT_MAX;
    int gapBelow = INT_MAX;
    int dotState = -1; // -1 not known, 0 no, 1 a dot
    // -1 none; 0 a pair of umlaut dots (not read); > 0 the letter below such dots (its top minus
    // the dots' top).
    int umlautMark = -1;
    std::shared_ptr<CImage> image; // shared between copies
    int inkCount = 0;

    // Holds the image; the size becomes the image's, the ink count unknown (-1).
    void SetImage(std::shared_ptr<CImage> pImage);
    // Joins other into this blob: the union box, the ink of both, the sum of their ink counts.
    void Merge(const CBlob& other);
    CRect GetRect() const { return CRect(x, y, x + width, y + height); }
    // The picture as the character recogniser reads a glyph: every pixel flipped, ink set.
    CImage InkGlyph() const;
};

struct TBlobLine
{
    std::vector<CBlob> blobs; // left to right
    CBlobExtractor* pExtractor = nullptr;
};

class CBlobExtractor
{
public:
    static constexpr int kMaxBlobWidth = 350;
    static constexpr int kMaxBlobHeight = 250;

    CBlobExtractor();
    ~CBlobExtractor();
    CBlobExtractor(const CBlobExtractor&) = delete;
    CBlobExtractor& operator=(const CBlobExtractor&) = delete;

    // Takes the region image; the scan clears its ink.
    void SetImage(std::unique_ptr<CImage> pImage);
    // Only the tops and bottoms of the bands are used.
    void SetBands(std::vector<CRect> bands) { m_bands = std::move(bands); }
    void Extract();

    // The components of the image, in the raster order of their first pixels (clears the ink).
    std::vector<CBlob> FindComponents(CImage& image) const;
    bool IsDot(CBlob& blob) const;
    void MergeParts(bool bSort);
    void KeepInBands();
    // The next text line, taken out of the blobs; false when there is none.
    bool TakeLine(int meanHeight, std::vector<CBlob>& line);

    const std::vector<TBlobLine>& GetLines() const { return m_lines; }
    std::vector<CBlob>& GetBlobs() { return m_blobs; }
    const CImage* GetImage() const { return m_pImage.get(); }

private:
    std::unique_ptr<CImage> m_pImage;
    std::vector<CBlob> m_blobs;
    std::vector<TBlobLine> m_lines;
    std::vector<CRect> m_bands;
};

} // namespace qm
