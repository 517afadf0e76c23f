// The palette's customisation windows: the denominator's even rule, values reaching the palette
// unless it is restoring, and the rhythmic group's pair.
#include "framework/windows/qmqtspinbox.h"
#include "scoreview/palcustomrestdlg.h"
#include "scoreview/palcustomrhytmicgroupdlg.h"
#include "scoreview/palcustomtimesignaturedlg.h"
#include "scoreview/palettemanager.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLayout>
#include <QTranslator>

#include <gtest/gtest.h>

namespace qm {
namespace {

// The windows write into the one palette the whole process shares, so what a test leaves there
// would reach the next one. The tests reach the controls by object name and go through the real
// spin boxes, not through the dialog's handlers.
class PalCustomDialogTest : public ::testing::Test
{
protected:
    // Puts back a rest of 2 bars, 4/4 and 3:1. The restoring test reads 2 and 3 from the palette
    // before its own values arrive. The flag is cleared here as well because a failed ASSERT can
    // leave a test while it is still set.
    void TearDown() override
    {
        CPaletteManager& palette = CPaletteManager::GetInstance();
        palette.SetModeFlags(PALETTE_MODE_RESTORING, 0);
        palette.SetCustomValues(CPaletteManager::CUSTOM_REST, 2, 0);
        palette.SetCustomValues(CPaletteManager::CUSTOM_TIME_SIGNATURE, 4, 4);
        palette.SetCustomValues(CPaletteManager::CUSTOM_RHYTHMIC_GROUP, 3, 1);
    }
    // The dialog must have been created, because its window is dereferenced to search the
    // children. A name that no spin box bears gives null.
    static QMQtSpinBox* Spin(CDialog& dialog, const char* pName)
    {
        return dialog.GetSafeHwnd()->findChild<QMQtSpinBox*>(QString::fromLatin1(pName));
    }
};

// Setting the box stands for the user's typing. The box corrects its own value, and the palette
// must receive the corrected number, not the typed one, while the numerator stays at 3.
TEST_F(PalCustomDialogTest, DenominatorsAreOneOrEvenAndReachThePalette)
{
    CPalCustomTimeSignatureDlg dialog;
    dialog.m_nNumerator = 3;
    dialog.m_nDenominator = 4;
    ASSERT_TRUE(dialog.Create(CPalCustomTimeSignatureDlg::IDD));
    EXPECT_TRUE(dialog.GetSafeHwnd()->windowFlags().testFlag(Qt::Tool));
    QMQtSpinBox* pDenominator = Spin(dialog, "scrollBar2");
    ASSERT_NE(pDenominator, nullptr);
    const struct
    {
        // An odd number above 1 moves on by one in the direction of the change. From 4, typing 5
        // gives 6 and typing 3 gives 2; from 2, typing 3 gives 4. 1 stays although it is odd, and
        // an even number such as 16 is kept.
        int from, typed, shown;
    } cases[] = { { 4, 5, 6 }, { 4, 3, 2 }, { 2, 3, 4 }, { 4, 1, 1 }, { 64, 63, 62 }, { 8, 16, 16 } };
    CPaletteManager& palette = CPaletteManager::GetInstance();
    for (const auto& c : cases) {
        // The starting value decides the direction of the correction, so every case loads its own
        // through the member and UpdateData(FALSE) instead of going on from the previous result.
        dialog.m_nDenominator = c.from;
        dialog.UpdateData(FALSE);
        pDenominator->setValue(c.typed);
        EXPECT_EQ(pDenominator->value(), c.shown) << c.from << " " << c.typed;
        EXPECT_EQ(palette.GetCustomDenominator(), c.shown) << c.from << " " << c.typed;
        EXPECT_EQ(palette.GetCustomNumerator(), 3);
    }
    // The even rule is for the denominator alone: an odd numerator of 7 stays 7.
    Spin(dialog, "scrollBar1")->setValue(7);
    EXPECT_EQ(palette.GetCustomNumerator(), 7);
    dialog.DestroyWindow();
}

TEST_F(PalCustomDialogTest, WhileThePaletteRestoresOnlyTheDialogChanges)
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    CPalCustomRestDlg rest;
    CPalCustomRhytmicGroupDlg group;
    ASSERT_TRUE(rest.Create(CPalCustomRestDlg::IDD));
    ASSERT_TRUE(group.Create(CPalCustomRhytmicGroupDlg::IDD));
    // Before any change the rest window offers the count it shows, never 0.
    WORD nCount = 0, nUnused = 0;
    rest.GetCustomValues(nCount, nUnused);
    EXPECT_EQ(nCount, 1);

    palette.SetModeFlags(PALETTE_MODE_RESTORING, PALETTE_MODE_RESTORING);
    Spin(rest, "scrollBar1")->setValue(12);
    Spin(group, "scrollBar1")->setValue(5);
    EXPECT_EQ(rest.m_nCount, 12);
    EXPECT_EQ(group.m_nDivisions, 5);
    EXPECT_EQ(palette.GetCustomRestCount(), 2);
    EXPECT_EQ(palette.GetCustomDivisions(), 3);

