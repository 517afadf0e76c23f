/*
 * Tests the exchange of values between variables and the controls of a window. Each test hands a
 * function to the fixture's Exchange, which stores it in the dialog and calls UpdateData; this
 * calls DoDataExchange, where the function runs. TRUE saves from the controls into the variables,
 * FALSE loads the controls from the variables. A failed check shows a message box and makes
 * UpdateData return FALSE, so a ModalCloser that presses OK must be set up before the exchange, or
 * the box would block the test.
 */
#include "framework/windows/dataexchange.h"

#include "framework/core/exception.h"
#include "framework/windows/controlid.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/winapp.h"
#include "framework/windows/wnd.h"
#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <memory>
#include <string>

namespace qm {
namespace {

// The fixture gives these ids to its controls. kDdxGrouped belongs only to the first of three
// grouped radio buttons and stands for the whole group; kDdxMissing is given to no control.
enum : int {
    kDdxEdit = 1001,
    kDdxLabel = 1002,
    kDdxCheck = 1003,
    kDdxRadio = 1004,
    kDdxCombo = 1005,
    kDdxSlider = 1006,
    kDdxGroupBox = 1007,
    kDdxButton = 1008,
    kDdxGrouped = 1010,
    kDdxSpinEdit = 1020,
    kDdxMissing = 1999,
};

// A window whose data exchange is whatever the test sets.
class DdxTestDialog : public CWnd
{
public:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Calling an empty std::function would throw, so a dialog without an exchange simply does
        // nothing.
        if (exchange)
            exchange(pDX);
    }
    // The function stays stored after the exchange, while the tests' lambdas refer to their own
    // locals. It must not be run again once those locals are gone.
    std::function<void(CDataExchange*)> exchange;
};

// A control wrapper of the edit-field kind.
class DdxTestEditWrapper : public CWnd
{
public:
    // DDX_Control binds a wrapper only to a widget of its own kind: this one takes kDdxEdit but
    // stays unbound on kDdxLabel.
    DdxTestEditWrapper() { m_nKind = kind::Edit; }
};

class DataExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running test's name goes into the application name, so each test of the fixture has
        // an application of its own.
        name = std::string("DataExchangeTest_") + info->name();
        app = std::make_unique<CWinApp>(name.c_str());

        edit = new QLineEdit(&root);
        label = new QLabel(&root);
        check = new QCheckBox(&root);
        radio = new QRadioButton(&root);
        combo = new QComboBox(&root);
        combo->addItems({ "zero", "one", "two" });
        slider = new QSlider(&root);
        slider->setRange(0, 100);
        groupBox = new QGroupBox(&root);
        button = new QPushButton(&root);
        // A QButtonGroup is exclusive by default: checking one member unchecks the others, and the
        // radio tests rely on that.
        group = new QButtonGroup(&root);
        for (int i = 0; i < 3; ++i) {
            auto* member = new QRadioButton(&root);
            group->addButton(member);
            grouped.push_back(member);
        }
        spin = new QMQtSpinBox(&root);
        spin->setRange(0, 100);
        CWnd::SetControlId(edit, kDdxEdit, kind::Edit);
        CWnd::SetControlId(label, kDdxLabel, kind::Static);
        CWnd::SetControlId(check, kDdxCheck, kind::CheckBox);
        CWnd::SetControlId(radio, kDdxRadio, kind::RadioButton);
        CWnd::SetControlId(combo, kDdxCombo, kind::ComboBox);
        CWnd::SetControlId(slider, kDdxSlider, kind::Slider);
        CWnd::SetControlId(groupBox, kDdxGroupBox, kind::GroupBox);
        CWnd::SetControlId(button, kDdxButton, kind::Button);
        CWnd::SetControlId(grouped[0], kDdxGrouped, kind::GroupedRadioButton);
        // The id goes to the line edit inside the spin box, not to the spin box, so the text
        // functions treat it as an ordinary edit field.
        CWnd::SetControlId(spin->GetLineEdit(), kDdxSpinEdit, kind::Edit);
        root.show();
        dialog.Attach(&root);
    }
    void TearDown() override
    {
        // root is a plain member and not a heap object, so the dialog has to release it before the
        // fixture's members are destroyed.
        dialog.Detach();
        app.reset();
    }

    // Runs one exchange in the direction given.
    BOOL Exchange(BOOL bSave, std::function<void(CDataExchange*)> exchange)
    {
        // Replaces the function of the previous call, so one test can exchange several times in
        // both directions. The result is that of UpdateData: FALSE when a check failed or an
        // exception was reported.
        dialog.exchange = std::move(exchange);
        return dialog.UpdateData(bSave);
    }

    // Presses OK in a message box. Any other modal window is closed instead, so an unexpected
    // dialog makes a check fail and does not leave the test waiting.
    static test::ModalCloser::Action ClickOk()
    {
        return [](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            else
                test::ModalCloser::closeWidget(modal);
        };
    }

    std::string name;
    std::unique_ptr<CWinApp> app;
    QWidget root;
    DdxTestEditWrapper wrapper; // before the dialog, which unlinks it from its child map
    DdxTestDialog dialog;
    // The controls are children of root, which deletes them; these pointers own nothing.
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radio = nullptr;
    QComboBox* combo = nullptr;
    QSlider* slider = nullptr;
    QGroupBox* groupBox = nullptr;
    QPushButton* button = nullptr;
    QButtonGroup* group = nullptr;
    std::vector<QRadioButton*> grouped;
    QMQtSpinBox* spin = nullptr;
};

