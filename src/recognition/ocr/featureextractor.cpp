/*
 * Measures a glyph picture and writes the results as one vector of numbers. ComputeParts first
 * copies the picture into m_cells, a row-by-row grid of 0 and 1, and derives projections, edge
 * profiles, run lengths, run counts and block densities from it; FillFeatures then only averages
 * and writes these stored parts, so it must come second. The position of a feature is its meaning:
 * the bounds here and the classifier's tables use the same indices, so the writing order is fixed.
 */
#include "recognition/ocr/featureextractor.h"

#include "recognition/ocr/picture.h"
#include "recognition/ocr/vector.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kProjectionGroup = 4;
constexpr int kProfileGroup = 8;

// Follows the writing order of FillFeatures: 1 proportion, 17 blocks of 4 run values up to index
// 68, 48 percentages up to 116, 2 run totals, then the rest. The two lists have to be changed
// together.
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
    // On a 64 by 64 grid a line holds at most 32 separate runs, so 64 lines give at most 2048.
    bounds[std::size_t(i++)] = 2048;
    bounds[std::size_t(i++)] = 2048;
    while (i < CFeatureExtractor::kFeatureCount) // profiles and projections
        bounds[std::size_t(i++)] = 64;
    return bounds;
}

// Old values survive when the size is unchanged, so a caller has to write each entry itself.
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

// Swapping with an empty vector gives the memory back, which clear() would not do. Emptying the
// projections and the density also lets their next use choose a new size.
void CFeatureExtractor::Release()
{
    for (std::vector<int>* values : { &m_columnProjection, &m_rowProjection, &m_topProfile, &m_bottomProfile,
             &m_leftProfile, &m_rightProfile, &m_maps.code, &m_maps.vertical, &m_maps.horizontal,
             &m_maps.diagonal, &m_maps.antiDiagonal, &m_columnRuns, &m_rowRuns })
        std::vector<int>().swap(*values);
    std::vector<double>().swap(m_density);
    std::vector<std::uint8_t>().swap(m_cells);
    m_maps.width = m_maps.height = 0;
    m_width = m_height = 0;
}

// ReadCells has to run first, because the other steps read m_cells and not the picture. Without a
// picture nothing is touched and earlier measures remain.
void CFeatureExtractor::ComputeParts(unsigned char /*flag*/)
{
    if (!m_pPicture)
        return;
    const int W = m_pPicture->GetWidth();
    const int H = m_pPicture->GetHeight();
    m_width = W;
    m_height = H;
    ReadCells(W, H);
    ComputeProjections(W, H);
    ComputeProfiles(W, H);
    ComputeRunMaps(W, H);
    ComputeRunCounts(W, H);
    ComputeDensity(W, H);
}

