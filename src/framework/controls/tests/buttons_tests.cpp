/*
 * Tests buttons, statics, edit fields, grouped radio buttons and colour frames against real Qt
 * widgets. Controls come about in two ways: Create makes a widget under wnd, or Add puts a ready
 * widget on the form under an ID and GetDlgItem answers its wrapper. The checks compare the
 * wrapper's answers with the state of the widget below. Signal counters are attached before the
 * calls under test, so a count of 0 shows that changes made by code stay silent.
 */
#include "framework/controls/button.h"

#include "controlstestform.h"
#include "framework/controls/edit.h"
#include "framework/controls/ownerdraw.h"
#include "framework/controls/radiobuttong.h"
#include "framework/controls/static.h"
#include "framework/controls/staticcolor.h"
#include "framework/gdi/dc.h"
#include "framework/windows/cursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace qm {

using ButtonsTest = test::ControlsFormTest;

TEST_F(ButtonsTest, CreateMakesTheWidgetOfTheButtonType)
{
    const struct
    {
        DWORD dwStyle;
        const char* lpszClass; // null: Create fails
        UINT nKind;
    } cases[] = {
        { BS_PUSHBUTTON, "QPushButton", kind::Button },
        { BS_AUTOCHECKBOX, "QCheckBox", kind::CheckBox },
        { BS_GROUPBOX, "QGroupBox", kind::Static },
        { BS_AUTORADIOBUTTON, "QRadioButton", kind::RadioButton },
        { BS_GROUPEDRADIOBUTTON, "qm::QMQtRadioButtonG", kind::GroupedRadioButton },
        { BS_DEFPUSHBUTTON, nullptr, 0 },
        { BS_CHECKBOX, nullptr, 0 },
        { BS_RADIOBUTTON, nullptr, 0 },
        { BS_OWNERDRAW, nullptr, 0 },
    };
    UINT nID = 500;
    for (const auto& c : cases) {
        CButton button;
        // The ID grows before each use, from 501 on, so GetDlgCtrlID cannot pass by answering the
        // ID of an earlier round.
        const BOOL bCreated = button.Create("Loop", c.dwStyle | WS_VISIBLE, CRect(5, 6, 85, 30), &wnd, ++nID);
        // A refused type must leave no widget behind either.
        if (!c.lpszClass) {
            EXPECT_FALSE(bCreated) << c.dwStyle;
            EXPECT_EQ(button.GetSafeHwnd(), nullptr);
            continue;
        }
        ASSERT_TRUE(bCreated) << c.dwStyle;
        QWidget* pWidget = button.GetSafeHwnd();
        // Compares the exact class; a qobject_cast would also accept a widget of a derived class.
        EXPECT_STREQ(pWidget->metaObject()->className(), c.lpszClass);
        EXPECT_EQ(button.GetKind(), c.nKind);
        EXPECT_EQ(pWidget->parentWidget(), &form);
        // CRect holds edges, QRect a position and a size: 85 - 5 = 80 wide, 30 - 6 = 24 high.
        EXPECT_EQ(pWidget->geometry(), QRect(5, 6, 80, 24));
        EXPECT_EQ(button.GetDlgCtrlID(), int(nID));
        if (c.nKind == kind::Button) {
            CString caption;
            button.GetWindowText(caption);
            EXPECT_EQ(caption, CString("Loop")) << c.dwStyle;
        }
    }
}

TEST_F(ButtonsTest, SetCheckMakesCheckableWithoutSignals)
{
    auto* pPush = Add(new QPushButton("Go", &form), 10);
    int* pToggled = test::CountSignal(pPush, &QPushButton::toggled);
    int* pClicked = test::CountSignal(pPush, &QPushButton::clicked);
    auto* pButton = dynamic_cast<CButton*>(wnd.GetDlgItem(10));
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->GetCheck(), BST_UNCHECKED);
    // A new QPushButton is not checkable, and Qt ignores setChecked on it until it is, so SetCheck
    // must switch that on first. The button has two states, so the indeterminate one reads back as
    // checked.
    pButton->SetCheck(BST_INDETERMINATE);
    EXPECT_TRUE(pPush->isCheckable());
    EXPECT_EQ(pButton->GetCheck(), BST_CHECKED);
    pButton->SetCheck(BST_UNCHECKED);
    EXPECT_EQ(pButton->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(*pToggled, 0);
    EXPECT_EQ(*pClicked, 0);
}

