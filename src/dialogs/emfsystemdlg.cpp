/*
 * Edits the staves of the current part in a list: shown or hidden, name, abbreviation and the
 * instruments of four voices. The working values live in m_edits, and the controls are redrawn
 * from it: FillList or RefreshRows writes the rows, then UpdateModeFlags sets the checks and
 * buttons. At most one cell editor is open, with its id in m_nEditor (0 for none) and its place in
 * m_cell. BeginEditAt opens it, CommitEditor stores its value, and EndEdit closes it without
 * storing. ApplyChanges takes the cell edits to the score and then reloads; inserting and removing
 * a staff run it first and then change the score at once.
 */
#include "dialogs/emfsystemdlg.h"

#include "framework/core/controlnotify.h"

#include "dialogs/instrumenttemplatesdialog.h"
#include "framework/core/globals.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/taskevent.h"
#include "resources/iconresources.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/systemmanager.h"
#include "scoreview/scorecontext.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <iterator>

namespace qm {

namespace {

constexpr UINT kSysDlgNoCheckedRowText = 167;
constexpr UINT kSysDlgDataLossText = 47;
constexpr UINT kSysDlgDontShowText = 30;
constexpr UINT kSysDlgHintCaption = 52049;
constexpr UINT kSysDlgHintText = 52050;
constexpr UINT kSysDlgHintCheck = 124;
constexpr UINT kSysDlgProgramTitle = 0xE000;
constexpr UINT kSysDlgOkNewCaption = 24608;
constexpr UINT kSysDlgOkCaption = 24604;
constexpr UINT kSysDlgCancelCaption = 24603;
// Tab stops until the header has been laid out.
constexpr int kSysDlgInitialStops[7] = { 12, 66, 91, 149, 208, 266, 325 };

// The dialog's controls, made by setupUi and owned by their Qt parents; the pointers here own
// nothing. SystemFormOf gets the same struct back from the window.
struct SystemForm
{
    QWidget* widgetList = nullptr;
    // Two narrow labels, name, abbreviation and four voices. The first two stand over list column
    // 0 together, so label i + 1 belongs to column i from column 1 on: headers[2] is the name and
    // column 1.
    std::array<QLabel*, 8> headers {};
    QListWidget* listWidget = nullptr;
    QMQtScrollBar* verticalScrollBar = nullptr;
    std::array<QCheckBox*, 4> voiceChecks {};
    QLineEdit* popupLineEditAbbr = nullptr;
    QComboBox* popupComboBoxPartName = nullptr;
    QComboBox* popupComboBoxVoices = nullptr;
    // Hidden controls of the template that nothing reads.
    QLineEdit* popupLineEditDummy = nullptr;
    QComboBox* popupComboBoxDummy = nullptr;
    QComboBox* comboBoxControllingSystem = nullptr;
    QPushButton* btnAddPart = nullptr;
    QPushButton* btnInstrumentTemplates = nullptr;
    QPushButton* btnFormatScore = nullptr;
    QPushButton* btnInsertAbove = nullptr;
    QPushButton* btnInsertBelow = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnApply = nullptr;
    QCheckBox* checkBoxVisibility = nullptr;
    QLabel* labelLine = nullptr;
    QCheckBox* checkBoxPartNames = nullptr;
    QCheckBox* checkBoxVoices = nullptr;
    QComboBox* comboBoxApplyTo = nullptr;
    QPushButton* btnApplyToNew = nullptr;
    QHBoxLayout* prevNextBtnLayout = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CEMFSystemDlg"));
        pDialog->setWindowTitle(QStringLiteral("System Manager"));
        auto* pLayout = new QGridLayout(pDialog);
        auto button = [pDialog](const char* name, const char* label) {
            auto* pButton = new QPushButton(QString::fromLatin1(label), pDialog);
            pButton->setObjectName(QString::fromLatin1(name));
            // Keeps Enter from pressing one of these buttons, since push buttons in a QDialog are
            // auto-default at first.
            pButton->setAutoDefault(false);
            return pButton;
        };
        auto check = [pDialog](const char* name, const char* label) {
            auto* pBox = new QCheckBox(QString::fromLatin1(label), pDialog);
            pBox->setObjectName(QString::fromLatin1(name));
            return pBox;
        };

        widgetList = new QWidget(pDialog);
        widgetList->setObjectName(QStringLiteral("widgetList"));
        auto* pListGrid = new QGridLayout(widgetList);
        pListGrid->setSpacing(0);
        pListGrid->setContentsMargins(0, 0, 0, 0);
        const char* names[] = { "labelNo", "labelDot", "labelPartName", "labelAbbr", "labelVoice1",
            "labelVoice2", "labelVoice3", "labelVoice4" };
        const char* texts[] = { "", "", "Part Name", "Abbr", "Voice 1", "Voice 2", "Voice 3", "Voice 4" };
        auto* pHeader = new QHBoxLayout();
        // The labels touch, so the left edge of one is the right edge of the one before.
        // SetTabStopsFromHeader relies on this.
        pHeader->setSpacing(0);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i] = new QLabel(QString::fromLatin1(texts[i]), widgetList);
            headers[i]->setObjectName(QString::fromLatin1(names[i]));
            headers[i]->setAlignment(Qt::AlignCenter);
            headers[i]->setFrameShape(QFrame::StyledPanel);
            // The first two labels get fixed widths below and no stretch; the other six share the
            // remaining width.
            pHeader->addWidget(headers[i], i < 2 ? 0 : 1);
        }
        headers[0]->setFixedWidth(16);
        headers[1]->setFixedWidth(20);
        pListGrid->addLayout(pHeader, 0, 0);
        auto* pListLayout = new QVBoxLayout();
        pListLayout->setObjectName(QStringLiteral("listWidgetLayout"));
        listWidget = new QListWidget(widgetList);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The dialog's own scroll bar beside the list moves it, a row at a time.
        listWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        listWidget->setMinimumSize(520, 150);
        pListLayout->addWidget(listWidget);
        pListGrid->addLayout(pListLayout, 1, 0);
        verticalScrollBar = new QMQtScrollBar(Qt::Vertical, widgetList);
        verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
        pListGrid->addWidget(verticalScrollBar, 1, 1);
        auto* pVoiceRow = new QHBoxLayout();
        auto* pVisibility = new QLabel(QStringLiteral("Visibility"), widgetList);
        pVisibility->setObjectName(QStringLiteral("label"));
        pVoiceRow->addWidget(pVisibility, 2);
        labelLine = new QLabel(widgetList);
        labelLine->setObjectName(QStringLiteral("labelLine"));
        labelLine->setPixmap(CEMFPrevNextDialog::VisibilityLegend(SystemVisibilityLinePath()));
        pVoiceRow->addWidget(labelLine);
        const char* const voiceCheckNames[]
            = { "checkBoxVoice1", "checkBoxVoice2", "checkBoxVoice3", "checkBoxVoice4" };
        for (std::size_t v = 0; v < voiceChecks.size(); ++v) {
            voiceChecks[v] = new QCheckBox(QString(), widgetList);
            voiceChecks[v]->setObjectName(QString::fromLatin1(voiceCheckNames[v]));
            pVoiceRow->addWidget(voiceChecks[v], 1, Qt::AlignHCenter);
        }
        pListGrid->addLayout(pVoiceRow, 2, 0);
        pLayout->addWidget(widgetList, 0, 0, 1, 2);

