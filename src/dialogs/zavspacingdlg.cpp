/*
 * Edits the spacing of the current line of the score with a live preview. Reload opens a
 * transaction group and records the line's values as the starting point. Each change of a text or
 * spin box then runs ApplySpacing, which aborts the group, opens it anew and writes all
 * differences from that starting point, so that one group holds the whole edit. OnOK ends the
 * group, OnCancel aborts it, and CanLeave ends it before the next Reload. Staff distances are
 * typed in one of three small editors laid over a list cell, and m_nCurrentRow names the staff
 * being edited.
 */
#include "dialogs/zavspacingdlg.h"

#include "framework/controls/spinbuttonctrl.h"

#include "framework/core/controlnotify.h"
#include "framework/core/exception.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/widgethelpers.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "scoreview/scorecontext.h"
#include "settings/propertiesowner.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr DWORD kPageUnitsSetting = 48;
// Positions in the parameters of the line's first bar, from which the spacing and the top offset
// of the whole line are read.
constexpr int kBarSpacingParam = 0;
constexpr int kBarTopOffsetParam = 4;
constexpr UINT kTopContainerId = 1113;
constexpr UINT kBottomContainerId = 1114;
constexpr UINT kLineContainerId = 1115;
constexpr int kSpinWidth = 15;

// The column tab stops every spacing dialog shares until its header has been laid out.
int s_tabStops[6] = { 30, 150, 210, 290, 370, 450 };

} // namespace

// Named, not anonymous: the form struct outside namespace qm holds these editors.
namespace spacingform {

// A text box with a narrow spin box beside it, used to edit one list cell. The text box shows the
// value and the spin box serves for its arrows. The container starts hidden, and its hidden state
// is the only record of whether an editor is open.
struct CellEditorForm
{
    QWidget* container = nullptr;
    QLineEdit* edit = nullptr;
    QSpinBox* spin = nullptr;

    void Build(QWidget* pParent, const char* containerName, const char* editName, const char* spinName)
    {
        container = new QWidget(pParent);
        container->setObjectName(QString::fromLatin1(containerName));
        auto* pRow = new QHBoxLayout(container);
        pRow->setContentsMargins(0, 0, 0, 0);
        pRow->setSpacing(0);
        edit = new QLineEdit(container);
        edit->setObjectName(QString::fromLatin1(editName));
        spin = new QSpinBox(container);
        spin->setObjectName(QString::fromLatin1(spinName));
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        spin->setFixedWidth(kSpinWidth);
        pRow->addWidget(edit, 1);
        pRow->addWidget(spin);
        container->hide();
    }
};

} // namespace spacingform
} // namespace qm

