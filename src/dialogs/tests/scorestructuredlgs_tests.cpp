// The score-structure dialogs over fixture scores: the navigation base (buttons, moves, the apply
// question, cells of a tab-separated list) and the Go To dialog with its moves.
#include "dialogs/associatedlg.h"
#include "dialogs/custtabdlg.h"
#include "dialogs/drumsetdlg.h"
#include "dialogs/emfprevnextdialog.h"
#include "dialogs/emfsystemdlg.h"
#include "dialogs/expressiondlg.h"
#include "dialogs/gotodlg.h"
#include "dialogs/newemfdlg.h"
#include "dialogs/pagetemplatesettings.h"
#include "dialogs/playbackvaluedlgs.h"
#include "dialogs/relinkdlg.h"
#include "dialogs/staffpropdlg.h"
#include "dialogs/stempropdlg.h"
#include "dialogs/tempodlg.h"
#include "dialogs/textstylesdlg.h"
#include "dialogs/textstyleslibdialog.h"
#include "dialogs/unifyscoredlg.h"
#include "dialogs/zavspacingdlg.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/tabctrl.h"
#include "framework/core/controlnotify.h"
#include "shell/quavermont4app.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/controls/listbox.h"
#include "framework/windows/qmqtspinbox.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/ossiachunk.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "modalcloser.h"
#include "modalscript.h"
#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qm {
namespace {

// Draws nothing and counts what a context asks of its view. The Go To test with a second view
// reads nScrolls to see that the other view was the one that moved.
class CStructureDlgFakeView : public IScoreContextView
{
public:
    CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(CDC*) override { }
    void InvalidateView() override { ++nInvalidations; }
    void ScrollTo(const CPoint&, int, bool) override { ++nScrolls; }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
    int nInvalidations = 0;
    int nScrolls = 0;
};

// The score of the tests: parts of two staves, laid out.
class StructureDlgTest : public test::OwnProfileTest
{
protected:
    // The base fixture sets up first. The settings are registered before they are installed, and
    // the score gets its owner before any part is added to it.
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        // Turns off the output of the qm logging categories. The filter is process-wide, so
        // TearDown has to reset it.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        RegisterSettings(settings);
        SetSettingsApp(&settings);
        score.SetOwner(&document);
    }
    void TearDown() override
    {
        // The context goes first, while the settings are still installed and the score,
        // transaction and view it was given are alive.
        pContext.reset();
        SetSettingsApp(nullptr);
        QLoggingCategory::setFilterRules(QString());
        OwnProfileTest::TearDown();
    }
    // Appends parts of two staves each, lays the score out and makes the context. A test has to
    // call it before it uses pContext, which is null until then.
    void MakeParts(int nParts, int nBars)
    {
        for (int p = 0; p < nParts; ++p) {
            CPart* pPart = test::AddFixturePart(score, 2, nBars);
            // Equal widths make the line breaks even, so the bar count decides the layout: the
            // tests count on 16 bars filling one page of at least three lines and on 80 bars
            // taking several pages.
            for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
                pBar->SetWidth(10668);
        }
        // Pages and lines exist only after the layout, so the context is made and synchronised
        // afterwards.
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        ASSERT_TRUE(pContext->ForceSync());
    }
    // The page is set before the line, because the line index counts within that page. Page
    // indexes run through the whole score, over all parts; LAST_LINE stands for the last line of
    // the page.
    void Place(int nPage, int nLine)
    {
        pContext->SetPageIndex(nPage);
        pContext->SetLineIndex(nLine);
        ASSERT_TRUE(pContext->ForceSync());
    }
    // Compared as a whole list, the names prove the number of undo steps as well as their kind.
    std::vector<CString> UndoNames() { return stack.GetHistoryNames(57643); }
    // Gives the index counted over the score, not within the part. The part must be laid out,
    // since front() needs at least one page.
    int FirstPageOf(int nPart) { return score.GetPart(nPart)->GetPages().front()->GetScorePageIndex(); }
    int LastPageOf(int nPart) { return score.GetPart(nPart)->GetPages().back()->GetScorePageIndex(); }
    // Without a current part the answer is 0, so a test that asserts its line count stops there
    // instead of reading a page that was never laid out.
    int LinesOn(int nPage) { return pContext->GetCurrentPart() ? PageAt(nPage)->GetLineCount() : 0; }
    // Searches the pages of all parts for the score-wide index and returns null when none has it.
    // Callers use the result directly, so they must ask for a page the layout has. The part keeps
    // ownership.
    CZAVPage* PageAt(int nScorePage)
    {
        for (int p = 0; p < score.GetPartCount(); ++p)
            for (const auto& pPage : score.GetPart(p)->GetPages())
                if (pPage->GetScorePageIndex() == nScorePage)
                    return pPage.get();
        return nullptr;
    }

    // Members are destroyed from last to first, so this order matters: the context goes before the
    // view, transaction and score it refers to, and the score before the document that owns it.
    IPropertiesOwner settings;
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, nullptr };
    CStructureDlgFakeView view;
    std::unique_ptr<CScoreContext> pContext;
};

// A list with tab stops beside the navigation buttons.
struct ProbeForm
{
    QListWidget* listWidget = nullptr;
    QLineEdit* cellEdit = nullptr;
    QSpinBox* cellSpin = nullptr;

    void setupUi(QDialog* pDialog)
    {
        auto* pLayout = new QVBoxLayout(pDialog);
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        // A fixed width keeps the points of the cell test inside the row: its tab stops end at 150
        // and its last cursor stands at 250.
        listWidget->setFixedSize(300, 120);
        pLayout->addWidget(listWidget);
        // The two cell editors are left out of the layout and start hidden. Placing and showing
        // them is the job of BeginCellEdit, which the cell test checks.
        cellEdit = new QLineEdit(pDialog);
        cellEdit->setObjectName(QStringLiteral("cellEdit"));
        cellEdit->hide();
        cellSpin = new QSpinBox(pDialog);
        cellSpin->setObjectName(QStringLiteral("cellSpin"));
        cellSpin->hide();
    }
};

// Counts the subclass's steps and answers the cursor the test sets.
class CProbeStructureDlg : public CEMFPrevNextDialog
{
public:
    // 1152 and 2061 are ids the base accepts for cell editors, an edit and a spin box. 1100 lies
    // outside those ranges, and the cell test uses it for that reason too.
    enum : UINT { kListId = 1100, kCellEditId = 1152, kCellSpinId = 2061 };

    CProbeStructureDlg()
        : CEMFPrevNextDialog(141, nullptr)
    {
        // The factory builds the form, ties the numeric ids to the widgets, so that calls by id
        // find them, and adds the base's navigation widget under the list.
        RegisterUiFactory(this, [this] {
            QMQtDialog* pWindow = MakeFormDialog<ProbeForm>(this);
            ProbeForm* pForm = pWindow->GetFormUi<ProbeForm>();
            SetControlId(pForm->listWidget, kListId);
            SetControlId(pForm->cellEdit, kCellEditId);
            SetControlId(pForm->cellSpin, kCellSpinId);
            pWindow->layout()->addWidget(GetNavWidget());
            return pWindow;
        });
    }
    // Called here and not left to the base class, because the overrides of this class no longer
    // answer once its own destructor has finished.
    ~CProbeStructureDlg() override { DestroyOnDelete(); }

    BOOL OnInitDialog() override
    {
        // The base goes first; the list wrapper is attached afterwards, by the id the factory gave
        // to the widget.
        CEMFPrevNextDialog::OnInitDialog();
        list.SubclassDlgItem(kListId, this);
        return TRUE;
    }
    // Counts the call and clears the pending mark, which an apply has to do: the question test
    // expects 0 after each apply.
    void Apply() override
    {
        ++nApplies;
        m_bModified = 0;
    }
    void Reload() override { ++nReloads; }
    // Leaves the decision to the base: whether to ask, apply, discard or stay depends on the
    // pending mark, the stored answer and the user.
    BOOL CanLeave() override { return QueryApply(); }
    // The text a row gets when its edit ends. It differs from what the tests put into the list, so
    // a rewritten row can be told from an untouched one.
    CString GetCellText(int nRow) override { return CString(QStringLiteral("\trow %1\tedited").arg(nRow)); }
    // Replaces the real mouse position with the point the test sets, in screen coordinates.
    CPoint CursorPos() const override { return cursor; }

    // Looks through the whole dialog, as the navigation buttons sit in a widget of their own below
    // it.
    QPushButton* Button(const char* name) const { return GetDialogWidget()->findChild<QPushButton*>(name); }
    // Enabled states in the order Prev Part, Prev Page, Prev System, Next System, Next Page, Next Part.
    std::vector<bool> Enabled() const
    {
        std::vector<bool> states;
        for (const char* name :
            { "btnPrevPart", "btnPrevPage", "btnPrevSystem", "btnNextSystem", "btnNextPage", "btnNextPart" })
            states.push_back(Button(name)->isEnabled());
        return states;
    }

    CListBox list;
    CPoint cursor;
    int nApplies = 0;
    int nReloads = 0;
};

// Presses the apply question's button with the caption, ticking its check box first if asked.
test::ModalCloser AnswerApplyQuestion(const char* caption, bool bTick, QStringList* pTexts = nullptr)
{
    // The captures are copies, because the closure runs after this function has returned. The list
    // behind pTexts stays the caller's and must outlive the closer.
    return test::ModalCloser([caption, bTick, pTexts](QWidget* modal) {
        // Gathers the title first, then the labels that have a text, then the captions of visible
        // buttons, which include the check box. The caller can therefore take front() as the
        // title.
        if (pTexts) {
            *pTexts << modal->windowTitle();
            for (QLabel* pLabel : modal->findChildren<QLabel*>())
                if (!pLabel->text().isEmpty())
                    *pTexts << pLabel->text();
            for (QAbstractButton* pButton : modal->findChildren<QAbstractButton*>())
                if (pButton->isVisible())
                    *pTexts << pButton->text();
        }
        // Ticked before the button is pressed, because that click ends the question.
        if (bTick)
            modal->findChild<QCheckBox*>("checkBox1")->setChecked(true);
        // Hidden buttons are passed over, so a match is one the user could press as well.
        for (QPushButton* pButton : modal->findChildren<QPushButton*>())
            if (pButton->isVisible() && pButton->text() == caption) {
                pButton->click();
                return;
            }
        // With no such button the test fails but the window is still closed; left open, it would
        // keep the modal call from returning.
        ADD_FAILURE() << "no button " << caption;
        test::ModalCloser::closeWidget(modal);
    });
}

} // namespace

// With one part on one page, the page and part buttons stay off and the two system buttons follow
// the line: the first line allows Next, a middle one both, the last one Prev.
TEST_F(StructureDlgTest, NavigationButtonsFollowThePlaceAndMoveTheContext)
{
    // One part on one page: only the line buttons, by the line's place on the page.
    MakeParts(1, 16);
    ASSERT_EQ(score.GetPageCount(), 1) << LinesOn(0);
    const int nLines = LinesOn(0);
    ASSERT_GE(nLines, 3);
    {
        CProbeStructureDlg dialog;
        dialog.SetScoreContext(pContext.get());
        ASSERT_TRUE(dialog.CreateFromTemplate(141));
        EXPECT_EQ(dialog.Enabled(), (std::vector<bool> { false, false, false, true, false, false }));
        dialog.Button("btnNextSystem")->click();
        EXPECT_EQ(pContext->GetCurrentLine(), PageAt(0)->GetLine(1));
        EXPECT_EQ(dialog.Enabled(), (std::vector<bool> { false, false, true, true, false, false }));
        // One click makes one reload, which lets the dialog show the line it has moved to.
        EXPECT_EQ(dialog.nReloads, 1);
        // The context is moved without the dialog's knowledge, so the buttons have to be updated
        // by hand before they are read.
        Place(0, nLines - 1);
        dialog.UpdateNavButtons(true);
        EXPECT_EQ(dialog.Enabled(), (std::vector<bool> { false, false, true, false, false, false }));
        // Passing false switches all six off, wherever the context stands.
        dialog.UpdateNavButtons(false);
        EXPECT_EQ(dialog.Enabled(), std::vector<bool>(6, false));
    }
}

