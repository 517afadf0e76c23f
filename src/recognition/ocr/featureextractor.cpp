#include "recognition/ocr/featureextractor.h"

#include "recognition/ocr/picture.h"
#include "recognition/ocr/vector.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kProjectionGroup = 4;
constexpr int kProfileGroup = 8;

std::array<int, CFeatureExtractor::kFeatureCount> MakeBounds()
{
    std::array<int, CFeatureExtractor::kFeatureCount> bounds {};
    int i = 0;
    bounds[std::size_t(i++)] = 99;
    const int runBounds[4] = { 64, 64, 91, 91 };
    for (int block = 0; block < 17; ++block) { // the maxima, then 16 blocks of means
        for (int b : runBounds)
            bounds[std::size_t(i++)] = b;
    }
    for (int k = 0; k < 48; ++k) // row bands, column bands, density
        bounds[std::size_t(i++)] = 100;
    bounds[std::size_t(i++)] = 2048;
    bounds[std::size_t(i++)] = 2048;
    while (i < CFeatureExtractor::kFeatureCount) // profiles and projections
        bounds[std::size_t(i++)] = 64;
    return bounds;
}

void Resize(std::vector<int>& values, std::size_t n)
{
    if (values.size() != n)
        values.assign(n, 0);
}

} // namespace

const std::array<int, CFeatureExtractor::kFeatureCount>& CFeatureExtractor::Bounds()
{
    static const std::array<int, kFeatureCount> s_bounds = MakeBounds();
    return s_bounds;
}

void CFeatureExtractor::Release()
{
    for (std::vector<int>* values : { &m_columnProjection, &m_rowProjection, &m_topProfile, &m_bottomProfile,
             &m_leftProfile, &m_rightProfile, &m_maps.code, &m_maps.vertical, &m_maps.horizontal,
             &m_maps.diagonal, &m_maps.antiDiagonal, &m_columnRuns, &m_rowRuns })
        std::vector<int>().swap(*values);
    std::vector<double>().swap(m_density);
    m_maps.width = m_maps.height = 0;
    m_width = m_height = 0;
}

void CFeatureExtractor::ComputeParts(unsigned char /*flag*/)
{
    if (!m_pPicture)
        return;
    const int W = m_pPicture->GetWidth();
    const int H = m_pPicture->GetHeight();
    m_width = W;
    m_height = H;
    ComputeProjections(W, H);
    ComputeProfiles(W, H);
    ComputeRunMaps(W, H);
    ComputeRunCounts(W, H);
    ComputeDensity(W, H);
}

void CFeatureExtractor::ComputeProjections(int W, int H)
{
    const CPictureInterface& pic = *m_pPicture;
    // The projections keep the size of their first use.
    if (m_columnProjection.empty())
        m_columnProjection.assign(std::size_t(std::max(1, (W + kProjectionGroup - 1) / kProjectionGroup)), 0);
    if (m_rowProjection.empty())
        m_rowProjection.assign(std::size_t(std::max(1, (H + kProjectionGroup - 1) / kProjectionGroup)), 0);
    std::fill(m_columnProjection.begin(), m_columnProjection.end(), 0);
    std::fill(m_rowProjection.begin(), m_rowProjection.end(), 0);
    for (int x = 0; x < W && x / kProjectionGroup < int(m_columnProjection.size()); ++x) {
        int& group = m_columnProjection[std::size_t(x / kProjectionGroup)];
        for (int y = 0; y < H; ++y)
            group += pic.GetPixel(x, y);
        if (x % kProjectionGroup == kProjectionGroup - 1)
            group /= kProjectionGroup;
    }
    for (int y = 0; y < H && y / kProjectionGroup < int(m_rowProjection.size()); ++y) {
        int& group = m_rowProjection[std::size_t(y / kProjectionGroup)];
        for (int x = 0; x < W; ++x)
            group += pic.GetPixel(x, y);
        if (y % kProjectionGroup == kProjectionGroup - 1)
            group /= kProjectionGroup;
    }
}

