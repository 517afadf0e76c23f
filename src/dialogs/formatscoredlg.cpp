/*
 * Lets the user pick formatting steps for a part and carries them out as one undoable edit.
 * FormatScoreWithDialog turns the part's page units into inches or centimetres, fills the dialog's
 * members, runs it and, after IDOK, hands the members to ApplyFormatScore with the same factor.
 * Inside the dialog the members are the state that counts: DoDataExchange moves them to and from
 * the widgets, and ApplyEnabling reads the flags, so an exchange has to come before it. The
 * widgets are built by FormatScoreForm and found later by object name or control id, so the tables
 * and the names written out in the code have to agree.
 */
#include "dialogs/formatscoredlg.h"

#include "dialogs/spinedit.h"
#include "editing/edittransaction.h"
#include "framework/core/decimaltext.h"
#include "framework/core/globals.h"
#include "framework/progress/progressinterface.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "resources/resourcestrings.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

// Serves twice: as the id of the undo group and as the id of the text a progress shows.
constexpr UINT kIdsFormatScore = CFormatScoreDlg::kFormatScoreStep;
// Number of the dialog setting that chooses the unit: non-zero means centimetres, zero or no
// settings object means inches.
constexpr DWORD kFormatUnitSetting = 48;

enum : UINT {
    kSetMeasuresId = 1158,
    kApplyPunctuationId = 1182,
    kSetIndentsId = 2008,
    kSetSpacingId = 2009,
    kScaleScoreId = 2010,
    kIndentEditId = 1162,
    kOverStaffEditId = 1163,
    kBelowStaffEditId = 1164,
    kBetweenSystemsEditId = 1165,
    kMeasuresEditId = 1185,
    kMeasuresSpinId = 1168,
    kScaleEditId = 1186,
    kScaleSpinId = 1169,
    kFindOptimalId = 2012,
};

// Every control by id with its object name; the check boxes' labels or the labels' texts.
struct TFormatControl
{
    UINT id;
    const char* name;
    const char* text;
};
// setupUi addresses these rows by index to place each box above the fields it governs, so a new
// row belongs at the end, or the indices there have to change too.
constexpr TFormatControl kFormatChecks[] = {
    { kSetIndentsId, "checkBoxSetupIndents", "Setup indents" },
    { kSetSpacingId, "checkBoxSetupSpacing", "Setup spacing" },
    { kSetMeasuresId, "checkBoxNumOfMeasures", "Set num of measures per system to" },
    { kScaleScoreId, "checkBoxScaleScore", "Scale entire score" },
    { kApplyPunctuationId, "checkBoxApplyPunctuation", "Apply punctuation" },
};
// The length rows: label, edit and unit label.
struct TFormatLength
{
    UINT labelId;
    const char* labelName;
    const char* labelText;
    UINT editId;
    const char* editName;
    UINT unitId;
    const char* unitName;
};
// Row 0 is the indent and rows 1 to 3 are the spacings. setupUi and ApplyEnabling both rely on
// that split, the latter to tie rows 1 to 3 to the spacing check box.
constexpr TFormatLength kFormatLengths[] = {
    { 2078, "labelIndent", "Indent of first system:", kIndentEditId, "lineEditIndent", 2079,
        "labelUnitIndent" },
    { 2083, "labelOverStaff", "Over staff:", kOverStaffEditId, "lineEditOverStaff", 2080,
        "labelUnitOverStaff" },
    { 2084, "labelBelowStaff", "Below staff:", kBelowStaffEditId, "lineEditBelowStaff", 2081,
        "labelUnitBelowStaff" },
    { 2085, "labelBetweenSystems", "Between systems:", kBetweenSystemsEditId, "lineEditBetweenSystems", 2082,
        "labelUnitBetweenSystems" },
};