// The form of the spacing dialog, named as a Designer form's class would be.
namespace Ui {

struct CZAVSpacingDlg
{
    QLineEdit* lineEditTopOffset = nullptr;
    QSpinBox* spinBoxTopOffset = nullptr;
    QLineEdit* lineEditSpacing = nullptr;
    QSpinBox* spinBoxSpacing = nullptr;
    QWidget* widgetTab = nullptr;
    QLabel* headers[6] = {};
    QWidget* widgetList = nullptr;
    QListWidget* listWidget = nullptr;
    qm::spacingform::CellEditorForm editors[3];
    QComboBox* comboBoxCopySettings = nullptr;
    QPushButton* btnCopySettings = nullptr;
    QHBoxLayout* prevNextLayout_2 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CZAVSpacingDlg"));
        pDialog->setWindowTitle(QStringLiteral("Spacing"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pSystem = new QGridLayout();
        auto addValue = [&](int nRow, const char* label, const char* editName, const char* spinName,
                            QLineEdit*& edit, QSpinBox*& spin) {
            pSystem->addWidget(new QLabel(QString::fromLatin1(label), pDialog), nRow, 0);
            edit = new QLineEdit(pDialog);
            edit->setObjectName(QString::fromLatin1(editName));
            spin = new QSpinBox(pDialog);
            spin->setObjectName(QString::fromLatin1(spinName));
            spin->setFixedWidth(qm::kSpinWidth);
            pSystem->addWidget(edit, nRow, 1);
            pSystem->addWidget(spin, nRow, 2);
        };
        addValue(0, "System Top offset", "lineEditTopOffset", "spinBoxTopOffset", lineEditTopOffset,
            spinBoxTopOffset);
        addValue(1, "System spacing", "lineEditSpacing", "spinBoxSpacing", lineEditSpacing, spinBoxSpacing);
        pLayout->addLayout(pSystem);

        widgetTab = new QWidget(pDialog);
        widgetTab->setObjectName(QStringLiteral("widgetTab"));
        auto* pHeader = new QHBoxLayout(widgetTab);
        pHeader->setContentsMargins(0, 0, 0, 0);
        // The order of the labels fixes the column numbers: 3, 4 and 5 are the distances that
        // OpenCellEditor accepts, and FillStaffList writes its tab-separated text in the same
        // order.
        const char* labels[]
            = { "&", "Part Name", "Abbr", "Top distance", "Bottom distance", "Line distance" };
        for (int i = 0; i < 6; ++i) {
            headers[i] = new QLabel(QString::fromLatin1(labels[i]), widgetTab);
            pHeader->addWidget(headers[i], i == 0 ? 0 : 1);
        }
        pLayout->addWidget(widgetTab);
        // The list fills this container (the factory keeps it so on every resize).
        widgetList = new QWidget(pDialog);
        widgetList->setObjectName(QStringLiteral("widgetList"));
        widgetList->setMinimumSize(520, 140);
        listWidget = new QListWidget(widgetList);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pLayout->addWidget(widgetList, 1);
        // The editors belong to the dialog but to no layout, so they can be placed freely over a
        // cell. Their order matches list columns 3 to 5, which is why the editor index is the
        // column minus 3.
        editors[0].Build(pDialog, "widgetTopDistance", "lineEditTopDistance", "spinBoxTopDistance");
        editors[1].Build(pDialog, "widgetBottomDistance", "lineEditBottomDistance", "spinBoxBottomDistance");
        editors[2].Build(pDialog, "widgetLineDistance", "lineEditLineDistance", "spinBoxLineDistance");

        auto* pCopy = new QGroupBox(QStringLiteral("Copy settings to:"), pDialog);
        auto* pCopyRow = new QHBoxLayout(pCopy);
        comboBoxCopySettings = new QComboBox(pCopy);
        comboBoxCopySettings->setObjectName(QStringLiteral("comboBoxCopySettings"));
        comboBoxCopySettings->addItems({ QStringLiteral("Next systems"), QStringLiteral("All systems") });
        btnCopySettings = new QPushButton(QStringLiteral("Copy"), pCopy);
        btnCopySettings->setObjectName(QStringLiteral("btnCopySettings"));
        // Keeps Enter from pressing Copy, which as an auto-default button it otherwise could.
        btnCopySettings->setAutoDefault(false);
        pCopyRow->addWidget(comboBoxCopySettings, 1);
        pCopyRow->addWidget(btnCopySettings);
        pLayout->addWidget(pCopy);

        auto* pBottom = new QHBoxLayout();
        prevNextLayout_2 = new QHBoxLayout();
        prevNextLayout_2->setObjectName(QStringLiteral("prevNextLayout_2"));
        pBottom->addLayout(prevNextLayout_2, 1);
        buttonBox
            = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pBottom->addWidget(buttonBox);
        pLayout->addLayout(pBottom);
    }
};
} // namespace Ui

namespace qm {
namespace {

// Gives null while there is no dialog window or when the window carries another form, so callers
// test the result before using it.
Ui::CZAVSpacingDlg* SpacingFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<Ui::CZAVSpacingDlg>() : nullptr;
}

// Distances of a laid-out staff: those of its first measure in the line.
CZAVSpacingDlg::TStaffSpacing SpacingStaffValues(const CZAVStaff* pStaff)
{
    CZAVSpacingDlg::TStaffSpacing values;
    // A missing staff, or one without a first measure, gives the default values of TStaffSpacing
    // instead of failing.
    if (const CMeasure* pMeasure = pStaff ? pStaff->GetFirstMeasure() : nullptr) {
        values.nTop = pMeasure->GetParam(0);
        values.nBottom = pMeasure->GetParam(1);
        values.nLine = pMeasure->GetParam(2);
    }
    return values;
}

QString SpacingFormat(const char* pszFormat, double fValue)
{
    return QString::asprintf(pszFormat, fValue);
}

} // namespace

CZAVSpacingDlg::CZAVSpacingDlg(CWnd* pParentWnd)
    : CEMFPrevNextDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, CZAVSpacingDlgQtDialogFactory(this));
}

QMQtZAVSpacingDlg::QMQtZAVSpacingDlg(QMQtDialogUI* pUi, QWidget* pParent, CZAVSpacingDlg* pDialog)
    : QMQtDialog(pUi, pParent, pDialog)
    , m_pSpacingDlg(pDialog)
{
}

void QMQtZAVSpacingDlg::resizeEvent(QResizeEvent* pEvent)
{
    // An open editor was placed over its cell when it was opened and would no longer cover it once
    // the list has a new size, so it is closed. The guard keeps an exception from passing through
    // Qt's event handling.
    QMQtDialog::resizeEvent(pEvent);
    if (m_pSpacingDlg && m_pSpacingDlg->IsCellEditorOpen())
        RunGuarded(
            "CloseCellEditor", [this] { m_pSpacingDlg->CloseCellEditor(); }, GuardReport::Log);
}

template <> QMQtDialog* CZAVSpacingDlgQtDialogFactory::operator()() const
{
    return GetDialog()->BuildWindow();
}