TEST_F(DataExchangeTest, IntegersAreCheckedBeforeTheyAreSaved)
{
    // An empty text and a lone minus count as 0, and a number too large for an int stops at
    // 2147483647 instead of failing. A minus inside the number, a leading space, a letter or a
    // decimal point is refused.
    const struct
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        { "-12", true, -12 },
        { "42", true, 42 },
        { "", true, 0 },
        { "-", true, 0 },
        { "99999999999", true, 2147483647 },
        { "1-2", false, 0 },
        { "12a", false, 0 },
        { " 5", false, 0 },
        { "--1", false, 0 },
        { "3.5", false, 0 },
    };
    for (const auto& c : cases) {
        edit->setText(QString::fromUtf8(c.text));
        // Takes the focus off the edit field, so that the check below proves the failed exchange
        // put it back there.
        root.setFocus();
        // 777 is the result of none of the cases; finding it afterwards means the variable was not
        // written.
        int value = 777;
        test::ModalCloser closer(ClickOk());
        const BOOL result = Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextInt(pDX, kDdxEdit, value); });
        EXPECT_EQ(result != FALSE, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            // The closer also waits in the good cases, to show that no message box appeared.
            EXPECT_FALSE(closer.acted()) << c.text;
        } else {
            EXPECT_EQ(value, 777) << c.text;
            EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an integer")) << c.text;
            EXPECT_EQ(root.focusWidget(), edit) << c.text;
        }
    }
}

TEST_F(DataExchangeTest, UnsignedRefusesAMinusSign)
{
    edit->setText(QStringLiteral("-5"));
    // The 3 must survive the refused -5; nothing is stored when the check fails.
    UINT value = 3;
    test::ModalCloser closer(ClickOk());
    EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextUInt(pDX, kDdxEdit, value); }));
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter a non-negative integer"));

    // 4000000000 is above 2147483647, so it comes through both directions only if it never passes
    // through a signed 32-bit integer.
    edit->setText(QStringLiteral("4000000000"));
    EXPECT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextUInt(pDX, kDdxEdit, value); }));
    EXPECT_EQ(value, 4000000000u);
    EXPECT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_TextUInt(pDX, kDdxEdit, value); }));
    EXPECT_EQ(edit->text(), QStringLiteral("4000000000"));
}

