/*
 * Runs the post-scan dialog modally and checks which result each way out gives. DoModal blocks, so
 * the closer that acts on the open window has to exist before the call, and its acted() shows that
 * the window really appeared.
 */
#include "scanning/postscandlg.h"

#include "modalcloser.h"

#include <QPushButton>
#include <QShortcut>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PostScanDlg, EachChoiceEndsTheDialogWithItsResult)
{
    const struct
    {
        const char* button; // null: Escape
        INT_PTR nResult;
    } cases[] = {
        { "btnSaveAs", 1 },
        { "btnOpen", CPostScanDlg::kOpenPages },
        { "btnCancel", 2 },
        { nullptr, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        test::ModalCloser closer([&c](QWidget* pModal) {
            EXPECT_TRUE(pModal->windowFlags() & Qt::FramelessWindowHint);
            if (c.button) {
                pModal->findChild<QPushButton*>(c.button)->click();
                return;
            }
            // Escape is bound to a shortcut; emitting its signal directly needs neither keyboard
            // focus nor an active window.
            for (QShortcut* pShortcut : pModal->findChildren<QShortcut*>())
                if (pShortcut->key() == QKeySequence(Qt::Key_Escape))
                    emit pShortcut->activated();
        });
        CPostScanDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.nResult);
        EXPECT_TRUE(closer.acted());
    }
}

TEST(PostScanDlg, TheOpenPagesCommandEndsTheDialogAsItsButtonDoes)
{
    CPostScanDlg dialog;
    // Sends the command without any button click, from inside the running modal loop.
    test::ModalCloser closer(
        [&dialog](QWidget*) { EXPECT_TRUE(dialog.OnCommand(CPostScanDlg::kOpenPages, 0)); });
    EXPECT_EQ(dialog.DoModal(), CPostScanDlg::kOpenPages);
    EXPECT_TRUE(closer.acted());
}

} // namespace
} // namespace qm
