// Articulation marks above and below a note area. Least forms: each detector finds nothing
// until the mark tracers are built.
#include "recognition/run/recogpage.h"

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

int CRecogPage::FindArticulation6(const TShortRect& /*box*/, int /*nThickness*/, std::int16_t** /*ppBuffers*/,
    CRect& /*first*/, CRect& /*second*/)
{
    return 0;
}

} // namespace qm