TEST_F(ButtonsTest, ButtonStyleIsTheLowByteOfTheWindowStyle)
{
    CButton button;
    // 0x1200 lies above the low byte, so GetButtonStyle must leave it out.
    ASSERT_TRUE(button.Create("x", BS_AUTOCHECKBOX | 0x1200, CRect(0, 0, 10, 10), &wnd, 20));
    EXPECT_EQ(button.GetButtonStyle(), UINT(BS_AUTOCHECKBOX));
    button.SetButtonStyle(BS_PUSHBUTTON);
    // The whole style is compared: the 0x1200 bits are gone as well, not just the old button type.
    EXPECT_EQ(button.GetStyle(), DWORD(BS_PUSHBUTTON));
    EXPECT_NE(qobject_cast<QCheckBox*>(button.GetSafeHwnd()), nullptr); // the widget stays
}

TEST_F(ButtonsTest, GetCheckedRadioButtonAnswersTheFirstCheckedId)
{
    QRadioButton* radios[3];
    for (int i = 0; i < 3; ++i)
        radios[i] = Add(new QRadioButton(&form), UINT(30 + i));
    // Only ID 31 is checked, so the ranges below differ in whether they contain it.
    radios[1]->setChecked(true);
    EXPECT_EQ(wnd.GetCheckedRadioButton(30, 32), 31);
    EXPECT_EQ(wnd.GetCheckedRadioButton(32, 32), 0);
    // Bounds in descending order make an empty range, not a swapped one.
    EXPECT_EQ(wnd.GetCheckedRadioButton(32, 30), 0);
    // The upper bound may lie far beyond the IDs in use.
    EXPECT_EQ(wnd.GetCheckedRadioButton(0, 0x7FFFFFFF), 31);
}

TEST_F(ButtonsTest, StaticAlignmentAndNotifyClicks)
{
    // The black frame's expectation comes from a fresh QLabel, so the test follows Qt's default
    // alignment instead of fixing it.
    const struct
    {
        DWORD dwStyle;
        Qt::Alignment horizontal;
    } cases[] = {
        { SS_LEFT, Qt::AlignLeft },
        { SS_CENTER, Qt::AlignHCenter },
        { SS_RIGHT, Qt::AlignRight },
        { SS_BLACKFRAME, QLabel().alignment() & Qt::AlignHorizontal_Mask },
    };
    for (const auto& c : cases) {
        CStatic label;
        ASSERT_TRUE(label.Create("Tempo", c.dwStyle, CRect(0, 0, 50, 20), &wnd, 40));
        auto* pLabel = qobject_cast<QLabel*>(label.GetSafeHwnd());
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
        EXPECT_EQ(pLabel->text(), "Tempo");
        EXPECT_EQ(label.GetKind(), kind::Static);
    }

    // A left click reaches the label only without SS_NOTIFY.
    for (const bool bNotify : { false, true }) {
        CStatic label;
        ASSERT_TRUE(label.Create("x", bNotify ? DWORD(SS_NOTIFY) : 0u, CRect(0, 0, 50, 20), &wnd, 41));
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Qt events start out accepted; the flag is cleared so that it does not by itself report
        // the click as taken.
        press.setAccepted(false);
        const bool bFiltered = QCoreApplication::sendEvent(label.GetSafeHwnd(), &press);
        EXPECT_EQ(bFiltered && press.isAccepted(), bNotify) << bNotify;
    }
}

TEST_F(ButtonsTest, BlackFrameStaticsOutlineTheirClientAreaAndOthersDrawNothing)
{
    // SS_LEFT is the counter-check: the same calls must leave the image white.
    for (const DWORD dwType : { DWORD(SS_BLACKFRAME), DWORD(SS_LEFT) }) {
        SCOPED_TRACE(dwType);
        CStatic frame;
        ASSERT_TRUE(frame.Create("", dwType, CRect(0, 0, 20, 10), &wnd, 42));
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // Drawing into an image lets the pixels be checked without showing a window. It has
            // the size of the control, and the block ends the device context before the pixels are
            // read.
            CDC dc(&frame, new QPainter(&image));
            frame.OnDraw(&dc);
            // A null device context must be ignored and leave the frame already drawn as it is.
            frame.OnDraw(nullptr);
        }
        const QRgb edge = dwType == SS_BLACKFRAME ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        // The right and bottom edges of the client rectangle are exclusive, so the last column is
        // 19 and the last row 9. The fifth point lies on the top edge between the corners.
        for (const QPoint& corner :
            { QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9), QPoint(10, 0) })
            EXPECT_EQ(image.pixel(corner), edge) << corner.x() << "," << corner.y();
        EXPECT_EQ(image.pixel(10, 5), qRgb(255, 255, 255)) << "the inside stays";
    }
}

