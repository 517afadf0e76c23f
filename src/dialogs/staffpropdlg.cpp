/*
 * Shows and collects the choices for one staff: visibility, staff type with its percussion map or
 * tuning, line spacing, measures per line and the scope they apply to. FillStaffPropDlg copies the
 * staff's state into the dialog's members and has to run before the dialog opens. While it is
 * open, the handlers read the controls directly, and RefreshEnabledStates decides which of them
 * can be used. The show/hide choice, the drum set and the tuning go into members at once; the
 * other values follow when OnOK runs the exchange. The staff itself is only read here.
 */
#include "dialogs/staffpropdlg.h"

#include "framework/core/controlnotify.h"

#include "dialogs/custtabdlg.h"
#include "dialogs/drumsetdlg.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/symbols/clefchunk.h"
#include "settings/propertiesowner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// The staff type combo is filled in this order and its index is used directly as an index here, so
// rows and combo items must stay aligned. The last column is 0 for melody, 1 for percussion and 2
// for tablature. Custom TAB has -1 lines, which marks it as having no fixed line count. "2-line
// percussion" has 3 lines and differs from the "3-line" row only in the third value, 2 instead of
// 0.
constexpr TStaffType kStaffTypes[STAFF_TYPE_COUNT] = {
    { "5-line melody (default)", 5, 32768, 0, 0 },
    { "6-string Guitar TAB", 6, 32767, 0, 2 },
    { "5-string Guitar TAB", 5, 32768, 0, 2 },
    { "4-string Guitar TAB", 4, 32769, 0, 2 },
    { "Custom TAB", -1, 32769, 0, 2 },
    { "1-line percussion", 1, 32772, 0, 1 },
    { "2-line percussion", 3, 32770, 2, 1 },
    { "3-line percussion", 3, 32770, 0, 1 },
    { "4-line percussion", 4, 32769, 0, 1 },
    { "5-line percussion", 5, 32768, 0, 1 },
};
// The combo's index is compared with the kScope constants, so this order has to agree with them.
constexpr const char* kStaffScopes[]
    = { "All parts in all systems", "Entire part", "System+", "Current staffline or system" };
constexpr UINT kStaffHideQuestionId = 52037;
constexpr UINT kStaffHideCheckId = 124;
constexpr int kStaffTypedLimit = 999999;

QString StaffPropTr(const char* lpszText)
{
    return QCoreApplication::translate("CStaffPropDlg", lpszText);
}

