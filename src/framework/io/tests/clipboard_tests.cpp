/*
 * Checks the text helpers, the Windows-style clipboard calls and CMacClipboard against Qt's own
 * clipboard. Data goes in through one layer and is read back through another, so the layers must
 * agree on content, length and available formats. The tests share the process-wide clipboard, so
 * those that depend on a known state open or empty it first.
 */
#include "framework/io/clipboard.h"

#include "framework/winapi/memoryfunctions.h"
#include "framework/winapi/winclipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>

#include <cstring>

namespace qm {
namespace {

TEST(ClipboardTest, TextRoundTripsWithoutATerminatorInTheLength)
{
    // The space after the last escape ends it; without it the digit 1 would be taken as part of
    // the hex number.
    const char* text = "Grüße \xE2\x99\xAA 1"; // UTF-8 with a music note
    ASSERT_TRUE(SetClipboardText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(text));
    const CString read = GetClipboardText();
    EXPECT_STREQ(read, text);
    EXPECT_EQ(read.GetLength(), int(std::strlen(text)));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    auto block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_NE(block, nullptr);
    // The block counts the terminating zero, one byte more than the GetLength checked above.
    EXPECT_EQ(GlobalSize(block), std::strlen(text) + 1);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), text);
    GlobalFree(block);
}

TEST(ClipboardTest, AnEmptyClipboardGivesAnEmptyText)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_STREQ(GetClipboardText(), "");
    EXPECT_EQ(GetClipboardText().GetLength(), 0);
}

TEST(ClipboardTest, AnImageIsNotText)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    QPixmap image(7, 5);
    image.fill(Qt::red);
    EXPECT_EQ(SetClipboardData(CF_DIB, &image), &image);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CMacClipboard* clipboard = CMacClipboard::Instance();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->GetText(), nullptr);
    EXPECT_TRUE(clipboard->m_bHasImage);

    // The caller gets a pixmap of its own and must delete it.
    auto* copy = static_cast<QPixmap*>(GetClipboardData(CF_DIB));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size(), QSize(7, 5));
    delete copy;

    EXPECT_FALSE(IsClipboardFormatAvailable(2));
    EXPECT_EQ(GetClipboardData(2), nullptr);
    EXPECT_EQ(SetClipboardData(2, &image), nullptr);
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
    EXPECT_FALSE(clipboard->SetText(QString()));
}

TEST(ClipboardTest, OpeningTwiceKeepsTheOneState)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    CMacClipboard* clipboard = CMacClipboard::Instance();
    // Open reports false because a state already exists, yet OpenClipboard still succeeds and the
    // instance stays the same.
    EXPECT_FALSE(CMacClipboard::Open());
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(CMacClipboard::Instance(), clipboard);
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
} // namespace qm