TEST_F(ButtonsTest, OwnerDrawRequestsReachDrawItemAndButtonsKeepTheirCursor)
{
    // The counting classes override DrawItem, so a count of 1 proves that OnChildNotify dispatched
    // to the derived class.
    struct CCountingButton : CButton
    {
        void DrawItem(DRAWITEMSTRUCT*) override { ++nDrawn; }
        int nDrawn = 0;
    };
    struct CCountingStatic : CStatic
    {
        void DrawItem(DRAWITEMSTRUCT*) override { ++nDrawn; }
        int nDrawn = 0;
    };
    CCountingButton button;
    ASSERT_TRUE(button.Create("OK", BS_PUSHBUTTON, CRect(0, 0, 40, 20), &wnd, 43));
    CCountingStatic label;
    ASSERT_TRUE(label.Create("x", SS_LEFT, CRect(0, 20, 40, 40), &wnd, 44));
    DRAWITEMSTRUCT item {};
    LRESULT lResult = 0;
    EXPECT_TRUE(button.OnChildNotify(WM_DRAWITEM, 43, LPARAM(&item), &lResult));
    EXPECT_TRUE(label.OnChildNotify(WM_DRAWITEM, 44, LPARAM(&item), &lResult));
    EXPECT_EQ(button.nDrawn, 1);
    EXPECT_EQ(label.nDrawn, 1);
    EXPECT_FALSE(button.OnChildNotify(WM_VSCROLL, 0, 0, &lResult)) << "other messages: the window's rule";
    // Still 1: the scroll message did not end up in DrawItem.
    EXPECT_EQ(button.nDrawn, 1);

    // The widget gets a cursor that differs from the arrow, so a SetCursor that reached the widget
    // would show.
    button.GetSafeHwnd()->setCursor(Qt::IBeamCursor);
    button.SetCursor(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(button.GetSafeHwnd()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(ButtonsTest, EditSetSelTakesAnEnd)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_RIGHT, CRect(0, 0, 100, 20), &wnd, 50));
    auto* pLine = qobject_cast<QLineEdit*>(edit.GetSafeHwnd());
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    edit.SetWindowText("Allegro");
    // Attached after the text is set, so that the count covers the SetSel calls alone.
    int* pSelection = test::CountSignal(pLine, &QLineEdit::selectionChanged);

    // An end of -1 or beyond the text means its end: (3, -1) selects "egro" from "Allegro". A
    // start of -1 selects nothing, and bounds in descending order are swapped, so (5, 2) selects
    // the same "leg" as (2, 5).
    const struct
    {
        int nStart;
        int nEnd;
        const char* lpszSelected;
    } cases[] = {
        { 0, -1, "Allegro" },
        { 2, 5, "leg" },
        { 3, -1, "egro" },
        { 4, 100, "gro" },
        { -1, 0, "" },
        { 5, 2, "leg" },
    };
    for (const auto& c : cases) {
        edit.SetSel(c.nStart, c.nEnd);
        EXPECT_EQ(pLine->selectedText(), QString(c.lpszSelected)) << c.nStart << " " << c.nEnd;
    }
    EXPECT_EQ(*pSelection, 0);

    CEdit unbound;
    unbound.SetSel(0, -1); // no widget: nothing happens
    EXPECT_EQ(unbound.GetSafeHwnd(), nullptr);
}

TEST_F(ButtonsTest, EditIsASingleLineFieldAlignedByItsStyle)
{
    // Supplies Qt's default alignment for the multi-line cases, where ES_CENTER has no effect.
    const QLineEdit defaultEdit;
    const struct
    {
        DWORD dwStyle;
        Qt::Alignment horizontal;
    } cases[] = {
        { ES_LEFT, Qt::AlignLeft },
        { ES_CENTER, Qt::AlignHCenter },
        { ES_RIGHT, Qt::AlignRight },
        { ES_MULTILINE, defaultEdit.alignment() & Qt::AlignHorizontal_Mask },
        { ES_MULTILINE | ES_CENTER, defaultEdit.alignment() & Qt::AlignHorizontal_Mask },
    };
    for (const auto& c : cases) {
        CEdit edit;
        ASSERT_TRUE(edit.Create(c.dwStyle, CRect(0, 0, 100, 20), &wnd, 51)) << c.dwStyle;
        auto* pLine = qobject_cast<QLineEdit*>(edit.GetSafeHwnd());
        ASSERT_NE(pLine, nullptr) << c.dwStyle;
        EXPECT_EQ(pLine->alignment() & Qt::AlignHorizontal_Mask, c.horizontal) << c.dwStyle;
        EXPECT_TRUE(pLine->text().isEmpty());
        EXPECT_EQ(edit.GetKind(), kind::Edit);
    }
}