    palette.SetModeFlags(PALETTE_MODE_RESTORING, 0);
    Spin(rest, "scrollBar1")->setValue(13);
    // Only the second box changes here, yet the palette's divisions go from 3 to 5 as well. The
    // group hands over both its numbers together, so the 5 typed during the restore arrives with
    // the 4.
    Spin(group, "scrollBar2")->setValue(4);
    EXPECT_EQ(palette.GetCustomRestCount(), 13);
    EXPECT_EQ(palette.GetCustomDivisions(), 5);
    EXPECT_EQ(palette.GetCustomValue(), 4);
    rest.DestroyWindow();
    group.DestroyWindow();
}

// The rest window is the label and the count alone, also as the palette's tool window.
TEST_F(PalCustomDialogTest, TheRestWindowHoldsOnlyItsCount)
{
    CPalCustomRestDlg rest;
    ASSERT_TRUE(rest.Create(CPalCustomRestDlg::IDD));
    QWidget* pWindow = rest.GetSafeHwnd();
    EXPECT_TRUE(pWindow->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_EQ(pWindow->findChildren<QDialogButtonBox*>().size(), 0);
    // The height limit counts the top margin twice, standing for the top and the bottom one, and
    // leaves 44 pixels for the single row.
    EXPECT_GE(pWindow->width(), 184);
    EXPECT_LE(pWindow->height(), 44 + 2 * pWindow->layout()->contentsMargins().top());
    // Return in the tool window ends nothing: the window stays while its tool is pressed.
    pWindow->show();
    // sendEvent delivers the key before it returns, so the visibility can be read straight after
    // it. The window is shown first, or the check would fail whatever Return does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Spin(rest, "scrollBar1"), &press);
    EXPECT_TRUE(pWindow->isVisible());
    rest.DestroyWindow();
}

TEST_F(PalCustomDialogTest, NewWindowsOfferTheStoredValuesUnlessThePaletteRestores)
{
    for (const bool bRestoring : { false, true }) {
        // A manager of its own in each pass keeps the stored 7/8 and 5:2 out of the palette that
        // the other tests share.
        CPaletteManager manager;
        manager.SetCustomValues(CPaletteManager::CUSTOM_TIME_SIGNATURE, 7, 8);
        manager.SetCustomValues(CPaletteManager::CUSTOM_RHYTHMIC_GROUP, 5, 2);
        // The flag has to be set before CreateCustomDialogs, which is where the stored values are
        // handed to the new windows or held back. It is cleared again before the windows are
        // asked.
        manager.SetModeFlags(PALETTE_MODE_RESTORING, bRestoring ? unsigned(PALETTE_MODE_RESTORING) : 0u);
        manager.CreateCustomDialogs(nullptr);
        manager.SetModeFlags(PALETTE_MODE_RESTORING, 0);
        IPaletteCustomDialog* pTime = manager.GetCustomDialog(CPaletteManager::CUSTOM_TIME_SIGNATURE);
        IPaletteCustomDialog* pGroup = manager.GetCustomDialog(CPaletteManager::CUSTOM_RHYTHMIC_GROUP);
        ASSERT_NE(pTime, nullptr);
        ASSERT_NE(pGroup, nullptr);
        WORD nNumerator = 0, nDenominator = 0, nDivisions = 0, nValue = 0;
        pTime->GetCustomValues(nNumerator, nDenominator);
        pGroup->GetCustomValues(nDivisions, nValue);
        // One comparison serves both passes: without the restore the window must offer exactly
        // 7/8, and during it anything but that pair.
        EXPECT_EQ(nNumerator == 7 && nDenominator == 8, !bRestoring) << nNumerator << "/" << nDenominator;
        EXPECT_EQ(nDivisions == 5 && nValue == 2, !bRestoring) << nDivisions << ":" << nValue;
    }
}

// Each window's texts are translated in the context of its form, as a translation file names them.
TEST_F(PalCustomDialogTest, TextsAreTranslatedInTheirFormsContext)
{
    // Puts the context in front of the source text, so a window title shows which context it was
    // looked up in.
    class TFormTranslator : public QTranslator
    {
    public:
        QString translate(const char* pContext, const char* pSource, const char*, int) const override
        {
            return QString::fromLatin1(pContext) + ": " + QString::fromLatin1(pSource);
        }
        // The base class counts itself as empty while no translation file is loaded, and Qt does
        // not report an empty translator as installed. The texts here come from translate() alone,
        // so the answer must be false.
        bool isEmpty() const override { return false; }
    };
    TFormTranslator translator;
    // Installed before the windows are created, since their titles are read right after Create.
    QCoreApplication::installTranslator(&translator);
    CPalCustomRestDlg rest;
    CPalCustomTimeSignatureDlg time;
    CPalCustomRhytmicGroupDlg group;
    const struct
    {
        CDialog* pDialog;
        UINT nId;
        // The context, a colon and the untranslated title, exactly as translate() above joins
        // them.
        const char* pszTitle;
    } cases[] = {
        { &rest, CPalCustomRestDlg::IDD, "CPalCustomRestDlg: Multiple-measure Rest" },
        { &time, CPalCustomTimeSignatureDlg::IDD, "CPalCustomTimeSignatureDlg: Time Signature" },
        { &group, CPalCustomRhytmicGroupDlg::IDD, "CPalCustomRhytmicGroupDlg: Rhythmic Groups" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.pDialog->Create(c.nId)) << c.pszTitle;
        EXPECT_EQ(c.pDialog->GetSafeHwnd()->windowTitle().toStdString(), c.pszTitle);
        c.pDialog->DestroyWindow();
    }
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
} // namespace qm