// Two parts of at least two pages each give room for all six moves, including those that cross
// from one part to the other.
TEST_F(StructureDlgTest, NavigationMovesAcrossPagesAndParts)
{
    MakeParts(2, 80);
    ASSERT_GE(score.GetPart(0)->GetPages().size(), 2u);
    ASSERT_GE(score.GetPart(1)->GetPages().size(), 2u);
    CProbeStructureDlg dialog;
    dialog.SetScoreContext(pContext.get());
    ASSERT_TRUE(dialog.CreateFromTemplate(141));
    // The first line of the first page of the first part.
    EXPECT_EQ(dialog.Enabled(), (std::vector<bool> { false, false, false, true, true, true }));

    struct Move
    {
        const char* name;
        int fromPage, fromLine;
        const char* button;
        int toPage;
        bool toLastLine;
    };
    // The names count parts from 1, the calls from 0. Prev Part lands on the first line of the
    // previous part's last page, not on its first page. Moves end on a first line, except Prev
    // System from the top of a page, which ends on the last line of the page before.
    const Move moves[] = {
        { "prev part from part 2's last page", LastPageOf(1), 1, "btnPrevPart", LastPageOf(0), false },
        { "prev part from part 2's first page", FirstPageOf(1), 0, "btnPrevPart", LastPageOf(0), false },
        { "next part from part 1's second page", 1, 1, "btnNextPart", FirstPageOf(1), false },
        { "prev system on a page's first line", 1, 0, "btnPrevSystem", 0, true },
        { "next system on a page's last line", 0, CScoreContext::LAST_LINE, "btnNextSystem", 1, false },
        { "next page across the parts", LastPageOf(0), 1, "btnNextPage", FirstPageOf(1), false },
        { "prev page across the parts", FirstPageOf(1), 1, "btnPrevPage", LastPageOf(0), false },
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        Place(m.fromPage, m.fromLine);
        // The buttons still show the state of the place before, and click() does nothing on a
        // disabled button, so they are refreshed first.
        dialog.UpdateNavButtons(true);
        dialog.Button(m.button)->click();
        CZAVPage* pPage = PageAt(m.toPage);
        EXPECT_EQ(pContext->GetCurrentPage(), pPage);
        EXPECT_EQ(pContext->GetCurrentLine(), pPage->GetLine(m.toLastLine ? pPage->GetLineCount() - 1 : 0));
    }
    // The last line of the score.
    Place(LastPageOf(1), CScoreContext::LAST_LINE);
    dialog.UpdateNavButtons(true);
    EXPECT_EQ(dialog.Enabled(), (std::vector<bool> { true, true, true, false, false, false }));
}

// The setting holds the remembered answer: 0 asks, 1 applies and 2 discards without asking. A
// ticked box stores 1 with Apply and 2 with Discard, but nothing with Cancel.
TEST_F(StructureDlgTest, TheApplyQuestionDecidesWhetherToApplyAndWhetherToMove)
{
    MakeParts(1, 16);
    ASSERT_GE(LinesOn(0), 3);
    struct Case
    {
        const char* name;
        int setting;
        const char* answer; // null: no question expected
        bool tick;
        bool moved;
        int applies;
        int modifiedAfter;
        int settingAfter;
    };
    // Two rows differ in a way that is easy to miss: discarding by the stored setting leaves the
    // pending mark at 1, while discarding through the question clears it. Cancel keeps the place,
    // the mark and the setting, even with the box ticked.
    const Case cases[] = {
        { "always apply", 1, nullptr, false, true, 1, 0, 1 },
        { "always discard", 2, nullptr, false, true, 0, 1, 2 },
        { "ask, apply", 0, "Apply", false, true, 1, 0, 0 },
        { "ask, apply and remember", 0, "Apply", true, true, 1, 0, 1 },
        { "ask, discard", 0, "Discard", false, true, 0, 0, 0 },
        { "ask, discard and remember", 0, "Discard", true, true, 0, 0, 2 },
        { "ask, cancel", 0, "Cancel", false, false, 0, 1, 0 },
        { "ask, cancel with the box ticked", 0, "Cancel", true, false, 0, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SetDialogInt(CEMFPrevNextDialog::kApplyAnswerSetting, c.setting);
        // The case before may have moved the context, so each one starts again on the first line.
        Place(0, 0);
        CProbeStructureDlg dialog;
        dialog.SetScoreContext(pContext.get());
        ASSERT_TRUE(dialog.CreateFromTemplate(141));
        // Stands for a change the user has made; without it the move would not raise the question
        // at all.
        dialog.m_bModified = 1;
        {
            // A closer stands by in either case. When no question is expected it has no answer to
            // give, and acted() must stay false to show that none came.
            test::ModalCloser closer
                = c.answer ? AnswerApplyQuestion(c.answer, c.tick) : test::ModalCloser({}, 300);
            dialog.Button("btnNextSystem")->click();
            EXPECT_EQ(closer.acted(), c.answer != nullptr);
        }
        EXPECT_EQ(pContext->GetCurrentLine(), PageAt(0)->GetLine(c.moved ? 1 : 0));
        EXPECT_EQ(dialog.nApplies, c.applies);
        EXPECT_EQ(dialog.m_bModified, c.modifiedAfter);
        EXPECT_EQ(settings.GetDialogInt(CEMFPrevNextDialog::kApplyAnswerSetting), c.settingAfter);
        // Nothing pending: moves without a question.
        dialog.m_bModified = 0;
        test::ModalCloser quiet({}, 300);
        dialog.Button("btnPrevSystem")->click();
        EXPECT_FALSE(quiet.acted());
    }
}

// Answers the question with Cancel and compares the texts it showed: the title, the explanation
// and the captions of its check box and buttons.
TEST_F(StructureDlgTest, TheApplyQuestionNamesItsChoices)
{
    MakeParts(1, 16);
    settings.SetDialogInt(CEMFPrevNextDialog::kApplyAnswerSetting, 0);
    CProbeStructureDlg dialog;
    dialog.SetScoreContext(pContext.get());
    ASSERT_TRUE(dialog.CreateFromTemplate(141));
    dialog.m_bModified = 1;
    QStringList texts;
    {
        test::ModalCloser closer = AnswerApplyQuestion("Cancel", false, &texts);
        dialog.Button("btnNextSystem")->click();
        ASSERT_TRUE(closer.acted());
    }
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front().toStdString(), name) << "the application's title";
    EXPECT_TRUE(
        texts.contains("Some changes were done.\nYou can now apply these changes, discard them or \ncancel "
                       "changing current system, page or part."))
        << texts.join('|').toStdString();
    for (const char* pszText :
        { "Do not display this dialog box in the future", "Apply", "Discard", "Cancel" })
        EXPECT_TRUE(texts.contains(pszText)) << pszText;
}

// Without a score context nothing moves or reloads; the buttons are still updated (all off).
TEST_F(StructureDlgTest, WithoutAContextTheButtonsAreOffAndNothingMoves)
{
    // The score is laid out and the context exists, but the dialog is never given it; that is the
    // whole difference from the other tests.
    MakeParts(1, 16);
    CZAVSystem* pLine = pContext->GetCurrentLine();
    CProbeStructureDlg dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(141));
    EXPECT_EQ(dialog.Enabled(), std::vector<bool>(6, false));
    // Switched on by force and the handler called directly, so the handler has to cope without a
    // context. It moves nothing, yet puts the button back to off.
    dialog.Button("btnNextSystem")->setEnabled(true);
    dialog.OnNextSystem();
    EXPECT_EQ(dialog.nReloads, 0);
    EXPECT_EQ(pContext->GetCurrentLine(), pLine);
    EXPECT_EQ(dialog.Enabled(), std::vector<bool>(6, false));
}

// The navigation form's texts are translated in the form's context, as a translation file names them.
TEST_F(StructureDlgTest, NavigationLabelsAreTranslatedInTheFormsContext)
{
    // Answers any text with "context: source", so a label reveals the context in which it was
    // looked up.
    class TFormTranslator : public QTranslator
    {
    public:
        QString translate(const char* pContext, const char* pSource, const char*, int) const override
        {
            return QString::fromLatin1(pContext) + ": " + QString::fromLatin1(pSource);
        }
        // A translator without loaded data counts as empty by default; false makes this one count
        // as filled.
        bool isEmpty() const override { return false; }
    };
    TFormTranslator translator;
    QCoreApplication::installTranslator(&translator);
    MakeParts(1, 16);
    CProbeStructureDlg dialog;
    dialog.SetScoreContext(pContext.get());
    const bool bCreated = dialog.CreateFromTemplate(141);
    // Removed before any assertion can leave the test, because the translator is a local object
    // installed for the whole application. The result is kept in bCreated and checked afterwards.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_TRUE(bCreated);
    const std::pair<const char*, const char*> kLabels[] = {
        { "btnPrevPart", "<< Prev Part" },
        { "btnPrevPage", "<< Prev Page" },
        { "btnPrevSystem", "<< Prev System" },
        { "btnNextSystem", "Next System >>" },
        { "btnNextPage", "Next Page >>" },
        { "btnNextPart", "Next Part >>" },
    };
    for (const auto& [name, label] : kLabels)
        EXPECT_EQ(dialog.Button(name)->text().toStdString(), std::string("CEMFPrevNextWidget: ") + label);
    EXPECT_EQ(dialog.Button("btnPrevPart")->parentWidget()->windowTitle().toStdString(),
        "CEMFPrevNextWidget: Form");
}

// Three stops cut a row into four cells, the last one reaching to the row's end. The test finds
// cells by cursor and by column, then runs an editor over one of them.
TEST_F(StructureDlgTest, CellsAreTheSpansBetweenTabStops)
{
    MakeParts(1, 16);
    CProbeStructureDlg dialog;
    dialog.SetScoreContext(pContext.get());
    ASSERT_TRUE(dialog.CreateFromTemplate(141));
    for (const char* text : { "\ta\tb\tc", "\td\te\tf", "\tg\th\ti" })
        dialog.list.AddString(text);
    const int stops[] = { 50, 100, 150 };
    // Cells are then 0 to 50, 50 to 100, 100 to 150, and from 150 to the end of the row.
    dialog.list.SetTabStops(3, stops);
    dialog.list.SetCurSel(1);
    CRect row;
    dialog.list.GetItemRect(1, &row);
    // x counts from the row's left edge. The point is turned into screen coordinates, because that
    // is what the dialog takes for the mouse position.
    auto cursorAt = [&](int x) {
        CPoint point(row.left + x, row.top + 2);
        dialog.list.ClientToScreen(&point);
        dialog.cursor = point;
    };
    struct Case
    {
        int cursorX;
        int column;
        int width;
    };
    // At 149 the cursor is one pixel before the last stop and still in column 2. At 250 it is past
    // all stops, so the cell gets what remains of the row, its width less 150.
    for (const Case& c :
        { Case { 10, 0, 50 }, Case { 70, 1, 50 }, Case { 149, 2, 50 }, Case { 250, 3, row.Width() - 150 } }) {
        SCOPED_TRACE(c.cursorX);
        cursorAt(c.cursorX);
        TListCell cell;
        CRect rect;
        // With true the cell is searched under the cursor, and cell and rect are filled in; the
        // returned column must agree with the one in cell.
        EXPECT_EQ(dialog.GetCellRect(&dialog.list, cell, rect, true), c.column);
        EXPECT_EQ(cell.nColumn, c.column);
        EXPECT_EQ(cell.nRow, 1);
        EXPECT_EQ(rect.Width(), c.width);
        EXPECT_EQ(rect.Height(), row.Height());
    }
    // By column: the cell's own column, whatever the cursor.
    TListCell cell { 1, 1 };
    CRect rect;
    EXPECT_EQ(dialog.GetCellRect(&dialog.list, cell, rect, false), 1);
    EXPECT_EQ(rect.Width(), 50);

    // An editor over the cell, then the row rewritten and the editor hidden.
    QLineEdit* pEditor = dialog.GetDialogWidget()->findChild<QLineEdit*>("cellEdit");
    pEditor->setText("typed");
    // The editor stands three pixels higher than the row and comes up with its text selected, so
    // that typing replaces it.
    dialog.BeginCellEdit(&dialog, CProbeStructureDlg::kCellEditId, rect);
    EXPECT_FALSE(pEditor->isHidden());
    EXPECT_EQ(pEditor->height(), rect.Height() + 3);
    EXPECT_EQ(pEditor->selectedText(), "typed");
    // The row's new text comes from GetCellText, not from the editor. The count of 3 checked below
    // shows that the row was replaced and not added.
    dialog.EndCellEdit(&dialog.list, CProbeStructureDlg::kCellEditId, cell);
    EXPECT_TRUE(pEditor->isHidden());
    CString text;
    dialog.list.GetText(1, text);
    EXPECT_EQ(text, CString("\trow 1\tedited"));
    EXPECT_EQ(dialog.list.GetCount(), 3);
    // A spin control is placed and shown like the others but stays when the edit ends.
    QSpinBox* pSpin = dialog.GetDialogWidget()->findChild<QSpinBox*>("cellSpin");
    dialog.BeginCellEdit(&dialog, CProbeStructureDlg::kCellSpinId, rect);
    EXPECT_FALSE(pSpin->isHidden());
    EXPECT_EQ(pSpin->height(), rect.Height() + 3);
    dialog.EndCellEdit(&dialog.list, CProbeStructureDlg::kCellSpinId, cell);
    EXPECT_FALSE(pSpin->isHidden());
    // Ids outside the editor ranges do nothing.
    dialog.BeginCellEdit(&dialog, 1100, rect);
    EXPECT_FALSE(dialog.GetDialogWidget()->findChild<QListWidget*>("listWidget")->isHidden());
}