        // The in-place editors float over the list's cells.
        popupLineEditAbbr = new QLineEdit(pDialog);
        popupLineEditAbbr->setObjectName(QStringLiteral("popupLineEditAbbr"));
        // Limits what can be typed to 15 characters, as the name editor is limited to 127.
        popupLineEditAbbr->setMaxLength(15);
        popupComboBoxPartName = new QComboBox(pDialog);
        popupComboBoxPartName->setObjectName(QStringLiteral("popupComboBoxPartName"));
        // Editable, so that a name outside the offered choices can be typed.
        popupComboBoxPartName->setEditable(true);
        popupComboBoxPartName->lineEdit()->setMaxLength(127);
        popupComboBoxVoices = new QComboBox(pDialog);
        popupComboBoxVoices->setObjectName(QStringLiteral("popupComboBoxVoices"));
        popupComboBoxVoices->setMinimumContentsLength(12);
        popupLineEditDummy = new QLineEdit(pDialog);
        popupLineEditDummy->setObjectName(QStringLiteral("popupLineEditDummy"));
        popupComboBoxDummy = new QComboBox(pDialog);
        popupComboBoxDummy->setObjectName(QStringLiteral("popupComboBoxDummy"));
        // The editors are children of the dialog, not of the list, which is why BeginEditAt passes
        // the dialog as the target window. They stay hidden until a cell is edited.
        for (QWidget* pEditor : { static_cast<QWidget*>(popupLineEditAbbr),
                 static_cast<QWidget*>(popupComboBoxPartName), static_cast<QWidget*>(popupComboBoxVoices),
                 static_cast<QWidget*>(popupLineEditDummy), static_cast<QWidget*>(popupComboBoxDummy) })
            pEditor->hide();
        // A voice column is at least as wide as the voice combo box would like to be, so the box
        // fits over its cell. Labels 4 to 7 are the voices.
        for (std::size_t v = 0; v < 4; ++v)
            headers[v + 4]->setMinimumWidth(popupComboBoxVoices->sizeHint().width());

        auto* pSide = new QVBoxLayout();
        auto* pControlling = new QLabel(QStringLiteral("Controlling System"), pDialog);
        pControlling->setObjectName(QStringLiteral("label_10"));
        pControlling->setWordWrap(true);
        pSide->addWidget(pControlling);
        comboBoxControllingSystem = new QComboBox(pDialog);
        comboBoxControllingSystem->setObjectName(QStringLiteral("comboBoxControllingSystem"));
        // The order of the items matters: the index goes straight into SetControlling and comes
        // back from GetControlling, so it has to match the CONTROL_ values.
        comboBoxControllingSystem->addItems({ QStringLiteral("Active"), QStringLiteral("Super") });
        pSide->addWidget(comboBoxControllingSystem);
        btnAddPart = button("btnAddPart", "Add Part");
        btnInstrumentTemplates = button("btnInstrumentTemplates", "Open Instrument Templates");
        btnFormatScore = button("btnFormatScore", "Format Score");
        btnInsertAbove = button("btnInsertAbove", "Insert Above");
        btnInsertBelow = button("btnInsertBelow", "Insert Below");
        btnRemove = button("btnRemove", "Remove");
        btnApply = button("btnApply", "Apply");
        for (QPushButton* pButton : { btnAddPart, btnInstrumentTemplates, btnFormatScore, btnInsertAbove,
                 btnInsertBelow, btnRemove, btnApply })
            pSide->addWidget(pButton);
        auto* pGroup = new QGroupBox(QStringLiteral("Apply"), pDialog);
        pGroup->setObjectName(QStringLiteral("groupBox"));
        auto* pGroupLayout = new QVBoxLayout(pGroup);
        // The helpers make these controls as children of the dialog; adding them to the group's
        // layout moves them into the group box.
        checkBoxVisibility = check("checkBoxVisibility", "Visibility");
        checkBoxPartNames = check("checkBoxPartNames", "Part names");
        checkBoxVoices = check("checkBoxVoices", "Voices");
        for (QCheckBox* pBox : { checkBoxVisibility, checkBoxPartNames, checkBoxVoices })
            pGroupLayout->addWidget(pBox);
        auto* pApplyTo = new QLabel(QStringLiteral("Apply To"), pGroup);
        pApplyTo->setObjectName(QStringLiteral("label_9"));
        pGroupLayout->addWidget(pApplyTo);
        comboBoxApplyTo = new QComboBox(pGroup);
        comboBoxApplyTo->setObjectName(QStringLiteral("comboBoxApplyTo"));
        // The index is passed to SetApplyTo as it is, so the order has to follow the APPLY_
        // values.
        comboBoxApplyTo->addItems({ QStringLiteral("System"), QStringLiteral("System +"),
            QStringLiteral("Score \\ Part"), QStringLiteral("Super System"), QStringLiteral("All") });
        pGroupLayout->addWidget(comboBoxApplyTo);
        btnApplyToNew = button("btnApplyToNew", "Apply to New");
        pGroupLayout->addWidget(btnApplyToNew);
        pSide->addWidget(pGroup);
        pSide->addStretch(1);
        pLayout->addLayout(pSide, 0, 2, 2, 1);

        // Left empty here; the factory in the constructor puts the base's navigation widget into
        // it.
        prevNextBtnLayout = new QHBoxLayout();
        prevNextBtnLayout->setObjectName(QStringLiteral("prevNextBtnLayout"));
        pLayout->addLayout(prevNextBtnLayout, 1, 0);
        buttonBox
            = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox, 1, 1);
    }
};

// Null when there is no dialog window, which is why the methods test the result before they touch
// a control.
SystemForm* SystemFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<SystemForm>() : nullptr;
}

CString SysDlgText(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

} // namespace

CEMFSystemDlg::QMQtEMFSystemDlg::QMQtEMFSystemDlg(QMQtDialogUI* pUi, QWidget* pParent, CEMFSystemDlg* pDialog)
    : QMQtDialog(pUi, pParent, pDialog)
{
}

void CEMFSystemDlg::QMQtEMFSystemDlg::resizeEvent(QResizeEvent* pEvent)
{
    QMQtDialog::resizeEvent(pEvent);
    // The hidden cell editors share the list's place: the list stays on top of them.
    if (auto* pList = findChild<QListWidget*>(QStringLiteral("listWidget")))
        pList->raise();
}

