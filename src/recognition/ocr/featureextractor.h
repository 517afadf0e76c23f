// CFeatureExtractor: the 183 features of a glyph, measured on a picture's 64 x 64 normalized
// grid (projections, edge profiles, run-length maps, run counts, ink density) and on its source
// proportions. The classifier models rest on the order, scales and rounding fixed here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class CPictureInterface;
class CVector;

class CFeatureExtractor
{
public:
    static constexpr int kFeatureCount = 183;
    // The largest value each feature can take.
    static const std::array<int, kFeatureCount>& Bounds();

    CFeatureExtractor() = default;
    CFeatureExtractor(const CFeatureExtractor&) = delete;
    CFeatureExtractor& operator=(const CFeatureExtractor&) = delete;

    void SetPicture(CPictureInterface* pPicture) { m_pPicture = pPicture; }
    CPictureInterface* GetPicture() const { return m_pPicture; }

    // Measures the picture, which must be in normalized mode and answer ink (1) or background (0)
    // at every cell of its width and height. The flag has no effect.
    void ComputeParts(unsigned char flag = 0);
    // Writes features 0 .. min(maxCount, 183) - 1 into the vector (feature 0 always) and the
    // picture's source-mode width and height into the out-parameters.
    void FillFeatures(int maxCount, CVector& features, int& nWidth, int& nHeight);
    // The glyph classifiers' names for the two steps.
    void Prepare(unsigned char flag) { ComputeParts(flag); }
    void Extract(int maxCount, CVector& features, int& nWidth, int& nHeight)
    {
        FillFeatures(maxCount, features, nWidth, nHeight);
    }
    // Frees the records; the next ComputeParts allocates them again.
    void Release();

private:
    struct TRunMaps
    {
        int width = 0;
        int height = 0;
        std::vector<int> code, vertical, horizontal, diagonal, antiDiagonal;
        double codeCount[5] = {};
        int maxRun[4] = {};
    };

    void ReadCells(int W, int H);
    // The run of equal cells from cell `first` along the step, over at most n cells: the first
    // cell's value (-1 and length 0 for no cells) and the run's length.
    int LineRun(std::size_t first, std::ptrdiff_t step, int n, int& length) const;
    void ComputeProjections(int W, int H);
    void ComputeProfiles(int W, int H);
    void ComputeRunMaps(int W, int H);
    void ComputeRunCounts(int W, int H);
    void ComputeDensity(int W, int H);

    CPictureInterface* m_pPicture = nullptr;
    std::vector<std::uint8_t> m_cells; // the picture's pixels, row by row: 1 ink
    std::vector<int> m_columnProjection;
    std::vector<int> m_rowProjection;
    std::vector<int> m_topProfile, m_bottomProfile, m_leftProfile, m_rightProfile;
    TRunMaps m_maps;
    std::vector<int> m_columnRuns;
    std::vector<int> m_rowRuns;
    int m_columnRunTotal = 0;
    int m_rowRunTotal = 0;
    std::vector<double> m_density;
    int m_gridDivision = 4;
    int m_width = 0; // the size the records were measured for
    int m_height = 0;
};

} // namespace qm