QMQtDialog* CZAVSpacingDlg::BuildWindow()
{
    CWnd* pParent = ParentOrMainWnd(GetParent());
    QMQtDialog* pWindow = new QMQtZAVSpacingDlg(
        new QMQtDialogUIImpl<Ui::CZAVSpacingDlg>, pParent ? pParent->GetSafeHwnd() : nullptr, this);
    Ui::CZAVSpacingDlg* pForm = pWindow->GetFormUi<Ui::CZAVSpacingDlg>();
    if (!pForm)
        return pWindow;
    InstallLambdaEventFilter(pForm->widgetList, QEvent::Resize, FitToResizeCallback(pForm->listWidget));
    pForm->prevNextLayout_2->addWidget(GetNavWidget());
    SetControlId(pForm->lineEditTopOffset, kTopOffsetEditId);
    SetControlId(pForm->spinBoxTopOffset, kTopOffsetSpinId);
    SetControlId(pForm->lineEditSpacing, kSpacingEditId);
    SetControlId(pForm->spinBoxSpacing, kSpacingSpinId);
    SetControlId(pForm->listWidget, kListId);
    // The three tables run in parallel with the form's editors: top, bottom and line distance. An
    // entry out of place would tie a spin box to the wrong text box in OnSpinChange.
    const UINT containers[] = { kTopContainerId, kBottomContainerId, kLineContainerId };
    const UINT edits[] = { kTopDistanceEditId, kBottomDistanceEditId, kLineDistanceEditId };
    const UINT spins[] = { kTopDistanceSpinId, kBottomDistanceSpinId, kLineDistanceSpinId };
    for (int i = 0; i < 3; ++i) {
        SetControlId(pForm->editors[i].container, containers[i]);
        SetControlId(pForm->editors[i].edit, edits[i]);
        SetControlId(pForm->editors[i].spin, spins[i]);
        QObject::connect(pForm->editors[i].edit, &QLineEdit::textChanged, this,
            GuardedSlot("OnStaffDistanceChange", [this](const QString&) { OnStaffDistanceChange(); }));
        // The id is captured by value, because the table and the loop index are gone when the
        // signal arrives.
        QObject::connect(pForm->editors[i].spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            GuardedSlot("OnSpinChange", [this, nId = spins[i]](int) { OnSpinChange(nId); }));
    }
    SetControlId(pForm->comboBoxCopySettings, kCopyTargetId);
    SetControlId(pForm->btnCopySettings, kCopyButtonId);
    for (QLineEdit* pEdit : { pForm->lineEditTopOffset, pForm->lineEditSpacing })
        QObject::connect(pEdit, &QLineEdit::textChanged, this,
            GuardedSlot("OnSystemDistanceChange", [this](const QString&) { OnSystemDistanceChange(); }));
    QObject::connect(pForm->spinBoxTopOffset, QOverload<int>::of(&QSpinBox::valueChanged), this,
        GuardedSlot("OnSpinChange", [this](int) { OnSpinChange(kTopOffsetSpinId); }));
    QObject::connect(pForm->spinBoxSpacing, QOverload<int>::of(&QSpinBox::valueChanged), this,
        GuardedSlot("OnSpinChange", [this](int) { OnSpinChange(kSpacingSpinId); }));
    QObject::connect(pForm->btnCopySettings, &QPushButton::clicked, this,
        GuardedSlot("OnCopySettings", [this](bool) { OnCopySettings(); }));
    // Up, Down and the wheel in an edit box step the spin box beside it.
    const std::pair<QLineEdit*, QSpinBox*> steps[] = { { pForm->editors[0].edit, pForm->editors[0].spin },
        { pForm->editors[1].edit, pForm->editors[1].spin },
        { pForm->editors[2].edit, pForm->editors[2].spin }, { pForm->lineEditSpacing, pForm->spinBoxSpacing },
        { pForm->lineEditTopOffset, pForm->spinBoxTopOffset } };
    for (const auto& [pEdit, pSpin] : steps)
        pEdit->installEventFilter(new QMQtStepSpinFilter(pSpin, pEdit));
    // A press on the list opens the editor of the cell under it; the list still sees the press.
    auto* pPressFilter = new LambdaEventFilter(pForm->listWidget);
    // The handler sits on the viewport, since that is the widget of a Qt list that receives mouse
    // presses. m_pressGlobal holds the position of this press only while OnLButtonDown runs, so
    // that CursorPos answers with the place pressed and not with where the pointer has moved
    // since. The point passed on is in dialog coordinates.
    pPressFilter->AddHandler(QEvent::MouseButtonPress, [this, pForm](QObject*, QEvent* pEvent) {
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() == Qt::LeftButton && GetDialogWidget()) {
            m_pressGlobal = pMouse->globalPos();
            const QPoint inDialog = GetDialogWidget()->mapFromGlobal(pMouse->globalPos());
            OnLButtonDown(CPoint(inDialog.x(), inDialog.y()));
            m_pressGlobal.reset();
        }
        (void)pForm;
        return false;
    });
    pForm->listWidget->viewport()->installEventFilter(pPressFilter);
    // The list's columns stand under the header labels.
    auto* pHeaderFilter = new LambdaEventFilter(pForm->widgetTab);
    pHeaderFilter->AddHandler(QEvent::Resize, [this, pForm](QObject*, QEvent*) {
        // The first column starts at the left edge and needs no stop. Labels 1 to 5 therefore give
        // stops 0 to 4, and the last stop is the width of the header.
        const int indexes[] = { 1, 2, 3, 4, 5 };
        int i = 0;
        for (int n : indexes)
            s_tabStops[i++] = pForm->headers[n]->x();
        s_tabStops[5] = pForm->widgetTab->width();
        if (m_list.GetSafeHwnd())
            m_list.SetTabStops(6, s_tabStops);
        return false;
    });
    pForm->widgetTab->installEventFilter(pHeaderFilter);
    return pWindow;
}