// Holds the dialog's widgets. They are children of the window and are deleted with it, so other
// code fetches the form anew through StaffPropFormOf instead of keeping pointers.
struct StaffPropForm
{
    QLabel* partName = nullptr;
    QCheckBox* visibility = nullptr;
    QRadioButton* hideStaff = nullptr;
    QRadioButton* showStaff = nullptr;
    QCheckBox* applyType = nullptr;
    QComboBox* staffType = nullptr;
    QPushButton* percussionMap = nullptr;
    QPushButton* customTab = nullptr;
    QCheckBox* convertFingerings = nullptr;
    QCheckBox* lineSpacing = nullptr;
    QPushButton* openSpacing = nullptr;
    QCheckBox* setMeasures = nullptr;
    QMQtSpinBox* measuresSpin = nullptr;
    QComboBox* scope = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CStaffPropDlg"));
        pDialog->setWindowTitle(StaffPropTr("Staff properties"));
        auto* pGrid = new QGridLayout(pDialog);
        // Row counter of the grid: the last widget placed in a row uses nRow++, so a widget added
        // to a row has to go before that call.
        int nRow = 0;
        pGrid->addWidget(new QLabel(StaffPropTr("Part name:"), pDialog), nRow, 0);
        // Placeholder text; the exchange replaces it with m_strPartName.
        partName = new QLabel(StaffPropTr("Static"), pDialog);
        partName->setObjectName(QStringLiteral("partName"));
        pGrid->addWidget(partName, nRow++, 1, 1, 2);
        visibility = new QCheckBox(StaffPropTr("Visibility"), pDialog);
        visibility->setObjectName(QStringLiteral("visibility"));
        hideStaff = new QRadioButton(StaffPropTr("Hide Staff"), pDialog);
        hideStaff->setObjectName(QStringLiteral("hideStaff"));
        showStaff = new QRadioButton(StaffPropTr("Show Staff"), pDialog);
        showStaff->setObjectName(QStringLiteral("showStaff"));
        auto* pGroup = new QButtonGroup(pDialog);
        pGroup->addButton(hideStaff);
        pGroup->addButton(showStaff);
        pGrid->addWidget(visibility, nRow, 0);
        pGrid->addWidget(hideStaff, nRow, 1);
        pGrid->addWidget(showStaff, nRow++, 2);
        applyType = new QCheckBox(StaffPropTr("Apply staff type"), pDialog);
        applyType->setObjectName(QStringLiteral("applyType"));
        staffType = new QComboBox(pDialog);
        staffType->setObjectName(QStringLiteral("staffType"));
        for (const TStaffType& type : kStaffTypes)
            staffType->addItem(StaffPropTr(type.text));
        pGrid->addWidget(applyType, nRow, 0);
        pGrid->addWidget(staffType, nRow++, 1, 1, 2);
        percussionMap = new QPushButton(StaffPropTr("Percussion Map..."), pDialog);
        percussionMap->setObjectName(QStringLiteral("percussionMap"));
        customTab = new QPushButton(StaffPropTr("Custom TAB Setup..."), pDialog);
        customTab->setObjectName(QStringLiteral("customTab"));
        convertFingerings = new QCheckBox(StaffPropTr("Convert fingerings"), pDialog);
        convertFingerings->setObjectName(QStringLiteral("convertFingerings"));
        pGrid->addWidget(percussionMap, nRow, 0);
        pGrid->addWidget(customTab, nRow, 1);
        pGrid->addWidget(convertFingerings, nRow++, 2);
        lineSpacing = new QCheckBox(StaffPropTr("Apply current line spacing"), pDialog);
        lineSpacing->setObjectName(QStringLiteral("lineSpacing"));
        openSpacing = new QPushButton(StaffPropTr("Open Line/Staff Spacing"), pDialog);
        openSpacing->setObjectName(QStringLiteral("openSpacing"));
        pGrid->addWidget(lineSpacing, nRow, 0, 1, 2);
        pGrid->addWidget(openSpacing, nRow++, 2);
        setMeasures = new QCheckBox(StaffPropTr("Set number of measures"), pDialog);
        setMeasures->setObjectName(QStringLiteral("setMeasures"));
        measuresSpin = new QMQtSpinBox(pDialog);
        measuresSpin->setObjectName(QStringLiteral("measuresSpin"));
        pGrid->addWidget(setMeasures, nRow, 0, 1, 2);
        pGrid->addWidget(measuresSpin, nRow++, 2);
        pGrid->addWidget(new QLabel(StaffPropTr("Apply to:"), pDialog), nRow, 0);
        scope = new QComboBox(pDialog);
        scope->setObjectName(QStringLiteral("scope"));
        for (const char* lpszScope : kStaffScopes)
            scope->addItem(StaffPropTr(lpszScope));
        pGrid->addWidget(scope, nRow++, 1, 1, 2);
        // Push buttons in a QDialog are auto-default unless told otherwise, so without this the
        // Enter key could press one of these three instead of OK.
        for (QPushButton* pButton : { percussionMap, customTab, openSpacing })
            pButton->setAutoDefault(false);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pGrid->addWidget(buttonBox, nRow, 0, 1, 3);
    }
};

// Gives null when the dialog has no window or the window carries no such form, so callers test the
// result before touching a control.
StaffPropForm* StaffPropFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<StaffPropForm>() : nullptr;
}

// The staff's measure in bar nFirstBar when the current line shows the staff, else its first
// visible one, else its first.
const CMeasure* StaffPropMeasure(const CStaff& staff, int nFirstBar, bool bLaidOut)
{
    // With bLaidOut set, a bar for which the staff has no measure gives null here and falls
    // through to the search below.
    if (const CMeasure* pMeasure = bLaidOut ? staff.GetMeasure(nFirstBar) : nullptr)
        return pMeasure;
    for (int b = 0; b < staff.GetMeasureCount(); ++b) {
        if (staff.GetMeasure(b) && staff.GetMeasure(b)->IsVisible())
            return staff.GetMeasure(b);
    }
    // Reached when no measure is visible, as for a staff that is hidden throughout. The result can
    // be null, which FillStaffPropDlg checks.
    return staff.GetMeasure(0);
}

} // namespace

