// Real engraved pages: LilyPond renderings stored as 1-bit G4 TIFF files (made by
// tools/engravedpages from the .ly sources beside them). The first pass must find the staves and
// systems that were engraved.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include "imaging/tifffile.h"

#include "testdata.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qm {
namespace {

struct EngravedPage
{
    const char* file;
    int staves;
    int systems;
    int stavesPerSystem;
};

void PrintTo(const EngravedPage& page, std::ostream* os)
{
    *os << page.file;
}

class EngravedPages : public ::testing::TestWithParam<EngravedPage>
{
};

TEST_P(EngravedPages, StavesAndSystemsAreTheEngravedOnes)
{
    const EngravedPage c = GetParam();
    const QByteArray path = test::testDataPath(QString("analysis/tests/data/engraved/") + c.file).toUtf8();
    int kind = 0;
    TImageList* list = ImgLoadFileBilevel(path.constData(), 0, &kind);
    ASSERT_NE(list, nullptr) << path.constData();
    ASSERT_EQ(ImgListCount(list), 1);
    const TImage* image = ImgListGet(list, 0);
    test::RecordingPage context;
    CRecogPage& page = *context.page;
    ASSERT_EQ(page.SetPageBitmap(ImgGetHeader(image)), 1);
    EXPECT_EQ(page.m_nDpi, 297); // 300 dpi as the image library reads it (11,700 pixels per metre)
    page.m_bitmapInfo.bZeroIsInk = 0; // the library's 1-bit pages hold ink as set bits
    ASSERT_EQ(page.PreparePage(ImgGetBits(image)), 1);
    const TFirstPassResult& result = page.GetFirstPassResult();
    EXPECT_EQ(int(result.systems.staves.size()), c.staves);
    EXPECT_EQ(int(result.systems.systems.size()), c.systems);
    for (const TStaffSystem& system : result.systems.systems)
        EXPECT_EQ(system.StaffCount(), c.stavesPerSystem);
    EXPECT_TRUE(context.messages->empty());
    ImgListFree(list);
}

INSTANTIATE_TEST_SUITE_P(LilyPond, EngravedPages,
    ::testing::Values(EngravedPage { "melody.tif", 6, 6, 1 }, EngravedPage { "piano.tif", 8, 4, 2 },
        EngravedPage { "quartet.tif", 8, 2, 4 }, EngravedPage { "duet.tif", 10, 5, 2 },
        EngravedPage { "choir.tif", 12, 2, 6 }, EngravedPage { "voices.tif", 6, 6, 1 },
        EngravedPage { "clefs.tif", 6, 6, 1 }, EngravedPage { "curves.tif", 6, 6, 1 },
        EngravedPage { "rests.tif", 6, 6, 1 }, EngravedPage { "cclefs.tif", 12, 3, 4 },
        EngravedPage { "sonatina.tif", 8, 4, 2 }, EngravedPage { "graces.tif", 8, 8, 1 }),
    [](const ::testing::TestParamInfo<EngravedPage>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

} // namespace
} // namespace qm