CZAVSpacingDlg::~CZAVSpacingDlg()
{
    // A window closed another way still leaves a balanced group.
    if (m_bGroupOpen && m_pTransaction)
        m_pTransaction->EndGroup();
    DestroyOnDelete();
}

CPoint CZAVSpacingDlg::CursorPos() const
{
    if (m_pressGlobal)
        return CPoint(m_pressGlobal->x(), m_pressGlobal->y());
    return CEMFPrevNextDialog::CursorPos();
}

bool CZAVSpacingDlg::IsMetric() const
{
    // Without a settings object the answer is false, and the values are shown in the other unit.
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetDialogInt(kPageUnitsSetting) != 0;
}

double CZAVSpacingDlg::ToDisplay(int nUnits, bool bMetric)
{
    // For example, 9144 units show as 25.4 in metric and as 10 otherwise. ToUnits uses the same
    // factors the other way round.
    return bMetric ? nUnits / 360.0 : nUnits * 10.0 / 9144.0;
}

int CZAVSpacingDlg::ToUnits(double fDisplay, bool bMetric)
{
    const double fUnits = bMetric ? fDisplay * 360.0 : fDisplay * 9144.0 / 10.0;
    // A value that is not a number would pass through the clamp unchanged, and converting it to
    // int is undefined.
    if (std::isnan(fUnits))
        return 0;
    // Typed values are not held to the spin ranges, but a length beyond any page is cut to the
    // longest one, so the conversion stays defined and the layout's sums of staves cannot overflow.
    return int(std::clamp(fUnits, double(-MAX_TYPED_UNITS), double(MAX_TYPED_UNITS)));
}

// Half away from zero on both sides of it: adding a half and truncating would show -2.54 as -2.
double CZAVSpacingDlg::RoundTo(double fValue, int nDecimals)
{
    const double fScale = std::pow(10.0, nDecimals);
    return std::round(fValue * fScale) / fScale;
}

CZAVSystem* CZAVSpacingDlg::CurrentLine()
{
    CScoreContext* pContext = GetScoreContext();
    if (!pContext)
        return nullptr;
    // The layout is brought up to date before the line is asked for. Callers ask anew instead of
    // storing the line in a member, and OnCopySettings does so again after ApplySpacing has laid
    // out the part.
    pContext->EnsureSynced();
    return pContext->GetCurrentLine();
}

BOOL CZAVSpacingDlg::OnInitDialog()
{
    CEMFPrevNextDialog::OnInitDialog();
    m_list.SubclassDlgItem(kListId, this);
    PrepareStructureList(m_list, kSpacingListFlags);
    m_list.SetTabStops(6, s_tabStops);
    if (Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this)) {
        // Qt moves a spin box's value into a new range and reports it: with the minimum 1, the
        // initial 0 becomes 1. Unblocked, that would run OnSpinChange and write a value into the
        // text box that nobody entered.
        CSignalBlocker blocker({ pForm->editors[0].spin, pForm->editors[1].spin, pForm->editors[2].spin,
            pForm->spinBoxSpacing, pForm->spinBoxTopOffset });
        for (const spacingform::CellEditorForm& editor : pForm->editors)
            editor.spin->setRange(1, 1000);
        pForm->spinBoxSpacing->setRange(1, 100);
        pForm->spinBoxTopOffset->setRange(-3200, 3200);
        pForm->comboBoxCopySettings->setCurrentIndex(m_nCopyTarget);
    }
    // Has to be set before Reload, which opens the first group on it. m_bInitialised comes last,
    // so that the change handlers ignore whatever happens while the controls are being filled.
    m_pTransaction = GetScoreContext() ? GetScoreContext()->GetTransaction() : nullptr;
    Reload();
    m_bInitialised = true;
    return TRUE;
}

