/*
 * Checks profile settings addressed by numeric id, where a descriptor supplies section, entry and
 * default text. The first test covers default parsing and descriptor lookup; the second writes and
 * reads values through a live CWinApp, then deletes its store.
 */
#include "framework/windows/profilebyid.h"

#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace qm {
namespace {

TEST(ProfileByIdTest, DescriptorDefaultsAreReadBackwards)
{
    // Reading from the end, "1-2" takes the 2, then the minus sign, which ends the number at -2;
    // the leading 1 is not used.
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "65796", 65796 },
        { "0", 0 },
        { "-12", -12 },
        { "", 0 },
        { "1-2", -2 },
        { "7 ", 7 },
        { "x5", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileDefaultInt(c.text), c.value) << c.text;
    EXPECT_EQ(ParseProfileDefaultInt(nullptr), 0);

    const ProfileDescriptor zoom = LoadProfileDescriptor(296);
    EXPECT_STREQ(zoom.section, "Settings");
    EXPECT_STREQ(zoom.entry, "ZoomWndFlags");
    EXPECT_STREQ(zoom.defaultText, "65796");
    const ProfileDescriptor missing = LoadProfileDescriptor(502);
    EXPECT_TRUE(missing.section.IsEmpty() && missing.entry.IsEmpty() && missing.defaultText.IsEmpty());
}

TEST(ProfileByIdTest, IntegersAndRectanglesThroughTheApplicationProfile)
{
    // Without an application object the default is all there is.
    EXPECT_EQ(GetProfileIntById(296), 65796);
    // Distinct edges make any write by a failed read visible; the check further down covers this
    // call and the one made with an application.
    CRect rect(1, 2, 3, 4);
    EXPECT_FALSE(GetProfileRectById(297, rect));

    const char* name = "ProfileByIdTest_Application";
    auto app = std::make_unique<CWinApp>(name);
    EXPECT_EQ(GetProfileIntById(296), 65796);
    EXPECT_TRUE(WriteProfileIntById(296, -5));
    EXPECT_EQ(GetProfileIntById(296), -5);
    // Reading by name shows that id 296 lands in this section and entry; the fallback 0 differs
    // from -5, so a miss would show.
    EXPECT_EQ(app->GetProfileInt("Settings", "ZoomWndFlags", 0), -5);

    EXPECT_FALSE(GetProfileRectById(297, rect));
    EXPECT_EQ(rect, CRect(1, 2, 3, 4)) << "unchanged when nothing is stored";
    EXPECT_TRUE(WriteProfileRectById(297, CRect(-10, 20, 70000, 400)));
    CRect read;
    ASSERT_TRUE(GetProfileRectById(297, read));
    // 70000 exceeds 16 bits and comes back as 4464, while -10 keeps its sign.
    EXPECT_EQ(read, CRect(-10, 20, 70000 - 65536, 400)) << "edges are kept as 16-bit values";

    // A damaged, short value reads as none.
    const BYTE shortValue[] = { 1, 0, 2 };
    // Three bytes cannot hold four 16-bit edges, which need eight.
    app->WriteProfileBinary("Settings", "ZoomWndRect", shortValue, sizeof shortValue);
    CRect kept(5, 6, 7, 8);
    EXPECT_FALSE(GetProfileRectById(297, kept));
    EXPECT_EQ(kept, CRect(5, 6, 7, 8));

    // The path needs the application's registry key, so it is taken before the reset. A leftover
    // file would hold -5 and break the default check on the next run.
    const QString path = CMacPreferences(app->GetRegistryKey(), name).GetStorePath();
    app.reset();
    QFile::remove(path);
}

} // namespace
} // namespace qm
