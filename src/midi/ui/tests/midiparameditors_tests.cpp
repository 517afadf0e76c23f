// The in-place editors of event parameters: keys the parameter refuses, leaving a field with bad
// text, and the channel list's Escape.
#include "midi/model/midiparams.h"
#include "midi/ui/midiparameditors.h"
#include "midiviewtestfixture.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QtTest/QTest>

#include <algorithm>
#include <map>

namespace qm::test {

namespace {

using MidiParamEditorsTest = MidiViewBaseTest;

// The editor's window goes before the wrapper, as the owners do it.
struct EditorGuard
{
    explicit EditorGuard(CWnd* pWnd)
        : pEditor(pWnd)
    {
    }
    ~EditorGuard()
    {
        if (pEditor) {
            pEditor->DestroyWindow();
            delete pEditor;
        }
    }
    CWnd* pEditor;
};

void LeaveEditor(QWidget* pWidget)
{
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(pWidget, &focusOut);
}

TEST_F(MidiParamEditorsTest, TimeFieldsTakeOnlyTheCharactersOfTheTimeFormat)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 480, 120);
    struct Case
    {
        int nTimeFormat;
        const char* lpszKeys;
        bool bColonKept;
    };
    for (const Case& c : { Case { 0, "1:2", true }, Case { 1, "1:2", false } }) {
        SCOPED_TRACE(c.nTimeFormat);
        GetSettingsApp()->SetHiddenInt(1282, c.nTimeFormat);
        CMidiTimeParam time(pNote, 2, 480);
        EditorGuard guard(time.CreateEditor(CRect(0, 0, 80, 20), pView, 1000));
        ASSERT_NE(dynamic_cast<CMidiParamEdit*>(guard.pEditor), nullptr);
        auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->text(), QString::fromUtf8(time.Format().GetString()));
        pLine->clear();
        QTest::keyClicks(pLine, QStringLiteral("a"));
        EXPECT_TRUE(pLine->text().isEmpty()) << "a letter never reaches the field";
        QTest::keyClicks(pLine, QString::fromLatin1(c.lpszKeys));
        EXPECT_EQ(pLine->text(), c.bColonKept ? QStringLiteral("1:2") : QStringLiteral("12"));
        QTest::keyClick(pLine, Qt::Key_Backspace);
        EXPECT_EQ(pLine->text().size(), c.bColonKept ? 2 : 1) << "control keys always reach the field";
    }
    GetSettingsApp()->SetHiddenInt(1282, 0);

    // A text that is no duration is not taken when the field is left.
    CMidiDurationParam duration(pNote, 3, 120);
    EditorGuard guard(duration.CreateEditor(CRect(0, 0, 80, 20), pView, 1001));
    auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
    ASSERT_NE(pLine, nullptr);
    pLine->clear();
    LeaveEditor(pLine);
    EXPECT_EQ(duration.GetValue(), 120);
    EXPECT_FALSE(duration.IsModified());
}

TEST_F(MidiParamEditorsTest, EscapeInTheChannelListReloadsTheEventsChannel)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 0, 120);
    CMidiChannelParam channel(pNote, 1, 0, false);
    channel.Reload();
    const int nEventChannel = channel.GetValue();
    EditorGuard guard(channel.CreateEditor(CRect(0, 0, 80, 20), pView, 1002));
    ASSERT_NE(dynamic_cast<CMidiColorParamCombo*>(guard.pEditor), nullptr);
    auto* pList = qobject_cast<QComboBox*>(guard.pEditor->GetWidget());
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->count(), 16);
    const int nShown = pList->currentIndex();

    // A choice is taken over at once; Escape forgets it while the list keeps showing it.
    pList->setCurrentIndex((nShown + 3) % 16);
    EXPECT_TRUE(channel.IsModified());
    QTest::keyClick(pList, Qt::Key_Escape);
    EXPECT_EQ(channel.GetValue(), nEventChannel);
    EXPECT_EQ(pList->currentIndex(), (nShown + 3) % 16);
    // Reading the editors again takes the shown choice.
    EXPECT_TRUE(channel.ReadEditor(guard.pEditor));
    EXPECT_TRUE(channel.IsModified());
}

TEST_F(MidiParamEditorsTest, TheChannelListsFieldHeightFollowsTheFontAndNeverCutsItsText)
{
    const struct
    {
        int nFontHeight;
        int nField;
    } bands[] = { { 8, 15 }, { 16, 15 }, { 17, 17 }, { 19, 17 }, { 20, 20 }, { 40, 20 } };
    for (const auto& band : bands)
        EXPECT_EQ(CMidiColorParamCombo::SelectionFieldHeight(band.nFontHeight), band.nField)
            << band.nFontHeight;

    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    QWidget* pViewWidget = pView->GetWidget();
    ASSERT_NE(pViewWidget, nullptr);
    const QFont viewFont = pViewWidget->font();
    CMidiNote* pNote = AddNote(1, 0, 120);
    // One font of the view from each band of font heights.
    std::map<int, QFont> fonts;
    for (int nPixels = 6; nPixels <= 40; ++nPixels) {
        QFont font = viewFont;
        font.setPixelSize(nPixels);
        fonts.emplace(CMidiColorParamCombo::SelectionFieldHeight(QFontMetrics(font).height()), font);
    }
    ASSERT_EQ(fonts.size(), 3u);
    for (const auto& [nRule, font] : fonts) {
        SCOPED_TRACE(nRule);
        pViewWidget->setFont(font);
        CMidiChannelParam channel(pNote, 1, 0, false);
        channel.Reload();
        EditorGuard guard(channel.CreateEditor(CRect(0, 0, 80, 20), pView, 1003));
        auto* pList = qobject_cast<QComboBox*>(guard.pEditor ? guard.pEditor->GetWidget() : nullptr);
        ASSERT_NE(pList, nullptr);
        EXPECT_EQ(pList->font(), font);
        EXPECT_GE(pList->height(), nRule);
        EXPECT_GE(pList->height(), QFontMetrics(font).height());
        EXPECT_EQ(pList->height(), std::max(nRule, pList->minimumSizeHint().height()));
        EXPECT_EQ(pList->minimumHeight(), pList->height());
    }
    pViewWidget->setFont(viewFont);
}

} // namespace
} // namespace qm::test