// --- Go To ---------------------------------------------------------------------------------------

// Drives the Go To dialog the context opens.
bool RunGoTo(CScoreContext& context, const std::function<void(QWidget*)>& act,
    const std::function<CScoreContext*()>& openNewView = {})
{
    // The closer must be in place before GoTo, which blocks while its dialog is open. The result
    // is true after a move and false after Cancel or when no line holds the wanted bar.
    test::ModalCloser closer(act);
    return context.GoTo(openNewView);
}

// The number is typed into the edit inside the spin box, so it is reached through that box.
QLineEdit* GoToNumber(QWidget* modal)
{
    return modal->findChild<QMQtSpinBox*>("scrollBar1")->GetLineEdit();
}

void PressGoToOk(QWidget* modal)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// The bar's printed number, taken from the barline that starts the line's first bar; it is the
// count the measure kind works with, not an index.
int FirstBarNumber(const CZAVSystem* pLine)
{
    return pLine->GetFirstBar()->GetStartBarline()->GetBarNumber();
}

// Walks through one dialog that is cancelled and then a second. Cancel gives up the move, but the
// kind chosen last is remembered all the same.
TEST_F(StructureDlgTest, GoToOpensOnPageThenRemembersTheKindAndKeepsEachValue)
{
    MakeParts(2, 80);
    // The remembered kind is static and outlives a dialog and a test. With 0 the dialog opens on
    // the page kind.
    CGotoDlg::SetRememberedKind(0);
    Place(1, 1);
    const int nPages = score.GetPageCount();
    const CSystemManager* pBars = score.GetPart(0)->GetSystemManager();
    const int nFirstBar = pBars->GetFirstBarNumber();
    const int nLastBar = pBars->GetLastBarNumber();
    const int nLineBar = FirstBarNumber(pContext->GetCurrentLine());

    EXPECT_FALSE(RunGoTo(*pContext, [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Go To ...");
        // radioButton1 is the part kind, which stays hidden; 2 is the page and 3 the measure.
        EXPECT_TRUE(modal->findChild<QRadioButton*>("radioButton1")->isHidden());
        EXPECT_TRUE(modal->findChild<QRadioButton*>("radioButton2")->isChecked());
        EXPECT_EQ(modal->findChild<QLabel*>("label2")->text(), QStringLiteral("1 ... %1").arg(nPages));
        // Pages are shown from 1, so the score's page index 1 appears as 2.
        EXPECT_EQ(GoToNumber(modal)->text(), "2");
        // Typed values stay with their kind, clamped when the kind is left.
        GoToNumber(modal)->setText("999");
        modal->findChild<QRadioButton*>("radioButton3")->click();
        EXPECT_EQ(modal->findChild<QLabel*>("label2")->text(),
            QStringLiteral("%1 ... %2").arg(nFirstBar).arg(nLastBar));
        EXPECT_EQ(GoToNumber(modal)->text(), QString::number(nLineBar));
        // 5 is within the range of the bars and must come back unchanged, whereas the 999 typed
        // for the page comes back as the last page.
        GoToNumber(modal)->setText("5");
        modal->findChild<QRadioButton*>("radioButton2")->click();
        EXPECT_EQ(GoToNumber(modal)->text(), QString::number(nPages));
        modal->findChild<QRadioButton*>("radioButton3")->click();
        EXPECT_EQ(GoToNumber(modal)->text(), "5");
        // Closing the window counts as a cancel, so GoTo returns false.
        test::ModalCloser::closeWidget(modal);
    }));
    // Cancel moved nothing; the kind chosen last is remembered.
    EXPECT_EQ(pContext->GetCurrentPage(), PageAt(1));
    EXPECT_EQ(pContext->GetCurrentLine(), PageAt(1)->GetLine(1));
    EXPECT_EQ(CGotoDlg::GetRememberedKind(), CGotoDlg::kMeasure);
    RunGoTo(*pContext, [&](QWidget* modal) {
        EXPECT_TRUE(modal->findChild<QRadioButton*>("radioButton3")->isChecked());
        test::ModalCloser::closeWidget(modal);
    });
}