// Only stores the wish for the "Super" mode and registers the window's factory. The mode takes
// effect in OnInitDialog.
CEMFSystemDlg::CEMFSystemDlg(CWnd* pParentWnd, bool bSuper)
    : CEMFPrevNextDialog(IDD, pParentWnd)
    , m_bSuperAtOpen(bSuper)
{
    // Builds the window, gives the controls their ids and connects their signals to the dialog's
    // methods. A window without a form is returned unconnected.
    RegisterUiFactory(this, [this] {
        CWnd* pParent = ParentOrMainWnd(GetParent());
        QMQtDialog* pWindow = new QMQtEMFSystemDlg(
            new QMQtDialogUIImpl<SystemForm>, pParent ? pParent->GetSafeHwnd() : nullptr, this);
        SystemForm* pForm = pWindow->GetFormUi<SystemForm>();
        if (!pForm)
            return pWindow;
        // The layout makes the dialog window the widget's parent, so the window now owns it and
        // the base's destructor leaves it alone.
        pForm->prevNextBtnLayout->addWidget(GetNavWidget());
        // The ids are what DDX_Control, GetDlgItem and the message map find the controls by. The
        // editors' ids also have to lie in the ranges that BeginCellEdit accepts.
        SetControlId(pForm->listWidget, kListId);
        SetControlId(pForm->verticalScrollBar, kScrollBarId);
        SetControlId(pForm->popupLineEditAbbr, kAbbreviationEditorId);
        SetControlId(pForm->popupLineEditDummy, kDummyEditId);
        SetControlId(pForm->popupComboBoxDummy, kDummyComboId);
        SetControlId(pForm->popupComboBoxPartName, kNameEditorId);
        SetControlId(pForm->popupComboBoxVoices, kVoiceEditorId);
        SetControlId(pForm->comboBoxControllingSystem, kControllingId);
        SetControlId(pForm->comboBoxApplyTo, kApplyToId);
        const std::pair<QPushButton*, UINT> buttons[] = { { pForm->btnInsertAbove, kInsertAboveId },
            { pForm->btnInsertBelow, kInsertBelowId }, { pForm->btnRemove, kRemoveId },
            { pForm->btnApplyToNew, kApplyToNewId }, { pForm->btnApply, kApplyId },
            { pForm->btnAddPart, kAddPartId }, { pForm->btnInstrumentTemplates, kInstrumentTemplatesId },
            { pForm->btnFormatScore, kFormatScoreId } };
        for (const auto& [pButton, nId] : buttons)
            SetControlId(pButton, nId);
        for (UINT v = 0; v < 4; ++v) {
            SetControlId(pForm->voiceChecks[v], kFirstVoiceCheckId + v, kind::Button);
            // The signal is clicked and not toggled: setChecked does not send it, so
            // UpdateVoiceChecks can set the boxes without calling the handler back.
            QObject::connect(pForm->voiceChecks[v], &QCheckBox::clicked, this,
                GuardedSlot("OnVoiceCheck", [this, v](bool) { OnVoiceCheck(kFirstVoiceCheckId + v); }));
        }
        const std::pair<QCheckBox*, UINT> applyChecks[] = { { pForm->checkBoxVisibility, kVisibilityCheckId },
            { pForm->checkBoxPartNames, kNamesCheckId }, { pForm->checkBoxVoices, kVoicesCheckId } };
        for (const auto& [pBox, nId] : applyChecks) {
            SetControlId(pBox, nId, kind::Button);
            // The id is copied into a capture of its own because C++17 does not let a lambda
            // capture a structured binding directly.
            QObject::connect(pBox, &QCheckBox::clicked, this,
                GuardedSlot("OnApplyCheck", [this, nId = nId](bool) { OnApplyCheck(nId); }));
        }
        // A list widget also reports text and flag changes made by code, so m_bLoading holds the
        // signal back while rows are filled. The row travels as an id: row 2 becomes
        // kFirstRowCheckId + 2, and OnRowCheck subtracts the base again.
        QObject::connect(pForm->listWidget, &QListWidget::itemChanged, this,
            GuardedSlot("OnRowCheck", [this, pForm](QListWidgetItem* pItem) {
                if (!m_bLoading)
                    OnRowCheck(kFirstRowCheckId + UINT(pForm->listWidget->row(pItem)));
            }));
        // The voice checks and edit buttons belong to the selected row, so they are updated when
        // it changes, except during a refill.
        QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, this,
            GuardedSlot("OnSelectionChange", [this](int) {
                if (!m_bLoading)
                    UpdateModeFlags();
            }));
        // The activated signal comes only from the user's choice, so setting the index by code
        // does not run the handler.
        QObject::connect(pForm->comboBoxControllingSystem, QOverload<int>::of(&QComboBox::activated), this,
            GuardedSlot("OnControllingSystemChange", [this](int) { OnControllingSystemChange(); }));
        QObject::connect(pForm->comboBoxApplyTo, QOverload<int>::of(&QComboBox::activated), this,
            GuardedSlot("OnApplyToChange", [this](int) { OnApplyToChange(); }));
        const std::pair<QPushButton*, void (CEMFSystemDlg::*)()> handlers[]
            = { { pForm->btnInsertAbove, &CEMFSystemDlg::OnInsertAbove },
                  { pForm->btnInsertBelow, &CEMFSystemDlg::OnInsertBelow },
                  { pForm->btnRemove, &CEMFSystemDlg::OnRemove },
                  { pForm->btnApplyToNew, &CEMFSystemDlg::OnApplyToNew },
                  { pForm->btnApply, &CEMFSystemDlg::Apply },
                  { pForm->btnAddPart, &CEMFSystemDlg::OnAddPart },
                  { pForm->btnInstrumentTemplates, &CEMFSystemDlg::OnInstrumentTemplates },
                  { pForm->btnFormatScore, &CEMFSystemDlg::OnFormatScore } };
        // The pointers are called on this object, so the virtual Apply still reaches an override.
        for (const auto& [pButton, pHandler] : handlers)
            QObject::connect(pButton, &QPushButton::clicked, this,
                GuardedSlot("CEMFSystemDlg", [this, pHandler = pHandler](bool) { (this->*pHandler)(); }));
        // A press on the list opens the editor of the cell under it; the list still sees the press.
        auto* pPressFilter = new LambdaEventFilter(pForm->listWidget);
        pPressFilter->AddHandler(QEvent::MouseButtonPress, [this](QObject*, QEvent* pEvent) {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (pMouse->button() == Qt::LeftButton && GetDialogWidget()) {
                // The press position is kept while the press is handled and dropped right after.
                // CursorPos answers with it, so row and column are both found from the same point.
                m_pressGlobal = pMouse->globalPos();
                const QPoint inDialog = GetDialogWidget()->mapFromGlobal(pMouse->globalPos());
                OnLButtonDown(CPoint(inDialog.x(), inDialog.y()));
                m_pressGlobal.reset();
            }
            return false;
        });
        // An item view receives its mouse events on the viewport, so a filter on the list itself
        // would miss the press.
        pForm->listWidget->viewport()->installEventFilter(pPressFilter);
        // The list's columns stand under the header labels.
        auto* pHeaderFilter = new LambdaEventFilter(pForm->widgetList);
        pHeaderFilter->AddHandler(QEvent::Resize, [this](QObject*, QEvent*) {
            SetTabStopsFromHeader();
            return false;
        });
        pForm->widgetList->installEventFilter(pHeaderFilter);
        // The two combo boxes report their focus to the message map, as CBN_SETFOCUS.
        for (const auto& [pCombo, nId] :
            { std::pair<QComboBox*, UINT> { pForm->comboBoxControllingSystem, kControllingId },
                { pForm->comboBoxApplyTo, kApplyToId } }) {
            auto* pFocusFilter = new LambdaEventFilter(pCombo);
            pFocusFilter->AddHandler(QEvent::FocusIn, [this, nId = nId](QObject*, QEvent*) {
                // This leads to the CBN_SETFOCUS entries of the message map and so to
                // OnComboFocus.
                OnCmdMsg(nId, int(CBN_SETFOCUS), nullptr, nullptr);
                return false;
            });
            pCombo->installEventFilter(pFocusFilter);
        }
        return pWindow;
    });
}