void CZAVSpacingDlg::Reload()
{
    // The flag prevents a second group inside one already open. Every later EndGroup or AbortGroup
    // belongs to this one and has to clear the flag or open a new group at once.
    if (m_pTransaction && !m_bGroupOpen) {
        m_pTransaction->BeginGroup(kChangeSpacingStep);
        m_bGroupOpen = true;
    }
    const bool bMetric = IsMetric();
    // The values recorded here are the model's exact units. ApplySpacing compares against them to
    // find what has changed since the group began.
    m_startStaves.clear();
    if (CZAVSystem* pLine = CurrentLine(); pLine && pLine->GetBarCount() > 0) {
        m_nSpacingUnits = pLine->GetFirstBar()->GetParam(kBarSpacingParam);
        m_nTopOffsetUnits = pLine->GetFirstBar()->GetParam(kBarTopOffsetParam);
        for (int i = 0; i < pLine->GetStaffCount(); ++i)
            m_startStaves.push_back(SpacingStaffValues(pLine->GetStaff(i)));
    }
    // The value is rounded before it is stored, because ApplySpacing later compares the field
    // exactly with the shown copy. A spacing of 1090 units in metric is 3.0278 and is kept as 3.0;
    // the text 3.00 reads back as the same number. Left unrounded, it would read back as 3.03 and
    // pass for an edit by the user.
    m_fSpacing = m_fShownSpacing = RoundTo(ToDisplay(m_nSpacingUnits, bMetric), 1);
    m_fTopOffset = m_fShownTopOffset = RoundTo(ToDisplay(m_nTopOffsetUnits, bMetric), 0);
    FillStaffList();
    WriteControls();
    UpdateSpinPositions();
}

void CZAVSpacingDlg::FillStaffList()
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.ResetContent();
    CZAVSystem* pLine = CurrentLine();
    if (!pLine)
        return;
    const bool bMetric = IsMetric();
    // Rows are added in the order of the line's staves, and the rest of the class relies on it: a
    // row number is used directly as the staff's position in the line. The number shown comes from
    // the staff's own index instead.
    for (int i = 0; i < pLine->GetStaffCount(); ++i) {
        const CZAVStaff* pStaff = pLine->GetStaff(i);
        const TStaffSpacing values = SpacingStaffValues(pStaff);
        const CStaff* pModel = pStaff->GetStaff();
        const QString text = QString::asprintf("%i.\t%s\t%s\t%.1lf\t%.1lf\t%.2lf",
            pStaff->GetStaffIndex() + 1, pModel ? pModel->GetName().GetString() : "",
            pModel ? pModel->GetShortName().GetString() : "", RoundTo(ToDisplay(values.nTop, bMetric), 1),
            RoundTo(ToDisplay(values.nBottom, bMetric), 1), RoundTo(ToDisplay(values.nLine, bMetric), 2));
        m_list.SetRowEnabled(m_list.AddString(CString(text).GetString()), true);
    }
}

void CZAVSpacingDlg::SetEditValue(UINT nId, double fValue, const char* pszFormat)
{
    CWnd* pEdit = GetDlgItem(int(nId));
    auto* pLineEdit = pEdit ? qobject_cast<QLineEdit*>(pEdit->GetSafeHwnd()) : nullptr;
    if (!pLineEdit)
        return;
    // Writing a value must not count as typing. With signals on, setText would start ApplySpacing
    // through textChanged.
    CSignalBlocker blocker(pLineEdit);
    pLineEdit->setText(SpacingFormat(pszFormat, fValue));
}

void CZAVSpacingDlg::WriteControls()
{
    SetEditValue(kTopOffsetEditId, m_fTopOffset, "%0.2f");
    SetEditValue(kSpacingEditId, m_fSpacing, "%0.2f");
    SetEditValue(kTopDistanceEditId, m_fTopDistance, "%0.2f");
    SetEditValue(kBottomDistanceEditId, m_fBottomDistance, "%0.2f");
    SetEditValue(kLineDistanceEditId, m_fLineDistance, "%0.2f");
    if (Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this)) {
        CSignalBlocker blocker(pForm->comboBoxCopySettings);
        pForm->comboBoxCopySettings->setCurrentIndex(m_nCopyTarget);
    }
}

void CZAVSpacingDlg::ReadControls()
{
    // Through the data exchange: a text that is no number fails with the framework's real-number
    // message and the focus goes to its box; the values read before it are taken, the rest stay.
    // A text still being begun (empty, a sign or a point) keeps the last value without a word,
    // since the fields are read at every keystroke.
    static const QRegularExpression kBegun(QStringLiteral("^[+-]?\\.?$"));
    // A separate exchange object is used so that each box can be left out on its own. A lone minus
    // sign is skipped and the field keeps its value, while "-3" goes through DDX_Text.
    CDataExchange dx(this, TRUE);
    const auto read = [&](UINT nId, double& fValue) {
        CWnd* pEdit = GetDlgItem(int(nId));
        auto* pLineEdit = pEdit ? qobject_cast<QLineEdit*>(pEdit->GetSafeHwnd()) : nullptr;
        if (pLineEdit && !kBegun.match(pLineEdit->text().trimmed()).hasMatch())
            DDX_Text(&dx, int(nId), fValue);
    };
    try {
        read(kTopOffsetEditId, m_fTopOffset);
        read(kSpacingEditId, m_fSpacing);
        read(kTopDistanceEditId, m_fTopDistance);
        read(kBottomDistanceEditId, m_fBottomDistance);
        read(kLineDistanceEditId, m_fLineDistance);
    } catch (CException* pException) {
        if (pException)
            pException->Delete();
    }
    if (Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this))
        m_nCopyTarget = pForm->comboBoxCopySettings->currentIndex();
}

