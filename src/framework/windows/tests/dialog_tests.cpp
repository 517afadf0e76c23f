/*
 * Runs CDialog objects with live Qt windows and checks results, saved text, visibility and window
 * lifetime. In the modal tests a lambda goes to FormTestRun, DoModal blocks, the lambda acts on
 * the window once it shows, and the ending comes back as DoModal's return value. CFormTestDlg
 * registers a window factory in its constructor and carries switches that make its data exchange
 * fail, which opens up the error paths. The modeless tests call Create and work on the window
 * directly. Window deletion can be deferred, so tests that look for it flush the pending deletes
 * first.
 */
#include "framework/windows/dialog.h"

#include "framework/controls/edit.h"
#include "framework/controls/scrollbar.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/dataexchange.h"

#include "modalcloser.h"
#include "ui_formtestdialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <vector>

namespace qm {

namespace {

constexpr int kFormTestTemplate = 100;
// The factory puts this id on the name edit and DDX_Text finds the control by it, so both must use
// the same constant.
constexpr int kFormTestNameEdit = 1001;
// What a dialog that failed to end gives, so that a broken ending fails the test at once.
constexpr int kFormTestStuck = 99;

class CFormTestDlg : public CDialog
{
public:
    explicit CFormTestDlg(UINT nIDTemplate = kFormTestTemplate)
        : CDialog(nIDTemplate, nullptr)
    {
        // The factory captures this, so it must not be called after the dialog is gone. It runs
        // when a window is needed, not here, which is why nWindowsBuilt stays 0 in runs that get
        // no window.
        RegisterUiFactory(this, [this] {
            ++nWindowsBuilt;
            QMQtDialog* pWindow = MakeFormDialog<Ui::CFormTestDlg>(this);
            // The id has to be on the edit before the first data exchange, because DoDataExchange
            // knows the control by its id alone.
            SetControlId(pWindow->GetFormUi<Ui::CFormTestDlg>()->nameEdit, kFormTestNameEdit);
            return pWindow;
        });
    }

    // Serves both directions: with m_bSaveAndValidate true the edit's text goes into strName, with
    // false strName goes into the edit.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kFormTestNameEdit, strName);
        // The two switches are tied to one direction each: bFailLoad hits the opening of the
        // dialog, bFailSave hits the OK button. DDX_Text has already run when Fail is called.
        if ((pDX->m_bSaveAndValidate && bFailSave) || (!pDX->m_bSaveAndValidate && bFailLoad))
            pDX->Fail();
    }

    CString strName;
    bool bFailSave = false;
    bool bFailLoad = false;
    // Counts factory calls over the life of the dialog object, not per run, so two runs of one
    // dialog give 2.
    int nWindowsBuilt = 0;
};

// Looks the button up by control id and kind, not by object name, so a test that uses it also
// checks that the window gave its buttons their ids. Gives null if nothing matches or the match is
// no QPushButton; callers click the result directly, so the id they ask for must exist.
QPushButton* FormTestButton(QWidget* pDialog, UINT nID)
{
    QWidget* pFound = nullptr;
    FindChildByControlID(pDialog, ControlID { nID, kind::Button }, pFound);
    return qobject_cast<QPushButton*>(pFound);
}

// Runs the dialog with the action applied to its window once it shows. A dialog the action does
// not end is ended with kFormTestStuck after a while, so the test fails instead of hanging.
INT_PTR FormTestRun(CDialog& dialog, std::function<void(QDialog*)> action, bool* pActed = nullptr)
{
    // The closer has to exist before DoModal, which does not return until the dialog ends. The
    // action is captured by copy.
    test::ModalCloser closer([action](QWidget* pModal) {
        auto* pDialog = qobject_cast<QDialog*>(pModal);
        // A failed ASSERT leaves this lambda, not FormTestRun, so the action is skipped while
        // DoModal goes on.
        ASSERT_NE(pDialog, nullptr);
        QPointer<QDialog> guard(pDialog);
        // The timer is armed before the action, so an action that returns without ending the
        // dialog still leads to an ending after 2000 ms. With pDialog as context the call is
        // dropped if the window is deleted first, and the visibility check skips a window that has
        // ended but still exists.
        QTimer::singleShot(2000, pDialog, [guard] {
            if (guard && guard->isVisible())
                guard->done(kFormTestStuck);
        });
        action(pDialog);
    });
    const INT_PTR nResult = dialog.DoModal();
    // Tells a run whose action was called from one that ended without showing a window; the return
    // value alone does not say which it was.
    if (pActed)
        *pActed = closer.acted();
    return nResult;
}

// Delivers the pending deleteLater requests of this thread; a null receiver means for all objects.
// After DoModal has returned no event loop is running that would do it, so a QPointer could still
// point to a window that is due for deletion.
void FormTestProcessDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dialog with a horizontal and a vertical slider that logs the scroll messages it takes.
class CSliderTestDlg : public CFormTestDlg
{
public:
    // The window owns the sliders through their Qt parent, so both pointers are good only as long
    // as that window lives, and a new run makes new ones. They are created before the base call,
    // with the range that the expected positions depend on.
    BOOL OnInitDialog() override
    {
        pHorizontal = new QSlider(Qt::Horizontal, GetSafeHwnd());
        pVertical = new QSlider(Qt::Vertical, GetSafeHwnd());
        pHorizontal->setRange(0, 40);
        pVertical->setRange(0, 40);
        return CFormTestDlg::OnInitDialog();
    }
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* /*pScrollBar*/) override
    {
        // The slider's value is read while the message is handled, so the log also shows that the
        // slider has moved by the time the dialog hears of it.
        calls.push_back({ 'H', nSBCode, nPos, pHorizontal->value() });
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* /*pScrollBar*/) override
    {
        calls.push_back({ 'V', nSBCode, nPos, pVertical->value() });
    }

