// Articulation marks above and below a note area. The dot detector is built; the arc, fermata,
// wedge, bar and block detectors find nothing until their tracers are built.
#include "recognition/run/recogpage.h"

#include <vector>

namespace qm {

int CRecogPage::FindFermata(const TShortRect& /*box*/, int /*nThickness*/, int /*nHeadWidth*/, int /*nTop*/,
    int /*nBottom*/, std::int16_t** /*ppBuffers*/, int /*nStaffHeight*/, CRect& /*above*/, CRect& /*below*/)
{
    return 0;
}

int CRecogPage::FindArticulation2(const TShortRect& /*box*/, int /*nThickness*/, int /*nHeadWidth*/,
    int /*nTop*/, int /*nBottom*/, std::int16_t** /*ppBuffers*/, CRect& /*first*/, CRect& /*second*/)
{
    return 0;
}

int CRecogPage::FindArticulation3(const TShortRect& /*box*/, int /*nThickness*/, int /*nHeadWidth*/,
    int /*nTop*/, int /*nBottom*/, std::int16_t** /*ppBuffers*/, CRect& /*first*/, CRect& /*second*/)
{
    return 0;
}

int CRecogPage::FindArticulation4(const TShortRect& /*box*/, int /*nThickness*/, int /*nHeadWidth*/,
    int /*nTop*/, int /*nBottom*/, std::int16_t** /*ppBuffers*/, CRect& /*first*/, CRect& /*second*/,
    bool /*bStemUp*/)
{
    return 0;
}

int CRecogPage::FindArticulation5(const TShortRect& /*box*/, int /*nThickness*/, int /*nHeadWidth*/,
    std::int16_t** /*ppBuffers*/, CRect& /*first*/, CRect& /*second*/)
{
    return 0;
}

int CRecogPage::FindArticulation6(
    const TShortRect& box, int nThickness, std::int16_t** /*ppBuffers*/, CRect& first, CRect& second)
{
    // Dots (staccato) in a band of u + (u + 1) / 2 rows below the note area, then above it.
    const int u = nThickness;
    const int minSize = u < 28 ? 4 : (u + 4) / 8;
    const int maxSize = u - (u + 2) / 4;
    const int band = u + (u + 1) / 2;
    if (band <= 0 || maxSize < minSize || box.IsEmpty())
        return 0;
    std::vector<std::int16_t> profile(std::size_t(band) + 2);
    std::vector<std::int16_t> outline(2 * std::size_t(3 * band) + 4);
    int bits = 0;
    const struct
    {
        int top;
        int bit;
        CRect* pOut;
    } sides[] = { { box.bottom, 2048, &second }, { box.top - band, 1024, &first } };
    for (const auto& side : sides) {
        TShortRect search;
        search.Set(box.left, side.top, box.right, side.top + band);
        TShortRect found {};
        if (FindRoundBlob(search, profile.data(), outline.data(), minSize, maxSize, 0, found)) {
            bits |= side.bit;
            *side.pOut = CRect(found.left, found.top, found.right, found.bottom);
        }
    }
    return bits;
}

} // namespace qm