void CZAVSpacingDlg::UpdateSpinPositions()
{
    Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this);
    if (!pForm)
        return;
    // Each factor is the number of spin steps in one displayed unit and must agree with the
    // divisors in OnSpinChange. A line distance of 1.25 stands at position 125, a top distance of
    // 12.5 likewise at 125.
    const std::pair<QSpinBox*, double> positions[] = {
        { pForm->editors[0].spin, m_fTopDistance * 10 },
        { pForm->editors[1].spin, m_fBottomDistance * 10 },
        { pForm->editors[2].spin, m_fLineDistance * 100 },
        { pForm->spinBoxSpacing, m_fSpacing * 10 },
        { pForm->spinBoxTopOffset, m_fTopOffset },
    };
    for (const auto& [pSpin, fPosition] : positions) {
        // Without the blocker the spin box would write its own rounded value over the text being
        // typed: 3.25 as a top distance gives position 33, which would come back as 3.3.
        CSignalBlocker blocker(pSpin);
        // A typed value may lie far outside the spin's range; the position stops at its end.
        pSpin->setValue(
            int(std::clamp(std::round(fPosition), double(pSpin->minimum()), double(pSpin->maximum()))));
    }
}

void CZAVSpacingDlg::OnSpinDeltaPos(UINT nSpinId, NMHDR*, LRESULT* pResult)
{
    // The handler reads the spin box's current value and not the step in the notification. A
    // result of 0 tells the sender to let the change through.
    OnSpinChange(nSpinId);
    if (pResult)
        *pResult = 0;
}

void CZAVSpacingDlg::OnSpinChange(UINT nSpinId)
{
    CWnd* pSpinWnd = GetDlgItem(int(nSpinId));
    auto* pSpin = pSpinWnd ? qobject_cast<QSpinBox*>(pSpinWnd->GetSafeHwnd()) : nullptr;
    if (!pSpin)
        return;
    // The position is turned into text and written with signals blocked, so the apply call at the
    // end runs once and not a second time through textChanged. That call reads the value back from
    // the text box.
    const double p = pSpin->value();
    switch (nSpinId) {
    case kTopOffsetSpinId:
        SetEditValue(kTopOffsetEditId, p, "%.0lf");
        break;
    case kLineDistanceSpinId:
        SetEditValue(kLineDistanceEditId, p / 100, "%.02f");
        break;
    case kTopDistanceSpinId:
        SetEditValue(kTopDistanceEditId, p / 10, "%.1lf");
        break;
    case kBottomDistanceSpinId:
        SetEditValue(kBottomDistanceEditId, p / 10, "%.1lf");
        break;
    case kSpacingSpinId:
        SetEditValue(kSpacingEditId, p / 10, "%.1lf");
        break;
    default:
        return;
    }
    if (nSpinId == kSpacingSpinId || nSpinId == kTopOffsetSpinId)
        OnSystemDistanceChange();
    else
        OnStaffDistanceChange();
}

void CZAVSpacingDlg::OnStaffDistanceChange()
{
    // The row values that a staff distance is compared with are loaded by OpenCellEditor, so a
    // change counts only while an editor is open.
    if (!m_bInitialised || !IsCellEditorOpen())
        return;
    ApplySpacing(false, false);
    UpdateSpinPositions();
}

void CZAVSpacingDlg::OnSystemDistanceChange()
{
    if (!m_bInitialised)
        return;
    ApplySpacing(false, false);
    UpdateSpinPositions();
}