// Takes a combo index without a prior check: -1, a combo with no selection, gives row 0, and an
// index past the end gives the last row.
const TStaffType& GetStaffType(int nIndex)
{
    return kStaffTypes[std::clamp(nIndex, 0, STAFF_TYPE_COUNT - 1)];
}

// Returns the first row in which all four values agree, else nCurrent. For example 3, 32770, 2 and
// kind 1 give index 6, "2-line percussion", while a third value of 0 gives index 7.
int FindStaffType(int nLines, int nLineOffset, int nThird, int nKind, int nCurrent)
{
    for (int i = 0; i < STAFF_TYPE_COUNT; ++i) {
        const TStaffType& type = kStaffTypes[i];
        if (type.lines == nLines && type.lineOffset == nLineOffset && type.third == nThird
            && type.kind == nKind)
            return i;
    }
    return nCurrent;
}

CStaffPropDlg::CStaffPropDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<StaffPropForm>(this);
        StaffPropForm* f = pWindow->GetFormUi<StaffPropForm>();
        if (!f)
            return pWindow;
        SetControlId(f->partName, IDC_PART_NAME);
        SetControlId(f->visibility, IDC_VISIBILITY);
        SetControlId(f->hideStaff, IDC_HIDE);
        SetControlId(f->showStaff, IDC_SHOW);
        SetControlId(f->applyType, IDC_APPLY_TYPE);
        SetControlId(f->staffType, IDC_TYPE);
        SetControlId(f->percussionMap, IDC_PERCUSSION_MAP);
        SetControlId(f->customTab, IDC_CUSTOM_TAB);
        SetControlId(f->convertFingerings, IDC_CONVERT_FINGERINGS);
        SetControlId(f->lineSpacing, IDC_LINE_SPACING);
        SetControlId(f->openSpacing, IDC_OPEN_SPACING);
        SetControlId(f->setMeasures, IDC_SET_MEASURES);
        SetControlId(f->measuresSpin, IDC_MEASURES_SPIN);
        // The spin box and its inner line edit have separate ids; the exchange reads and writes
        // the number through the line edit's.
        SetControlId(f->measuresSpin->GetLineEdit(), IDC_MEASURES);
        SetControlId(f->scope, IDC_SCOPE);
        // Connects a button to a member handler through GuardedSlot, with the handler's name as
        // context. The clicked signal comes from a click and not from setChecked, so handlers can
        // set the radio buttons without calling themselves again.
        const auto clicked
            = [this](QAbstractButton* pButton, const char* lpszContext, void (CStaffPropDlg::*handler)()) {
                  QObject::connect(pButton, &QAbstractButton::clicked, this,
                      GuardedSlot(lpszContext, [this, handler](bool) { (this->*handler)(); }));
              };
        clicked(f->visibility, "RefreshEnabledStates", &CStaffPropDlg::RefreshEnabledStates);
        clicked(f->lineSpacing, "RefreshEnabledStates", &CStaffPropDlg::RefreshEnabledStates);
        clicked(f->setMeasures, "RefreshEnabledStates", &CStaffPropDlg::RefreshEnabledStates);
        clicked(f->applyType, "OnApplyTypeClicked", &CStaffPropDlg::OnApplyTypeClicked);
        clicked(f->hideStaff, "OnHideStaff", &CStaffPropDlg::OnHideStaff);
        clicked(f->showStaff, "OnShowStaff", &CStaffPropDlg::OnShowStaff);
        clicked(f->percussionMap, "OnPercussionMap", &CStaffPropDlg::OnPercussionMap);
        clicked(f->customTab, "OnCustomTab", &CStaffPropDlg::OnCustomTab);
        clicked(f->openSpacing, "OnOpenSpacing", &CStaffPropDlg::OnOpenSpacing);
        // QComboBox emits activated when the user picks an item, not when code sets the index, so
        // filling the controls does not count as touching the scope.
        QObject::connect(f->scope, QOverload<int>::of(&QComboBox::activated), this,
            GuardedSlot("OnScopeChanged", [this](int) { OnScopeChanged(); }));
        QObject::connect(f->staffType, QOverload<int>::of(&QComboBox::activated), this,
            GuardedSlot("OnStaffTypeChanged", [this](int) { OnStaffTypeChanged(); }));
        return pWindow;
    });
}