void CFeatureExtractor::ComputeProfiles(int W, int H)
{
    const CPictureInterface& pic = *m_pPicture;
    // One edge: per line, the white depth from the edge cell; the group keeps the smallest, and
    // a line starting with ink makes the group 0 and ends it.
    const auto profile = [&pic](std::vector<int>& values, int lines, auto startOf, bool bVertical) {
        Resize(values, std::size_t((lines + kProfileGroup - 1) / kProfileGroup));
        for (int line = 0; line < lines; ++line) {
            int& value = values[std::size_t(line / kProfileGroup)];
            POINT begin, end;
            int length = 0;
            const int v = bVertical ? pic.FindRunV(startOf(line), begin, end, length)
                                    : pic.FindRunH(startOf(line), begin, end, length);
            if (v == 1) {
                value = 0;
                line = (line / kProfileGroup + 1) * kProfileGroup - 1;
                continue;
            }
            value = (line % kProfileGroup == 0) ? length : std::min(value, length);
        }
    };
    profile(
        m_topProfile, W,
        [](int x) {
            return POINT { x, 0 };
        },
        true);
    profile(
        m_bottomProfile, W,
        [H](int x) {
            return POINT { x, H - 1 };
        },
        true);
    profile(
        m_leftProfile, H,
        [](int y) {
            return POINT { 0, y };
        },
        false);
    profile(
        m_rightProfile, H,
        [W](int y) {
            return POINT { W - 1, y };
        },
        false);
}

void CFeatureExtractor::ComputeRunMaps(int W, int H)
{
    const CPictureInterface& pic = *m_pPicture;
    TRunMaps& maps = m_maps;
    const std::size_t cells = std::size_t(W) * std::size_t(H);
    if (maps.width != W || maps.height != H) {
        maps.width = W;
        maps.height = H;
    }
    for (std::vector<int>* map :
        { &maps.code, &maps.vertical, &maps.horizontal, &maps.diagonal, &maps.antiDiagonal }) {
        Resize(*map, cells);
        std::fill(map->begin(), map->end(), 0);
    }
    const auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };

    // Walks one line run by run from its start, giving every ink cell its run's length.
    const auto walk = [&](std::vector<int>& map, POINT start, int dx, int dy) {
        POINT p = start;
        while (pic.GetPixelAt(p) != -1) {
            POINT begin, end;
            int length = 0;
            const int v = (dx == 1 && dy == 0) ? pic.FindRunH(p, begin, end, length)
                : (dx == 0)                    ? pic.FindRunV(p, begin, end, length)
                : (dy == 1)                    ? pic.FindRunDiag(p, begin, end, length)
                                               : pic.FindRunAntiDiag(p, begin, end, length);
            if (v == 1) {
                for (POINT c = begin; c.x != end.x || c.y != end.y; c.x += dx, c.y += dy)
                    map[at(c.x, c.y)] = length;
            }
            p = end;
        }
    };
    for (int x = 0; x < W; ++x)
        walk(maps.vertical, POINT { x, 0 }, 0, 1);
    for (int y = 0; y < H; ++y)
        walk(maps.horizontal, POINT { 0, y }, 1, 0);
    for (int y = 1; y < H; ++y)
        walk(maps.diagonal, POINT { 0, y }, 1, 1);
    for (int x = 0; x < W; ++x)
        walk(maps.diagonal, POINT { x, 0 }, 1, 1);
    for (int y = 0; y < H; ++y)
        walk(maps.antiDiagonal, POINT { 0, y }, 1, -1);
    for (int x = 1; x < W; ++x)
        walk(maps.antiDiagonal, POINT { x, H - 1 }, 1, -1);

    std::fill(std::begin(maps.codeCount), std::end(maps.codeCount), 0.0);
    std::fill(std::begin(maps.maxRun), std::end(maps.maxRun), 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::size_t i = at(x, y);
            int code = 0;
            if (pic.GetPixel(x, y) == 1) {
                const int runs[4]
                    = { maps.vertical[i], maps.horizontal[i], maps.diagonal[i], maps.antiDiagonal[i] };
                const int M = *std::max_element(runs, runs + 4);
                code = runs[0] == M ? 1 : runs[1] == M ? 2 : runs[2] == M ? 3 : 4;
                for (int k = 0; k < 4; ++k)
                    maps.maxRun[k] = std::max(maps.maxRun[k], runs[k]);
            }
            maps.code[i] = code;
            maps.codeCount[code] += 1.0;
        }
    }
}