struct FormatScoreForm
{
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CFormatScoreDlg"));
        pDialog->setWindowTitle(QStringLiteral("Format Score"));
        auto* pGrid = new QGridLayout(pDialog);
        // The next free grid row, shared by reference with the lambdas below, so the order of
        // their calls is the order of the rows on screen.
        int nRow = 0;
        auto addCheck = [&](int nIndex) {
            auto* pCheck = new QCheckBox(QString::fromLatin1(kFormatChecks[nIndex].text), pDialog);
            pCheck->setObjectName(QString::fromLatin1(kFormatChecks[nIndex].name));
            pGrid->addWidget(pCheck, nRow++, 0, 1, 3);
        };
        auto addLength = [&](const TFormatLength& row) {
            auto* pLabel = new QLabel(QString::fromLatin1(row.labelText), pDialog);
            pLabel->setObjectName(QString::fromLatin1(row.labelName));
            auto* pEdit = new QLineEdit(pDialog);
            pEdit->setObjectName(QString::fromLatin1(row.editName));
            // Only the initial text: DoDataExchange replaces it with m_strUnit whenever the
            // members are written to the widgets.
            auto* pUnit = new QLabel(QStringLiteral("inches"), pDialog);
            pUnit->setObjectName(QString::fromLatin1(row.unitName));
            pGrid->addWidget(pLabel, nRow, 0);
            pGrid->addWidget(pEdit, nRow, 1);
            pGrid->addWidget(pUnit, nRow++, 2);
        };
        // Unlike the other two helpers this one leaves nRow where it is, so that the caller can
        // add to the same row. The caller has to advance nRow itself, or the next widget lands on
        // top of this row.
        auto addSpin = [&](const char* pszName, const char* pszEditName, int nMin, int nMax) {
            auto* pEdit = new QLineEdit(pDialog);
            pEdit->setObjectName(QString::fromLatin1(pszEditName));
            auto* pSpin = new QSpinBox(pDialog);
            pSpin->setObjectName(QString::fromLatin1(pszName));
            pSpin->setRange(nMin, nMax);
            // Narrow on purpose of layout: the number is shown by the separate line edit, which
            // the factory pairs with this spin box.
            pSpin->setFixedWidth(22);
            pGrid->addWidget(pEdit, nRow, 1);
            pGrid->addWidget(pSpin, nRow, 2);
        };
        addCheck(0);
        addLength(kFormatLengths[0]);
        addCheck(1);
        for (int i = 1; i < 4; ++i)
            addLength(kFormatLengths[i]);
        addCheck(2);
        addSpin("spinBoxMeasures", "lineEditMeasures", 1, 10);
        // Closes the row that addSpin left open; for the scale row the percent label does it
        // instead.
        ++nRow;
        addCheck(3);
        addSpin("spinBoxScale", "lineEditScale", 10, 300);
        auto* pPercent = new QLabel(QStringLiteral("%"), pDialog);
        pPercent->setObjectName(QStringLiteral("labelPercent"));
        pGrid->addWidget(pPercent, nRow++, 3);
        auto* pOptimal = new QPushButton(QStringLiteral("Find Optimal"), pDialog);
        // This spelling is also used by the factory, ApplyEnabling and SelectFitToPage to find the
        // button. Changing it in one place alone would make findChild return null in the others.
        pOptimal->setObjectName(QStringLiteral("btnFingOptimal"));
        pGrid->addWidget(pOptimal, nRow++, 1);
        addCheck(4);
        auto* pFit = new QPushButton(QStringLiteral("Fit to page"), pDialog);
        pFit->setObjectName(QStringLiteral("btnFitToPage"));
        pGrid->addWidget(pFit, nRow++, 0);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, nRow, 0, 1, 4);
    }
};

// Looks a widget up by type and object name. The result is null before the window exists and when
// no child matches both, which is why the callers test it.
template <class Widget> Widget* FormatChild(const CDialog& dialog, const char* pszName)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->findChild<Widget*>(QString::fromLatin1(pszName)) : nullptr;
}

// A length as the dialog accepts it: digits, "," and "." with a "-" only in front.
bool IsRealText(const QString& text)
{
    // Surrounding blanks are ignored, and each character is judged by itself: "-1,5" passes, while
    // "1-5" fails because its "-" is at index 1. An empty text passes, as the loop has nothing to
    // reject.
    const QString trimmed = text.trimmed();
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (!(c.isDigit() || c == ',' || c == '.' || (c == '-' && i == 0)))
            return false;
    }
    return true;
}