CStaffPropDlg::~CStaffPropDlg()
{
    DestroyOnDelete();
}

// Closes without running the exchange, so edits in the check boxes, combos and measure count do
// not reach the members. What the handlers stored directly, such as m_nShow or the drum set, stays
// changed.
void CStaffPropDlg::OnOpenSpacing()
{
    EndDialog(kOpenSpacing);
}

void CStaffPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(IDC_PART_NAME), m_strPartName);
    DDX_Check(pDX, int(IDC_VISIBILITY), m_bVisibility);
    DDX_Check(pDX, int(IDC_APPLY_TYPE), m_bApplyType);
    DDX_Check(pDX, int(IDC_CONVERT_FINGERINGS), m_bConvertFingerings);
    DDX_Check(pDX, int(IDC_LINE_SPACING), m_bLineSpacing);
    DDX_Check(pDX, int(IDC_SET_MEASURES), m_bSetMeasures);
    DDX_CBIndex(pDX, int(IDC_TYPE), m_nStaffType);
    DDX_CBIndex(pDX, int(IDC_SCOPE), m_nScope);
    DDX_Text(pDX, int(IDC_MEASURES), m_nMeasuresPerLine);
    // Has to follow the DDX call for the same control directly, since a failed check refers to the
    // control exchanged last.
    DDV_MinMaxInt(pDX, m_nMeasuresPerLine, 1, 20);
    // The radio buttons are only written here. Nothing is read back, because OnHideStaff and
    // OnShowStaff keep m_nShow up to date with each click.
    if (StaffPropForm* f = StaffPropFormOf(*this); f && !pDX->m_bSaveAndValidate) {
        f->showStaff->setChecked(m_nShow == 1);
        f->hideStaff->setChecked(m_nShow != 1);
    }
}

BOOL CStaffPropDlg::OnInitDialog()
{
    // The box steps within 1-20 but holds what is typed, so that the exchange can refuse it with
    // the message that names the limits.
    if (StaffPropForm* f = StaffPropFormOf(*this))
        f->measuresSpin->setRange(-kStaffTypedLimit, kStaffTypedLimit);
    CDialog::OnInitDialog();
    if (StaffPropForm* f = StaffPropFormOf(*this))
        f->applyType->setEnabled(false);
    // Records the type the dialog opened with, before the user can pick another.
    // RefreshEnabledStates reads it, so it has to be set before the call below.
    m_bWasTablature = GetStaffType(m_nStaffType).kind == 2;
    RefreshEnabledStates();
    return TRUE;
}

// Works from the controls and not from the members, which lag behind until the next UpdateData. It
// can run after any change, and it needs the controls filled first.
void CStaffPropDlg::RefreshEnabledStates()
{
    StaffPropForm* f = StaffPropFormOf(*this);
    if (!f)
        return;
    const bool bVisibility = f->visibility->isChecked();
    const bool bApplyType = f->applyType->isChecked();
    const int nScope = f->scope->currentIndex();
    const TStaffType& type = GetStaffType(f->staffType->currentIndex());
    f->lineSpacing->setEnabled(m_bLineSpacingAvailable);
    // Hiding is not offered for all parts in all systems; the block at the end of this method also
    // moves the choice to Show in that case.
    f->hideStaff->setEnabled(bVisibility && nScope != kScopeAllStaves);
    f->showStaff->setEnabled(bVisibility);
    f->measuresSpin->setEnabled(f->setMeasures->isChecked());
    f->staffType->setEnabled(bApplyType);
    // Fingerings can be converted only from tablature to tablature: the staff must have opened
    // with a TAB type and the selected type must be one too.
    f->convertFingerings->setEnabled(bApplyType && m_bWasTablature && type.kind == 2);
    // Depends on the selected type alone, so a percussion staff's map can be edited without
    // applying a type.
    f->percussionMap->setEnabled(type.kind == 1);
    // Custom TAB is the one row with a negative line count, so the fixed 4-, 5- and 6-string types
    // leave this button disabled.
    f->customTab->setEnabled(type.lines < 0 && bApplyType);
    // Covers the case where Visibility is ticked after this scope was chosen. m_nShow is set
    // together with the button, because setChecked does not run OnShowStaff.
    if (nScope == kScopeAllStaves && bVisibility) {
        m_nShow = 1;
        f->showStaff->setChecked(true);
    }
}