CEMFSystemDlg::~CEMFSystemDlg()
{
    DestroyOnDelete();
}

// The real cursor may have moved on since the press was sent, so the stored press position goes
// first while there is one.
CPoint CEMFSystemDlg::CursorPos() const
{
    if (m_pressGlobal)
        return CPoint(m_pressGlobal->x(), m_pressGlobal->y());
    return CEMFPrevNextDialog::CursorPos();
}

// m_list and m_scrollBar are usable only after this has run; methods that can be called earlier
// test the list's window first.
void CEMFSystemDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kListId), m_list);
    DDX_Control(pDX, int(kScrollBarId), m_scrollBar);
}

void CEMFSystemDlg::ApplyLineVisibility(bool bFollowing)
{
    if (CScoreContext* pContext = GetScoreContext())
        m_edits.ApplyLineVisibility(*pContext, bFollowing);
}

BOOL CEMFSystemDlg::OnInitDialog()
{
    // The base binds the list and the scroll bar (DoDataExchange).
    CEMFPrevNextDialog::OnInitDialog();
    // Wheel turns reach OnMouseWheel, which hands them to the score view.
    HookWidgetEvents({ QEvent::Wheel });
    PrepareStructureList(m_list, kSystemListFlags);
    m_list.SetTabStops(7, kSysDlgInitialStops);
    m_edits.SetApplyTo(CSystemManagerEdits::APPLY_ALL);
    m_edits.SetControlling(
        m_bSuperAtOpen ? CSystemManagerEdits::CONTROL_SUPER : CSystemManagerEdits::CONTROL_ACTIVE);
    if (CScoreContext* pContext = GetScoreContext())
        m_edits.Load(*pContext);
    // After loading, all four voices of each row count as shown: for two rows this gives two sets
    // of 1, 1, 1, 1. It is done at opening only; Reload keeps what Load has set.
    m_edits.Rows().VoiceShown().assign(
        m_edits.Rows().VoiceShown().size(), CSystemManagerRows::VoiceFlags { 1, 1, 1, 1 });
    m_edits.m_bApplyVisibility = m_edits.m_bApplyNames = m_edits.m_bApplyVoices = false;
    if (SystemForm* pForm = SystemFormOf(*this)) {
        // The combo boxes only show the modes set above, so their signals are held back.
        CSignalBlocker blocker({ pForm->comboBoxApplyTo, pForm->comboBoxControllingSystem });
        pForm->comboBoxApplyTo->setCurrentIndex(m_edits.GetApplyTo());
        pForm->comboBoxControllingSystem->setCurrentIndex(m_edits.GetControlling());
    }
    // The list comes first because it picks the selected row, from which UpdateModeFlags sets the
    // voice checks and the buttons.
    FillList();
    UpdateModeFlags();
    // The hint once the dialog shows; nothing when it is gone by then.
    QPointer<QWidget> pWindow = GetDialogWidget();
    PostTask([this, pWindow] {
        if (pWindow)
            OnShowHint();
    });
    return TRUE;
}

// Lets the user scroll the score while the dialog is open. FALSE, when there is no context or the
// view does not take the turn, leaves the message unhandled.
BOOL CEMFSystemDlg::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    CScoreContext* pContext = GetScoreContext();
    return pContext && pContext->PassMouseWheelToView(nFlags, zDelta, pt) ? TRUE : FALSE;
}

LRESULT CEMFSystemDlg::OnShowHintMessage(WPARAM, LPARAM)
{
    OnShowHint();
    return 0;
}

// Without a settings owner no hint is shown, as the answer could not be stored.
void CEMFSystemDlg::OnShowHint()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pSettings || !pSettings->GetDialogBool(kOpeningHintSetting))
        return;
    int nCheck = 0;
    CheckedMessageBox(
        kSysDlgHintCaption, kSysDlgHintText, kSysDlgHintCheck, MB_ICONINFORMATION, &nCheck, this);
    // A tick means not again: nCheck 1 stores false, and no tick stores true.
    pSettings->SetDialogBool(kOpeningHintSetting, nCheck == 0);
}

// The text EndCellEdit writes back into the edited row. It reads m_edits, so it shows the new
// value only after the commit.
CString CEMFSystemDlg::GetCellText(int nRow)
{
    CScoreContext* pContext = GetScoreContext();
    CScore* pScore = pContext ? pContext->GetScore() : nullptr;
    if (!pScore)
        return CString();
    const CSystemManagerRows& rows = m_edits.Rows();
    // List rows count over the whole list, PartRows from the current part's first row. If that
    // first row is 3, list row 4 is PartRows()[1]. The test makes sure that the index is valid.
    if (rows.IsCurrentPartRow(nRow))
        return rows.FormatRow(rows.PartRows()[nRow - rows.GetFirstRow()].GetStaffIndex());
    const std::vector<CString> texts = rows.ListTexts(*pScore);
    return nRow >= 0 && nRow < int(texts.size()) ? texts[std::size_t(nRow)] : CString();
}

// Rebuilds all rows from m_edits and keeps the selected row and the scroll position where it can.
// Nothing happens until the form, the score and the bound list exist.
void CEMFSystemDlg::FillList()
{
    SystemForm* pForm = SystemFormOf(*this);
    CScoreContext* pContext = GetScoreContext();
    if (!pForm || !pContext || !pContext->GetScore() || !m_list.GetSafeHwnd())
        return;
    // Both are read before ResetContent, which empties the list and loses them.
    const int nSelected = m_list.GetCurSel();
    const int nTop = m_list.GetTopIndex();
    // Filling changes items and the current row; the flag keeps the two list signals from calling
    // back into a list that is half filled.
    m_bLoading = true;
    CSignalBlocker blocker(pForm->listWidget->model());
    m_list.ResetContent();
    const CSystemManagerRows& rows = m_edits.Rows();
    const std::vector<CString> texts = rows.ListTexts(*pContext->GetScore());
    for (int r = 0; r < int(texts.size()); ++r) {
        m_list.AddString(texts[std::size_t(r)].GetString());
        // Rows of other parts are shown for orientation but greyed.
        m_list.SetRowEnabled(r, rows.IsCurrentPartRow(r));
    }
    UpdateRowChecks();
    m_bLoading = false;
    pForm->listWidget->setEnabled(true);
    // The old selection stays if its row still exists. Otherwise the current part's first row is
    // taken, as at the first filling.
    if (nSelected >= 0 && nSelected < m_list.GetCount())
        m_list.SetCurSel(nSelected);
    else if (rows.GetFirstRow() < m_list.GetCount())
        m_list.SetCurSel(rows.GetFirstRow());
    // The old top row is kept only if something was selected before; the first filling scrolls to
    // the current part instead.
    m_list.SetTopIndex(nTop >= 0 && nSelected >= 0 ? nTop : rows.GetFirstRow());
    // Fewer rows than a page give an empty range, not a negative one.
    m_scrollBar.SetScrollRange(0, std::max(0, m_list.GetCount() - kListPageRows));
    // The position is read back from the list, which need not have accepted the wanted top row.
    SetListScrollPos(m_list.GetTopIndex());
}

// The position is remembered besides being shown, because OnVScroll counts its steps from the
// value before the bar moved.
void CEMFSystemDlg::SetListScrollPos(int nPos)
{
    m_nScrollPos = std::max(0, nPos);
    m_scrollBar.SetScrollPos(m_nScrollPos);
}

void CEMFSystemDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar != &m_scrollBar) {
        // The list scrolled itself (keys, selection): the bar follows its top row.
        if (m_list.GetSafeHwnd())
            SetListScrollPos(m_list.GetTopIndex());
        return;
    }
    int nMin = 0, nMax = 0;
    m_scrollBar.GetScrollRange(&nMin, &nMax);
    // Steps count from the position before the message: the bar has moved by its own step already.
    int nNew = m_nScrollPos;
    // A page step moves one row just as a line step does: from position 5 both downward codes give
    // 6.
    switch (nSBCode) {
    case SB_LINEUP:
    case SB_PAGEUP:
        --nNew;
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        ++nNew;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        nNew = int(nPos);
        break;
    case SB_TOP:
        nNew = nMin;
        break;
    case SB_BOTTOM:
        nNew = nMax;
        break;
    // Other codes, such as the one that ends a scroll, change nothing.
    default:
        return;
    }
    // std::clamp needs a lower bound that is not above the upper one; FillList keeps the range
    // from turning negative. m_nScrollPos then holds the limited value, which is what the list is
    // given.
    SetListScrollPos(std::clamp(nNew, nMin, nMax));
    m_list.SetTopIndex(m_nScrollPos);
}

// Seven stops give the right edges of columns 0 to 6. Stop 0 is the left edge of the name label,
// which ends column 0, and stop 6 is the list's width, which ends the fourth voice. The labels and
// the list both start at the left edge of widgetList, so the label positions can be used
// unchanged.
void CEMFSystemDlg::SetTabStopsFromHeader()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm || !m_list.GetSafeHwnd())
        return;
    int stops[7];
    for (int i = 0; i < 6; ++i)
        stops[i] = pForm->headers[std::size_t(i + 2)]->x();
    stops[6] = pForm->listWidget->width();
    m_list.SetTabStops(7, stops);
}

// A locked row shows its check but cannot be ticked; a row of another part is disabled as well.
// The callers set m_bLoading around this, since changing an item would otherwise count as a click
// on its box.
void CEMFSystemDlg::UpdateRowChecks()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    const CSystemManagerRows& rows = m_edits.Rows();
    for (int r = 0; r < m_list.GetCount(); ++r) {
        const BYTE flags = rows.GetRowFlags(r);
        m_list.SetCheck(r, (flags & kSystemRowChecked) != 0);
        m_list.SetCheckable(r, (flags & (kSystemRowOtherPart | kSystemRowLocked)) == 0);
        m_list.SetItemFlags(Qt::ItemIsEnabled, r, (flags & kSystemRowOtherPart) == 0);
    }
}

// The common refresh after a change: m_edits works out what is allowed now, then the columns,
// checks and buttons follow. It needs the selection to be set already.
void CEMFSystemDlg::UpdateModeFlags()
{
    m_edits.UpdateModeFlags();
    SyncModified();
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    const CSystemManagerEdits::TModeFlags& flags = m_edits.GetModeFlags();
    // Names and abbreviations, the four voices, then the instrument columns grey out with their
    // permissions.
    const bool columnEnabled[] = { flags.bNames, flags.bNames, flags.bVoices, flags.bVoices, flags.bVoices,
        flags.bVoices, flags.bLastColumns, flags.bLastColumns };
    for (int nColumn = 0; nColumn < int(std::size(columnEnabled)); ++nColumn)
        m_list.SetColumnEnabled(nColumn, columnEnabled[nColumn] ? 1 : 0);
    // This goes first because it can take ticks back in m_edits, and the apply buttons are then
    // judged from the corrected state.
    UpdateApplyChecks();
    UpdateVoiceChecks();
    UpdateEditButtons();
    UpdateApplyButtons();
}

// m_edits decides: ticks are first limited to what it allows, then shown. To keep a new tick,
// ReadApplyChecks has to run before this.
void CEMFSystemDlg::UpdateApplyChecks()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    m_edits.ClampApplyChecks();
    pForm->checkBoxVisibility->setEnabled(m_edits.CanTickVisibility());
    pForm->checkBoxPartNames->setEnabled(m_edits.CanTickNames());
    pForm->checkBoxVoices->setEnabled(m_edits.CanTickVoices());
    pForm->checkBoxVisibility->setChecked(m_edits.m_bApplyVisibility);
    pForm->checkBoxPartNames->setChecked(m_edits.m_bApplyNames);
    pForm->checkBoxVoices->setChecked(m_edits.m_bApplyVoices);
}

// The four boxes show the voices of the selected row, and with no usable row they are all cleared.
void CEMFSystemDlg::UpdateVoiceChecks()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    const CSystemManagerEdits::TModeFlags& flags = m_edits.GetModeFlags();
    const CSystemManagerRows& rows = m_edits.Rows();
    const int nRow = m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1;
    const bool bPartRow = rows.IsCurrentPartRow(nRow);
    const bool bSuper = m_edits.GetControlling() == CSystemManagerEdits::CONTROL_SUPER;
    // All conditions have to hold: a checked row of the current part, "Active" as the controlling
    // system, a target other than "Super System", and permission for visibility changes.
    const bool bVoicesEditable = bPartRow && !bSuper
        && m_edits.GetApplyTo() != CSystemManagerEdits::APPLY_SUPER
        && (rows.GetRowFlags(nRow) & kSystemRowChecked)
        && CSystemManagerEdits::Permission(m_edits.GetControlling(), 1) && flags.bVisibility;
    for (int v = 0; v < 4; ++v) {
        QCheckBox* pBox = pForm->voiceChecks[std::size_t(v)];
        const int i = nRow - rows.GetFirstRow();
        // The index is negative for a row above the current part, so bPartRow is tested before it
        // is used.
        const bool bShown = bPartRow && i < int(rows.VoiceShown().size())
            && rows.VoiceShown()[std::size_t(i)][std::size_t(v)] != 0;
        // Voices that cannot be edited appear unticked, whatever is stored for them.
        pBox->setChecked(bVoicesEditable && bShown);
        if (!bSuper)
            pBox->setEnabled(bVoicesEditable);
    }
}

void CEMFSystemDlg::UpdateEditButtons()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    const CSystemManagerEdits::TModeFlags& flags = m_edits.GetModeFlags();
    const int nRow = m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1;
    // While a cell editor is open the three buttons are off, since a structure change would move
    // the rows under it.
    const bool bRowOk = m_nEditor == 0 && m_edits.Rows().IsCurrentPartRow(nRow);
    pForm->btnInsertAbove->setEnabled(bRowOk && flags.bInsertAbove && m_edits.CanInsert(nRow));
    pForm->btnInsertBelow->setEnabled(bRowOk && flags.bInsertBelow && m_edits.CanInsert(nRow));
    pForm->btnRemove->setEnabled(bRowOk && m_edits.CanRemove(nRow));
}

void CEMFSystemDlg::UpdateApplyButtons()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    const bool bEditor = m_nEditor != 0;
    QPushButton* pOk = pForm->buttonBox->button(QDialogButtonBox::Ok);
    // With an editor open, OK stays enabled because it then only takes over the typed value. Both
    // apply buttons wait until the cell is finished.
    if (bEditor) {
        pForm->btnApply->setEnabled(false);
        pForm->btnApplyToNew->setEnabled(false);
        pOk->setEnabled(true);
    } else {
        // Without pending changes there is nothing for Apply or OK to do, so both are disabled.
        const bool bPending = m_edits.IsPending();
        pForm->btnApply->setEnabled(bPending);
        pOk->setEnabled(bPending);
        pForm->btnApplyToNew->setEnabled(m_edits.CanApplyToNew());
    }
}