    struct Call
    {
        char bar;
        UINT nCode;
        UINT nPos;
        int nValue;
        bool operator==(const Call& o) const
        {
            return bar == o.bar && nCode == o.nCode && nPos == o.nPos && nValue == o.nValue;
        }
    };
    QSlider* pHorizontal = nullptr;
    QSlider* pVertical = nullptr;
    std::vector<Call> calls;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSliderTestDlg, CFormTestDlg)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

} // namespace

TEST(DialogTest, SlidersReportTheUsersMovesToTheDialogsMessageMap)
{
    CSliderTestDlg dialog;
    FormTestRun(dialog, [&](QDialog* pDialog) {
        // A QSlider steps by 1 and pages by 10 unless told otherwise: from 0 the single step gives
        // 1, the jump to the end gives 40, and a page on the vertical slider gives 10.
        dialog.pHorizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        dialog.pHorizontal->triggerAction(QAbstractSlider::SliderToMaximum);
        dialog.pVertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // Set by the program: no message, as with a scroll bar.
        dialog.pHorizontal->setValue(7);
        FormTestButton(pDialog, IDCANCEL)->click();
    });
    using Call = CSliderTestDlg::Call;
    // The whole log is compared, so one extra message fails the test, be it from setRange, from
    // setValue(7) or a closing message after a move.
    EXPECT_EQ(dialog.calls,
        (std::vector<Call> { { 'H', UINT(SB_LINEDOWN), 1, 1 }, { 'H', UINT(SB_BOTTOM), 40, 40 },
            { 'V', UINT(SB_PAGEDOWN), 10, 10 } }));
}