TEST_F(ButtonsTest, EditUndoesTypingUntilItsBufferIsEmptied)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(0, CRect(0, 0, 100, 20), &wnd, 51));
    auto* pLine = qobject_cast<QLineEdit*>(edit.GetSafeHwnd());
    ASSERT_NE(pLine, nullptr);
    // A new field has nothing to undo, and Undo must say so instead of reporting success.
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.Undo());
    // insert enters the undo history the way typing does; setText would clear it.
    pLine->insert("12");
    ASSERT_TRUE(edit.CanUndo());
    // The cursor is put between the two characters so that the check below notices if emptying the
    // buffer moves it, as setting the text anew would.
    pLine->setCursorPosition(1);
    edit.EmptyUndoBuffer();
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_EQ(pLine->text(), QString("12"));
    EXPECT_EQ(pLine->cursorPosition(), 1);
    // Moves to the end without selecting, so the next insert gives "12a" and replaces nothing.
    pLine->end(false);
    pLine->insert("a");
    // Takes back just the "a": the "12" from before EmptyUndoBuffer is out of reach.
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(pLine->text(), QString("12"));
}

TEST_F(ButtonsTest, GroupedRadioButtonsActAsOneControl)
{
    QButtonGroup group;
    QMQtRadioButtonG* buttons[3];
    for (auto*& pButton : buttons) {
        pButton = new QMQtRadioButtonG(&form);
        group.addButton(pButton);
    }
    // -1 stands for a group in which no button is checked.
    EXPECT_EQ(GetGroupCheckedIndex(buttons[0]), -1);
    // Enabling or disabling one member must carry over to the whole group, whichever member is
    // used.
    buttons[1]->setEnabled(false);
    for (auto* pButton : buttons)
        EXPECT_FALSE(pButton->isEnabled());
    buttons[2]->setEnabled(true);
    for (auto* pButton : buttons)
        EXPECT_TRUE(pButton->isEnabled());

    SetGroupCheckedIndex(buttons[0], 2);
    EXPECT_EQ(GetGroupCheckedIndex(buttons[1]), 2);
    // 3 is one past the last of the three buttons and -1 lies before the first; both calls must
    // leave index 2 checked.
    SetGroupCheckedIndex(buttons[0], 3);
    SetGroupCheckedIndex(buttons[0], -1);
    EXPECT_EQ(GetGroupCheckedIndex(buttons[0]), 2);

    // A radio button outside a QButtonGroup has no index, so setting one does nothing and reading
    // answers -1, as for null.
    QRadioButton loose(&form);
    SetGroupCheckedIndex(&loose, 0);
    EXPECT_EQ(GetGroupCheckedIndex(&loose), -1);
    EXPECT_EQ(GetGroupCheckedIndex(nullptr), -1);

    // An ID on the first button is enough for GetDlgItem to answer a CButton for it.
    CWnd::SetControlId(buttons[0], 60);
    EXPECT_NE(dynamic_cast<CButton*>(wnd.GetDlgItem(60)), nullptr);
}

TEST_F(ButtonsTest, StaticColorShowsTheColour)
{
    auto* pFrame = Add(new QMQtStaticColor(&form), 70);
    auto* pColor = dynamic_cast<CStaticColor*>(wnd.GetDlgItem(70));
    ASSERT_NE(pColor, nullptr);
    EXPECT_EQ(pColor->GetKind(), kind::StaticColor);
    // The low byte is red, so 0x0000FF must show as pure red.
    pColor->SetColor(0x0000FF);
    EXPECT_TRUE(pFrame->autoFillBackground());
    EXPECT_EQ(pFrame->palette().color(QPalette::Window), QColor(255, 0, 0));
    // Three different bytes, so that swapped channels would show.
    pColor->SetColor(0x00804020);
    EXPECT_EQ(pFrame->palette().color(QPalette::Window), QColor(0x20, 0x40, 0x80));
}

} // namespace qm