// Moves one length between its edit and a member, in the direction given by m_bSaveAndValidate.
// Without the widget the member stays as it is.
void ExchangeLength(CDataExchange* pDX, const CDialog& dialog, const char* pszName, double& value)
{
    auto* pEdit = FormatChild<QLineEdit>(dialog, pszName);
    if (!pEdit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        // asprintf formats with a point whatever the locale. Only two decimals survive a round
        // trip through the edit: 1000 page units are 0.10936 inches, shown as "0.11", and come
        // back as int(0.11 * 9144) = 1005.
        pEdit->setText(QString::asprintf("%0.2f", value));
        return;
    }
    if (!IsRealText(pEdit->text())) {
        // Noted before Fail so that the control at fault is known when the exchange is given up.
        // As in MFC, Fail is relied on to leave by an exception, so the member keeps its former
        // value.
        pDX->m_pLastControl = pEdit;
        AfxMessageBox(AFX_IDP_PARSE_REAL, MB_OK);
        pDX->Fail();
    }
    // IsRealText lets a "," through as the decimal point, for users who type it so.
    value = LeadingDecimal(pEdit->text(), DECIMAL_COMMA_OR_POINT);
}

// The whole-number counterpart of ExchangeLength, used for the measures and the scale. It checks
// that the text is a number but not that it lies in the spin box's range.
void ExchangeInteger(CDataExchange* pDX, const CDialog& dialog, const char* pszName, int& value)
{
    auto* pEdit = FormatChild<QLineEdit>(dialog, pszName);
    if (!pEdit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pEdit->setText(QString::number(value));
        return;
    }
    bool bNumber = false;
    // toInt clears bNumber for an empty text, for a fraction such as "4.5" and for a number too
    // large for an int. It returns 0 in these cases, so the flag, not the value, has to decide.
    const int nValue = pEdit->text().trimmed().toInt(&bNumber);
    if (!bNumber) {
        pDX->m_pLastControl = pEdit;
        AfxMessageBox(AFX_IDP_PARSE_INT, MB_OK);
        pDX->Fail();
    }
    value = nValue;
}

} // namespace

// Builds the widgets first, then gives them their ids and connects their signals. The ids matter
// beyond the look of the form: DoDataExchange reaches the check boxes through them, while the
// edits are found by name.
template <> QMQtDialog* CFormatScoreDlgQtDialogFactory::operator()() const
{
    CFormatScoreDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<FormatScoreForm>(pDialog);
    for (const TFormatControl& check : kFormatChecks) {
        auto* pCheck = pWindow->findChild<QCheckBox*>(QString::fromLatin1(check.name));
        CWnd::SetControlId(pCheck, check.id);
        // pDialog is the context object of the connection, so Qt drops the connection when the
        // dialog object is destroyed and the captured pointer isn't used after that.
        QObject::connect(pCheck, &QCheckBox::toggled, pDialog,
            GuardedSlot("OnCheckChanged", [pDialog](bool) { pDialog->OnCheckChanged(); }));
    }
    for (const TFormatLength& row : kFormatLengths) {
        CWnd::SetControlId(pWindow->findChild<QWidget*>(QString::fromLatin1(row.labelName)), row.labelId);
        CWnd::SetControlId(pWindow->findChild<QWidget*>(QString::fromLatin1(row.editName)), row.editId);
        CWnd::SetControlId(pWindow->findChild<QWidget*>(QString::fromLatin1(row.unitName)), row.unitId);
    }
    auto* pMeasures = pWindow->findChild<QSpinBox*>(QStringLiteral("spinBoxMeasures"));
    auto* pScale = pWindow->findChild<QSpinBox*>(QStringLiteral("spinBoxScale"));
    CWnd::SetControlId(pMeasures, kMeasuresSpinId);
    CWnd::SetControlId(pScale, kScaleSpinId);
    CWnd::SetControlId(pWindow->findChild<QWidget*>(QStringLiteral("lineEditMeasures")), kMeasuresEditId);
    CWnd::SetControlId(pWindow->findChild<QWidget*>(QStringLiteral("lineEditScale")), kScaleEditId);
    // Makes the separate edit and the spin box act as one field. DoDataExchange then only has to
    // deal with the edit.
    PairSpinWithEdit(pMeasures, pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditMeasures")));
    PairSpinWithEdit(pScale, pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditScale")));
    auto* pOptimal = pWindow->findChild<QPushButton*>(QStringLiteral("btnFingOptimal"));
    CWnd::SetControlId(pOptimal, kFindOptimalId);
    QObject::connect(pOptimal, &QPushButton::clicked, pDialog,
        GuardedSlot("OnFindOptimal", [pDialog] { pDialog->OnFindOptimal(); }));
    // Ends the dialog with its own result and does not collect the fields first, so the members
    // keep what the last exchange stored. FormatScoreWithDialog applies nothing for this result
    // and returns it to its caller.
    QObject::connect(pWindow->findChild<QPushButton*>(QStringLiteral("btnFitToPage")), &QPushButton::clicked,
        pDialog, GuardedSlot("OnFitToPage", [pDialog] { pDialog->EndDialog(CFormatScoreDlg::kFitToPage); }));
    return pWindow;
}

CFormatScoreDlg::CFormatScoreDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // Only registers the factory; the widgets come into being when the window is created. Until
    // then FormatChild returns null.
    RegisterUiFactory(this, CFormatScoreDlgQtDialogFactory(this));
}

CFormatScoreDlg::~CFormatScoreDlg()
{
    // Called from this destructor rather than left to the base class, so the members that the
    // connected slots use still exist at this point.
    DestroyOnDelete();
}

// The base call comes first because, as in MFC, it writes the members to the widgets. After that
// the fields are enabled to match the flags the caller has set.
BOOL CFormatScoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyEnabling();
    return TRUE;
}