TEST(DialogTest, OkSavesTheControlsAndGivesOne)
{
    CFormTestDlg dialog;
    dialog.strName = "Viola";
    QString loaded;
    const INT_PTR nResult = FormTestRun(dialog, [&](QDialog* pDialog) {
        auto* pEdit = pDialog->findChild<QLineEdit*>("nameEdit");
        // Read before the text is changed: it shows that strName was loaded into the edit by the
        // time the window is up.
        loaded = pEdit->text();
        // C3 B6 is one letter in UTF-8. The text goes in as a QString and is compared as a
        // CString, so a wrong conversion on the way back would show.
        pEdit->setText(QString::fromUtf8("Fl\xC3\xB6te"));
        FormTestButton(pDialog, IDOK)->click();
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(loaded, "Viola");
    EXPECT_EQ(dialog.strName, CString("Fl\xC3\xB6te"));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr); // the window is gone after the run
}

// Runs one fresh dialog per way of closing. The Close button also gives IDCANCEL, although its own
// id is IDCLOSE, and strName must keep its value.
TEST(DialogTest, EveryOtherEndingGivesCancel)
{
    const struct
    {
        const char* lpszName;
        std::function<void(QDialog*)> end;
    } cases[] = {
        { "Cancel button", [](QDialog* pDialog) { FormTestButton(pDialog, IDCANCEL)->click(); } },
        { "Close button", [](QDialog* pDialog) { FormTestButton(pDialog, IDCLOSE)->click(); } },
        { "title-bar close", [](QDialog* pDialog) { pDialog->close(); } },
        { "Escape",
            [](QDialog* pDialog) {
                // Emits the shortcut's signal instead of sending a key, so the test needs no
                // keyboard focus. If no Escape shortcut is found the dialog stays open, the timer
                // ends it with 99, and the comparison with IDCANCEL fails.
                for (QShortcut* pShortcut : pDialog->findChildren<QShortcut*>()) {
                    if (pShortcut->key() == QKeySequence(Qt::Key_Escape)) {
                        EXPECT_EQ(pShortcut->context(), Qt::WidgetWithChildrenShortcut);
                        emit pShortcut->activated();
                    }
                }
            } },
    };
    for (const auto& c : cases) {
        CFormTestDlg dialog;
        dialog.strName = "kept";
        EXPECT_EQ(FormTestRun(dialog, c.end), IDCANCEL) << c.lpszName;
        EXPECT_EQ(dialog.strName, CString("kept")) << c.lpszName;
    }
}

TEST(DialogTest, ButtonBoxSignalsAndQtSlotsEndNothing)
{
    CFormTestDlg dialog;
    bool bStillOpen = false;
    const INT_PTR nResult = FormTestRun(dialog, [&](QDialog* pDialog) {
        auto* pBox = pDialog->findChild<QDialogButtonBox*>("buttonBox");
        // On a plain QDialog, accept and reject would close the window. Here these four calls must
        // leave it open, so that the dialog ends through its buttons and the CDialog code behind
        // them.
        emit pBox->accepted();
        emit pBox->rejected();
        pDialog->accept();
        pDialog->reject();
        // Has to be read inside the run, since the window is gone once DoModal has returned.
        bStillOpen = pDialog->isVisible();
        FormTestButton(pDialog, IDOK)->click();
    });
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(nResult, IDOK);
}

TEST(DialogTest, ButtonBoxGetsMfcIdsAndNoHelpButton)
{
    CFormTestDlg dialog;
    FormTestRun(dialog, [](QDialog* pDialog) {
        auto* pBox = pDialog->findChild<QDialogButtonBox*>("buttonBox");
        // Compares pointers: the button found by id must be the very one the button box made for
        // that role.
        EXPECT_EQ(FormTestButton(pDialog, IDOK), pBox->button(QDialogButtonBox::Ok));
        EXPECT_EQ(FormTestButton(pDialog, IDCANCEL), pBox->button(QDialogButtonBox::Cancel));
        EXPECT_EQ(FormTestButton(pDialog, IDCLOSE), pBox->button(QDialogButtonBox::Close));
        EXPECT_FALSE(pDialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        // The window itself carries the template id as its control id.
        EXPECT_EQ(CWnd::FromHandle(pDialog)->GetDlgCtrlID(), kFormTestTemplate);
        pDialog->close();
    });
}

TEST(DialogTest, EachRunBuildsAFreshWindow)
{
    CFormTestDlg dialog;
    // A QPointer turns null when its object is deleted, which lets the test watch the windows
    // without owning them.
    QPointer<QDialog> first;
    QPointer<QDialog> second;
    EXPECT_EQ(FormTestRun(dialog,
                  [&](QDialog* pDialog) {
                      first = pDialog;
                      FormTestButton(pDialog, IDOK)->click();
                  }),
        IDOK);
    FormTestProcessDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(FormTestRun(dialog,
                  [&](QDialog* pDialog) {
                      second = pDialog;
                      pDialog->close();
                  }),
        IDCANCEL);
    // The same dialog object ran twice, so its factory must have been called twice rather than the
    // first window being shown again.
    EXPECT_EQ(dialog.nWindowsBuilt, 2);
    FormTestProcessDeletes();
    EXPECT_TRUE(second.isNull());
}

TEST(DialogTest, DialogWithoutFactoryShowsNotImplemented)
{
    // A plain CDialog has registered no factory. DoModal then shows a message box, which the
    // closer ends and whose text it keeps, and gives IDCANCEL.
    CDialog dialog(kFormTestTemplate, nullptr);
    test::ModalCloser closer;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenText(), "Not implemented yet. ");
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST(DialogTest, AnotherDialogsKeyIsNeverUsed)
{
    // A template id that equals the key of another dialog's factory builds nothing.
    CFormTestDlg registered;
    // GetHelpId gives the factory key of a dialog that has registered one. The registered dialog
    // stays alive during the run, so its key is in the registry while the other dialog asks for a
    // window.
    CDialog unregistered(UINT(registered.GetHelpId()), nullptr);
    test::ModalCloser closer;
    EXPECT_EQ(unregistered.DoModal(), IDCANCEL);
    EXPECT_EQ(closer.seenText(), "Not implemented yet. ");
    EXPECT_EQ(registered.nWindowsBuilt, 0);
}

TEST(DialogTest, TemplateZeroOrFailedLoadShowNoWindow)
{
    CFormTestDlg noTemplate(0);
    // Starts as true so that the false expected below must have been written by the run.
    bool bActed = true;
    EXPECT_EQ(FormTestRun(
                  noTemplate, [](QDialog* pDialog) { pDialog->close(); }, &bActed),
        IDCANCEL);
    EXPECT_FALSE(bActed);
    EXPECT_EQ(noTemplate.nWindowsBuilt, 0);

    // Here the template is valid but the load fails, which gives -1 instead of IDCANCEL: a caller
    // can tell a dialog that could not open from one the user cancelled.
    CFormTestDlg failing;
    failing.bFailLoad = true;
    EXPECT_EQ(FormTestRun(
                  failing, [](QDialog* pDialog) { pDialog->close(); }, &bActed),
        -1);
    EXPECT_FALSE(bActed);
    EXPECT_EQ(failing.GetSafeHwnd(), nullptr);
}

TEST(DialogTest, FailedSaveKeepsTheDialogOpen)
{
    CFormTestDlg dialog;
    dialog.bFailSave = true;
    bool bOpenAfterOk = false;
    const INT_PTR nResult = FormTestRun(dialog, [&](QDialog* pDialog) {
        // The first click fails in the save and must leave the window open; after the switch is
        // cleared the second click ends the run with IDOK.
        FormTestButton(pDialog, IDOK)->click();
        bOpenAfterOk = pDialog->isVisible();
        dialog.bFailSave = false;
        FormTestButton(pDialog, IDOK)->click();
    });
    EXPECT_TRUE(bOpenAfterOk);
    EXPECT_EQ(nResult, IDOK);
}

TEST(DialogTest, EndDialogGivesItsResult)
{
    CFormTestDlg dialog;
    // The value given to EndDialog comes back from DoModal unchanged, so results other than IDOK
    // and IDCANCEL are possible.
    EXPECT_EQ(FormTestRun(dialog, [&](QDialog*) { dialog.EndDialog(IDRETRY); }), IDRETRY);
    // Without a window only the result is kept.
    dialog.EndDialog(IDNO);
    EXPECT_EQ(dialog.GetModalResult(), IDNO);
    // OnCancel also works without a window and replaces the stored IDNO.
    dialog.OnCancel();
    EXPECT_EQ(dialog.GetModalResult(), IDCANCEL);
}

TEST(DialogTest, FixedSizePolicyFixesTheAdjustedSize)
{
    CFormTestDlg dialog;
    // The policies are set before a window exists and take effect when the run builds it. Equal
    // minimum and maximum sizes are what stops the user from resizing it.
    dialog.SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    FormTestRun(dialog, [](QDialog* pDialog) {
        EXPECT_EQ(pDialog->minimumSize(), pDialog->maximumSize());
        EXPECT_EQ(pDialog->size(), pDialog->minimumSize());
        pDialog->close();
    });
}

TEST(DialogTest, FactoryKeysAndHelpIds)
{
    int nFirstKey = 0;
    {
        CFormTestDlg first;
        CFormTestDlg second;
        nFirstKey = first.GetHelpId();
        EXPECT_GT(nFirstKey, 0);
        // Keys rise by one per registered dialog: if the first gets 5, the second gets 6. The
        // start value is left open and only the step is checked.
        EXPECT_EQ(second.GetHelpId(), nFirstKey + 1);
        {
            CFormTestDlg third;
            EXPECT_NE(CDialogFactoryRegistry::Instance().Find(third.GetHelpId()), nullptr);
        }
        // The end of the third dialog took away its own key, and the second dialog's entry must
        // still be there.
        EXPECT_NE(CDialogFactoryRegistry::Instance().Find(second.GetHelpId()), nullptr);
        // The hit test adds 0x20000 to the help id, so key 5 would give 0x20005.
        EXPECT_EQ(first.OnHelpHitTest(0, 0), LRESULT(nFirstKey + 0x20000));
    }
    // The registry entry goes with its dialog; the key is kept outside the block so that it can be
    // looked up afterwards.
    EXPECT_EQ(CDialogFactoryRegistry::Instance().Find(nFirstKey), nullptr);

    // The cast selects the constructor that takes just a parent, which leaves the dialog without a
    // template. Its help id is then -1, and 0x20000 - 1 gives the 0x1FFFF expected below.
    CDialog plain(static_cast<CWnd*>(nullptr));
    EXPECT_EQ(plain.GetHelpId(), -1);
    EXPECT_EQ(plain.GetTemplateName(), UINT_PTR(0xFFFF));
    EXPECT_EQ(plain.OnHelpHitTest(0, 0), LRESULT(0x1FFFF));
    EXPECT_FALSE(plain.CreateIndirect(nullptr, nullptr));
    CRect rect(1, 2, 3, 4);
    // Without a window the call succeeds and leaves the rectangle as it was.
    EXPECT_TRUE(plain.MapDialogRect(&rect));
    EXPECT_EQ(rect, CRect(1, 2, 3, 4));
}

TEST(DialogTest, ModelessDialogKeepsItsWindowUntilDestroyed)
{
    CFormTestDlg dialog;
    EXPECT_TRUE(dialog.Create(kFormTestTemplate));
    QPointer<QWidget> window = dialog.GetSafeHwnd();
    ASSERT_FALSE(window.isNull());
    // Create builds the window but leaves showing it to ShowWindow.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog.Create(kFormTestTemplate)); // one window at a time
    dialog.ShowWindow(SW_SHOW);
    // Outside a modal run OK stores the result and hides the window, but the dialog keeps it until
    // DestroyWindow.
    FormTestButton(window, IDOK)->click();
    EXPECT_EQ(dialog.GetModalResult(), IDOK);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialog.GetSafeHwnd(), window.data());
    dialog.DestroyWindow();
    FormTestProcessDeletes();
    EXPECT_TRUE(window.isNull());
}

namespace {

// A widget form of the shape uic writes.
struct FormWidgetTestForm
{
    QLineEdit* edit = nullptr;
    void setupUi(QWidget* pWidget)
    {
        // Names the widget it is given, so the test can see that setupUi ran on the page itself.
        pWidget->setObjectName(QStringLiteral("FormWidgetTest"));
        edit = new QLineEdit(pWidget);
        edit->setObjectName(QStringLiteral("edit"));
    }
};

// A form class that no page is built with; asking for it must give null rather than a wrongly cast
// form.
struct FormWidgetOtherForm
{
    void setupUi(QWidget*) { }
};

} // namespace

TEST(DialogTest, FormWidgetBuildsItsFormAndGivesItBackByClass)
{
    QWidget parent;
    QPointer<QLineEdit> edit;
    {
        auto* pPage = new QMQtFormWidget(new QMQtUIImpl<FormWidgetTestForm>, &parent);
        EXPECT_EQ(pPage->parentWidget(), &parent);
        EXPECT_EQ(pPage->objectName(), QStringLiteral("FormWidgetTest"));
        FormWidgetTestForm* pForm = pPage->GetFormUi<FormWidgetTestForm>();
        ASSERT_NE(pForm, nullptr);
        edit = pForm->edit;
        ASSERT_FALSE(edit.isNull());
        EXPECT_EQ(edit->parentWidget(), pPage);
        EXPECT_EQ(pPage->findChild<QLineEdit*>(QStringLiteral("edit")), edit.data());
        EXPECT_EQ(pPage->GetFormUi<FormWidgetOtherForm>(), nullptr);
        // Deleting a child takes it out of its parent's list, so parent does not delete it a
        // second time. The edit is a child of the page and goes with it.
        delete pPage;
    }
    EXPECT_TRUE(edit.isNull());

    // A page without a form is allowed: it has no children and gives null for a form class.
    QMQtFormWidget bare(nullptr);
    EXPECT_EQ(bare.GetFormUi<FormWidgetTestForm>(), nullptr);
    EXPECT_TRUE(bare.children().isEmpty());
}

} // namespace qm

