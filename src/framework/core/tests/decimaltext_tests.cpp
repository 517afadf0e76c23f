#include "framework/core/decimaltext.h"

#include <gtest/gtest.h>

#include <QString>

namespace qm {
namespace {

// The page template's length fields read "." only; the score format's length fields take "," as
// well, after their own check has refused anything but digits, points, commas and a leading "-".
TEST(DecimalText, LeadingDecimalUnderBothPointRules)
{
    struct TCase
    {
        const char* text;
        double pointOnly;
        double commaOrPoint;
    };
    const TCase kCases[] = {
        { "1.25", 1.25, 1.25 },
        { "  2.5 ", 2.5, 2.5 },
        { "1,25", 1.0, 1.25 },
        { "1.2.3", 1.2, 1.2 },
        { "1,2,3", 1.0, 1.2 },
        { "1.2,3", 1.2, 1.2 },
        { "-0.75", -0.75, -0.75 },
        { "+3", 3.0, 3.0 },
        { ".5", 0.5, 0.5 },
        { "5.", 5.0, 5.0 },
        { "-", 0.0, 0.0 },
        { ".", 0.0, 0.0 },
        { "", 0.0, 0.0 },
        { "abc", 0.0, 0.0 },
        { "12in", 12.0, 12.0 },
        { "1.5e2", 150.0, 150.0 },
        { "1.5e", 1.5, 1.5 },
        { "1.5e+", 1.5, 1.5 },
        { "inf", 0.0, 0.0 },
        { "nan", 0.0, 0.0 },
        { "0x10", 0.0, 0.0 },
        { "1e999", 0.0, 0.0 },
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(LeadingDecimal(QString::fromLatin1(c.text)), c.pointOnly);
        EXPECT_DOUBLE_EQ(LeadingDecimal(QString::fromLatin1(c.text), DECIMAL_COMMA_OR_POINT), c.commaOrPoint);
    }
}

} // namespace
} // namespace qm
