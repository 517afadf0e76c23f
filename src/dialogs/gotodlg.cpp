/*
 * Asks for a page or a measure to go to, together with its number. The values and their bounds are
 * arrays indexed by kind, and one spin box shows the entry of the kind in use. OnInitDialog picks
 * the kind, and OnRadio and OnOK store the number shown before moving on or closing. The kind
 * itself is kept in a variable shared by all dialogs of the process, so the next one starts where
 * the last one ended. The lines that join the chosen radio button to the number are drawn partly
 * by CGoToCtrl and partly by OnPaint.
 */
#include "dialogs/gotodlg.h"

#include "framework/gdi/dc.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/wndmessagemap.h"
#include "shell/quavermont4app.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Outlives the dialogs. It starts at 0, which OnInitDialog replaces with kPage because the part's
// radio button is hidden.
int s_nRememberedKind = 0;

struct GotoForm
{
    QGroupBox* static0 = nullptr;
    QRadioButton* radioButton1 = nullptr;
    QRadioButton* radioButton2 = nullptr;
    QRadioButton* radioButton3 = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QMQtPaintFrame* frame = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QMQtSpinBox* scrollBar1 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CGotoDlg"));
        pDialog->setWindowTitle(QStringLiteral("Go To ..."));
        auto* pGrid = new QGridLayout(pDialog);
        static0 = new QGroupBox(QStringLiteral("Location"), pDialog);
        static0->setObjectName(QStringLiteral("static0"));
        auto* pGroupGrid = new QGridLayout(static0);
        buttonGroup = new QButtonGroup(pDialog);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        const char* labels[] = { "Score Part", "Page", "Measure" };
        QRadioButton** radios[] = { &radioButton1, &radioButton2, &radioButton3 };
        for (int i = 0; i < 3; ++i) {
            *radios[i] = new QRadioButton(QString::fromLatin1(labels[i]), static0);
            (*radios[i])->setObjectName(QStringLiteral("radioButton%1").arg(i + 1));
            // The ids have to be consecutive in the order part, page, measure: the rest of the
            // code converts between id and kind by adding or subtracting kPartRadioId.
            buttonGroup->addButton(*radios[i], int(CGotoDlg::kPartRadioId) + i);
            pGroupGrid->addWidget(*radios[i], i, 0);
        }
        auto* pConnectorColumn = new QVBoxLayout();
        frame = new QMQtPaintFrame(static0);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setMinimumWidth(100);
        frame->setFrameShape(QFrame::NoFrame);
        pConnectorColumn->addWidget(frame, 1);
        // Spans all three radio rows, so the top, middle and bottom of the frame lie roughly level
        // with the three buttons, as CGoToCtrl's drawing expects.
        pGroupGrid->addLayout(pConnectorColumn, 0, 1, 3, 1);
        label1 = new QLabel(QStringLiteral("number:"), static0);
        label1->setObjectName(QStringLiteral("label1"));
        pGroupGrid->addWidget(label1, 1, 2);
        label2 = new QLabel(QStringLiteral("1 ... 1"), static0);
        label2->setObjectName(QStringLiteral("label2"));
        pGroupGrid->addWidget(label2, 0, 3);
        scrollBar1 = new QMQtSpinBox(static0);
        scrollBar1->setObjectName(QStringLiteral("scrollBar1"));
        pGroupGrid->addWidget(scrollBar1, 1, 3);
        pGrid->addWidget(static0, 0, 0);
        checkBox1 = new QCheckBox(QStringLiteral("Open target in new view"), pDialog);
        checkBox1->setObjectName(QStringLiteral("checkBox1"));
        pGrid->addWidget(checkBox1, 1, 0);
        buttonBox
            = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 1, 1);
    }
};

} // namespace

// Draws from the middle of the right edge to the left edge, at a height given by the kind. In a
// frame 100 wide and 60 high, kind 2 gives a line from (99, 29) to (0, 59).
void CGoToCtrl::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*)
{
    if (!pSurface)
        return;
    const QRect client = pSurface->rect();
    const int y = m_nKind <= 0 ? client.top() : m_nKind == 1 ? client.center().y() : client.bottom();
    painter.drawLine(QPoint(client.right(), client.center().y()), QPoint(client.left(), y));
}