void CZAVSpacingDlg::ApplySpacing(bool bToEnd, bool bWriteAll)
{
    CZAVSystem* pLine = CurrentLine();
    if (!pLine || pLine->GetBarCount() == 0 || !m_pTransaction)
        return;
    // Brings the fields up to date with the boxes, since every comparison below works on the
    // fields.
    ReadControls();
    const bool bMetric = IsMetric();

    // The line as it stands (with the previews of this group), the edited row from the fields
    // the user changed.
    std::vector<TStaffSpacing> target;
    // Must be collected before the group is aborted, because the abort takes back the earlier
    // previews. If staff 0 went from 3600 to 4000 and staff 1 is being edited now, the 4000
    // survives only in this copy and is written again below.
    for (int i = 0; i < pLine->GetStaffCount(); ++i)
        target.push_back(SpacingStaffValues(pLine->GetStaff(i)));
    if (m_nCurrentRow >= 0 && m_nCurrentRow < int(target.size())) {
        TStaffSpacing& row = target[std::size_t(m_nCurrentRow)];
        // A field is converted only if it differs from what was shown; otherwise the exact units
        // stay. A distance of 1090 units shows as 3.0 in metric, and converting that back would
        // store 1080 although the user changed nothing.
        row.nTop = m_fTopDistance != m_fShownTop ? ToUnits(m_fTopDistance, bMetric) : m_rowUnits.nTop;
        row.nBottom
            = m_fBottomDistance != m_fShownBottom ? ToUnits(m_fBottomDistance, bMetric) : m_rowUnits.nBottom;
        row.nLine = m_fLineDistance != m_fShownLine ? ToUnits(m_fLineDistance, bMetric) : m_rowUnits.nLine;
    }
    const int nSpacing = m_fSpacing != m_fShownSpacing ? ToUnits(m_fSpacing, bMetric) : m_nSpacingUnits;
    const int nTopOffset
        = m_fTopOffset != m_fShownTopOffset ? ToUnits(m_fTopOffset, bMetric) : m_nTopOffsetUnits;

    // The previous preview is undone; the group starts again from the values read at its start.
    if (m_bGroupOpen)
        m_pTransaction->AbortGroup();
    m_pTransaction->BeginGroup(kChangeSpacingStep);
    m_bGroupOpen = true;

    for (int i = 0; i < pLine->GetStaffCount() && i < int(target.size()); ++i) {
        const TStaffSpacing& value = target[std::size_t(i)];
        const TStaffSpacing start
            = i < int(m_startStaves.size()) ? m_startStaves[std::size_t(i)] : TStaffSpacing {};
        // Compared with the start of the group and not with the last preview, so typing the old
        // value again leaves no change behind. With bWriteAll the unchanged distances are written
        // as well, since the following lines may hold others.
        const bool fields[] = { bWriteAll || value.nTop != start.nTop,
            bWriteAll || value.nBottom != start.nBottom, bWriteAll || value.nLine != start.nLine };
        // One bit per distance: 1 top, 2 bottom, 4 line. A change of top and line gives 5, and 0
        // skips the staff.
        const unsigned nFields = (fields[0] ? 1u : 0u) | (fields[1] ? 2u : 0u) | (fields[2] ? 4u : 0u);
        if (nFields != 0)
            pLine->ChangeStaffDistances(
                m_pTransaction, i, { value.nTop, value.nBottom, value.nLine }, nFields, bToEnd);
    }
    if (bWriteAll || nSpacing != m_nSpacingUnits)
        pLine->ChangeSpacing(m_pTransaction, nSpacing, bToEnd);
    if (nTopOffset != m_nTopOffsetUnits)
        pLine->ChangeTopOffset(m_pTransaction, nTopOffset);

    // The layout has to follow the changed model before the views are drawn again.
    if (CScoreContext* pContext = GetScoreContext())
        pContext->RelayoutPart();
    RefreshViews();
}

void CZAVSpacingDlg::OnCopySettings()
{
    ReadControls();
    if (m_nCopyTarget == kCopyToNext) {
        // Both flags belong together here: the first carries the values on past this line, the
        // second includes those the user left alone.
        ApplySpacing(true, true);
    } else {
        // First brings the line itself up to the typed values. The code below then reads the exact
        // units back from the line and hands them to the bars' system manager and to each staff,
        // so nothing is converted from rounded text a second time.
        ApplySpacing(false, false);
        if (CZAVSystem* pLine = CurrentLine(); pLine && pLine->GetBarCount() > 0 && m_pTransaction) {
            const int nSpacing = pLine->GetFirstBar()->GetParam(kBarSpacingParam);
            if (CSystemManager* pBars = pLine->GetFirstBar()->GetSystemManager())
                pBars->ChangeSpacingAll(m_pTransaction, nSpacing);
            for (int i = 0; i < pLine->GetStaffCount(); ++i) {
                const CZAVStaff* pStaff = pLine->GetStaff(i);
                const TStaffSpacing values = SpacingStaffValues(pStaff);
                if (pStaff->GetStaff())
                    pStaff->GetStaff()->ChangeDistancesAll(
                        m_pTransaction, values.nTop, values.nBottom, values.nLine);
            }
        }
    }
    // Ends the group, so the copy stands as a finished step, and Reload opens a new one with the
    // copied values as its starting point. A later Cancel takes back only what was changed after
    // this.
    CanLeave();
    Reload();
    if (CScoreContext* pContext = GetScoreContext())
        pContext->RelayoutPart();
    RefreshViews();
}

BOOL CZAVSpacingDlg::CanLeave()
{
    // The editor is closed first because CloseCellEditor still needs m_nCurrentRow to select the
    // row again. With the row at -1, the next ApplySpacing does not put the old row's fields into
    // a staff.
    CloseCellEditor();
    m_nCurrentRow = -1;
    if (m_bGroupOpen && m_pTransaction) {
        m_pTransaction->EndGroup();
        m_bGroupOpen = false;
    }
    return TRUE;
}

void CZAVSpacingDlg::OnOK()
{
    // While a cell is being edited, OK only finishes that cell and the dialog stays open; the next
    // OK closes it. OnLButtonDown relies on this branch.
    if (IsCellEditorOpen()) {
        CloseCellEditor();
        return;
    }
    if (m_bGroupOpen && m_pTransaction) {
        m_pTransaction->EndGroup();
        // Cleared so that the destructor does not end the same group again.
        m_bGroupOpen = false;
    }
    CDialog::OnOK();
}