// Runs in both directions. The check boxes precede the numbers, so on the way in the flags are
// already stored if a number then fails to parse, and ApplyEnabling can still follow the boxes.
void CFormatScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kSetMeasuresId), m_bSetMeasures);
    DDX_Check(pDX, int(kApplyPunctuationId), m_bApplyPunctuation);
    DDX_Check(pDX, int(kSetIndentsId), m_bSetIndents);
    DDX_Check(pDX, int(kSetSpacingId), m_bSetSpacing);
    DDX_Check(pDX, int(kScaleScoreId), m_bScaleScore);
    ExchangeInteger(pDX, *this, "lineEditMeasures", m_nMeasures);
    ExchangeLength(pDX, *this, "lineEditIndent", m_fIndent);
    ExchangeLength(pDX, *this, "lineEditOverStaff", m_fOverStaff);
    ExchangeLength(pDX, *this, "lineEditBelowStaff", m_fBelowStaff);
    ExchangeLength(pDX, *this, "lineEditBetweenSystems", m_fBetweenSystems);
    ExchangeInteger(pDX, *this, "lineEditScale", m_nScale);
    // The unit labels are output only. They follow m_strUnit, which FormatScoreWithDialog sets
    // together with the factor for the lengths.
    if (!pDX->m_bSaveAndValidate) {
        for (const TFormatLength& row : kFormatLengths) {
            if (auto* pUnit = FormatChild<QLabel>(*this, row.unitName))
                pUnit->setText(m_strUnit.ToQString());
        }
    }
}

// Enables each group of fields according to its flag. It reads the members, not the boxes, so they
// have to be current. The punctuation box has no fields and therefore doesn't appear here.
void CFormatScoreDlg::ApplyEnabling()
{
    auto enable = [this](const char* pszName, bool bEnable) {
        if (auto* pWidget = FormatChild<QWidget>(*this, pszName))
            pWidget->setEnabled(bEnable);
    };
    for (const char* pszName : { "lineEditMeasures", "spinBoxMeasures" })
        enable(pszName, m_bSetMeasures != 0);
    for (const char* pszName : { "lineEditIndent", "labelIndent", "labelUnitIndent" })
        enable(pszName, m_bSetIndents != 0);
    // Rows 1 to 3 are the spacings; row 0, the indent, has its own flag and was handled above.
    for (int i = 1; i < 4; ++i) {
        enable(kFormatLengths[i].editName, m_bSetSpacing != 0);
        enable(kFormatLengths[i].labelName, m_bSetSpacing != 0);
        enable(kFormatLengths[i].unitName, m_bSetSpacing != 0);
    }
    for (const char* pszName : { "lineEditScale", "spinBoxScale", "btnFingOptimal", "labelPercent" })
        enable(pszName, m_bScaleScore != 0);
}