// A kind passed in the flags wins over the remembered one, is used for one opening and is then
// cleared from the flags.
TEST_F(StructureDlgTest, GoToTakesAKindHandedOverInTheApplicationsFlagsOnce)
{
    MakeParts(2, 80);
    // The flags belong to the application object, so the test makes one.
    CWinApp app("GoToKind");
    struct Case
    {
        DWORD dwFlags;
        int nRemembered;
        const char* checked;
    };
    // 0x100, 0x200 and 0x300 stand for the part, the page and the measure. The first case adds an
    // unrelated flag, which has to survive when the kind's bits are cleared.
    const Case cases[] = {
        { 0x300 | kAppFlagJukeboxLoading, CGotoDlg::kMeasure, "radioButton3" },
        { 0x200, CGotoDlg::kPage, "radioButton2" },
        // The part kind is hidden, so the dialog falls back to the page.
        { 0x100, CGotoDlg::kPage, "radioButton2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwFlags);
        // Start from the other kind, so that the flags are what decides.
        CGotoDlg::SetRememberedKind(c.nRemembered == CGotoDlg::kPage ? CGotoDlg::kMeasure : CGotoDlg::kPage);
        app.ClearFlags(~DWORD(0));
        app.AddFlags(c.dwFlags);
        RunGoTo(*pContext, [&](QWidget* modal) {
            EXPECT_TRUE(modal->findChild<QRadioButton*>(c.checked)->isChecked());
            test::ModalCloser::closeWidget(modal);
        });
        EXPECT_EQ(CGotoDlg::GetRememberedKind(), c.nRemembered);
        // The bits under the mask are gone after the opening, the others are as they were.
        EXPECT_EQ(app.GetFlags(), c.dwFlags & ~DWORD(kAppFlagGoToKindMask));
    }
    // Without the bits the kind remembered from the last opening holds.
    app.ClearFlags(~DWORD(0));
    CGotoDlg::SetRememberedKind(CGotoDlg::kMeasure);
    RunGoTo(*pContext, [&](QWidget* modal) {
        EXPECT_TRUE(modal->findChild<QRadioButton*>("radioButton3")->isChecked());
        test::ModalCloser::closeWidget(modal);
    });
    // Reset, so that the next test does not open on this one's kind.
    CGotoDlg::SetRememberedKind(0);
}

// Judges the painted connector by its pixels: the chosen kind has a dark line towards the number's
// label, the other kind must not have one.
TEST_F(StructureDlgTest, GoToJoinsTheChosenKindToTheNumberWithALine)
{
    MakeParts(2, 80);
    CGotoDlg::SetRememberedKind(0);
    // The share of dark pixels along the segment from the radio button's right edge to the label,
    // leaving out its ends, where the connector's own line also runs.
    const auto darkShare = [](QWidget* modal, const char* radioName) {
        const QWidget* pRadio = modal->findChild<QRadioButton*>(radioName);
        const QWidget* pLabel = modal->findChild<QLabel*>("label1");
        // Runs from the middle of the radio button's right edge to the middle of the label's left
        // edge, both in the window's coordinates.
        const QPoint from = pRadio->mapTo(modal, QPoint(pRadio->width(), pRadio->height() / 2));
        const QPoint to = pLabel->mapTo(modal, QPoint(0, pLabel->height() / 2));
        const QImage image = modal->grab().toImage();
        // On a scaled screen the grabbed image has more pixels than the window has points, so the
        // points are multiplied by this ratio before a pixel is read.
        const double ratio = image.width() / double(modal->width());
        int nDark = 0;
        int nAll = 0;
        // Samples from a tenth to a quarter of the way, close to the radio button. Both segments
        // end at the same label, so near the button they are still well apart.
        for (double t = 0.1; t <= 0.25; t += 0.01, ++nAll) {
            const QPointF point = QPointF(from) + (QPointF(to) - QPointF(from)) * t;
            if (qGray(image.pixel((point * ratio).toPoint())) < 100)
                ++nDark;
        }
        return double(nDark) / nAll;
    };
    RunGoTo(*pContext, [&](QWidget* modal) {
        EXPECT_GT(darkShare(modal, "radioButton2"), 0.5);
        modal->findChild<QRadioButton*>("radioButton3")->click();
        EXPECT_GT(darkShare(modal, "radioButton3"), 0.5);
        // The former line must be gone after the change, which shows that the old connector has
        // been painted over.
        EXPECT_LT(darkShare(modal, "radioButton2"), 0.5);
        test::ModalCloser::closeWidget(modal);
    });
    CGotoDlg::SetRememberedKind(0);
}

// The measure kind goes to the line that holds the bar, the page kind to the first line of the
// page.
TEST_F(StructureDlgTest, GoToMovesToThePageOrTheLineHoldingTheBar)
{
    MakeParts(2, 80);
    const CZAVPage* pTargetPage = PageAt(2);
    const CZAVSystem* pTargetLine = pTargetPage->GetLine(1);
    ASSERT_GE(pTargetLine->GetBarCount(), 2);
    // The second bar of the line, not its first, so the search has to find the line containing the
    // bar rather than one beginning with it.
    const int nMiddleBar = FirstBarNumber(pTargetLine) + 1;

    CGotoDlg::SetRememberedKind(CGotoDlg::kMeasure);
    EXPECT_TRUE(RunGoTo(*pContext, [&](QWidget* modal) {
        GoToNumber(modal)->setText(QString::number(nMiddleBar));
        PressGoToOk(modal);
    }));
    EXPECT_EQ(pContext->GetCurrentPage(), pTargetPage);
    EXPECT_EQ(pContext->GetCurrentLine(), pTargetLine);

    // Page numbers are typed from 1, so the number of pages leads to the page of index nLastPage -
    // 1.
    CGotoDlg::SetRememberedKind(CGotoDlg::kPage);
    const int nLastPage = score.GetPageCount();
    EXPECT_TRUE(RunGoTo(*pContext, [&](QWidget* modal) {
        GoToNumber(modal)->setText(QString::number(nLastPage));
        PressGoToOk(modal);
    }));
    EXPECT_EQ(pContext->GetCurrentPage(), PageAt(nLastPage - 1));
    EXPECT_EQ(pContext->GetCurrentLine(), PageAt(nLastPage - 1)->GetLine(0));
    EXPECT_EQ(CGotoDlg::GetRememberedKind(), CGotoDlg::kPage);
}

// OK takes the typed number clamped to the kind's range; a text that is no number counts as 0.
TEST_F(StructureDlgTest, GoToClampsTheTypedNumberOnOk)
{
    MakeParts(1, 80);
    const int nPages = score.GetPageCount();
    ASSERT_GE(nPages, 3);
    const struct
    {
        int nKind;
        const char* pszTyped;
        int nPage;
    } cases[] = {
        { CGotoDlg::kPage, "999", nPages - 1 },
        { CGotoDlg::kPage, "-4", 0 },
        { CGotoDlg::kPage, "two", 0 },
        { CGotoDlg::kMeasure, "100000", nPages - 1 },
        { CGotoDlg::kMeasure, "bar", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        // Every case starts away from the first line of the first page, so a number clamped to the
        // lower end still has to move the context.
        Place(1, 1);
        CGotoDlg::SetRememberedKind(c.nKind);
        EXPECT_TRUE(RunGoTo(*pContext, [&](QWidget* modal) {
            GoToNumber(modal)->setText(QString::fromLatin1(c.pszTyped));
            PressGoToOk(modal);
        }));
        EXPECT_EQ(pContext->GetCurrentPage(), PageAt(c.nPage));
        // Pages open on their first line, and a bar clamped to the first one lies there too. The
        // highest bar is on the last line of the last page.
        if (c.nKind == CGotoDlg::kPage || c.nPage == 0)
            EXPECT_EQ(pContext->GetCurrentLine(), PageAt(c.nPage)->GetLine(0));
        else
            EXPECT_EQ(
                pContext->GetCurrentLine(), PageAt(c.nPage)->GetLine(PageAt(c.nPage)->GetLineCount() - 1));
    }
    CGotoDlg::SetRememberedKind(0);
}

// With the box ticked, the move is made in the context that the callback returns, and the one GoTo
// was called on keeps its place.
TEST_F(StructureDlgTest, GoToInANewViewLeavesTheOldViewInPlace)
{
    MakeParts(1, 80);
    Place(0, 0);
    // A second context on the same score with a view of its own, so the scrolls counted there
    // belong to it.
    CStructureDlgFakeView otherView;
    CScoreContext other(&score, &transaction, &otherView);
    ASSERT_TRUE(other.ForceSync());
    CGotoDlg::SetRememberedKind(CGotoDlg::kPage);
    int nOpened = 0;
    EXPECT_TRUE(RunGoTo(
        *pContext,
        [&](QWidget* modal) {
            EXPECT_TRUE(modal->findChild<QCheckBox*>("checkBox1")->isEnabled());
            modal->findChild<QCheckBox*>("checkBox1")->setChecked(true);
            GoToNumber(modal)->setText("2");
            PressGoToOk(modal);
        },
        [&] {
            ++nOpened;
            return &other;
        }));
    // The new view is asked for once; only the context it returned has moved to page 2.
    EXPECT_EQ(nOpened, 1);
    EXPECT_EQ(pContext->GetCurrentPage(), PageAt(0));
    EXPECT_EQ(other.GetCurrentPage(), PageAt(1));
    EXPECT_GT(otherView.nScrolls, 0);
}

TEST_F(StructureDlgTest, GoToABarNoLaidOutLineHoldsLeavesTheViewWhereItWas)
{
    MakeParts(1, 80);
    // The layout stops before the part's last bars.
    auto& pages = score.GetPart(0)->GetPages();
    // Two pages are needed, so that one remains after the last is taken away.
    ASSERT_GE(pages.size(), 2u);
    pages.pop_back();
    // Placed after the page was removed, so the context refers to what is left. The score is not
    // laid out again, since that would bring the missing bars back.
    Place(0, 1);
    const CZAVSystem* pBefore = pContext->GetCurrentLine();
    const int nLastBar = score.GetPart(0)->GetSystemManager()->GetLastBarNumber();
    CGotoDlg::SetRememberedKind(CGotoDlg::kMeasure);
    // OK is pressed and the number is within the range, yet the result is false, because the bar
    // stands on no line.
    EXPECT_FALSE(RunGoTo(*pContext, [&](QWidget* modal) {
        GoToNumber(modal)->setText(QString::number(nLastBar));
        PressGoToOk(modal);
    }));
    EXPECT_EQ(pContext->GetCurrentLine(), pBefore);
}

} // namespace qm

// --- Spacing -----------------------------------------------------------------------------------------

namespace qm {
namespace {

// Serves two sorts of field: the editors over a list cell, such as lineEditTopDistance, and the
// fields of the system itself, lineEditSpacing and lineEditTopOffset.
QLineEdit* SpacingEdit(QWidget* modal, const char* name)
{
    return modal->findChild<QLineEdit*>(name);
}

void PressSpacingButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// One value for each bar of the staff. In a measure, parameter 0 is the top distance, 1 the bottom
// distance and 2 the line distance.
std::vector<int> StaffParams(CStaff* pStaff, int nParam)
{
    std::vector<int> values;
    for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
        values.push_back(pStaff->GetMeasure(b)->GetParam(nParam));
    return values;
}

// One value for each bar column of the part. Here parameter 0 is the system spacing and 4 the top
// offset.
std::vector<int> BarParams(CSystemManager* pBars, int nParam)
{
    std::vector<int> values;
    for (CSystem* pBar : pBars->GetSystems())
        values.push_back(pBar->GetParam(nParam));
    return values;
}

// The right end of the ink of each of the first rows of a staff list: the end of its last cell.
std::vector<int> RowInkEnds(QListWidget& list, int nRows)
{
    // The viewport is rendered into an image, so the columns are judged by what is painted and not
    // by the texts.
    const QImage image = list.viewport()->grab().toImage();
    std::vector<int> ends;
    for (int nRow = 0; nRow < nRows && nRow < list.count(); ++nRow) {
        // Cut to the image, because a row may reach beyond the viewport and pixels outside the
        // image must not be read.
        const QRect rect = list.visualItemRect(list.item(nRow)) & image.rect();
        // Stays -1 for a row without any dark pixel. The callers assert a first value above 0, so
        // two empty rows cannot pass as aligned.
        int nEnd = -1;
        // Goes from left to right, so the last dark column found is kept. Grey values from 100 up,
        // such as soft glyph edges, do not count as ink.
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    nEnd = x;
        ends.push_back(nEnd);
    }
    return ends;
}

class SpacingDlgTest : public StructureDlgTest
{
protected:
    // The dialog run on the context; act sees the dialog's window.
    INT_PTR RunSpacing(const std::function<void(CZAVSpacingDlg&, QWidget*)>& act)
    {
        // A new dialog for each run, given its context before it opens. act gets the dialog for
        // its cell functions and the window for its controls.
        CZAVSpacingDlg dialog;
        dialog.SetScoreContext(pContext.get());
        test::ModalCloser closer([&](QWidget* modal) { act(dialog, modal); });
        return dialog.DoModal();
    }
    CStaff* StaffOf(int nPart, int nStaff)
    {
        return score.GetPart(nPart)->GetSystemManager()->GetMainStaff(nStaff);
    }
};

} // namespace

// Sets known distances and reads the row in both units, tenths of an inch for 0 and millimetres
// for 1.
TEST_F(SpacingDlgTest, RowsShowDistancesInTheUsersUnit)
{
    MakeParts(1, 16);
    CZAVStaff* pStaff = PageAt(0)->GetLine(0)->GetStaff(0);
    // 2286 units are a quarter inch: 2.5 tenths, or 6.35 mm, shown as 6.4. 609 units are 0.67
    // tenths or 1.69 mm, so the line distance is shown with one more decimal.
    for (CMeasure* pMeasure : pStaff->GetMeasures()) {
        pMeasure->SetParam(0, 2286);
        pMeasure->SetParam(2, 609);
    }
    PageAt(0)->GetLine(0)->GetFirstBar()->SetParam(4, -1000);
    struct Case
    {
        int unit;
        const char *top, *line;
        double topOffset;
    };
    // The top offset of -1000 page units is -1.09 tenths of an inch and -2.78 mm: rounded half away
    // from zero.
    for (const Case& c : { Case { 0, "2.5", "0.67", -1 }, Case { 1, "6.4", "1.69", -3 } }) {
        SCOPED_TRACE(c.unit);
        settings.SetDialogInt(48, c.unit);
        CZAVSpacingDlg dialog;
        dialog.SetScoreContext(pContext.get());
        // Created without a modal loop, so the list and the members can be read directly
        // afterwards.
        ASSERT_TRUE(dialog.CreateFromTemplate(CZAVSpacingDlg::IDD));
        CString row;
        dialog.GetStaffList().GetText(0, row);
        // A row has six cells parted by tabs: the number comes first, and the last three are the
        // top, bottom and line distance.
        const QStringList cells = row.ToQString().split('\t');
        ASSERT_EQ(cells.size(), 6);
        EXPECT_EQ(cells[0], "1.");
        EXPECT_EQ(cells[3], c.top);
        EXPECT_EQ(cells[5], c.line);
        EXPECT_EQ(dialog.m_fTopOffset, c.topOffset);
    }
    // Opening and closing without a change leaves no step.
    EXPECT_EQ(stack.GetCount(), 0);
}

// Names of one and of thirteen letters stand before the same columns. If the cells simply followed
// the text, the longer name would push the distances of its row to the right.
TEST_F(SpacingDlgTest, EveryCellStandsInItsColumnWhateverTheNamesBefore)
{
    MakeParts(1, 16);
    StaffOf(0, 0)->SetName("A");
    StaffOf(0, 1)->SetName("Contrabassoon");
    std::vector<int> nEnds;
    RunSpacing([&](CZAVSpacingDlg&, QWidget* modal) {
        // Lets waiting layout and paint events run before the list is grabbed.
        QCoreApplication::processEvents();
        nEnds = RowInkEnds(*modal->findChild<QListWidget*>("listWidget"), 2);
        test::ModalCloser::closeWidget(modal);
    });
    ASSERT_EQ(nEnds.size(), 2u);
    ASSERT_GT(nEnds[0], 0);
    EXPECT_NEAR(nEnds[1], nEnds[0], 1) << "the distances of both rows end in the same column";
}

// Three runs: no change, a change that is cancelled, and a change on a line that is left before
// Cancel. The last one shows that Cancel reaches back to the last line change and no further.
TEST_F(SpacingDlgTest, CancelRestoresTheScoreAndEachLeftLineIsOneStep)
{
    MakeParts(1, 16);
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    // OK without a change: no step.
    EXPECT_EQ(
        RunSpacing([](CZAVSpacingDlg&, QWidget* modal) { PressSpacingButton(modal, QDialogButtonBox::Ok); }),
        IDOK);
    EXPECT_EQ(stack.GetCount(), 0);

    // A change, then Cancel: the score as it was.
    RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
        // Row 0 and column 3 are the first staff's top distance.
        ASSERT_TRUE(dialog.OpenCellEditor(0, 3));
        SpacingEdit(modal, "lineEditTopDistance")->setText("12.3");
        // The typed value reaches the score at once, which is why Cancel has real work to do.
        EXPECT_NE(test::SaveScoreBytes(score), before);
        PressSpacingButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    EXPECT_EQ(stack.GetCount(), 0);

    // A change, the next line, Cancel: the first line's change stays as one step.
    int nChanged = 0;
    RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
        ASSERT_TRUE(dialog.OpenCellEditor(1, 5));
        SpacingEdit(modal, "lineEditLineDistance")->setText("2.5");
        // Read while the dialog is open, so that the value can be compared with the score after
        // Cancel.
        nChanged = pContext->GetCurrentLine()->GetStaff(1)->GetFirstMeasure()->GetParam(2);
        // Leaving the line closes its changes as one undo step. The Cancel that follows concerns
        // the new line, where nothing has changed.
        modal->findChild<QPushButton*>("btnNextSystem")->click();
        PressSpacingButton(modal, QDialogButtonBox::Cancel);
    });
    // false means tenths of an inch: 2.5 tenths are 0.25 * 9144 = 2286 units.
    EXPECT_EQ(nChanged, CZAVSpacingDlg::ToUnits(2.5, false));
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Change spacing") });
    EXPECT_EQ(PageAt(0)->GetLine(0)->GetStaff(1)->GetFirstMeasure()->GetParam(2), nChanged);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

// An edit has to write its own distance and nothing else. If the other fields were written back as
// displayed, their rounding would change values the user never touched.
TEST_F(SpacingDlgTest, EditingOneDistanceNeverMovesTheOthers)
{
    settings.SetDialogInt(48, 0);
    MakeParts(1, 16);
    // Values that the display rounds: 457 units are 0.4998 tenths of an inch.
    CSystem* pFirstBar = PageAt(0)->GetLine(0)->GetFirstBar();
    pFirstBar->SetParam(4, 457);
    // 1234 units are about 1.35 tenths of an inch, a value that rounding for display would alter.
    // It is set on all bars of the line.
    for (const CZAVBarSlot& slot : PageAt(0)->GetLine(0)->GetBarSlots())
        slot.pBar->SetParam(0, 1234);
    CStaff* pOther = StaffOf(0, 1);
    const std::vector<int> otherTop = StaffParams(pOther, 0);
    RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
        ASSERT_TRUE(dialog.OpenCellEditor(0, 4));
        // Ten changes in a row, from 5 up to 14, so that a small drift in a neighbouring value
        // would add up and show. The last one, 14, is what the score must hold.
        for (int i = 0; i < 10; ++i)
            SpacingEdit(modal, "lineEditBottomDistance")->setText(QString::number(5 + i));
        PressSpacingButton(modal, QDialogButtonBox::Ok);
        // Enter closed the editor only; OK closes.
        if (dialog.GetDialogWidget() && dialog.GetDialogWidget()->isVisible())
            PressSpacingButton(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(pFirstBar->GetParam(4), 457);
    for (const CZAVBarSlot& slot : PageAt(0)->GetLine(0)->GetBarSlots())
        EXPECT_EQ(slot.pBar->GetParam(0), 1234);
    EXPECT_EQ(StaffParams(pOther, 0), otherTop);
    EXPECT_EQ(PageAt(0)->GetLine(0)->GetStaff(0)->GetFirstMeasure()->GetParam(1),
        CZAVSpacingDlg::ToUnits(14, false));
    // All ten changes end as a single undo step.
    EXPECT_EQ(UndoNames().size(), 1u);
}

// The spin's range does not bind the typed text. The bound that does hold is MAX_TYPED_UNITS, in
// both directions.
TEST_F(SpacingDlgTest, TypedValuesBeyondTheSpinsApplyUpToTheLongestLength)
{
    settings.SetDialogInt(48, 1);
    MakeParts(1, 16);
    // Forty digits are far more than an int can hold, so the conversion has to stop at the bound
    // rather than overflow.
    const QString huge(40, QLatin1Char('9'));
    struct Case
    {
        const char* edit;
        QString text;
        int units;
    };
    const int nMax = CZAVSpacingDlg::MAX_TYPED_UNITS;
    // 2000 mm lies beyond the spin's 100 mm and is applied as typed; 40 digits stop at the bound.
    for (const Case& c : { Case { "lineEditTopDistance", "2000", 720000 },
             Case { "lineEditTopDistance", huge, nMax }, Case { "lineEditBottomDistance", "-" + huge, -nMax },
             Case { "lineEditLineDistance", huge, nMax } }) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.text.left(6).toStdString());
        // Takes back what the case before left, until Undo reports that nothing remains.
        while (stack.Undo()) { }
        // One number serves twice: 3 + nField is the column in the list, and nField the parameter
        // in the measure.
        const int nField = std::string(c.edit) == "lineEditTopDistance" ? 0
            : std::string(c.edit) == "lineEditBottomDistance"           ? 1
                                                                        : 2;
        RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
            ASSERT_TRUE(dialog.OpenCellEditor(0, 3 + nField));
            SpacingEdit(modal, c.edit)->setText(c.text);
            // With a cell editor open, OK may close that editor and leave the dialog standing, so
            // it is pressed again if the dialog is still visible. The window is asked for first,
            // because a closed dialog may have none.
            PressSpacingButton(modal, QDialogButtonBox::Ok);
            if (dialog.GetDialogWidget() && dialog.GetDialogWidget()->isVisible())
                PressSpacingButton(modal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(PageAt(0)->GetLine(0)->GetStaff(0)->GetFirstMeasure()->GetParam(nField), c.units);
    }
    // The system's own values stop at the same bound, both ways.
    for (const auto& [text, units] : { std::pair<QString, int> { huge, nMax }, { "-" + huge, -nMax } }) {
        while (stack.Undo()) { }
        // These two fields belong to the system and open no cell editor, so a single OK is enough.
        RunSpacing([&](CZAVSpacingDlg&, QWidget* modal) {
            SpacingEdit(modal, "lineEditSpacing")->setText(text);
            SpacingEdit(modal, "lineEditTopOffset")->setText(text);
            PressSpacingButton(modal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(PageAt(0)->GetLine(0)->GetFirstBar()->GetParam(0), units);
        EXPECT_EQ(PageAt(0)->GetLine(0)->GetFirstBar()->GetParam(4), units);
    }
}

TEST_F(SpacingDlgTest, AnEntryThatIsNoNumberIsRefusedAndTheValuesBeforeItApply)
{
    settings.SetDialogInt(48, 1);
    MakeParts(1, 16);
    CSystem* pBar = PageAt(0)->GetLine(0)->GetFirstBar();
    // Kept for the end, because the refused field must leave this value alone.
    const int nSpacingBefore = pBar->GetParam(0);
    CZAVSpacingDlg dialog;
    dialog.SetScoreContext(pContext.get());
    // Two windows come one after the other, the dialog and the box its OK brings up, and each gets
    // its own step. The box needs a separate step because the first one is still inside the click
    // when it opens.
    test::ModalScript script({
        [](QWidget* modal) {
            // The top offset is read first, the system spacing after it; a sign alone is a value
            // still being typed and passes without a word.
            SpacingEdit(modal, "lineEditTopOffset")->setText("12");
            SpacingEdit(modal, "lineEditSpacing")->setText("-");
            SpacingEdit(modal, "lineEditSpacing")->setText("1x");
            PressSpacingButton(modal, QDialogButtonBox::Ok);
        },
        [](QWidget* box) { test::ModalCloser::closeWidget(box); },
    });
    // No step presses a button after the box is closed, and the call still returns, so this OK
    // ends the dialog after its message.
    dialog.DoModal();
    // Exactly one text: the sign alone brought up no box, and the refused entry did so once.
    ASSERT_EQ(script.Texts(), QStringList { "Please enter an real value" });
    // In millimetres a unit is 1/360, so 12 * 360 = 4320.
    EXPECT_EQ(pBar->GetParam(4), 4320) << "12 mm, read before the refused field";
    EXPECT_EQ(pBar->GetParam(0), nSpacingBefore);
}

// Copies one line's distances to the later systems or to the whole part and checks all bars of the
// staff, including those the copy must not reach.
TEST_F(SpacingDlgTest, CopyReachesTheLaterBarsOrTheWholePart)
{
    settings.SetDialogInt(48, 1);
    MakeParts(1, 80);
    struct Case
    {
        const char* name;
        int target;
        bool bBarsBefore;
    };
    for (const Case& c : { Case { "next systems", CZAVSpacingDlg::kCopyToNext, false },
             Case { "all systems", CZAVSpacingDlg::kCopyToAll, true } }) {
        SCOPED_TRACE(c.name);
        while (stack.Undo()) { }
        // A line on the second page has bars both before and after it; without bars before it the
        // two targets would give the same result.
        Place(1, 1);
        const CZAVSystem* pLine = pContext->GetCurrentLine();
        CStaff* pStaff = pLine->GetStaff(0)->GetStaff();
        const int nFirst = pLine->GetFirstBar()->GetIndex();
        // Bars the copy does not reach are compared with these values, and the top offsets of all
        // bars with the next list.
        const std::vector<int> topBefore = StaffParams(pStaff, 0);
        const std::vector<int> offsetBefore = BarParams(pStaff->GetSystemManager(), 4);
        RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
            ASSERT_TRUE(dialog.OpenCellEditor(0, 3));
            SpacingEdit(modal, "lineEditTopDistance")->setText("20");
            SpacingEdit(modal, "lineEditSpacing")->setText("5");
            dialog.OnOK(); // closes the editor only
            ASSERT_TRUE(modal->isVisible());
            // The distances have been edited by now; the copy takes them from the current line to
            // the chosen target.
            modal->findChild<QComboBox*>("comboBoxCopySettings")->setCurrentIndex(c.target);
            modal->findChild<QPushButton*>("btnCopySettings")->click();
            PressSpacingButton(modal, QDialogButtonBox::Ok);
        });
        const std::vector<int> top = StaffParams(pStaff, 0);
        const std::vector<int> spacing = BarParams(pStaff->GetSystemManager(), 0);
        // The current line counts as reached in both cases, as b starts at its first bar. 20 mm
        // are 7200 units and 5 mm are 1800.
        for (int b = 0; b < int(top.size()); ++b) {
            const bool bReached = b >= nFirst || c.bBarsBefore;
            EXPECT_EQ(top[std::size_t(b)], bReached ? 7200 : topBefore[std::size_t(b)]) << b;
            if (bReached) {
                EXPECT_EQ(spacing[std::size_t(b)], 1800) << b;
            }
        }
        // The top offset is never copied.
        EXPECT_EQ(BarParams(pStaff->GetSystemManager(), 4), offsetBefore);
    }
}

// Clicks each column in turn: the first three open nothing, the last three their own editor.
TEST_F(SpacingDlgTest, OnlyTheDistanceColumnsOpenEditors)
{
    MakeParts(1, 16);
    RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
        auto* pList = modal->findChild<QListWidget*>("listWidget");
        // Stops set by the test make the column bounds known: 0 to 40, 40 to 120, 120 to 180 and
        // so on. The centres below give one point inside each.
        const int stops[] = { 40, 120, 180, 260, 340, 420 };
        dialog.GetStaffList().SetTabStops(6, stops);
        const QRect row = pList->visualItemRect(pList->item(1));
        const char* editors[] = { "widgetTopDistance", "widgetBottomDistance", "widgetLineDistance" };
        const int centres[] = { 20, 80, 150, 220, 300, 380 };
        for (int column = 0; column < 6; ++column) {
            SCOPED_TRACE(column);
            QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier,
                QPoint(row.left() + centres[column], row.center().y()));
            // Column 3 belongs to editor 0, 4 to 1 and 5 to 2. Checking all three also shows that
            // the editor of the column before has been closed.
            for (int e = 0; e < 3; ++e)
                EXPECT_EQ(!modal->findChild<QWidget*>(editors[e])->isHidden(), column == e + 3) << editors[e];
            if (column >= 3) {
                EXPECT_EQ(dialog.m_nCurrentRow, 1);
                // Enter closes the editor and keeps the dialog.
                QTest::keyClick(
                    modal->findChild<QWidget*>(editors[column - 3])->findChild<QLineEdit*>(), Qt::Key_Return);
                EXPECT_FALSE(dialog.IsCellEditorOpen());
                EXPECT_TRUE(modal->isVisible());
            }
        }
        // Rows are listed enabled; a row that is not opens no editor.
        auto& list = static_cast<CScrollListBox&>(dialog.GetStaffList());
        // 1 for an enabled row and -1 for a row the list does not have.
        EXPECT_EQ(list.IsRowEnabled(1), 1);
        EXPECT_EQ(list.IsRowEnabled(99), -1);
        // Clicks a column that has just opened an editor, so the disabled row is the one thing
        // that differs.
        list.SetRowEnabled(1, false);
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(row.left() + centres[3], row.center().y()));
        EXPECT_FALSE(dialog.IsCellEditorOpen());
        PressSpacingButton(modal, QDialogButtonBox::Cancel);
    });
}