void CFeatureExtractor::ReadCells(int W, int H)
{
    // Every measure walks the grid several times over; one pass of the picture's pixel reads
    // serves them all.
    m_cells.resize(std::size_t(std::max(0, W)) * std::size_t(std::max(0, H)));
    constexpr int kGrid = CPictureInterface::kGridSize;
    if (const int* grid = m_pPicture->GridCells(); grid && W == kGrid && H == kGrid) {
        // The picture's grid is stored column by column and m_cells row by row, so the indices are
        // swapped here. Values other than 1 become 0, since later sums and bit operations need
        // pure 0 and 1.
        for (int x = 0; x < kGrid; ++x)
            for (int y = 0; y < kGrid; ++y)
                m_cells[std::size_t(y * kGrid + x)] = grid[x * kGrid + y] == 1 ? 1 : 0;
        return;
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            m_cells[std::size_t(y) * std::size_t(W) + std::size_t(x)]
                = m_pPicture->GetPixel(x, y) == 1 ? 1 : 0;
}

// Returns the value of the line's first cell and sets length to the run of equal cells from there,
// or returns -1 with length 0 for an empty line. A negative step walks backwards from the far
// edge.
int CFeatureExtractor::LineRun(std::size_t first, std::ptrdiff_t step, int n, int& length) const
{
    length = 0;
    if (n <= 0)
        return -1;
    const std::uint8_t* cell = m_cells.data() + first;
    const std::uint8_t v = *cell;
    while (length < n && cell[std::ptrdiff_t(length) * step] == v)
        ++length;
    return v;
}

void CFeatureExtractor::ComputeProjections(int W, int H)
{
    // The projections keep the size of their first use.
    if (m_columnProjection.empty())
        m_columnProjection.assign(std::size_t(std::max(1, (W + kProjectionGroup - 1) / kProjectionGroup)), 0);
    if (m_rowProjection.empty())
        m_rowProjection.assign(std::size_t(std::max(1, (H + kProjectionGroup - 1) / kProjectionGroup)), 0);
    // The groups are summed up in place, so values of the previous glyph must go first.
    std::fill(m_columnProjection.begin(), m_columnProjection.end(), 0);
    std::fill(m_rowProjection.begin(), m_rowProjection.end(), 0);
    std::vector<int> columnInk(std::size_t(std::max(0, W)), 0);
    std::vector<int> rowInk(std::size_t(std::max(0, H)), 0);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = m_cells.data() + std::size_t(y) * std::size_t(W);
        for (int x = 0; x < W; ++x) {
            columnInk[std::size_t(x)] += row[x];
            rowInk[std::size_t(y)] += row[x];
        }
    }
    const auto group = [](std::vector<int>& projection, const std::vector<int>& ink) {
        for (int i = 0; i < int(ink.size()) && i / kProjectionGroup < int(projection.size()); ++i) {
            int& value = projection[std::size_t(i / kProjectionGroup)];
            value += ink[std::size_t(i)];
            // The fourth line of a group turns its sum into a whole-number mean: ink of 10, 11, 12
            // and 12 gives 45 / 4 = 11.
            if (i % kProjectionGroup == kProjectionGroup - 1)
                value /= kProjectionGroup;
        }
    };
    group(m_columnProjection, columnInk);
    group(m_rowProjection, rowInk);
}

void CFeatureExtractor::ComputeProfiles(int W, int H)
{
    // One edge: per line, the white depth from the edge cell; the group keeps the smallest, and
    // a line starting with ink makes the group 0 and ends it.
    const auto profile
        = [this](std::vector<int>& values, int lines, auto firstOf, std::ptrdiff_t step, int n) {
              Resize(values, std::size_t((lines + kProfileGroup - 1) / kProfileGroup));
              for (int line = 0; line < lines; ++line) {
                  int& value = values[std::size_t(line / kProfileGroup)];
                  int length = 0;
                  if (LineRun(firstOf(line), step, n, length) == 1) {
                      value = 0;
                      line = (line / kProfileGroup + 1) * kProfileGroup - 1;
                      continue;
                  }
                  // The first line of a group overwrites what the previous glyph left there; the
                  // other lines can only lower it. An entirely white line counts with its full
                  // length.
                  value = (line % kProfileGroup == 0) ? length : std::min(value, length);
              }
          };
    const std::size_t w = std::size_t(W);
    const std::size_t last = std::size_t(std::max(0, H - 1)) * w;
    // The four edges differ only in start cell and step: a step of W goes down a column, -W up, 1
    // right along a row and -1 left.
    profile(
        m_topProfile, W, [](int x) { return std::size_t(x); }, std::ptrdiff_t(W), H);
    profile(
        m_bottomProfile, W, [last](int x) { return last + std::size_t(x); }, -std::ptrdiff_t(W), H);
    profile(
        m_leftProfile, H, [w](int y) { return std::size_t(y) * w; }, 1, W);
    profile(
        m_rightProfile, H, [w](int y) { return std::size_t(y) * w + w - 1; }, -1, W);
}