void CFormatScoreDlg::OnCheckChanged()
{
    // Fetches the new state of the boxes, which ApplyEnabling needs. All fields are read along
    // with it, so a number that can't be parsed is reported at this point as well.
    UpdateData(TRUE);
    ApplyEnabling();
}

void CFormatScoreDlg::OnFindOptimal()
{
    // Collects what has been typed so far. Without this, the UpdateData(FALSE) below would
    // overwrite unsaved edits with older member values.
    UpdateData(TRUE);
    m_nScale = m_nOptimalScale;
    UpdateData(FALSE);
}

// Goes through the widgets when they exist, so that the dialog shows the choice. The box has to be
// checked before the click: its toggled signal leads to ApplyEnabling, and Qt ignores click() on a
// disabled button.
void CFormatScoreDlg::SelectFitToPage()
{
    if (auto* pCheck = FormatChild<QCheckBox>(*this, "checkBoxScaleScore"))
        pCheck->setChecked(true);
    // Set directly too, because without a window there is no box to carry the value into the
    // member. The else branch below covers the scale in the same way.
    m_bScaleScore = 1;
    if (auto* pButton = FormatChild<QPushButton>(*this, "btnFingOptimal"))
        pButton->click();
    else
        m_nScale = m_nOptimalScale;
}

// The widest and the tallest value may come from different pages, so one scale suits them all. For
// 80000 by 100000 the quotients are 6840000 / 80000 = 85 and 9144000 / 100000 = 91, and the result
// is 85. The division rounds down, so the scaled size doesn't exceed the limit. Small pages give
// more than 100: 34200 by 45720 gives 200.
int OptimalScoreScale(const std::vector<std::pair<int, int>>& printableSizes)
{
    int nWidest = 0;
    int nTallest = 0;
    for (const auto& [nWidth, nHeight] : printableSizes) {
        // A page with nothing printable would divide by zero or scale negatively.
        if (nWidth <= 0 || nHeight <= 0)
            continue;
        nWidest = std::max(nWidest, nWidth);
        nTallest = std::max(nTallest, nHeight);
    }
    // Both maxima are raised only by pages with two positive sizes, so testing one of them
    // protects both divisions below.
    if (nWidest == 0)
        return 100;
    return std::min(6840000 / nWidest, 9144000 / nTallest);
}

// Gathers the printable size of each page that exists and leaves the choice to the overload above,
// which also deals with an empty list.
int OptimalScoreScale(const CScore& score)
{
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < score.GetPageCount(); ++i) {
        if (const CZAVPage* pPage = score.GetPage(i))
            sizes.emplace_back(
                pPage->GetTemplate().GetPrintableWidth(), pPage->GetTemplate().GetPrintableHeight());
    }
    return OptimalScoreScale(sizes);
}

// Works through the five optional steps in a fixed order, driven by the dialog's members alone, so
// the window need not exist. The lengths are multiplied by nFactor and cut to whole page units:
// 0.5 with 9144 becomes 4572, with 3600 it becomes 1800.
void ApplyFormatScore(CScore& score, CPart& part, const CFormatScoreDlg& dialog, int nFactor,
    CEditTransaction& transaction, CProgressInterface* pProgress)
{
    // Has to equal the number of stepDone calls below. They are made for skipped steps too, so the
    // progress runs to its end whichever boxes are checked.
    constexpr int kFormatSteps = 5;
    const auto stepDone = [pProgress] {
        if (pProgress)
            pProgress->StepBy(1);
    };
    if (pProgress) {
        pProgress->SetTextById(kIdsFormatScore);
        pProgress->BeginSteps(kFormatSteps);
    }
    // Joins the edits below into one undo step. It also opens inside the group of
    // FormatScoreWithDialog when the steps run as a task.
    CEditGroup group(&transaction, kIdsFormatScore);
    if (dialog.m_bSetIndents)
        part.SetFirstSystemIndent(&transaction, int(dialog.m_fIndent * nFactor));
    stepDone();
    if (dialog.m_bSetMeasures)
        part.SetMeasuresPerLine(&transaction, dialog.m_nMeasures);
    stepDone();
    if (dialog.m_bSetSpacing)
        part.ResetBarParams(&transaction, int(dialog.m_fBetweenSystems * nFactor),
            int(dialog.m_fOverStaff * nFactor), int(dialog.m_fBelowStaff * nFactor));
    stepDone();
    if (dialog.m_bScaleScore)
        score.ScaleScore(&transaction, dialog.m_nScale);
    stepDone();
    if (dialog.m_bApplyPunctuation)
        part.ApplyPunctuation(&transaction);
    stepDone();
    // Belongs to no check box: a non-zero parameter 0 is reset through the transaction on every
    // run. The test avoids recording a change where there is nothing to reset.
    if (score.GetParam(0))
        score.ChangeParam(&transaction, 0, 0);
    if (pProgress)
        pProgress->EndSteps();
}