TEST_F(DataExchangeTest, LoadingDoesNotFireChangeHandlersButTheSpinBoxFollows)
{
    int changes = 0;
    // Connected before the load, so a textChanged signal raised by the exchange would be counted.
    QObject::connect(edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    int value = 7;
    LONG longValue = -3;
    int spinValue = 12;
    EXPECT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_TextInt(pDX, kDdxEdit, value);
        DDX_TextLong(pDX, kDdxLabel, longValue);
        // This writes to the inner line edit, yet the spin box's own value must become 12 as well,
        // although loading keeps change signals quiet.
        DDX_TextInt(pDX, kDdxSpinEdit, spinValue);
    }));
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    EXPECT_EQ(label->text(), QStringLiteral("-3"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(spin->value(), 12);
}

TEST_F(DataExchangeTest, RealsLoadWithTwoDecimalsAndSaveWhateverTheLocale)
{
    double value = 3.14159;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_TextDouble(pDX, kDdxEdit, value); }));
    EXPECT_EQ(edit->text(), QStringLiteral("3.14"));
    // Saved untouched, the value keeps its digits.
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextDouble(pDX, kDdxEdit, value); }));
    EXPECT_DOUBLE_EQ(value, 3.14159);

    // Reading stops at a comma, so "1,5" gives 1.0 and passes. An empty text is 0 and a trailing
    // point is allowed, but an exponent, a letter or a late minus is refused.
    const struct
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        { "2.5", true, 2.5 },
        { "-0.75", true, -0.75 },
        { "1,5", true, 1.0 },
        { "", true, 0.0 },
        { "3.1", true, 3.1 },
        { "7.", true, 7.0 },
        { "1e5", false, 0 },
        { "2.5x", false, 0 },
        { "1-", false, 0 },
    };
    for (const auto& c : cases) {
        edit->setText(QString::fromUtf8(c.text));
        // No case yields 99.0, so a good case must have read its value from the text and a refused
        // one must have left the variable alone.
        double saved = 99.0;
        test::ModalCloser closer(ClickOk());
        const BOOL result = Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextDouble(pDX, kDdxEdit, saved); });
        EXPECT_EQ(result != FALSE, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(saved, c.value) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(saved, 99.0) << c.text;
            EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an real value")) << c.text;
        }
    }

    float single = 0.5f;
    edit->setText(QStringLiteral("0.25"));
    // The float version is checked with 0.25, which binary floating point holds exactly.
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextFloat(pDX, kDdxEdit, single); }));
    EXPECT_FLOAT_EQ(single, 0.25f);
}

// A scroll bar's position is exchanged as it is, and loading it tells nobody; long integers load and
// save through the same check as integers.
TEST_F(DataExchangeTest, ScrollPositionsAndLongIntegers)
{
    // The bar exists only in this test; as a child of root it is found by its id and deleted with
    // the other controls.
    auto* bar = new QScrollBar(Qt::Horizontal, &root);
    bar->setRange(0, 50);
    CWnd::SetControlId(bar, 1030, kind::ScrollBar);
    int moves = 0;
    QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++moves; });
    int position = 17;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Scroll(pDX, 1030, position); }));
    EXPECT_EQ(bar->value(), 17);
    // Must be checked before the setValue(33) below, which raises the signal itself.
    EXPECT_EQ(moves, 0);
    bar->setValue(33);
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Scroll(pDX, 1030, position); }));
    EXPECT_EQ(position, 33);

    LONG longValue = 0;
    edit->setText(QStringLiteral("-123456"));
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextLong(pDX, kDdxEdit, longValue); }));
    EXPECT_EQ(longValue, -123456);
    edit->setText(QStringLiteral("12a"));
    test::ModalCloser closer(ClickOk());
    EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_TextLong(pDX, kDdxEdit, longValue); }));
    EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an integer"));
    // The refused "12a" leaves the value saved before it.
    EXPECT_EQ(longValue, -123456);
}

TEST_F(DataExchangeTest, CheckBoxesAndRadioButtons)
{
    // Only 0, 1 and 2 are valid states. A value outside them, such as 5 or -1, shows as unchecked,
    // and the load also sets the variable itself to 0.
    const struct
    {
        int load;
        Qt::CheckState state;
        int after;
    } loads[] = { { 0, Qt::Unchecked, 0 }, { 1, Qt::Checked, 1 }, { 2, Qt::PartiallyChecked, 2 },
        { 5, Qt::Unchecked, 0 }, { -1, Qt::Unchecked, 0 } };
    for (const auto& l : loads) {
        int value = l.load;
        ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Check(pDX, kDdxCheck, value); }));
        EXPECT_EQ(check->checkState(), l.state) << l.load;
        EXPECT_EQ(value, l.after) << l.load;
        // Starts at -9, which is no check state, so the saved value must have come from the
        // control.
        int saved = -9;
        ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Check(pDX, kDdxCheck, saved); }));
        EXPECT_EQ(saved, l.after) << l.load;
    }

    int radioValue = 1;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, kDdxRadio, radioValue); }));
    EXPECT_TRUE(radio->isChecked());
    int radioSaved = -1;
    // DDX_Check also reads a radio button: the button checked by DDX_Radio comes back as 1.
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Check(pDX, kDdxRadio, radioSaved); }));
    EXPECT_EQ(radioSaved, 1);

    // The group is exchanged as the zero-based index of its checked button. The 99 shows that -1
    // is really written when none is checked.
    int index = 99;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Radio(pDX, kDdxGrouped, index); }));
    EXPECT_EQ(index, -1) << "no button of the group is checked";
    index = 2;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, kDdxGrouped, index); }));
    EXPECT_TRUE(grouped[2]->isChecked());
    // Checking the second button releases the third through the group, so the next save must give
    // 1 and no longer 2.
    grouped[1]->setChecked(true);
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Radio(pDX, kDdxGrouped, index); }));
    EXPECT_EQ(index, 1);
    index = 7; // outside the group: nothing changes
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, kDdxGrouped, index); }));
    EXPECT_TRUE(grouped[1]->isChecked());
}