// Called by Navigate after a move and by ApplyChanges after applying. It replaces the working
// values with the score's and clears the three apply ticks.
void CEMFSystemDlg::Reload()
{
    CScoreContext* pContext = GetScoreContext();
    if (!pContext)
        return;
    m_edits.Load(*pContext);
    m_edits.m_bApplyVisibility = m_edits.m_bApplyNames = m_edits.m_bApplyVoices = false;
    FillList();
    UpdateModeFlags();
}

// --- Row and check handlers --------------------------------------------------------------------------

void CEMFSystemDlg::OnRowCheck(UINT nId)
{
    CommitEditor();
    const int nRow = int(nId) - int(kFirstRowCheckId);
    SystemForm* pForm = SystemFormOf(*this);
    QListWidgetItem* pItem = pForm ? pForm->listWidget->item(nRow) : nullptr;
    if (!pItem)
        return;
    m_edits.CheckRow(nRow, pItem->checkState() == Qt::Checked);
    // Selected before the refill, because FillList saves the selection and puts it back.
    m_list.SetCurSel(nRow);
    FillList();
    UpdateModeFlags();
}

void CEMFSystemDlg::OnVoiceCheck(UINT nId)
{
    SystemForm* pForm = SystemFormOf(*this);
    const int nVoice = int(nId) - int(kFirstVoiceCheckId);
    // The voice becomes an index into an array of four, so ids outside the range are dropped.
    if (!pForm || nVoice < 0 || nVoice > 3)
        return;
    const int nRow = m_list.GetCurSel();
    // The box is read before CommitEditor, whose refresh sets the boxes from m_edits again. The
    // other way round, the click would be lost if an editor was open.
    if (nRow >= 0)
        m_edits.SetVoiceShown(nRow, nVoice, pForm->voiceChecks[std::size_t(nVoice)]->isChecked());
    CommitEditor();
    UpdateModeFlags();
}

// Copies the boxes into m_edits, the opposite way to UpdateApplyChecks.
void CEMFSystemDlg::ReadApplyChecks()
{
    if (SystemForm* pForm = SystemFormOf(*this)) {
        m_edits.m_bApplyVisibility = pForm->checkBoxVisibility->isChecked();
        m_edits.m_bApplyNames = pForm->checkBoxPartNames->isChecked();
        m_edits.m_bApplyVoices = pForm->checkBoxVoices->isChecked();
    }
}

void CEMFSystemDlg::OnApplyCheck(UINT nId)
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    // "Part names" takes "Voices" with it.
    if (nId == kNamesCheckId)
        pForm->checkBoxVoices->setChecked(pForm->checkBoxPartNames->isChecked());
    // The boxes are read before CommitEditor for the same reason as in OnVoiceCheck: its refresh
    // writes them from m_edits.
    ReadApplyChecks();
    CommitEditor();
    UpdateModeFlags();
}

// An open cell is stored first, while the old mode still holds. The new mode changes texts and
// checks but not the number of rows, so RefreshRows is enough.
void CEMFSystemDlg::OnControllingSystemChange()
{
    CommitEditor();
    if (SystemForm* pForm = SystemFormOf(*this))
        m_edits.SetControlling(pForm->comboBoxControllingSystem->currentIndex());
    RefreshRows();
}

// A lighter form of FillList that changes the existing items in place instead of clearing the
// list.
void CEMFSystemDlg::RefreshRows()
{
    SystemForm* pForm = SystemFormOf(*this);
    CScoreContext* pContext = GetScoreContext();
    if (!pForm || !pContext || !pContext->GetScore() || !m_list.GetSafeHwnd())
        return;
    CSystemManagerRows& rows = m_edits.Rows();
    // The check bits from the controlling system's table: "Super" the part's, "Active" the line's.
    rows.SetSuperMode(m_edits.GetControlling() == CSystemManagerEdits::CONTROL_SUPER);
    const int nSelected = m_list.GetCurSel();
    const int nTop = m_list.GetTopIndex();
    m_bLoading = true;
    {
        CSignalBlocker blocker(pForm->listWidget->model());
        // Only the current part's rows change with the mode: their texts are written again.
        const std::vector<CString> texts = rows.ListTexts(*pContext->GetScore());
        // Limited by both counts, so a list that does not match the texts is not read past its
        // end.
        for (int r = 0; r < int(texts.size()) && r < pForm->listWidget->count(); ++r) {
            if (!rows.IsCurrentPartRow(r))
                continue;
            pForm->listWidget->item(r)->setText(texts[std::size_t(r)].ToQString());
            m_list.SetRowEnabled(r, true);
        }
        UpdateRowChecks();
    }
    m_bLoading = false;
    if (nSelected >= 0 && nSelected < m_list.GetCount())
        m_list.SetCurSel(nSelected);
    if (nTop >= 0)
        m_list.SetTopIndex(nTop);
    UpdateModeFlags();
}

// The commit comes first, so that a value typed under the old target is stored before the target
// changes.
void CEMFSystemDlg::OnApplyToChange()
{
    CommitEditor();
    if (SystemForm* pForm = SystemFormOf(*this))
        m_edits.SetApplyTo(pForm->comboBoxApplyTo->currentIndex());
    FillList();
    UpdateModeFlags();
}

// --- Cell editing ------------------------------------------------------------------------------------

void CEMFSystemDlg::OnLButtonDown(const CPoint& point)
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm || !m_list.GetSafeHwnd())
        return;
    // A press inside the open name editor belongs to that editor and must not close it.
    if (m_nEditor == kNameEditorId && !pForm->popupComboBoxPartName->isHidden()
        && pForm->popupComboBoxPartName->geometry().contains(QPoint(point.x, point.y)))
        return;
    // Committing refills the list, so it has to happen before the row under the point is looked
    // up.
    CommitEditor();
    // BeginEditAt refreshes the controls itself when it opens an editor. Otherwise it is done
    // here, as the press may have selected another row.
    if (!BeginEditAtMouse(point))
        UpdateModeFlags();
}

void CEMFSystemDlg::FillPartNameCombo(const CString& strName)
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm)
        return;
    CSignalBlocker blocker(pForm->popupComboBoxPartName);
    pForm->popupComboBoxPartName->clear();
    for (const CString& name : m_edits.NameChoices())
        pForm->popupComboBoxPartName->addItem(name.ToQString());
    // This is set last because the first item added to an empty combo box becomes the current one.
    // A name that is not among the choices is shown as well.
    pForm->popupComboBoxPartName->setCurrentText(strName.ToQString());
}

bool CEMFSystemDlg::BeginEditAtMouse(const CPoint& point)
{
    TListCell cell;
    const int nRow = SelectCellAtPoint(m_list, point, cell);
    return nRow >= 0 && BeginEditAt(nRow, cell.nColumn);
}