INT_PTR FormatScoreWithDialog(CScore& score, CPart& part, int nCurrentBar, const CZAVStaff* pCurrentStaff,
    CEditTransaction& transaction, CFormatScoreDlg& dialog, const TFormatTaskRunner& runTask)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const bool bCentimetres = pSettings && pSettings->GetDialogInt(kFormatUnitSetting) != 0;
    // Page units per unit of length: 9144 to the inch, and 9144 / 2.54 = 3600 to the centimetre.
    // The same factor divides when the dialog is filled and multiplies when it is applied; mixing
    // the two would change every length.
    const int nFactor = bCentimetres ? 3600 : 9144;
    dialog.m_strUnit = GetResourceString(bCentimetres ? 52001 : 52000);
    CSystemManager* pManager = part.GetSystemManager();
    // A negative bar number counts as bar 0, here and in the search for the line.
    CSystem* pBar = pManager ? pManager->GetSystem(std::max(nCurrentBar, 0)) : nullptr;
    const CZAVSystem* pLine = part.FindLineOfBar(std::max(nCurrentBar, 0));
    if (pLine) {
        dialog.m_nMeasures = pLine->GetBarCount();
        // When the bar's line is known, the spacing is read from the line's first bar instead of
        // the current one.
        pBar = pLine->GetFirstBar();
    }
    // The indent is taken from the part's very first system, not from the current line, as it is
    // the first system's indent that ApplyFormatScore sets.
    if (pManager && pManager->GetFirstSystem())
        dialog.m_fIndent = double(pManager->GetFirstSystem()->GetParam(1)) / nFactor;
    if (pBar) {
        dialog.m_fBetweenSystems = double(pBar->GetParam(0)) / nFactor;
        // Each staff keeps spacings of its own; without a current staff the line's first one.
        if (!pCurrentStaff && pLine)
            pCurrentStaff = pLine->GetFirstStaff();
        // Without any staff the bar's own measure 0 supplies the spacings. If there is no measure
        // either, the dialog keeps the values it came with.
        const CMeasure* pMeasure = pCurrentStaff ? pCurrentStaff->GetFirstMeasure() : pBar->GetMeasure(0);
        if (pMeasure) {
            dialog.m_fOverStaff = double(pMeasure->GetSpaceAbove()) / nFactor;
            dialog.m_fBelowStaff = double(pMeasure->GetSpaceBelow()) / nFactor;
        }
    }
    // Computed before the dialog opens, since "Find Optimal" and SelectFitToPage only copy this
    // number and have no access to the score.
    dialog.m_nOptimalScale = OptimalScoreScale(score);
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        if (runTask) {
            // The step closes here, on the caller's thread, not in the task's.
            CEditGroup group(&transaction, kIdsFormatScore);
            // The task captures local variables by reference, so runTask has to be done with it
            // before returning. Its answer isn't used here.
            runTask([&](CProgressInterface& progress) {
                ApplyFormatScore(score, part, dialog, nFactor, transaction, &progress);
                return true;
            });
        } else
            ApplyFormatScore(score, part, dialog, nFactor, transaction);
        // Follows both ways of applying, once the undo group is closed. It gets no transaction, so
        // the new line breaks are not recorded through the one used above.
        part.BreakIntoLines();
    }
    return nResult;
}

} // namespace qm