TEST_F(DataExchangeTest, TextsCombosAndSliders)
{
    // The umlauts check that text passes through as UTF-8 in both directions; a conversion byte by
    // byte would garble them.
    CString text = "Grüße";
    CString title = "Options";
    CString caption = "Apply";
    CString comboText = "two";
    int comboIndex = 1;
    int position = 40;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_TextString(pDX, kDdxEdit, text);
        DDX_TextString(pDX, kDdxLabel, text);
        DDX_TextString(pDX, kDdxGroupBox, title);
        DDX_TextString(pDX, kDdxButton, caption);
        DDX_CBIndex(pDX, kDdxCombo, comboIndex);
        DDX_Slider(pDX, kDdxSlider, position);
    }));
    EXPECT_EQ(edit->text(), QStringLiteral("Grüße"));
    EXPECT_EQ(label->text(), QStringLiteral("Grüße"));
    EXPECT_EQ(groupBox->title(), QStringLiteral("Options"));
    EXPECT_EQ(button->text(), QStringLiteral("Apply"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(slider->value(), 40);

    // Loaded separately because DDX_CBIndex and DDX_CBString set the same combo box. The text
    // "two" selects the item at index 2.
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBString(pDX, kDdxCombo, comboText); }));
    EXPECT_EQ(combo->currentIndex(), 2);

    // The controls now differ from every variable, so each value checked after the save must have
    // been read anew. The title alone keeps its old value.
    edit->setText(QStringLiteral("naïve"));
    combo->setCurrentIndex(0);
    slider->setValue(75);
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_TextString(pDX, kDdxEdit, text);
        DDX_TextString(pDX, kDdxGroupBox, title); // group boxes and buttons are not read
        DDX_CBIndex(pDX, kDdxCombo, comboIndex);
        DDX_CBString(pDX, kDdxCombo, comboText);
        DDX_Slider(pDX, kDdxSlider, position);
    }));
    EXPECT_STREQ(text, "naïve");
    EXPECT_STREQ(title, "Options");
    EXPECT_EQ(comboIndex, 0);
    EXPECT_STREQ(comboText, "zero");
    EXPECT_EQ(position, 75);

    // The combo box has three items, so index 9 matches none and the selection is cleared to -1.
    comboIndex = 9;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBIndex(pDX, kDdxCombo, comboIndex); }));
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(DataExchangeTest, MissingControlsLeaveEverythingAlone)
{
    int number = 5;
    double real = 1.5;
    CString text = "kept";
    int checkState = 1;
    for (BOOL bSave : { TRUE, FALSE }) {
        // A missing control is no error: the exchange still returns TRUE, and each function passes
        // over it without touching its variable, in both directions.
        EXPECT_TRUE(Exchange(bSave, [&](CDataExchange* pDX) {
            DDX_TextInt(pDX, kDdxMissing, number);
            DDX_TextDouble(pDX, kDdxMissing, real);
            DDX_TextString(pDX, kDdxMissing, text);
            DDX_Check(pDX, kDdxMissing, checkState);
            DDX_Radio(pDX, kDdxMissing, checkState);
            DDX_CBIndex(pDX, kDdxMissing, number);
            DDX_CBString(pDX, kDdxMissing, text);
            DDX_Slider(pDX, kDdxMissing, number);
            DDX_Scroll(pDX, kDdxMissing, number);
            DDX_TextInt(pDX, kDdxCheck, number); // a control of another kind
        }));
    }
    EXPECT_EQ(number, 5);
    EXPECT_DOUBLE_EQ(real, 1.5);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(checkState, 1);
}