namespace qm {
namespace {

// A dialog form whose button box holds every standard button that gets an id, and Save.
struct EveryButtonTestForm
{
    QDialogButtonBox* buttonBox = nullptr;
    QLineEdit* edit = nullptr;
    void setupUi(QDialog* pDialog)
    {
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Yes | QDialogButtonBox::No
                | QDialogButtonBox::Abort | QDialogButtonBox::Retry | QDialogButtonBox::Ignore
                | QDialogButtonBox::Close | QDialogButtonBox::Cancel | QDialogButtonBox::Save,
            pDialog);
        edit = new QLineEdit(pDialog);
        edit->setMinimumWidth(300);
    }
};

class CEveryButtonTestDlg : public CDialog
{
public:
    CEveryButtonTestDlg()
        : CDialog(kFormTestTemplate, nullptr)
    {
        RegisterUiFactory(this,
            [this] { return new QMQtDialog(new QMQtDialogUIImpl<EveryButtonTestForm>, nullptr, this); });
    }
};

} // namespace

TEST(DialogTest, EveryStandardButtonGetsItsMfcId)
{
    CEveryButtonTestDlg dialog;
    ASSERT_TRUE(dialog.Create(kFormTestTemplate));
    auto* pBox = dialog.GetDialogWidget()->GetFormUi<EveryButtonTestForm>()->buttonBox;
    const struct
    {
        QDialogButtonBox::StandardButton button;
        UINT nID;
    } cases[] = {
        { QDialogButtonBox::Ok, IDOK },
        { QDialogButtonBox::Yes, IDYES },
        { QDialogButtonBox::No, IDNO },
        { QDialogButtonBox::Abort, IDABORT },
        { QDialogButtonBox::Retry, IDRETRY },
        { QDialogButtonBox::Ignore, IDIGNORE },
        { QDialogButtonBox::Close, IDCLOSE },
        { QDialogButtonBox::Cancel, IDCANCEL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormTestButton(dialog.GetSafeHwnd(), c.nID), pBox->button(c.button)) << c.nID;
    // QObject::property gives an invalid QVariant for a name that was not set, so this shows that
    // Save got no id.
    const QVariant saveId = pBox->button(QDialogButtonBox::Save)->property("WPID");
    EXPECT_FALSE(saveId.isValid());

    // Yes is not connected: only the buttons with ids 1, 2 and 8 end the dialog by themselves.
    dialog.ShowWindow(SW_SHOW);
    // Yes has an id but no ending behind it, so the window stays open; Close then ends it and
    // stores IDCANCEL, not IDCLOSE.
    pBox->button(QDialogButtonBox::Yes)->click();
    EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    pBox->button(QDialogButtonBox::Close)->click();
    EXPECT_EQ(dialog.GetModalResult(), IDCANCEL);
}

TEST(DialogTest, MinimumAndMaximumSizePoliciesHoldTheAdjustedSize)
{
    CEveryButtonTestDlg dialog;
    dialog.SetWidthPolicy(kDialogSizeMinimum);
    dialog.SetHeightPolicy(kDialogSizeMaximum);
    ASSERT_TRUE(dialog.Create(kFormTestTemplate));
    QWidget* pWindow = dialog.GetSafeHwnd();
    EXPECT_EQ(pWindow->minimumWidth(), pWindow->width());
    // 16777215 is Qt's default maximum, meaning no limit. The minimum policy fixes the lower bound
    // of the width and leaves the upper one free; the maximum policy does the reverse for the
    // height, whose minimum stays 0.
    EXPECT_EQ(pWindow->maximumWidth(), 16777215);
    EXPECT_EQ(pWindow->maximumHeight(), pWindow->height());
    EXPECT_EQ(pWindow->minimumHeight(), 0);
}

TEST(DialogTest, EscapeIsNeverConsumedBeforeTheShortcut)
{
    CEveryButtonTestDlg dialog;
    ASSERT_TRUE(dialog.Create(kFormTestTemplate));
    QLineEdit* pEdit = dialog.GetDialogWidget()->GetFormUi<EveryButtonTestForm>()->edit;
    CEdit edit;
    edit.Attach(pEdit);
    // A multi-line edit is the kind of control that wants Enter for itself, so the keys are tried
    // on one of those.
    edit.ModifyStyle(0, ES_MULTILINE);
    for (const WPARAM key : { WPARAM(VK_ESCAPE), WPARAM(VK_CANCEL), WPARAM(VK_RETURN) }) {
        MSG msg { pEdit, WM_KEYDOWN, key, 0 };
        // A true answer would mean that the message is used up. False leaves the key to normal
        // handling, where the Escape shortcut can still get it.
        EXPECT_FALSE(dialog.PreTranslateMessage(&msg)) << key;
    }
    EXPECT_FALSE(dialog.PreTranslateMessage(nullptr));
    // The line edit belongs to the dialog's window, so the CEdit lets go of it before both go out
    // of scope.
    edit.Detach();
}

} // namespace qm