// Covers the up and down keys in a cell editor, the wheel in a field of the system, and a resize
// while an editor is open.
TEST_F(SpacingDlgTest, ArrowsInAnEditBoxStepItsValueAndAResizeClosesTheEditor)
{
    settings.SetDialogInt(48, 1);
    MakeParts(1, 16);
    RunSpacing([&](CZAVSpacingDlg& dialog, QWidget* modal) {
        ASSERT_TRUE(dialog.OpenCellEditor(0, 3));
        QLineEdit* pTop = SpacingEdit(modal, "lineEditTopDistance");
        const double fBefore = pTop->text().toDouble();
        // One step is 0.1 mm, which is 36 units, and it goes to the score at once like a typed
        // value.
        QTest::keyClick(pTop, Qt::Key_Up);
        EXPECT_NEAR(pTop->text().toDouble(), fBefore + 0.1, 1e-9) << "one step is a tenth";
        EXPECT_EQ(PageAt(0)->GetLine(0)->GetStaff(0)->GetFirstMeasure()->GetParam(0),
            CZAVSpacingDlg::ToUnits(fBefore + 0.1, true))
            << "the stepped value is applied";
        QTest::keyClick(pTop, Qt::Key_Down);
        EXPECT_NEAR(pTop->text().toDouble(), fBefore, 1e-9);

        QLineEdit* pSpacing = SpacingEdit(modal, "lineEditSpacing");
        pSpacing->setText("2.0");
        const QPoint at(2, 2);
        // A delta of +120 is one notch upwards, so 2.0 becomes 2.1.
        QWheelEvent wheel(at, pSpacing->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pSpacing, &wheel);
        EXPECT_NEAR(pSpacing->text().toDouble(), 2.1, 1e-9);

        ASSERT_TRUE(dialog.IsCellEditorOpen());
        // The editor has a fixed place over its cell. Once the list changes its size that place is
        // wrong, so the editor is expected to close while the dialog stays.
        modal->resize(modal->width() + 40, modal->height() + 30);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.IsCellEditorOpen()) << "the editor would stand over another cell";
        EXPECT_TRUE(modal->isVisible());
        // The list grows with the dialog: it fills its container.
        auto* pContainer = modal->findChild<QWidget*>("widgetList");
        ASSERT_NE(pContainer, nullptr);
        EXPECT_EQ(modal->findChild<QListWidget*>("listWidget")->geometry(), pContainer->rect());
        PressSpacingButton(modal, QDialogButtonBox::Cancel);
    });
}

} // namespace qm

// --- Re-link --------------------------------------------------------------------------------------

