/*
 * Checks that, after EnsureIconResources, the product logo's path loads as a picture 32 pixels
 * wide when asked for 32.
 */
#include "resources/iconresources.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QPixmap>

namespace qm {
namespace {

TEST(IconResources, ProductLogoLoadsAsAnImage)
{
    EnsureIconResources();
    const QPixmap logo = QIcon(QString::fromLatin1(ProductLogoPath())).pixmap(32, 32);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.width(), 32);
}

} // namespace
} // namespace qm