CGotoDlg::CGotoDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // A kind handed over through the application's flags is taken once.
    if (CWinApp* pApp = AfxGetApp()) {
        // The flags hold the kind plus one, so that 0 can mean that none was handed over: a
        // shifted value of 3 becomes kind 2. Clearing the bits keeps the next dialog from taking
        // it again.
        if (const DWORD dwKind = (pApp->GetFlags() & kAppFlagGoToKindMask) >> 8) {
            s_nRememberedKind = int(dwKind) - 1;
            pApp->ClearFlags(kAppFlagGoToKindMask);
        }
    }
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<GotoForm>(this);
        GotoForm* pForm = pWindow->GetFormUi<GotoForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->radioButton1, kPartRadioId);
        SetControlId(pForm->radioButton2, kPageRadioId);
        SetControlId(pForm->radioButton3, kMeasureRadioId);
        SetControlId(pForm->frame, kConnectorId);
        SetControlId(pForm->label2, kRangeLabelId);
        SetControlId(pForm->label1, kNumberLabelId);
        SetControlId(pForm->scrollBar1, kSpinId);
        // The edit inside the spin box has an id of its own, because SaveCurrent reads and
        // ShowValue writes the number through it.
        SetControlId(pForm->scrollBar1->GetLineEdit(), kNumberEditId);
        SetControlId(pForm->checkBox1, kNewViewCheckId);
        // The frame draws by means of this member, so changing m_connector.m_nKind and updating
        // the frame is enough to move the line.
        pForm->frame->SetDrawTarget(&m_connector);
        // idClicked is sent for clicks only, not when code checks a button, so the
        // CheckRadioButton call in OnRadio doesn't lead back here.
        QObject::connect(pForm->buttonGroup, &QButtonGroup::idClicked, this,
            GuardedSlot("OnRadio", [this](int nId) { OnRadio(UINT(nId)); }));
        return pWindow;
    });
}

CGotoDlg::~CGotoDlg()
{
    DestroyOnDelete();
}

int CGotoDlg::GetRememberedKind()
{
    return s_nRememberedKind;
}

void CGotoDlg::SetRememberedKind(int nKind)
{
    s_nRememberedKind = nKind;
}

BOOL CGotoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // On entry m_bNewView says whether a new view may be chosen at all; SaveCurrent later
    // overwrites it with the state of the box.
    if (!m_bNewView)
        if (CWnd* pCheck = GetDlgItem(int(kNewViewCheckId)))
            pCheck->EnableWindow(FALSE);
    if (CWnd* pPartRadio = GetDlgItem(int(kPartRadioId)))
        pPartRadio->ShowWindow(SW_HIDE);
    // Anything outside page and measure becomes kPage, including the part kind, whose button has
    // just been hidden.
    const int nKind = s_nRememberedKind > 0 && s_nRememberedKind <= kMeasure ? s_nRememberedKind : kPage;
    s_nRememberedKind = nKind;
    m_connector.m_nKind = nKind;
    CheckRadioButton(int(kPartRadioId), int(kMeasureRadioId), int(kPartRadioId) + nKind);
    // The range has to be set before the value, since a QSpinBox forces setValue into the range it
    // has at that moment.
    UpdateRange(nKind);
    ShowValue(nKind);
    SetSizePolicy(kDialogSizeFixed, kDialogSizeFixed);
    HookWidgetEvents({ QEvent::Paint });
    return TRUE;
}

// Draws the stretch from the right edge of the checked radio button to the left edge of the number
// label. Both sit inside the group box, so mapTo converts their positions to the dialog's
// coordinates.
void CGotoDlg::OnPaint()
{
    CPaintDC dc(this);
    QWidget* pDialog = GetSafeHwnd();
    CWnd* pRadio = GetDlgItem(int(kPartRadioId) + CheckedKind());
    CWnd* pLabel = GetDlgItem(int(kNumberLabelId));
    if (!pDialog || !pRadio || !pRadio->GetSafeHwnd() || !pLabel || !pLabel->GetSafeHwnd())
        return;
    const QWidget* pRadioWidget = pRadio->GetSafeHwnd();
    const QWidget* pLabelWidget = pLabel->GetSafeHwnd();
    const QPoint from
        = pRadioWidget->mapTo(pDialog, QPoint(pRadioWidget->width(), pRadioWidget->height() / 2));
    const QPoint to = pLabelWidget->mapTo(pDialog, QPoint(0, pLabelWidget->height() / 2));
    dc.MoveTo(from.x(), from.y());
    dc.LineTo(to.x(), to.y());
}