// Marks the scope as the user's own choice, after which OnStaffTypeChanged leaves it alone.
// Choosing all staves selects Show even while Visibility is unticked, and going back to a narrower
// scope does not restore an earlier Hide.
void CStaffPropDlg::OnScopeChanged()
{
    m_bScopeTouched = true;
    StaffPropForm* f = StaffPropFormOf(*this);
    if (f && f->scope->currentIndex() == kScopeAllStaves) {
        m_nShow = 1;
        f->showStaff->setChecked(true);
    }
    RefreshEnabledStates();
}

// Until the user has picked a scope, changing the type moves it to the entire part. The signals
// are blocked during that move so that it triggers nothing else.
void CStaffPropDlg::OnStaffTypeChanged()
{
    StaffPropForm* f = StaffPropFormOf(*this);
    if (f && !m_bScopeTouched) {
        CSignalBlocker blocker(f->scope);
        f->scope->setCurrentIndex(kScopeEntirePart);
    }
    RefreshEnabledStates();
}

void CStaffPropDlg::OnApplyTypeClicked()
{
    RefreshEnabledStates();
    OnStaffTypeChanged();
}

// Stores the choice at once, because the exchange never reads the radio buttons; OnOK relies on
// this value for its question.
void CStaffPropDlg::OnHideStaff()
{
    m_nShow = 0;
    if (StaffPropForm* f = StaffPropFormOf(*this))
        f->hideStaff->setChecked(true);
}

void CStaffPropDlg::OnShowStaff()
{
    m_nShow = 1;
    if (StaffPropForm* f = StaffPropFormOf(*this))
        f->showStaff->setChecked(true);
}

void CStaffPropDlg::OnPercussionMap()
{
    StaffPropForm* f = StaffPropFormOf(*this);
    if (!f)
        return;
    // Uses the type now selected in the combo, as m_nStaffType keeps its earlier value until the
    // next exchange.
    const TStaffType& type = GetStaffType(f->staffType->currentIndex());
    if (type.kind != 1)
        return;
    CDrumSetDlg dialog;
    dialog.m_staffSet = m_drumSet;
    // A type with a nonzero third value has one line more than its name says: "2-line percussion"
    // has 3 and passes 2, while "3-line percussion" has 3 and passes 3.
    dialog.m_nLines = type.third != 0 ? type.lines - 1 : type.lines;
    if (dialog.DoModal() == IDOK) {
        m_drumSet = dialog.m_staffSet;
        // Set on every OK of the map dialog, even if the set comes back the same. Cancel leaves
        // both the set and the flag as they were.
        m_bDrumSetChanged = true;
    }
}

// Edits a copy of the tuning, which replaces m_tuning only on OK. Any tablature type passes the
// test, although the button itself is enabled only for Custom TAB.
void CStaffPropDlg::OnCustomTab()
{
    StaffPropForm* f = StaffPropFormOf(*this);
    if (!f || GetStaffType(f->staffType->currentIndex()).kind != 2)
        return;
    CCustTabDlg dialog;
    dialog.m_tuning = m_tuning;
    if (dialog.DoModal() == IDOK)
        m_tuning = dialog.m_tuning;
}