// Gives each ink cell the length of the run it belongs to in four directions, then codes the
// direction in which that run is longest. FillFeatures reads both the lengths and the codes.
void CFeatureExtractor::ComputeRunMaps(int W, int H)
{
    TRunMaps& maps = m_maps;
    const std::size_t cells = std::size_t(W) * std::size_t(H);
    if (maps.width != W || maps.height != H) {
        maps.width = W;
        maps.height = H;
    }
    for (std::vector<int>* map :
        { &maps.code, &maps.vertical, &maps.horizontal, &maps.diagonal, &maps.antiDiagonal })
        Resize(*map, cells);
    const auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };

    // Walks the n cells of one line from its start, giving every ink cell the length of its run
    // and every background cell 0; the lines of a direction cover every cell once.
    const auto walk = [&](std::vector<int>& map, int x, int y, int dx, int dy, int n) {
        // One step in the flat grid: dy rows of W cells plus dx columns.
        const std::ptrdiff_t step = std::ptrdiff_t(dy) * W + dx;
        const std::uint8_t* cell = m_cells.data() + at(x, y);
        int* out = map.data() + at(x, y);
        for (int k = 0; k < n;) {
            const std::uint8_t v = cell[std::ptrdiff_t(k) * step];
            int e = k + 1;
            while (e < n && cell[std::ptrdiff_t(e) * step] == v)
                ++e;
            const int value = v ? e - k : 0;
            // The whole run gets the same value: five ink cells in a row are all written as 5.
            for (; k < e; ++k)
                out[std::ptrdiff_t(k) * step] = value;
        }
    };
    for (int x = 0; x < W; ++x)
        walk(maps.vertical, x, 0, 0, 1, H);
    for (int y = 0; y < H; ++y)
        walk(maps.horizontal, 0, y, 1, 0, W);
    // Starts at row 1 because the diagonal through the top left corner is walked from the top row
    // below.
    for (int y = 1; y < H; ++y)
        walk(maps.diagonal, 0, y, 1, 1, std::min(W, H - y));
    for (int x = 0; x < W; ++x)
        walk(maps.diagonal, x, 0, 1, 1, std::min(W - x, H));
    for (int y = 0; y < H; ++y)
        walk(maps.antiDiagonal, 0, y, 1, -1, std::min(W, y + 1));
    // Starts at column 1, as the line from the bottom left corner has already been walked from the
    // left edge.
    for (int x = 1; x < W; ++x)
        walk(maps.antiDiagonal, x, H - 1, 1, -1, std::min(W - x, H));

    std::fill(std::begin(maps.codeCount), std::end(maps.codeCount), 0.0);
    std::fill(std::begin(maps.maxRun), std::end(maps.maxRun), 0);
    for (std::size_t i = 0; i < cells; ++i) {
        int code = 0;
        if (m_cells[i] == 1) {
            const int runs[4]
                = { maps.vertical[i], maps.horizontal[i], maps.diagonal[i], maps.antiDiagonal[i] };
            const int M = *std::max_element(runs, runs + 4);
            // Ties go to the earlier direction: runs of 5, 5, 2 and 1 give code 1, vertical.
            // Background cells keep code 0.
            code = runs[0] == M ? 1 : runs[1] == M ? 2 : runs[2] == M ? 3 : 4;
            for (int k = 0; k < 4; ++k)
                maps.maxRun[k] = std::max(maps.maxRun[k], runs[k]);
        }
        maps.code[i] = code;
        maps.codeCount[code] += 1.0;
    }
}

void CFeatureExtractor::ComputeRunCounts(int W, int H)
{
    // The ink runs of each line of n cells.
    const auto count
        = [this](std::vector<int>& counts, int lines, std::size_t lineStep, std::size_t step, int n) {
              Resize(counts, std::size_t(lines));
              int total = 0;
              for (int line = 0; line < lines; ++line) {
                  const std::uint8_t* cell = m_cells.data() + std::size_t(line) * lineStep;
                  int runs = 0;
                  // Each line begins as if background lay before it, so ink touching the edge
                  // starts a run.
                  std::uint8_t previous = 0;
                  for (int k = 0; k < n; ++k, cell += step) {
                      // Adds 1 where ink follows background: the cells 1 1 0 1 count as 2 runs.
                      runs += *cell & ~previous & 1;
                      previous = *cell;
                  }
                  counts[std::size_t(line)] = runs;
                  total += runs;
              }
              return total;
          };
    // Column lines start one cell apart and step by a whole row; for the row count the two steps
    // trade places.
    m_columnRunTotal = count(m_columnRuns, W, 1, std::size_t(W), H);
    m_rowRunTotal = count(m_rowRuns, H, std::size_t(W), 1, W);
}