TEST_F(DataExchangeTest, RangeMessageShowsTheBounds)
{
    edit->setText(QStringLiteral("15"));
    int value = 0;
    // The order matters: DDX_TextInt first stores the text as a number, then DDV_MinMaxInt tests
    // it. The range check takes no control id, so the focus returns to the control exchanged just
    // before it; keep each check directly behind its exchange.
    auto exchange = [&](CDataExchange* pDX) {
        DDX_TextInt(pDX, kDdxEdit, value);
        DDV_MinMaxInt(pDX, value, 1, 10);
    };
    {
        test::ModalCloser closer(ClickOk());
        EXPECT_FALSE(Exchange(TRUE, exchange));
        EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an integer between 1 and 10."));
        EXPECT_EQ(root.focusWidget(), edit);
    }
    {
        // Loading validates nothing.
        test::ModalCloser closer(ClickOk(), 200);
        // 15 lies outside 1 to 10, so the load would complain if it validated.
        value = 15;
        EXPECT_TRUE(Exchange(FALSE, exchange));
        EXPECT_FALSE(closer.acted());
    }
    {
        test::ModalCloser closer(ClickOk());
        double real = 0;
        edit->setText(QStringLiteral("12.5"));
        EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) {
            DDX_TextDouble(pDX, kDdxEdit, real);
            DDV_MinMaxDouble(pDX, real, 0.5, 10);
        }));
        // The bounds appear in their short form, 0.5 and 10, not with the two decimals used when a
        // real number is loaded into a control.
        EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an real value beetween 0.5 and 10"));
    }
}

TEST_F(DataExchangeTest, TextLengthLimit)
{
    CString text;
    // Twelve characters against a limit of ten.
    edit->setText(QStringLiteral("twelve chars"));
    test::ModalCloser closer(ClickOk());
    EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_TextString(pDX, kDdxEdit, text);
        DDV_MaxChars(pDX, text, 10);
    }));
    EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter text shorter than 10 characters"));

    edit->setText(QStringLiteral("ääääääääää")); // ten characters, twenty bytes
    // Exactly ten characters pass, so the limit itself is allowed, and the count is of characters:
    // the twenty bytes would be over it.
    EXPECT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_TextString(pDX, kDdxEdit, text);
        DDV_MaxChars(pDX, text, 10);
    }));
}

TEST_F(DataExchangeTest, OtherFrameworkExceptionsAreReportedAndFail)
{
    test::ModalCloser closer(ClickOk());
    // An exception thrown during the exchange does not leave UpdateData; it is shown in a message
    // box and turned into FALSE.
    EXPECT_FALSE(Exchange(
        TRUE, [](CDataExchange*) { AfxThrowFileException(CFileException::fileNotFound, 2, "x.zav"); }));
    EXPECT_TRUE(closer.acted());
    EXPECT_FALSE(closer.seenText().isEmpty());

    test::ModalCloser general(ClickOk());
    // For this exception the box shows the general text about exchanging the dialog's values.
    EXPECT_FALSE(Exchange(TRUE, [](CDataExchange*) { throw new CResourceException; }));
    EXPECT_EQ(general.seenText(),
        QStringLiteral("An unexpected error occurred while exchanging the values of this dialog."));
}

TEST_F(DataExchangeTest, ControlWrapperIsBoundOnce)
{
    // Used for loading and then for saving: the first run binds the wrapper to the edit field, and
    // the second must leave that binding as it is.
    auto exchange = [&](CDataExchange* pDX) { DDX_Control(pDX, kDdxEdit, wrapper); };
    ASSERT_TRUE(Exchange(FALSE, exchange));
    EXPECT_EQ(wrapper.GetSafeHwnd(), edit);
    EXPECT_EQ(CWnd::FromHandle(edit), &wrapper);
    // Binding also places the wrapper in the dialog's child map, so it can be found by id and
    // knows the dialog as its parent.
    EXPECT_EQ(wrapper.GetParent(), &dialog);
    EXPECT_EQ(dialog.FindChild(kDdxEdit), &wrapper);
    ASSERT_TRUE(Exchange(TRUE, exchange));
    EXPECT_EQ(wrapper.GetSafeHwnd(), edit);

    // A wrapper whose kind no widget with the id has stays unbound.
    DdxTestEditWrapper other;
    // The label exists under this id, but its kind is Static and the wrapper's is Edit. The
    // exchange still succeeds, so callers see the mismatch only through the null handle.
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Control(pDX, kDdxLabel, other); }));
    EXPECT_EQ(other.GetSafeHwnd(), nullptr);
}

} // namespace
} // namespace qm