// Opens the editor that suits the column: 1 is the name, 2 the abbreviation, 3 to 6 the voices. It
// answers false, with nothing opened, for a row that cannot be edited, for other columns, for a
// column whose permission is missing and for a voice the staff does not use.
bool CEMFSystemDlg::BeginEditAt(int nRow, int nColumn)
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm || !m_edits.IsRowEditable(nRow))
        return false;
    CSystemManagerRows& rows = m_edits.Rows();
    const int i = nRow - rows.GetFirstRow();
    const SystemManagerRow& row = rows.PartRows()[i];
    const CSystemManagerEdits::TModeFlags& flags = m_edits.GetModeFlags();
    UINT nEditor = 0;
    if (nColumn == 1 && flags.bNames) {
        FillPartNameCombo(row.strName);
        nEditor = kNameEditorId;
    } else if (nColumn == 2 && flags.bNames) {
        pForm->popupLineEditAbbr->setText(row.strAbbreviation.ToQString());
        nEditor = kAbbreviationEditorId;
    } else if (nColumn >= 3 && nColumn <= 6 && flags.bVoices
        && rows.IsVoiceUsed(row.GetStaffIndex(), nColumn - 3)) {
        // The names are added in the order of InstrumentNames, so the item's index is the program
        // number, and CommitEditor can read it back as such. Column 5, for example, is voice index
        // 2 and shows programs[2].
        CSignalBlocker blocker(pForm->popupComboBoxVoices);
        pForm->popupComboBoxVoices->clear();
        for (const CString& name : rows.InstrumentNames())
            pForm->popupComboBoxVoices->addItem(name.ToQString());
        pForm->popupComboBoxVoices->setCurrentIndex(row.programs[std::size_t(nColumn - 3)]);
        nEditor = kVoiceEditorId;
    }
    if (!nEditor)
        return false;
    // The row has to be selected first, as GetCellRect measures the selected row.
    m_list.SetCurSel(nRow);
    m_cell = TListCell { nColumn, nRow };
    m_nEditor = nEditor;
    // GetCellRect takes a cell it may write to, so it gets a copy; with false for the mouse it
    // uses the column given.
    TListCell cell = m_cell;
    CRect rect;
    GetCellRect(&m_list, cell, rect, false);
    BeginCellEdit(this, nEditor, rect);
    // This runs after m_nEditor is set, so the buttons change to their state for an open editor.
    UpdateModeFlags();
    return true;
}

// Stores the open editor's value in m_edits and closes it. True means that an editor was open,
// even if its value had not changed; ApplyChanges stops on that.
bool CEMFSystemDlg::CommitEditor()
{
    SystemForm* pForm = SystemFormOf(*this);
    if (!pForm || !m_nEditor)
        return false;
    switch (m_nEditor) {
    case kVoiceEditorId:
        // An index of -1 means that no instrument is chosen, and the old program stays.
        if (pForm->popupComboBoxVoices->currentIndex() >= 0) {
            const int nVoice = m_cell.nColumn - 3;
            const int i = m_cell.nRow - m_edits.Rows().GetFirstRow();
            const int nProgram = pForm->popupComboBoxVoices->currentIndex();
            // An unchanged program is not committed, so that opening and closing the box alone
            // does not count as a change.
            if (m_edits.Rows().IsCurrentPartRow(m_cell.nRow)
                && m_edits.Rows().PartRows()[i].programs[std::size_t(nVoice)] != nProgram)
                m_edits.CommitVoiceProgram(m_cell.nRow, nVoice, nProgram);
        }
        break;
    case kAbbreviationEditorId:
        m_edits.CommitAbbreviation(m_cell.nRow, CString(pForm->popupLineEditAbbr->text()));
        break;
    case kNameEditorId:
        CommitPartName();
        break;
    default:
        break;
    }
    // Closing comes after storing, because it rewrites the row from m_edits.
    EndEdit();
    return true;
}

// The test for an open editor matters: without it, merely moving the focus would run OnOK in full
// and could apply the changes and close the dialog. With an editor open, OnOK stops after the
// commit.
void CEMFSystemDlg::OnComboFocus()
{
    // Moving to a combo box ends the cell edit with what was typed, as OK would.
    if (m_nEditor)
        OnOK();
}

void CEMFSystemDlg::CommitPartName()
{
    // Blanks around the name are cut off; the abbreviation is stored as typed.
    if (SystemForm* pForm = SystemFormOf(*this))
        m_edits.CommitName(m_cell.nRow, CString(pForm->popupComboBoxPartName->currentText().trimmed()));
}

// Closes the editor without storing, so OnCancel can use it to drop what was typed.
void CEMFSystemDlg::EndEdit()
{
    const UINT nEditor = m_nEditor;
    // Cleared before the refresh, so that the buttons no longer see an open editor. The copy still
    // tells EndCellEdit which control to hide.
    m_nEditor = 0;
    if (nEditor)
        EndCellEdit(&m_list, nEditor, m_cell);
    FillList();
    if (m_cell.nRow >= 0 && m_cell.nRow < m_list.GetCount())
        m_list.SetCurSel(m_cell.nRow);
    UpdateModeFlags();
}

// --- OK, Cancel and applying ----------------------------------------------------------------------------

int CEMFSystemDlg::ApplyChanges(bool bAskQuestion)
{
    // The answer tells OnOK what to do: -1 keeps the dialog open, kApplyToNewResult hands over to
    // OnApplyToNew and IDOK closes. An open editor uses up the call, so the first OK stores the
    // cell and a second one applies.
    if (CommitEditor())
        return -1;
    CScoreContext* pContext = GetScoreContext();
    if (!pContext)
        return -1;
    ReadApplyChecks();
    // Applying the visibility with no row checked would leave no staff to show, so it is refused
    // with a message.
    if (m_edits.m_bApplyVisibility && !m_edits.HasCheckedRow()) {
        AfxMessageBox(kSysDlgNoCheckedRowText, MB_ICONSTOP);
        return -1;
    }
    IPropertiesOwner* pSettings = GetSettingsApp();
    // Asked only on the way out through OK, when visibility is to be applied, a staff is hidden
    // and the question has not been switched off.
    if (bAskQuestion && m_edits.m_bApplyVisibility && m_edits.Rows().IsStaffHidden() && pSettings
        && pSettings->GetDialogBool(kDataLossQuestionSetting)) {
        int nCheck = 0;
        const CString okNew = SysDlgText(kSysDlgOkNewCaption);
        const CString ok = SysDlgText(kSysDlgOkCaption);
        const CString cancel = SysDlgText(kSysDlgCancelCaption);
        const int nAnswer = CheckedMessageBoxCaptions(kSysDlgProgramTitle, kSysDlgDataLossText,
            kSysDlgDontShowText, okNew.GetString(), ok.GetString(), cancel.GetString(), &nCheck);
        pSettings->SetDialogBool(kDataLossQuestionSetting, nCheck == 0);
        // The first caption answers IDYES and leads to a new target, the second answers IDNO and
        // goes on below. Another answer keeps the dialog open with nothing applied.
        if (nAnswer == IDYES)
            return kApplyToNewResult;
        if (nAnswer != IDNO) {
            UpdateModeFlags();
            return -1;
        }
    }
    if (!m_edits.Apply(*pContext))
        return -1;
    // The layout is refreshed before Reload reads the working values again, and the moves are
    // tested last, since the change can alter which of them are possible.
    RefreshViews();
    Reload();
    UpdateNavButtons(true);
    return IDOK;
}