void CFeatureExtractor::ComputeRunCounts(int W, int H)
{
    const CPictureInterface& pic = *m_pPicture;
    const auto count = [&pic](std::vector<int>& counts, int lines, bool bVertical) {
        Resize(counts, std::size_t(lines));
        int total = 0;
        for (int line = 0; line < lines; ++line) {
            int n = 0;
            POINT p = bVertical ? POINT { line, 0 } : POINT { 0, line };
            for (;;) {
                POINT begin, end;
                int length = 0;
                const int v
                    = bVertical ? pic.FindRunV(p, begin, end, length) : pic.FindRunH(p, begin, end, length);
                if (v == -1)
                    break;
                if (v == 1)
                    ++n;
                p = end;
            }
            counts[std::size_t(line)] = n;
            total += n;
        }
        return total;
    };
    m_columnRunTotal = count(m_columnRuns, W, true);
    m_rowRunTotal = count(m_rowRuns, H, false);
}

void CFeatureExtractor::ComputeDensity(int W, int H)
{
    const int division = m_gridDivision;
    if (m_density.empty())
        m_density.assign(std::size_t(division * division), 0.0);
    std::fill(m_density.begin(), m_density.end(), 0.0);
    if (W * H < 2 || W < division || H < division)
        return;
    const int bw = W / division;
    const int bh = H / division;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int k = std::min(x / bw, division - 1) + division * std::min(y / bh, division - 1);
            m_density[std::size_t(k)] += m_pPicture->GetPixel(x, y);
        }
    }
    for (double& d : m_density)
        d /= double(bw * bh);
}

void CFeatureExtractor::FillFeatures(int maxCount, CVector& features, int& nWidth, int& nHeight)
{
    const int limit = std::min(maxCount, kFeatureCount);
    int index = 0;
    const auto put = [&](double value) {
        if (index < limit)
            features.Set(index, RoundTwoDigits(value));
        ++index;
    };

    // Feature 0: the source proportion, always written.
    m_pPicture->SetNormalized(false);
    nWidth = m_pPicture->GetWidth();
    nHeight = m_pPicture->GetHeight();
    m_pPicture->SetNormalized(true);
    features.Set(0, RoundTwoDigits(std::min(99.0, double(static_cast<long long>(10.0 * nHeight / nWidth)))));
    ++index;

    const int W = m_width;
    const int H = m_height;
    const TRunMaps& maps = m_maps;
    for (int k = 0; k < 4; ++k)
        put(maps.maxRun[k]);

    const int division = m_gridDivision;
    const int bw = W / division;
    const int bh = H / division;
    const auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };
    for (int bx = 0; bx < division; ++bx) {
        for (int by = 0; by < division; ++by) {
            double sums[4] = {};
            for (int y = by * bh; y < (by + 1) * bh; ++y) {
                for (int x = bx * bw; x < (bx + 1) * bw; ++x) {
                    const std::size_t i = at(x, y);
                    sums[0] += maps.vertical[i];
                    sums[1] += maps.horizontal[i];
                    sums[2] += maps.diagonal[i];
                    sums[3] += maps.antiDiagonal[i];
                }
            }
            const double area = double(bw * bh);
            for (double s : sums)
                put(area > 0 ? s / area : 0.0);
        }
    }

    // Code fractions of a band of cells, in percent.
    const auto band = [&](int x0, int x1, int y0, int y1) {
        double counts[5] = {};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                counts[maps.code[at(x, y)]] += 1.0;
        }
        const double inked = counts[1] + counts[2] + counts[3] + counts[4];
        for (int code = 1; code <= 4; ++code)
            put(inked > 0 ? 100.0 * counts[code] / inked : 0.0);
    };
    for (int b = 0; b < 4; ++b)
        band(0, W, b * H / 4, (b + 1) * H / 4);
    for (int b = 0; b < 4; ++b)
        band(b * W / 4, (b + 1) * W / 4, 0, H);

    for (double d : m_density)
        put(100.0 * d);
    put(m_rowRunTotal);
    put(m_columnRunTotal);
    for (const std::vector<int>* values : { &m_topProfile, &m_bottomProfile, &m_leftProfile, &m_rightProfile,
             &m_columnProjection, &m_rowProjection }) {
        for (int v : *values)
            put(v);
    }
}

} // namespace qm
