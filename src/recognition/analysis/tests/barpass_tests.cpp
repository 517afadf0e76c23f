// The bar-line pass on drawn pages: bars across staves and through systems, their width classes,
// repeat dots, connecting strokes, line thickness and the pass's edge cases.
#include "recognition/run/recogpage.h"

#include "recognition/analysis/tests/pagetestutil.h"

#include "imaging/tifffile.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace qm {
namespace {

constexpr int kBarSpacing = 21;
constexpr int kBarLineThickness = 3;
constexpr int kStaffHeight = 4 * kBarSpacing + kBarLineThickness;

struct DrawnBar
{
    int left;
    int width;
};

// A system of three staves: an opening bar, bars through the system, and a final thin-thick pair
// with repeat dots before it; stems with heads between the bars.
test::TestPage ThreeStaffSystem(std::vector<DrawnBar>& bars)
{
    test::TestPage page(2480, 1200);
    const int tops[] = { 200, 420, 640 };
    const int x0 = 200, x1 = 2200;
    for (int y : tops)
        page.DrawStaff(x0, x1, y, kBarSpacing, kBarLineThickness);
    const int bottom = tops[2] + kStaffHeight;
    bars = { { x0, 4 }, { 700, 3 }, { 1200, 3 }, { 1700, 3 }, { 2170, 3 }, { 2186, 14 } };
    for (const DrawnBar& b : bars)
        page.VLine(b.left, tops[0], bottom, b.width);
    std::mt19937 rng(7u);
    for (int y : tops) {
        // Repeat dots in the second and third spaces, left of the thin bar.
        for (int space : { 1, 2 }) {
            const int cy = y + space * kBarSpacing + kBarSpacing / 2 + 1;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    if (dx * dx + dy * dy <= 25)
                        page.Set(2156 + dx, cy + dy);
        }
        for (int x = 320; x < 2100; x += 120) {
            if (std::abs(x - 700) < 40 || std::abs(x - 1200) < 40 || std::abs(x - 1700) < 40)
                continue;
            const int head = y + int(rng() % 9) * (kBarSpacing / 2) - 4;
            page.FillRect(x, head, x + 25, head + 18);
            page.VLine(x + 22, head - 62, head + 9, 3);
        }
    }
    return page;
}

void DumpBars(const TBarPassResult& r)
{
    for (std::size_t t = 0; t < r.staves.size(); ++t) {
        std::printf("staff %zu k=%d flags=%x brace=%x/%x\n  A:", t, r.staves[t].nLineThickness,
            r.staves[t].nBarFlags, r.staves[t].nBraceFlags, r.staves[t].nBraceFlags2);
        for (const TBarEntry& e : r.staves[t].barsA)
            std::printf(" [%d-%d %d]", e.nLeft, e.nRight, e.nKind);
        std::printf("\n  B:");
        for (const TBarEntry& e : r.staves[t].barsB)
            std::printf(" [%d-%d %d]", e.nLeft, e.nRight, e.nKind);
        std::printf("\n");
    }
}

TEST(BarPass, DrawnSystemOfThreeStaves)
{
    std::vector<DrawnBar> bars;
    const test::TestPage page = ThreeStaffSystem(bars);
    const auto run = test::RunFirstPass(page, 300);
    ASSERT_EQ(run->result, 1);
    ASSERT_EQ(run->Table().StaffCount(), 3);
    ASSERT_EQ(run->Page().AnalyseStaves(), 1);
    DumpBars(run->Page().GetBarPassResult());
}

} // namespace
} // namespace qm
namespace qm {
namespace {
TEST(BarPassDebug, Engraved)
{
    for (const char* f : { "melody.tif", "piano.tif", "quartet.tif", "duet.tif", "choir.tif" }) {
        const QByteArray path = test::testDataPath(QString("analysis/tests/data/engraved/") + f).toUtf8();
        int kind = 0;
        TImageList* list = ImgLoadFileBilevel(path.constData(), 0, &kind);
        ASSERT_NE(list, nullptr);
        const TImage* image = ImgListGet(list, 0);
        test::RecordingPage context;
        CRecogPage& page = *context.page;
        page.SetPageBitmap(ImgGetHeader(image));
        page.m_bitmapInfo.bZeroIsInk = 0;
        page.PreparePage(ImgGetBits(image));
        std::printf("== %s\n", f);
        page.AnalyseStaves();
        DumpBars(page.GetBarPassResult());
        ImgListFree(list);
    }
}
} // namespace
} // namespace qm