namespace qm {
namespace {

class RelinkDlgTest : public StructureDlgTest
{
protected:
    // One part of four staves; the first two lines show all staves but the hidden ones.
    void MakeRelinkPart(std::initializer_list<int> hidden = { 1, 3 }, int nBars = 24)
    {
        // Four staves with equal bar widths; the tests name them by index from 0, the messages and
        // comments partly from 1.
        CPart* pPart = test::AddFixturePart(score, 4, nBars);
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        // The score is laid out twice. The first pass tells how many bars the first two lines
        // hold, and after the staves are hidden in those bars the second takes account of it.
        score.Reformat(nullptr);
        const int nHiddenBars = BarsInLines(pPart, 2);
        for (int nStaff : hidden)
            for (int b = 0; b < nHiddenBars; ++b)
                pPart->GetSystemManager()->GetMainStaff(nStaff)->GetMeasure(b)->SetVisible(false);
        score.Reformat(nullptr);
        // Made after the second layout, so it starts on the lines the tests will see.
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        ASSERT_TRUE(pContext->ForceSync());
    }
    // Counts on the part's first page, so nLines must not exceed the lines of that page.
    int BarsInLines(CPart* pPart, int nLines)
    {
        int n = 0;
        for (int i = 0; i < nLines; ++i)
            n += pPart->GetPages().front()->GetLine(i)->GetBarCount();
        return n;
    }
    CSystemManager& Bars() { return *score.GetPart(0)->GetSystemManager(); }
    // Main staves only, so the index stays the same when an ossia staff is added between them.
    CMeasure* MeasureOf(int nStaff, int nBar) { return Bars().GetMainStaff(nStaff)->GetMeasure(nBar); }
    QListWidget* StaffRows(QWidget* modal) { return modal->findChild<QListWidget*>("listWidget"); }
    // Sets the state on the item itself. The list reports the change by its signal, as it does for
    // a click.
    void Tick(QWidget* modal, int nRow, bool bTicked)
    {
        StaffRows(modal)->item(nRow)->setCheckState(bTicked ? Qt::Checked : Qt::Unchecked);
    }
    // A new dialog for each run, on the shared context. act must press a button, because DoModal
    // blocks until then.
    INT_PTR RunRelink(const std::function<void(CRelinkDlg&, QWidget*)>& act)
    {
        CRelinkDlg dialog;
        dialog.SetScoreContext(pContext.get());
        test::ModalCloser closer([&](QWidget* modal) { act(dialog, modal); });
        return dialog.DoModal();
    }
};

} // namespace

// Shows that relinking moves the measures themselves: the music of staff 0 goes to staff 1, and
// staff 0 is hidden in that line.
TEST_F(RelinkDlgTest, TickedStavesTakeTheLinesMusic)
{
    MakeRelinkPart();
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    const int nLineBars = PageAt(0)->GetLine(0)->GetBarCount();
    // Pointers are kept, not contents, so the test can tell a moved measure from a copied one.
    std::vector<CMeasure*> first, third;
    for (int b = 0; b < nLineBars; ++b) {
        first.push_back(MeasureOf(0, b));
        third.push_back(MeasureOf(2, b));
    }
    RunRelink([&](CRelinkDlg& dialog, QWidget* modal) {
        ASSERT_EQ(StaffRows(modal)->count(), 4);
        EXPECT_FALSE(modal->findChild<QLabel*>("label_2")->pixmap(Qt::ReturnByValue).isNull())
            << "the visibility legend";
        // Staves 1 and 3 are hidden in this line, so rows 0 and 2 come up ticked.
        EXPECT_EQ(StaffRows(modal)->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(StaffRows(modal)->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(StaffRows(modal)->item(2)->checkState(), Qt::Checked);
        // One tick is taken away and one added, so the count of two is kept; a different count
        // would be refused.
        Tick(modal, 0, false);
        Tick(modal, 1, true);
        EXPECT_EQ(dialog.m_bModified, 1);
        modal->findChild<QPushButton*>("btnApply")->click();
        // A second apply finds nothing to swap.
        modal->findChild<QPushButton*>("btnApply")->click();
        // Cancel comes after the apply and does not take it back.
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    // Staff 1 now holds the objects of staff 0, staff 2 keeps its own, and staff 0 shows nothing
    // in these bars.
    for (int b = 0; b < nLineBars; ++b) {
        EXPECT_EQ(MeasureOf(1, b), first[std::size_t(b)]) << b;
        EXPECT_EQ(MeasureOf(2, b), third[std::size_t(b)]) << b;
        EXPECT_FALSE(MeasureOf(0, b)->IsVisible()) << b;
    }
    // The next line ("System" only) keeps its staves.
    EXPECT_TRUE(MeasureOf(0, nLineBars)->IsVisible());
    // One entry in the list proves that the second apply added no step.
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Relink parts") });
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

// Sends scroll codes to the dialog in sequence. The position carries over from one to the next, so
// the order of the rows matters.
TEST_F(RelinkDlgTest, ScrollMessagesStepTheStaffListOneRowWithinItsRange)
{
    // Thirteen staves: the list scrolls from row 0 to row 3 (ten rows to a page).
    test::AddFixturePart(score, 13, 4);
    score.Reformat(nullptr);
    pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
    ASSERT_TRUE(pContext->ForceSync());
    RunRelink([&](CRelinkDlg& dialog, QWidget* modal) {
        ASSERT_EQ(StaffRows(modal)->count(), 13);
        // The page codes step one row like the line codes. Positions are held between 0 and 3: a
        // thumb at 9 gives 3. The end code is ignored, whatever position it carries.
        const struct
        {
            UINT nCode;
            UINT nPos;
            int nExpected;
        } steps[] = { { SB_LINEDOWN, 0, 1 }, { SB_PAGEDOWN, 0, 2 }, { SB_LINEDOWN, 0, 3 },
            { SB_LINEDOWN, 0, 3 }, { SB_LINEUP, 0, 2 }, { SB_THUMBTRACK, 9, 3 }, { SB_THUMBPOSITION, 1, 1 },
            { SB_PAGEUP, 0, 0 }, { SB_LINEUP, 0, 0 }, { SB_ENDSCROLL, 7, 0 } };
        for (const auto& step : steps) {
            // The code is in the low word and the position in the high one. No control is named,
            // which sets these apart from the list's own messages below.
            dialog.WindowProc(WM_VSCROLL, WPARAM((step.nPos << 16) | step.nCode), 0);
            EXPECT_EQ(dialog.GetListScrollPos(), step.nExpected) << step.nCode << " " << step.nPos;
        }
        // The list's own messages bring the position to its top row and never step it.
        dialog.WindowProc(WM_VSCROLL, WPARAM(SB_LINEUP), LPARAM(wndmsg::WidgetParam(&dialog.GetStaffList())));
        // The code asked for a line up, yet the position is read from the list's top row.
        EXPECT_EQ(dialog.GetListScrollPos(), dialog.GetStaffList().GetTopIndex());
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
}

// Both rows get the same abbreviation after names of different length, so equal right ends of the
// ink mean one common column.
TEST_F(RelinkDlgTest, AbbreviationsStandInOneColumnUnderTheirHeader)
{
    MakeRelinkPart();
    Bars().GetMainStaff(0)->SetName("A");
    Bars().GetMainStaff(1)->SetName("Contrabassoon");
    for (int nStaff : { 0, 1 })
        Bars().GetMainStaff(nStaff)->SetShortName("Abr");
    std::vector<int> nEnds;
    int nHeaderX = -1;
    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        QCoreApplication::processEvents();
        QListWidget* pList = StaffRows(modal);
        nEnds = RowInkEnds(*pList, 2);
        const QLabel* pHeader = modal->findChild<QLabel*>("labelAbbr");
        // Header and list have different parents, so both are mapped to the window before their x
        // positions are subtracted.
        nHeaderX
            = pHeader->mapTo(modal, QPoint(0, 0)).x() - pList->viewport()->mapTo(modal, QPoint(0, 0)).x();
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    ASSERT_EQ(nEnds.size(), 2u);
    ASSERT_GT(nEnds[0], 0);
    EXPECT_NEAR(nEnds[1], nEnds[0], 1) << "a longer name does not push its abbreviation on";
    EXPECT_GT(nEnds[0], nHeaderX) << "the abbreviations stand under their header";
}

// Applying to the following bars changes the bars that show as many staves as the line does and
// passes over those with another count.
TEST_F(RelinkDlgTest, FollowingBarsWithAnotherStaffCountKeepTheirMeasures)
{
    MakeRelinkPart();
    // Counted now, because the layout changes after the last bar is edited.
    const int nTwoLines = BarsInLines(score.GetPart(0), 2);
    // The last bar shows the first line's two staves again.
    const int nLastBar = Bars().GetSystemCount() - 1;
    // Hides the same staves as in the first two lines, so the last bar has two visible staves
    // again, behind bars that show four.
    for (int nStaff : { 1, 3 })
        MeasureOf(nStaff, nLastBar)->SetVisible(false);
    score.Reformat(nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        modal->findChild<QComboBox*>("comboBoxApply")->setCurrentIndex(CRelinkDlg::kApplyToFollowing);
        Tick(modal, 0, false);
        Tick(modal, 1, true);
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    for (int b = 0; b < Bars().GetSystemCount(); ++b) {
        SCOPED_TRACE(b);
        // Bars showing two staves moved staff 1's music to staff 2; the bars with four kept theirs.
        EXPECT_EQ(MeasureOf(0, b)->IsVisible(), b >= nTwoLines && b != nLastBar);
        // Visible everywhere: through the relink in the bars of two staves, and from the start in
        // those of four.
        EXPECT_TRUE(MeasureOf(1, b)->IsVisible());
    }
}

// The ossia belongs to the music, so it moves with it to the other staff. Bars without a mark must
// not show an ossia there, and none may stay behind.
TEST_F(RelinkDlgTest, OnlyTheOssiaThatKeepsItsMarkSurvivesTheRelink)
{
    MakeRelinkPart();
    // An ossia over staff 0, marked in bar 0 only.
    CStaff* pMain = Bars().GetMainStaff(0);
    {
        // The changes made in this block share one edit group, which ends with the block, before
        // the layout and the snapshot.
        CEditGroup group(&transaction, 44137);
        CStaff* pOssia = pMain->GetOrCreateOssiaAbove(&transaction, 0, pMain);
        ASSERT_TRUE(pOssia);
        COssiaChunkData* pMark
            = COssiaChunkData::Create(&transaction, pOssia->GetMeasure(0), 0, pOssia->GetMeasure(0), 0x8000);
        ASSERT_TRUE(pMark);
        pMark->RebuildSegments();
        Bars().TidyOssiaStaves(&transaction);
    }
    score.Reformat(nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    const int nStaves = Bars().GetStaffCount();
    ASSERT_EQ(pMain->CountOssiaAbove(), 1);
    // Taken with the ossia in place, because the undo below takes back the relink and not this
    // preparation.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);

    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        Tick(modal, 0, false);
        Tick(modal, 1, true);
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    // The marked ossia bar went with the music to staff 1; staff 0 keeps no empty ossia staff.
    EXPECT_EQ(Bars().GetStaffCount(), nStaves);
    EXPECT_EQ(Bars().GetMainStaff(0)->CountOssiaAbove(), 0);
    ASSERT_EQ(Bars().GetMainStaff(1)->CountOssiaAbove(), 1);
    const CStaff* pMoved = Bars().GetMainStaff(1)->GetOssiaAbove(0);
    EXPECT_TRUE(pMoved->GetMeasure(0)->IsVisible());
    // The mark covers bar 0 only, so the moved staff is hidden in all later bars.
    for (int b = 1; b < Bars().GetSystemCount(); ++b)
        EXPECT_FALSE(pMoved->GetMeasure(b)->IsVisible()) << b;
    // The newest step stands first; the preparation of the ossia lies below it.
    EXPECT_EQ(UndoNames().front(), CString("Relink parts"));
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

// Ticks that are not applied stay when the apply question keeps the place or the count is
// refused, so the user can correct them.
TEST_F(RelinkDlgTest, PendingTicksSurviveAKeptPlaceAndARefusedApply)
{
    MakeRelinkPart();
    settings.SetDialogInt(CEMFPrevNextDialog::kApplyAnswerSetting, 0);
    CZAVSystem* pLine = PageAt(0)->GetLine(0);
    RunRelink([&](CRelinkDlg& dialog, QWidget* modal) {
        // A third tick on a line of two staves, which is pending and also wrong in number.
        Tick(modal, 3, true);
        {
            test::ModalCloser closer = AnswerApplyQuestion("Cancel", false);
            modal->findChild<QPushButton*>("btnNextSystem")->click();
            EXPECT_TRUE(closer.acted());
        }
        // After Cancel the context, the tick and the pending mark are all as before.
        EXPECT_EQ(pContext->GetCurrentLine(), pLine);
        EXPECT_EQ(StaffRows(modal)->item(3)->checkState(), Qt::Checked);
        EXPECT_EQ(dialog.m_bModified, 1);
        {
            // Apply is refused for the wrong count. The closer is scoped, so it cannot take the
            // question that comes later.
            test::ModalCloser refusal;
            modal->findChild<QPushButton*>("btnApply")->click();
            EXPECT_TRUE(refusal.acted());
        }
        EXPECT_EQ(StaffRows(modal)->item(3)->checkState(), Qt::Checked);
        // Corrected, the next move asks again and applies.
        Tick(modal, 0, false);
        {
            // Rows 2 and 3 are ticked now, two as the line needs, so the apply can succeed and the
            // move goes on.
            test::ModalCloser closer = AnswerApplyQuestion("Apply", false);
            modal->findChild<QPushButton*>("btnNextSystem")->click();
            EXPECT_TRUE(closer.acted());
        }
        EXPECT_EQ(pContext->GetCurrentLine(), PageAt(0)->GetLine(1));
        EXPECT_EQ(dialog.m_bModified, 0);
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Relink parts") });
}

// Three ticks against two visible staves: OK is refused, and the message names the surplus of one.
TEST_F(RelinkDlgTest, AWrongTickCountIsRefusedWithTheDifference)
{
    MakeRelinkPart();
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    QString message;
    const INT_PTR nResult = RunRelink([&](CRelinkDlg&, QWidget* modal) {
        Tick(modal, 3, true);
        {
            test::ModalCloser answer;
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            EXPECT_TRUE(answer.acted());
            message = answer.seenText();
        }
        EXPECT_TRUE(modal->isVisible());
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    // IDCANCEL shows that the refused OK did not end the dialog; the Cancel after it did.
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(message, "You cannot change number of parts in system.\nPlease uncheck 1 part(s).");
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    EXPECT_EQ(stack.GetCount(), 0);
}

// The next line is laid under the current one as further staves, so the part loses as many bars as
// a line holds.
TEST_F(RelinkDlgTest, MergingMovesTheNextLineIntoFreeStavesBelow)
{
    // Both lines show staves 1 and 2: the next line's music moves into staves 3 and 4.
    MakeRelinkPart({ 2, 3 });
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    const int nBars = Bars().GetSystemCount();
    const int nLineBars = PageAt(0)->GetLine(0)->GetBarCount();
    // Bars are joined one to one, so the lines must have the same number of bars; the next test
    // covers the other case.
    ASSERT_EQ(PageAt(0)->GetLine(1)->GetBarCount(), nLineBars);
    std::vector<CMeasure*> lower;
    // Staff 1 of the next line has to arrive in staff 3 of this one, two staves down.
    for (int b = 0; b < nLineBars; ++b)
        lower.push_back(MeasureOf(1, nLineBars + b));
    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        modal->findChild<QCheckBox*>("checkBoxMerge")->setChecked(true);
        // With the box ticked, this button merges the next line into the current one instead of
        // just moving to it.
        modal->findChild<QPushButton*>("btnNextSystem")->click();
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    // The bars of the second line are gone as columns, since their music now stands in those of
    // the first.
    EXPECT_EQ(Bars().GetSystemCount(), nBars - nLineBars);
    for (int b = 0; b < nLineBars; ++b) {
        EXPECT_EQ(MeasureOf(3, b), lower[std::size_t(b)]) << b;
        EXPECT_TRUE(MeasureOf(2, b)->IsVisible()) << b;
    }
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Merge systems") });
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

// Two reasons for a merge to fail: too few free staves below, and lines of different bar counts.
// In both the saved bytes must stay the same.
TEST_F(RelinkDlgTest, AMergeThatCannotFinishChangesNothing)
{
    // Lines showing staves 1 and 3 leave one free staff below; a full part gets no new one.
    MakeRelinkPart();
    // Staves 0 and 2 are shown, so staff 3 is the only free one below, but the next line needs
    // two.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        modal->findChild<QCheckBox*>("checkBoxMerge")->setChecked(true);
        modal->findChild<QPushButton*>("btnNextSystem")->click();
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    EXPECT_EQ(stack.GetCount(), 0);

    // A neighbour of another bar count: the message, nothing changed, the place kept.
    CSystem* pWide = Bars().GetSystem(PageAt(0)->GetLine(0)->GetBarCount() + 1);
    // Three times as wide, so fewer bars fit on the second line; the assertion below confirms that
    // the counts now differ.
    pWide->SetWidth(3 * 10668);
    score.Reformat(nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    ASSERT_NE(PageAt(0)->GetLine(1)->GetBarCount(), PageAt(0)->GetLine(0)->GetBarCount());
    // A new snapshot, because the wider bar is itself a change of the score.
    const std::vector<BYTE> wide = test::SaveScoreBytes(score);
    QString message;
    RunRelink([&](CRelinkDlg&, QWidget* modal) {
        modal->findChild<QCheckBox*>("checkBoxMerge")->setChecked(true);
        {
            test::ModalCloser answer;
            modal->findChild<QPushButton*>("btnNextSystem")->click();
            message = answer.seenText();
        }
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_TRUE(message.startsWith("Numbers of barlines in systems aren't equal")) << message.toStdString();
    EXPECT_EQ(test::SaveScoreBytes(score), wide);
    EXPECT_EQ(pContext->GetCurrentLine(), PageAt(0)->GetLine(0));
}

} // namespace qm

// --- Zerav Urevu --------------------------------------------------------------------------------

namespace qm {

// Opens the dialog on two scores to check its first state and which options switch others on, then
// runs the launch setting through its cases.
TEST_F(StructureDlgTest, UnifyOpensOnTheKeyBasisOfTheLargestPartAndKeepsTheLaunchSetting)
{
    struct Case
    {
        int staves;
        const char* keyBasis;
    };
    // The larger part decides, here the second one: with six staves the keys follow the first
    // measure, with five the topmost staff line.
    for (const Case& c :
        { Case { 6, "firstMeasureRadioButton" }, Case { 5, "topMostStaffLineRadioButton" } }) {
        SCOPED_TRACE(c.staves);
        // A score and context of the round's own, so the number of staves is not affected by the
        // fixture's score.
        CScore local;
        local.SetOwner(&document);
        test::AddFixturePart(local, 2, 4);
        test::AddFixturePart(local, c.staves, 4);
        local.Reformat(nullptr);
        CScoreContext context(&local, &transaction, &view);
        test::ModalCloser closer([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "Zerav Urevu");
            EXPECT_TRUE(modal->findChild<QRadioButton*>(c.keyBasis)->isChecked());
            EXPECT_TRUE(modal->findChild<QCheckBox*>("unifyKeySignaturesCheckBox")->isChecked());
            EXPECT_FALSE(modal->findChild<QCheckBox*>("parseForChangesCheckBox")->isEnabled());
            // Looking for changes makes sense for clefs or times, so the box is off until one of
            // them is chosen.
            modal->findChild<QCheckBox*>("unifyClefSignsCheckBox")->click();
            EXPECT_TRUE(modal->findChild<QCheckBox*>("parseForChangesCheckBox")->isEnabled());
            // Only the first button of a radio group follows its option.
            modal->findChild<QCheckBox*>("unifyKeySignaturesCheckBox")->click();
            EXPECT_FALSE(modal->findChild<QRadioButton*>("topMostStaffLineRadioButton")->isEnabled());
            EXPECT_TRUE(modal->findChild<QRadioButton*>("firstMeasureRadioButton")->isEnabled());
            EXPECT_FALSE(modal->findChild<QRadioButton*>("activeSystemRadioButton")->isEnabled());
            EXPECT_TRUE(modal->findChild<QRadioButton*>("firstSystemRadioButton")->isEnabled());
            test::ModalCloser::closeWidget(modal);
        });
        // Closing the window runs no pass, and the call reports false.
        EXPECT_FALSE(context.UnifyScore());
    }

    // Setting 530 follows the box only when the user clicked it, on OK and on Cancel alike.
    MakeParts(1, 8);
    struct LaunchCase
    {
        bool before;
        int clicks;
        bool ok;
        bool after;
    };
    // The box says "do not launch", so a tick stores false. It opens unticked even when the
    // setting is false, and without a click that state is not written. Two clicks leave it
    // unticked but count as the user's choice, so false becomes true, on Cancel too.
    const LaunchCase launches[] = {
        { true, 0, true, true },
        { false, 0, true, false },
        { false, 0, false, false },
        { true, 1, false, false },
        { true, 1, true, false },
        { false, 2, false, true },
    };
    for (const LaunchCase& c : launches) {
        SCOPED_TRACE(testing::Message() << c.before << c.clicks << c.ok);
        settings.SetDialogBool(CUnifyScoreDlg::kLaunchAfterRecognitionSetting, c.before);
        test::ModalCloser closer([&](QWidget* modal) {
            auto* pBox = modal->findChild<QCheckBox*>("doNotLaunchCheckBox");
            EXPECT_FALSE(pBox->isChecked());
            for (int i = 0; i < c.clicks; ++i)
                pBox->click();
            modal->findChild<QDialogButtonBox*>("buttonBox")
                ->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        pContext->UnifyScore();
        EXPECT_EQ(settings.GetDialogBool(CUnifyScoreDlg::kLaunchAfterRecognitionSetting), c.after);
    }
}

// Spreads the spacing of one line over the whole part, first from the active line, then from the
// part's first system.
TEST_F(StructureDlgTest, UnifySpacingCopiesTheActiveLineAsOneStep)
{
    MakeParts(1, 40);
    Place(0, 1);
    CSystem* pReference = pContext->GetCurrentLine()->GetFirstBar();
    // This value and the 777 below are set directly, outside the transaction. The snapshot that
    // follows contains them, so it is the state Undo must return to.
    pReference->SetParam(0, 4321);
    CStaff* pStaff = score.GetPart(0)->GetSystemManager()->GetMainStaff(1);
    pStaff->GetMeasure(pReference->GetIndex())->SetParam(1, 777);
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    test::ModalCloser closer([&](QWidget* modal) {
        modal->findChild<QCheckBox*>("unifySystemCheckBox")->click();
        // With the spacing option on, the choice of the active system becomes available; it is the
        // basis the first run uses.
        EXPECT_TRUE(modal->findChild<QRadioButton*>("activeSystemRadioButton")->isEnabled());
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(pContext->UnifyScore());
    for (CSystem* pBar : score.GetPart(0)->GetSystemManager()->GetSystems())
        EXPECT_EQ(pBar->GetParam(0), 4321);
    // The staff's bottom distance is copied as well, from the same bar column, to all its bars.
    EXPECT_EQ(StaffParams(pStaff, 1), std::vector<int>(std::size_t(pStaff->GetMeasureCount()), 777));
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Zerav Urevu") });
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);

    // Based on the 1st system: the part's first bar column is the reference, not the active line.
    ASSERT_TRUE(pContext->ForceSync());
    // Undo has changed the score, so the context is synchronised and then put back on the second
    // line.
    Place(0, 1);
    CSystem* pActive = pContext->GetCurrentLine()->GetFirstBar();
    CSystem* pFirst = score.GetPart(0)->GetSystemManager()->GetFirstSystem();
    ASSERT_NE(pFirst, pActive);
    // The two candidates get different values, so the result tells which one served as the
    // reference.
    pActive->SetParam(0, 4321);
    pFirst->SetParam(0, 1234);
    test::ModalCloser firstCloser([&](QWidget* modal) {
        modal->findChild<QCheckBox*>("unifySystemCheckBox")->click();
        modal->findChild<QRadioButton*>("firstSystemRadioButton")->click();
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(pContext->UnifyScore());
    for (CSystem* pBar : score.GetPart(0)->GetSystemManager()->GetSystems())
        EXPECT_EQ(pBar->GetParam(0), 1234);
}

} // namespace qm

namespace qm {

// Runs the dialog once without the time and clef passes and once with both, and looks at one known
// time signature and one known clef to see which were removed.
TEST_F(StructureDlgTest, UnifyRunsTheChosenPassesAsOneStep)
{
    // Counts the clef symbols inside a measure by their tag.
    const auto clefsIn = [](const CMeasure* pMeasure) {
        int n = 0;
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
            n += pChunk->GetTag() == CClefChunk::TAG ? 1 : 0;
        return n;
    };
    struct Case
    {
        bool times;
        bool clefs;
    };
    for (const Case& c : { Case { false, false }, Case { true, true } }) {
        SCOPED_TRACE(testing::Message() << c.times << c.clefs);
        std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
        pScore->Reformat(nullptr);
        // A stack for each round, so the history compared below holds the steps of this round
        // alone.
        CUndoStack localStack { &document };
        CEditTransaction localTransaction { &document, &localStack, nullptr };
        CScoreContext context(pScore.get(), &localTransaction, &view);
        ASSERT_TRUE(context.ForceSync());
        CSystemManager& piano = *pScore->GetPart(0)->GetSystemManager();
        // The fixture score must have what the passes remove: a time signature of its own in bar
        // 4, and one clef in bar 5 of the second staff. Without them the checks after the run
        // would prove nothing.
        ASSERT_TRUE(piano.GetSystem(4)->HasOwnTimeSignature());
        ASSERT_EQ(clefsIn(piano.GetStaff(1)->GetMeasure(5)), 1);
        const std::vector<BYTE> before = test::SaveScoreBytes(*pScore);
        test::ModalCloser closer([&](QWidget* modal) {
            // This option is ticked when the dialog opens, so the click turns it off and leaves
            // the passes the case asks for.
            modal->findChild<QCheckBox*>("unifyKeySignaturesCheckBox")->click();
            if (c.times)
                modal->findChild<QCheckBox*>("unifyTimeSignaturesCheckBox")->click();
            if (c.clefs)
                modal->findChild<QCheckBox*>("unifyClefSignsCheckBox")->click();
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_TRUE(context.UnifyScore());
        // One step in both rounds, whether two passes ran or neither of them.
        EXPECT_EQ(localStack.GetHistoryNames(57643), std::vector<CString> { CString("Zerav Urevu") });
        // Removed when its pass was chosen, kept otherwise; the clef count on the next line
        // follows the same rule.
        EXPECT_EQ(piano.GetSystem(4)->HasOwnTimeSignature(), !c.times);
        EXPECT_EQ(clefsIn(piano.GetStaff(1)->GetMeasure(5)), c.clefs ? 0 : 1);
        ASSERT_TRUE(localStack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(*pScore), before);
    }
}

} // namespace qm

// --- Message maps -------------------------------------------------------------------------------

namespace qm {
namespace {

// The entry a command of the given notification code and id reaches, searching the class's own
// map first and then its bases: 0 for the own map, 1 and more for a base, -1 when none answers.
int MapDepthOf(const MessageMap* pMap, UINT nCode, UINT nID, UINT_PTR* pKind, UINT nMessage = WM_COMMAND)
{
    // Goes from a map to its base through pfnGetBaseMap; a map without one ends the search. The
    // first match wins, so an entry in a class hides one for the same id in its base.
    for (int nDepth = 0; pMap; ++nDepth, pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
        if (const MessageMapEntry* pEntry = AfxFindMessageEntry(pMap->lpEntries, nMessage, nCode, nID)) {
            *pKind = pEntry->nSig;
            return nDepth;
        }
    // pKind is left untouched here, so the caller has to give it a start value.
    return -1;
}

// Reads the message maps without opening a window. A row says how far up the class chain an entry
// is found and what kind of handler it names.
TEST(DialogMessageMapsTest, ControlNotificationsReachTheirDialogsEntries)
{
    constexpr UINT_PTR kOne = 53; // a handler of one id
    constexpr UINT_PTR kRange = 55; // a handler that receives the id
    // Rows with depth -1 mark the limits: a relink row answers at 1045 but not at 1050, a margin
    // field at 1157 but not at 1158, and the spacing field 1154 takes a change but no click. Their
    // expected kind is 0.
    const struct
    {
        const char* name;
        const MessageMap* pMap;
        UINT nCode;
        UINT nID;
        int nDepth;
        UINT_PTR nKind;
        // Window messages and notifications name theirs; the rest are commands.
        UINT nMessage = WM_COMMAND;
    } rows[] = {
        { "Go To radio", CGotoDlg::GetThisMessageMap(), BN_CLICKED, 1057, 0, kRange },
        { "Go To OK", CGotoDlg::GetThisMessageMap(), BN_CLICKED, IDOK, 1, kOne },
        { "navigation", CEMFPrevNextDialog::GetThisMessageMap(), BN_CLICKED, 1034, 0, kOne },
        { "relink navigation", CRelinkDlg::GetThisMessageMap(), BN_CLICKED, 1029, 0, kOne },
        { "relink apply", CRelinkDlg::GetThisMessageMap(), BN_CLICKED, 1028, 0, kOne },
        { "relink row", CRelinkDlg::GetThisMessageMap(), BN_CLICKED, 1045, 0, kRange },
        { "relink past the rows", CRelinkDlg::GetThisMessageMap(), BN_CLICKED, 1050, -1, 0 },
        { "spacing distance", CZAVSpacingDlg::GetThisMessageMap(), EN_CHANGE, 1154, 0, kOne },
        { "spacing distance clicked", CZAVSpacingDlg::GetThisMessageMap(), BN_CLICKED, 1154, -1, 0 },
        { "spacing navigation", CZAVSpacingDlg::GetThisMessageMap(), BN_CLICKED, 1031, 1, kOne },
        { "associate list", CAssociateDlg::GetThisMessageMap(), LBN_SELCHANGE, 1120, 0, kOne },
        { "associate", CAssociateDlg::GetThisMessageMap(), BN_CLICKED, 1025, 0, kOne },
        { "text style list", CTextStylesDlg::GetThisMessageMap(), LBN_SELCHANGE, 1120, 0, kOne },
        { "load styles", CTextStylesDlg::GetThisMessageMap(), BN_CLICKED, 2016, 0, kOne },
        { "unify option", CUnifyScoreDlg::GetThisMessageMap(), BN_CLICKED, 1043, 0, kOne },
        { "unify no option 1041", CUnifyScoreDlg::GetThisMessageMap(), BN_CLICKED, 1041, -1, 0 },
        { "expression language", CExpressionDlg::GetThisMessageMap(), BN_CLICKED, 1181, 0, kOne },
        { "expression typed", CExpressionDlg::GetThisMessageMap(), CBN_EDITCHANGE, 2036, 0, kOne },
        { "expression chosen", CExpressionDlg::GetThisMessageMap(), CBN_SELCHANGE, 2036, 0, kOne },
        { "note don't use", CStemPropDlg::GetThisMessageMap(), BN_CLICKED, 2013, 0, kOne },
        { "tablature strings", CCustTabDlg::GetThisMessageMap(), EN_CHANGE, 2172, 0, kOne },
        { "tablature last pitch", CCustTabDlg::GetThisMessageMap(), CBN_SELCHANGE, 12120, 0, kOne },
        { "tablature past the pitches", CCustTabDlg::GetThisMessageMap(), CBN_SELCHANGE, 12121, -1, 0 },
        { "trill back to default", CTrillPropDlg::GetThisMessageMap(), BN_CLICKED, 1164, 0, kOne },
        { "trill number typed", CTrillPropDlg::GetThisMessageMap(), EN_CHANGE, 1185, 0, kOne },
        { "arpeggio reset", CArpeggioPropDlg::GetThisMessageMap(), BN_CLICKED, 1165, 0, kOne },
        { "percussion map template", CDrumSetDlg::GetThisMessageMap(), BN_CLICKED, 1026, 0, kOne },
        { "new score type", CNewEmfDlg::GetThisMessageMap(), CBN_SELCHANGE, 1136, 0, kOne },
        { "new score tempo", CNewEmfDlg::GetThisMessageMap(), BN_CLICKED, 1025, 0, kOne },
        { "page margin typed", CPageTemplateSettings::GetThisMessageMap(), EN_CHANGE, 1157, 0, kRange },
        { "page margin past the fields", CPageTemplateSettings::GetThisMessageMap(), EN_CHANGE, 1158, -1, 0 },
        { "page orientation", CPageTemplateSettings::GetThisMessageMap(), CBN_SELCHANGE, 1138, 0, kOne },
        { "staff scope", CStaffPropDlg::GetThisMessageMap(), CBN_SELCHANGE, 2053, 0, kOne },
        { "staff open spacing", CStaffPropDlg::GetThisMessageMap(), BN_CLICKED, 2014, 0, kOne },
        { "style library remove", CTextStylesLibDialog::GetThisMessageMap(), BN_CLICKED, 2012, 0, kOne },
        { "system voice check", CEMFSystemDlg::GetThisMessageMap(), BN_CLICKED, 1050, 0, kRange },
        { "system apply check", CEMFSystemDlg::GetThisMessageMap(), BN_CLICKED, 1055, 0, kRange },
        { "system apply to", CEMFSystemDlg::GetThisMessageMap(), CBN_SELCHANGE, 1138, 0, kOne },
        { "system controlling focus", CEMFSystemDlg::GetThisMessageMap(), CBN_SETFOCUS, 1136, 0, kOne },
        { "system apply to focus", CEMFSystemDlg::GetThisMessageMap(), CBN_SETFOCUS, 1138, 0, kOne },
        { "system add part", CEMFSystemDlg::GetThisMessageMap(), BN_CLICKED, 2188, 0, kOne },
        { "system navigation", CEMFSystemDlg::GetThisMessageMap(), BN_CLICKED, 1033, 1, kOne },
        { "drum set tab", CDrumSetDlg::GetThisMessageMap(), UINT(TCN_SELCHANGE), 2015, 0, 57, WM_NOTIFY },
        { "drum set grid", CDrumSetDlg::GetThisMessageMap(), 1, 1088, 0, 57, WM_NOTIFY },
        { "relink list scroll", CRelinkDlg::GetThisMessageMap(), 0, 0, 0, 39, WM_VSCROLL },
        { "margins mouse move", CPageTemplateSettings::GetThisMessageMap(), 0, 0, 0, 50, WM_MOUSEMOVE },
        { "margins cursor", CPageTemplateSettings::GetThisMessageMap(), 0, 0, 0, 5, WM_SETCURSOR },
        { "margins button up", CPageTemplateSettings::GetThisMessageMap(), 0, 0, 0, 50, WM_LBUTTONUP },
        { "margins button down", CPageTemplateSettings::GetThisMessageMap(), 0, 0, 0, 50, WM_LBUTTONDOWN },
        { "tempo preview erase", CTempoCtrl::GetThisMessageMap(), 0, 0, 0, 1, WM_ERASEBKGND },
        { "tempo preview paint", CTempoCtrl::GetThisMessageMap(), 0, 0, 0, 16, WM_PAINT },
        { "text sample paint", CTextCtrl::GetThisMessageMap(), 0, 0, 0, 16, WM_PAINT },
        { "text styles paint", CTextStylesDlg::GetThisMessageMap(), 0, 0, 0, 16, WM_PAINT },
        { "spacing spin", CZAVSpacingDlg::GetThisMessageMap(), UINT(UDN_DELTAPOS), 2063, 0, 59, WM_NOTIFY },
        { "spacing past the spins", CZAVSpacingDlg::GetThisMessageMap(), UINT(UDN_DELTAPOS), 2066, -1, 0,
            WM_NOTIFY },
        { "margin spin", CPageTemplateSettings::GetThisMessageMap(), UINT(UDN_DELTAPOS), 1173, 0, 59,
            WM_NOTIFY },
        { "margin past the spins", CPageTemplateSettings::GetThisMessageMap(), UINT(UDN_DELTAPOS), 1174, -1,
            0, WM_NOTIFY },
        { "system hint", CEMFSystemDlg::GetThisMessageMap(), 0, 0, 0, 14, WM_USER + 2 },
        { "system wheel", CEMFSystemDlg::GetThisMessageMap(), 0, 0, 0, 52, WM_MOUSEWHEEL },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // 0 is what the rows without an entry expect, as a failed search does not write to it.
        UINT_PTR nKind = 0;
        EXPECT_EQ(MapDepthOf(row.pMap, row.nCode, row.nID, &nKind, row.nMessage), row.nDepth);
        EXPECT_EQ(nKind, row.nKind);
    }
}

// Sends the click as a command message instead of using the widget. The dialog must react fully:
// the radio button, the range shown and the remembered kind all change.
TEST_F(StructureDlgTest, AClickCommandSentToGoToChoosesTheKindAsTheRadioButtonDoes)
{
    MakeParts(2, 80);
    CGotoDlg::SetRememberedKind(CGotoDlg::kPage);
    RunGoTo(*pContext, [&](QWidget* modal) {
        // Finds the dialog object that belongs to the modal window, since GoTo creates it
        // internally and hands out no pointer.
        CWnd* pDialog = CWnd::FromHandle(modal);
        ASSERT_NE(pDialog, nullptr);
        // The low word is the control id. The high word is 0, the code for a click, and no control
        // is passed along.
        pDialog->WindowProc(WM_COMMAND, WPARAM(CGotoDlg::kMeasureRadioId), 0);
        EXPECT_TRUE(modal->findChild<QRadioButton*>("radioButton3")->isChecked());
        const CSystemManager* pBars = score.GetPart(0)->GetSystemManager();
        // The range has switched to bar numbers, so the handler has run and not merely the
        // button's state been set.
        EXPECT_EQ(modal->findChild<QLabel*>("label2")->text(),
            QStringLiteral("%1 ... %2").arg(pBars->GetFirstBarNumber()).arg(pBars->GetLastBarNumber()));
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_EQ(CGotoDlg::GetRememberedKind(), CGotoDlg::kMeasure);
    CGotoDlg::SetRememberedKind(0);
}

} // namespace
} // namespace qm