void CStaffPropDlg::OnOK()
{
    // Comes first so that m_bVisibility is current for the question below and a measure count
    // outside 1-20 keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    IPropertiesOwner* pSettings = GetSettingsApp();
    // Asked only when the staff is really to be hidden and the stored setting still wants the
    // warning. Without a settings object the dialog closes unasked.
    if (m_bVisibility && m_nShow == 0 && pSettings && pSettings->GetDialogBool(kHideWarningSetting)) {
        CCheckedMessageBox box(this);
        const int nAnswer = box.DoMessageBoxIds(
            0xE000, kStaffHideQuestionId, kStaffHideCheckId, MB_YESNO | MB_ICONINFORMATION, 0);
        // Stored before the answer is looked at, so ticking the box turns the warning off even
        // when the answer is No.
        if (box.m_nCheck)
            pSettings->SetDialogBool(kHideWarningSetting, false);
        if (nAnswer == IDNO)
            return;
    }
    CDialog::OnOK();
}

// Copies the staff's state into the dialog. It must run before the dialog opens, since
// OnInitDialog takes the original type from m_nStaffType. bLaidOut says whether the current line
// shows the staff; it sets the initial show/hide choice and whether line spacing is offered.
void FillStaffPropDlg(CStaffPropDlg& dialog, const CStaff& staff, int nFirstBar, bool bLaidOut)
{
    dialog.m_strPartName = staff.GetName();
    dialog.m_nShow = bLaidOut ? 1 : 0;
    dialog.m_bLineSpacingAvailable = bLaidOut;
    dialog.m_nMeasuresPerLine = 4;
    dialog.m_drumSet = staff.GetDrumSet();
    const CMeasure* pMeasure = StaffPropMeasure(staff, nFirstBar, bLaidOut);
    // Row 0 stands for a staff that is neither percussion nor tablature, and also for one without
    // measures, where the tuning stays untouched as well.
    dialog.m_nStaffType = 0;
    if (!pMeasure)
        return;
    const int nLines = pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT);
    const int nOffset = pMeasure->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP);
    const int nThird = pMeasure->GetParam(CMeasure::PARAM_HIDDEN_LINES);
    if (staff.IsPercussion()) {
        dialog.m_nStaffType = FindStaffType(nLines, nOffset, nThird, 1, 0);
    } else if (staff.IsTablature()) {
        const CClefChunk* pClef = pMeasure->GetStartClef();
        // String pitches in the start clef mean a custom tuning, even if the line count would
        // match one of the fixed TAB types. Without them the measure's values are looked up, with
        // row 0 as the fallback.
        dialog.m_nStaffType = pClef && !pClef->GetStringPitches().empty()
            ? STAFF_TYPE_CUSTOM_TAB
            : FindStaffType(nLines, nOffset, nThird, 2, 0);
        // Filled for each tablature staff, not just a custom one. The clamp keeps the loop inside
        // the pitches array.
        dialog.m_tuning.stringCount = std::clamp(nLines, 1, TCustomTabTuning::MAX_STRINGS);
        // The dialog's order is the reverse of the measure's: with 6 strings, pitches[0] comes
        // from string 5 and pitches[5] from string 0.
        for (int s = 0; s < dialog.m_tuning.stringCount; ++s)
            dialog.m_tuning.pitches[s] = pMeasure->GetStringPitch(dialog.m_tuning.stringCount - 1 - s, 0);
    }
}

// These entries name the same handlers that the constructor connects to the widgets' signals, so
// renaming a handler means changing both places.
BEGIN_MESSAGE_MAP(CStaffPropDlg, CDialog)
ON_COMMAND(IDC_VISIBILITY, RefreshEnabledStates)
ON_COMMAND(IDC_LINE_SPACING, RefreshEnabledStates)
ON_COMMAND(IDC_SET_MEASURES, RefreshEnabledStates)
ON_CONTROL(CBN_SELCHANGE, IDC_SCOPE, OnScopeChanged)
ON_CONTROL(CBN_SELCHANGE, IDC_TYPE, OnStaffTypeChanged)
ON_COMMAND(IDC_APPLY_TYPE, OnApplyTypeClicked)
ON_COMMAND(IDC_HIDE, OnHideStaff)
ON_COMMAND(IDC_SHOW, OnShowStaff)
ON_COMMAND(IDC_PERCUSSION_MAP, OnPercussionMap)
ON_COMMAND(IDC_CUSTOM_TAB, OnCustomTab)
ON_COMMAND(IDC_OPEN_SPACING, OnOpenSpacing)
END_MESSAGE_MAP()

} // namespace qm