// The label shows the bounds as they are, while the spin box gets them limited to 16 bits. If the
// maximum is below the minimum, QSpinBox allows the minimum alone. nKind indexes the arrays
// unchecked, so it has to be a valid kind.
void CGotoDlg::UpdateRange(int nKind)
{
    SetDlgItemText(int(kRangeLabelId),
        CString(QStringLiteral("%1 ... %2").arg(m_nMinimum[nKind]).arg(m_nMaximum[nKind])));
    if (CWnd* pSpin = GetDlgItem(int(kSpinId)))
        if (auto* pBox = qobject_cast<QSpinBox*>(pSpin->GetSafeHwnd()))
            pBox->setRange(
                std::clamp(m_nMinimum[nKind], -32768, 32767), std::clamp(m_nMaximum[nKind], -32768, 32767));
}

void CGotoDlg::ShowValue(int nKind)
{
    if (CWnd* pSpin = GetDlgItem(int(kSpinId)))
        if (auto* pBox = qobject_cast<QSpinBox*>(pSpin->GetSafeHwnd())) {
            pBox->setValue(m_nValue[nKind]);
            pBox->update();
        }
    SetDlgItemInt(int(kNumberEditId), UINT(m_nValue[nKind]));
}

// Falls back on the remembered kind when no button is checked, since GetCheckedRadioButton then
// returns 0.
int CGotoDlg::CheckedKind()
{
    const int nChecked = GetCheckedRadioButton(int(kPartRadioId), int(kMeasureRadioId));
    return nChecked ? nChecked - int(kPartRadioId) : s_nRememberedKind;
}

// Stores the number on screen under the given kind, brought into its bounds. With 1 to 12, a typed
// 40 becomes 12, and an empty field counts as 0 and becomes 1.
void CGotoDlg::SaveCurrent(int nKind)
{
    if (nKind < kPart || nKind > kMeasure)
        return;
    BOOL bNumber = FALSE;
    int nTyped = int(GetDlgItemInt(int(kNumberEditId), &bNumber, TRUE));
    if (!bNumber)
        nTyped = 0;
    // A maximum below the minimum (a part without numbered bars) leaves the minimum: std::clamp
    // needs ordered bounds.
    m_nValue[nKind] = std::clamp(nTyped, m_nMinimum[nKind], std::max(m_nMinimum[nKind], m_nMaximum[nKind]));
    m_bNewView = IsDlgButtonChecked(int(kNewViewCheckId)) ? 1 : 0;
}

// Also reached through the message map. The number shown still belongs to the old kind, so it is
// saved under that before the kind changes: going from page 7 to measures keeps 7 for the page and
// then shows the measure's own value.
void CGotoDlg::OnRadio(UINT nId)
{
    if (nId < kPartRadioId || nId > kMeasureRadioId)
        return;
    CheckRadioButton(int(kPartRadioId), int(kMeasureRadioId), int(nId));
    m_connector.m_nKind = int(nId - kPartRadioId);
    if (CWnd* pConnector = GetDlgItem(int(kConnectorId)); pConnector && pConnector->GetSafeHwnd())
        pConnector->GetSafeHwnd()->update();
    // The dialog is repainted as well as the frame, because OnPaint draws its part of the line
    // from the checked button.
    if (QWidget* pDialog = GetSafeHwnd())
        pDialog->update();
    SaveCurrent(s_nRememberedKind);
    s_nRememberedKind = CheckedKind();
    UpdateRange(s_nRememberedKind);
    ShowValue(s_nRememberedKind);
}

// Settles the kind first, as SaveCurrent needs it to choose the entry, and stores the number
// before the base class closes the dialog. Cancelling skips this, but numbers and kinds already
// stored by OnRadio remain.
void CGotoDlg::OnOK()
{
    s_nRememberedKind = CheckedKind();
    SaveCurrent(s_nRememberedKind);
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CGotoDlg, CDialog)
ON_WM_PAINT()
ON_COMMAND_RANGE(kPartRadioId, kMeasureRadioId, OnRadio)
END_MESSAGE_MAP()

} // namespace qm