void CZAVSpacingDlg::OnCancel()
{
    if (m_bGroupOpen && m_pTransaction) {
        // Takes back every preview since the group was opened. The score then has to be laid out
        // and drawn again, as the views still show the previewed spacing.
        m_pTransaction->AbortGroup();
        m_bGroupOpen = false;
    }
    if (CScoreContext* pContext = GetScoreContext())
        pContext->RelayoutPart();
    RefreshViews();
    CDialog::OnCancel();
}

// --- Cell editing ----------------------------------------------------------------------------------

bool CZAVSpacingDlg::IsCellEditorOpen()
{
    Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this);
    if (!pForm)
        return false;
    // Asks for the hidden flag and not for visibility, because a widget inside a window that is
    // not shown counts as invisible even if it was never hidden.
    for (const spacingform::CellEditorForm& editor : pForm->editors)
        if (!editor.container->isHidden())
            return true;
    return false;
}

bool CZAVSpacingDlg::OpenCellEditor(int nRow, int nColumn)
{
    Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this);
    CZAVSystem* pLine = CurrentLine();
    // The row has to exist both in the line and in the list, since it is used as an index into
    // each of them.
    if (!pForm || !pLine || nRow < 0 || nRow >= pLine->GetStaffCount() || nRow >= m_list.GetCount())
        return false;
    // Number, name and abbreviation, columns 0 to 2, cannot be edited here.
    if (nColumn < 3 || nColumn > 5)
        return false;
    // Takes over what stands in the system boxes, because WriteControls below rewrites all of them
    // from the fields.
    ReadControls();
    const UINT containers[] = { kTopContainerId, kBottomContainerId, kLineContainerId };
    const UINT nContainer = containers[nColumn - 3];
    m_list.SetCurSel(nRow);
    m_nCurrentRow = nRow;
    // The exact units are kept beside the rounded display values. Value and shown copy start
    // equal, so opening a cell without typing changes nothing in ApplySpacing.
    m_rowUnits = SpacingStaffValues(pLine->GetStaff(nRow));
    const bool bMetric = IsMetric();
    m_fTopDistance = m_fShownTop = RoundTo(ToDisplay(m_rowUnits.nTop, bMetric), 1);
    m_fBottomDistance = m_fShownBottom = RoundTo(ToDisplay(m_rowUnits.nBottom, bMetric), 1);
    m_fLineDistance = m_fShownLine = RoundTo(ToDisplay(m_rowUnits.nLine, bMetric), 2);
    WriteControls();
    TListCell cell { nColumn, nRow };
    CRect rect;
    GetCellRect(&m_list, cell, rect, false);
    BeginCellEdit(this, nContainer, rect);
    spacingform::CellEditorForm& editor = pForm->editors[nColumn - 3];
    editor.edit->selectAll();
    editor.edit->setFocus();
    UpdateSpinPositions();
    return true;
}

void CZAVSpacingDlg::CloseCellEditor()
{
    Ui::CZAVSpacingDlg* pForm = SpacingFormOf(*this);
    if (!pForm)
        return;
    // Valid input was already applied while it was typed, so closing writes nothing to the score.
    // The fields are read once more and the rows are then rebuilt from the line.
    ReadControls();
    bool bWasOpen = false;
    for (const spacingform::CellEditorForm& editor : pForm->editors)
        if (!editor.container->isHidden()) {
            editor.container->hide();
            bWasOpen = true;
        }
    if (!bWasOpen)
        return;
    FillStaffList();
    // Refilling the list emptied it first, so the edited row has to be selected again.
    if (m_nCurrentRow >= 0)
        m_list.SetCurSel(m_nCurrentRow);
    pForm->listWidget->setEnabled(true);
}

void CZAVSpacingDlg::OnLButtonDown(const CPoint& point)
{
    // With an editor open, OnOK merely closes it. The same press can then go on to open the cell
    // under it, so one click moves from cell to cell.
    if (IsCellEditorOpen())
        OnOK();
    if (!m_list.GetSafeHwnd())
        return;
    TListCell cell;
    const int nRow = SelectCellAtPoint(m_list, point, cell);
    if (nRow < 0 || m_list.IsRowEnabled(nRow) != 1)
        return;
    OpenCellEditor(nRow, cell.nColumn);
}

// Leads control notifications to the same handlers that BuildWindow connects to the Qt signals.
BEGIN_MESSAGE_MAP(CZAVSpacingDlg, CEMFPrevNextDialog)
ON_CONTROL(EN_CHANGE, 1152, OnStaffDistanceChange)
ON_CONTROL(EN_CHANGE, 1153, OnStaffDistanceChange)
ON_CONTROL(EN_CHANGE, 1154, OnStaffDistanceChange)
ON_CONTROL(EN_CHANGE, 1155, OnSystemDistanceChange)
ON_CONTROL(EN_CHANGE, 1156, OnSystemDistanceChange)
ON_COMMAND(1028, OnCopySettings)
ON_NOTIFY_RANGE(UDN_DELTAPOS, 2061, 2065, OnSpinDeltaPos)
END_MESSAGE_MAP()

} // namespace qm