// Applies without the data-loss question and keeps the dialog open. QueryApply calls this too when
// the user agrees to apply before leaving a place.
void CEMFSystemDlg::Apply()
{
    ApplyChanges(false);
}

void CEMFSystemDlg::OnOK()
{
    const int nOutcome = ApplyChanges(true);
    if (nOutcome == -1)
        return;
    if (nOutcome == kApplyToNewResult) {
        OnApplyToNew();
        return;
    }
    EndDialog(nOutcome);
}

// With an editor open, Cancel only drops the typed value; the dialog closes at the next Cancel.
void CEMFSystemDlg::OnCancel()
{
    if (m_nEditor) {
        EndEdit();
        return;
    }
    CEMFPrevNextDialog::OnCancel();
}

// Asked by Navigate before each move. The open cell is committed first, so that a value still in
// the editor counts as a change when QueryApply looks at m_bModified.
BOOL CEMFSystemDlg::CanLeave()
{
    CommitEditor();
    SyncModified();
    return QueryApply();
}

void CEMFSystemDlg::OnApplyToNew()
{
    CommitEditor();
    ReadApplyChecks();
    // Set after ReadApplyChecks, which would otherwise overwrite it with the box's state.
    m_edits.m_bApplyNames = true;
    // Nothing is applied to the score here; the dialog closes with a result of its own, by which
    // the caller can tell this ending from OK and Cancel.
    EndDialog(kApplyToNewResult);
}

// --- Structure buttons ----------------------------------------------------------------------------------

void CEMFSystemDlg::OnInsertAbove()
{
    InsertStaffBeside(0);
}

void CEMFSystemDlg::OnInsertBelow()
{
    InsertStaffBeside(1);
}

// Adds a staff above (0) or below (1) the selected row. Pending edits are applied first, because
// the insertion works on the score itself.
void CEMFSystemDlg::InsertStaffBeside(int nBelow)
{
    const int nRow = m_list.GetCurSel();
    if (nRow < 0)
        return;
    ApplyChanges(false);
    // Applying can refill the list, so the row is selected again.
    m_list.SetCurSel(nRow);
    // Four staves at most, and only into the current part.
    if (!m_edits.CanInsert(nRow))
        return;
    // Turns the list row into a place within the part: with the part's first row at 3, inserting
    // below row 5 gives 5 - 3 + 1 = 3.
    InsertStaffAt(nRow - m_edits.Rows().GetFirstRow() + nBelow);
}

// The index counts within the part, so the new staff's list row is the part's first row plus the
// index. If m_edits refuses the insertion, the dialog is left as it was.
void CEMFSystemDlg::InsertStaffAt(int nIndex)
{
    CScoreContext* pContext = GetScoreContext();
    if (!pContext)
        return;
    if (!m_edits.InsertStaffAt(*pContext, nIndex))
        return;
    RefreshViews();
    if (SystemForm* pForm = SystemFormOf(*this)) {
        CSignalBlocker blocker(pForm->comboBoxControllingSystem);
        pForm->comboBoxControllingSystem->setCurrentIndex(CSystemManagerEdits::CONTROL_ACTIVE);
    }
    FillList();
    m_list.SetCurSel(m_edits.Rows().GetFirstRow() + nIndex);
    UpdateModeFlags();
    // This has to follow UpdateModeFlags, which disables OK while nothing is pending. The staff is
    // already in the score, and the user should still be able to close with OK.
    EnableOk();
}

// Works like the insertion: pending edits are applied first, the row is selected again, then
// m_edits removes the staff and the list is rebuilt.
void CEMFSystemDlg::OnRemove()
{
    const int nRow = m_list.GetCurSel();
    CScoreContext* pContext = GetScoreContext();
    if (nRow < 0 || !pContext)
        return;
    ApplyChanges(false);
    m_list.SetCurSel(nRow);
    // The message map reaches this with the button disabled too: never the part's last staff, nor
    // one whose removal leaves no staff shown.
    if (!m_edits.CanRemove(nRow) || !m_edits.RemoveStaff(*pContext, nRow))
        return;
    RefreshViews();
    FillList();
    UpdateModeFlags();
    EnableOk();
}

// Overrides the state set by UpdateApplyButtons, and lasts only until the next refresh.
void CEMFSystemDlg::EnableOk()
{
    if (SystemForm* pForm = SystemFormOf(*this))
        pForm->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
}

// Only switches the controlling system to "Super"; if that is already chosen, nothing happens.
void CEMFSystemDlg::OnAddPart()
{
    if (m_edits.GetControlling() == CSystemManagerEdits::CONTROL_SUPER)
        return;
    if (SystemForm* pForm = SystemFormOf(*this)) {
        CSignalBlocker blocker(pForm->comboBoxControllingSystem);
        pForm->comboBoxControllingSystem->setCurrentIndex(CSystemManagerEdits::CONTROL_SUPER);
    }
    // Called by hand because setting the index by code does not send the activated signal.
    OnControllingSystemChange();
}

// Needs a transaction as well as a score, since the templates dialog edits the score through it.
// The rows are rebuilt only after OK.
void CEMFSystemDlg::OnInstrumentTemplates()
{
    CScoreContext* pContext = GetScoreContext();
    if (!pContext || !pContext->GetScore() || !pContext->GetTransaction())
        return;
    CInstrumentTemplatesDialog dialog(this);
    if (EditInstrumentTemplatesWithDialog(*pContext->GetScore(), *pContext->GetTransaction(), dialog) == IDOK)
        FillList();
}

void CEMFSystemDlg::OnFormatScore()
{
    // If no action manager exists yet, the button only cancels.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->PostTrigger(kFormatScoreCommand);
    OnCancel();
}

// Messages reach the handlers here whether or not the button is enabled, so the handlers test
// their own conditions. The row range covers rows 0 to 7; the list's own signal passes on a row of
// any number.
BEGIN_MESSAGE_MAP(CEMFSystemDlg, CEMFPrevNextDialog)
ON_MESSAGE(WM_USER + 2, OnShowHintMessage)
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_COMMAND(kInsertAboveId, OnInsertAbove)
ON_COMMAND(kInsertBelowId, OnInsertBelow)
ON_COMMAND(kRemoveId, OnRemove)
ON_COMMAND(kApplyToNewId, OnApplyToNew)
ON_COMMAND(kApplyId, Apply)
ON_CONTROL(CBN_SELCHANGE, kControllingId, OnControllingSystemChange)
ON_CONTROL(CBN_SETFOCUS, kControllingId, OnComboFocus)
ON_CONTROL(CBN_SETFOCUS, kApplyToId, OnComboFocus)
ON_CONTROL(CBN_SELCHANGE, kApplyToId, OnApplyToChange)
ON_COMMAND_RANGE(kFirstRowCheckId, kFirstRowCheckId + 7, OnRowCheck)
ON_COMMAND_RANGE(kFirstVoiceCheckId, kFirstVoiceCheckId + 3, OnVoiceCheck)
ON_COMMAND_RANGE(kVisibilityCheckId, kVisibilityCheckId + 3, OnApplyCheck)
ON_COMMAND(kInstrumentTemplatesId, OnInstrumentTemplates)
ON_COMMAND(kFormatScoreId, OnFormatScore)
ON_COMMAND(kAddPartId, OnAddPart)
END_MESSAGE_MAP()

} // namespace qm