// The share of ink in each block of a division by division grid, stored row of blocks by row of
// blocks.
void CFeatureExtractor::ComputeDensity(int W, int H)
{
    const int division = m_gridDivision;
    if (m_density.empty())
        m_density.assign(std::size_t(division * division), 0.0);
    std::fill(m_density.begin(), m_density.end(), 0.0);
    // A picture too small for one cell per block keeps the zeros just filled in, and bw and bh are
    // never 0 below.
    if (W * H < 2 || W < division || H < division)
        return;
    const int bw = W / division;
    const int bh = H / division;
    // Whole counts, exact in a double as they were when summed there.
    std::vector<int> ink(m_density.size(), 0);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = m_cells.data() + std::size_t(y) * std::size_t(W);
        // Cells beyond the last full block go to the last block: with width 66 and 4 blocks, bw is
        // 16 and column 65 gives 4, held to 3.
        int* blocks = ink.data() + division * std::min(y / bh, division - 1);
        for (int x = 0; x < W; ++x)
            blocks[std::min(x / bw, division - 1)] += row[x];
    }
    for (std::size_t k = 0; k < m_density.size(); ++k)
        m_density[k] = double(ink[k]) / double(bw * bh);
}

// Writes the features in their fixed order and hands back the size of the source picture. It
// relies on ComputeParts having run for this picture.
void CFeatureExtractor::FillFeatures(int maxCount, CVector& features, int& nWidth, int& nHeight)
{
    const int limit = std::min(maxCount, kFeatureCount);
    int index = 0;
    const auto put = [&](double value) {
        // Past the limit values are no longer stored, but index still advances, so a smaller
        // maxCount gives the same leading features.
        if (index < limit)
            features.Set(index, RoundTwoDigits(value));
        ++index;
    };

    // Feature 0: the source proportion, always written.
    m_pPicture->SetNormalized(false);
    nWidth = m_pPicture->GetWidth();
    nHeight = m_pPicture->GetHeight();
    // Switched back at once, so the picture is left in its normalized form.
    m_pPicture->SetNormalized(true);
    // Ten times height over width, cut to a whole number and capped: 40 high by 30 wide gives 13,
    // and 400 by 30 gives 99, not 133.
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
    // Blocks are taken column by column here, whereas the densities further down go row by row.
    for (int bx = 0; bx < division; ++bx) {
        for (int by = 0; by < division; ++by) {
            // Whole sums: a double holds them exactly.
            int sums[4] = {};
            for (int y = by * bh; y < (by + 1) * bh; ++y) {
                for (int x = bx * bw; x < (bx + 1) * bw; ++x) {
                    const std::size_t i = at(x, y);
                    sums[0] += maps.vertical[i];
                    sums[1] += maps.horizontal[i];
                    sums[2] += maps.diagonal[i];
                    sums[3] += maps.antiDiagonal[i];
                }
            }
            // Background cells count in the area with run length 0. An upright bar 4 wide and 64
            // high, crossing a 16 by 16 block, gives 4 * 16 * 64 / 256 = 16 for the vertical
            // direction.
            const double area = double(bw * bh);
            for (int s : sums)
                put(area > 0 ? double(s) / area : 0.0);
        }
    }

    // Code fractions of a band of cells, in percent.
    const auto band = [&](int x0, int x1, int y0, int y1) {
        int counts[5] = {};
        for (int y = y0; y < y1; ++y) {
            const int* codes = maps.code.data() + at(0, y);
            for (int x = x0; x < x1; ++x)
                ++counts[codes[x]];
        }
        // Only ink cells form the base, so the four shares add up to about 100 whatever the stroke
        // weight; a band without ink gives four zeros.
        const double inked = double(counts[1] + counts[2] + counts[3] + counts[4]);
        for (int code = 1; code <= 4; ++code)
            put(inked > 0 ? 100.0 * double(counts[code]) / inked : 0.0);
    };
    // Multiplying before dividing makes the bands meet without gap or overlap for heights not
    // divisible by 4: 66 splits at 16, 33 and 49.
    for (int b = 0; b < 4; ++b)
        band(0, W, b * H / 4, (b + 1) * H / 4);
    for (int b = 0; b < 4; ++b)
        band(b * W / 4, (b + 1) * W / 4, 0, H);

    for (double d : m_density)
        put(100.0 * d);
    put(m_rowRunTotal);
    put(m_columnRunTotal);
    // The vectors' sizes decide how many features follow: 64 by 64 cells give four profiles of 8
    // and two projections of 16, which are the 64 entries after index 118.
    for (const std::vector<int>* values : { &m_topProfile, &m_bottomProfile, &m_leftProfile, &m_rightProfile,
             &m_columnProjection, &m_rowProjection }) {
        for (int v : *values)
            put(v);
    }
}

} // namespace qm
