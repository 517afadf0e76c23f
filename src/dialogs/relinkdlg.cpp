/*
 * Lets the user choose which staves of a part carry the current line's music. Loading lists the
 * part's main staves and ticks those the line shows; from then on a tick changes only the dialog's
 * own array and counter, until an apply hands the ticked indexes to the line inside one
 * transaction group. A relink needs as many ticks as the line has main staves, and a wrong count
 * is refused before the score is touched. The order after a change is relayout, view refresh, then
 * reloading the ticks, because the reload reads the laid-out line. Navigation reloads them just
 * when the leave question allowed the move.
 */
#include "dialogs/relinkdlg.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/taskevent.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "resources/iconresources.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/systemrelink.h"
#include "scoreview/scorecontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Texts for a refused relink, one for too few ticks and one for too many; the difference is filled
// in as their single parameter.
constexpr UINT kFewerTickedText = 78;
constexpr UINT kMoreTickedText = 79;
// The two modes ApplyRelink passes to ApplyStaffMap, picked by the "Apply to" box.
constexpr int kRelinkLineOnly = 128;
constexpr int kRelinkFollowingBars = 8;

// The dialog's widgets. They are parented to the dialog, directly or through its layouts, so Qt
// deletes them with the window and this struct frees nothing.
struct RelinkForm
{
    QLabel* labelPartName = nullptr;
    QLabel* labelAbbr = nullptr;
    QLabel* label_2 = nullptr;
    QListWidget* listWidget = nullptr;
    QComboBox* comboBoxApply = nullptr;
    QCheckBox* checkBoxMerge = nullptr;
    QPushButton* btnApply = nullptr;
    // Left empty by setupUi; the factory in the constructor puts the base class's navigation
    // widget into it.
    QHBoxLayout* prevNextLayout = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CRelinkDlg"));
        pDialog->setWindowTitle(QStringLiteral("Re-link parts"));
        auto* pLayout = new QGridLayout(pDialog);
        auto* pHeader = new QHBoxLayout();
        labelPartName = new QLabel(QStringLiteral("Part name "), pDialog);
        labelPartName->setObjectName(QStringLiteral("labelPartName"));
        labelAbbr = new QLabel(QStringLiteral("Abbr"), pDialog);
        labelAbbr->setObjectName(QStringLiteral("labelAbbr"));
        pHeader->addWidget(labelPartName, 2);
        pHeader->addWidget(labelAbbr, 1);
        pLayout->addLayout(pHeader, 0, 0);
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pLayout->addWidget(listWidget, 1, 0);
        auto* pLegend = new QHBoxLayout();
        label_2 = new QLabel(pDialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setPixmap(CEMFPrevNextDialog::VisibilityLegend(RelinkVisibilityLinePath()));
        pLegend->addWidget(label_2);
        pLegend->addWidget(new QLabel(QStringLiteral("Visibility"), pDialog), 1);
        pLayout->addLayout(pLegend, 2, 0);
        auto* pOptions = new QHBoxLayout();
        pOptions->addWidget(new QLabel(QStringLiteral("Apply to"), pDialog));
        comboBoxApply = new QComboBox(pDialog);
        comboBoxApply->setObjectName(QStringLiteral("comboBoxApply"));
        // The item order is a contract: index 0 must be kApplyToLine and index 1
        // kApplyToFollowing, since the index is stored in m_nApplyTo untranslated.
        comboBoxApply->addItems({ QStringLiteral("System"), QStringLiteral("System +") });
        pOptions->addWidget(comboBoxApply);
        checkBoxMerge = new QCheckBox(QStringLiteral("Merge with"), pDialog);
        checkBoxMerge->setObjectName(QStringLiteral("checkBoxMerge"));
        pOptions->addWidget(checkBoxMerge);
        btnApply = new QPushButton(QStringLiteral("Apply"), pDialog);
        btnApply->setObjectName(QStringLiteral("btnApply"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press Apply instead of OK.
        btnApply->setAutoDefault(false);
        pOptions->addWidget(btnApply);
        pLayout->addLayout(pOptions, 3, 0);
        prevNextLayout = new QHBoxLayout();
        prevNextLayout->setObjectName(QStringLiteral("prevNextLayout"));
        pLayout->addLayout(prevNextLayout, 4, 0);
        buttonBox
            = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox, 0, 1, 5, 1, Qt::AlignVCenter);
    }
};

// Null while the dialog has no window, so callers test the result before touching a widget.
RelinkForm* RelinkFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<RelinkForm>() : nullptr;
}

// The manager is reached through the line's first bar; a null line or one without bars gives null,
// and ApplyRelink then changes nothing.
CSystemManager* RelinkManagerOf(const CZAVSystem* pLine)
{
    return pLine && pLine->GetBarCount() > 0 ? pLine->GetFirstBar()->GetSystemManager() : nullptr;
}

// Ossia staves and entries without a model staff do not count: a line of four staves, one of them
// ossia, gives 3, so three rows must be ticked. A null line gives 0.
int RelinkMainStaffCountOf(const CZAVSystem* pLine)
{
    int n = 0;
    for (int i = 0; pLine && i < pLine->GetStaffCount(); ++i)
        if (const CStaff* pStaff = pLine->GetStaff(i)->GetStaff(); pStaff && !pStaff->IsOssia())
            ++n;
    return n;
}

} // namespace

// Only registers the factory; the widgets do not exist until it runs, so nothing here may touch a
// control directly.
CRelinkDlg::CRelinkDlg(CWnd* pParentWnd)
    : CEMFPrevNextDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<RelinkForm>(this);
        RelinkForm* pForm = pWindow->GetFormUi<RelinkForm>();
        if (!pForm)
            return pWindow;
        pForm->prevNextLayout->addWidget(GetNavWidget());
        SetControlId(pForm->listWidget, kListId);
        SetControlId(pForm->comboBoxApply, kApplyToId);
        SetControlId(pForm->checkBoxMerge, kMergeCheckId);
        SetControlId(pForm->btnApply, kApplyButtonId);
        QObject::connect(pForm->listWidget, &QListWidget::itemChanged, this,
            GuardedSlot("OnRowCheck", [this, pForm](QListWidgetItem* pItem) {
                // Filling the list sets check states too; the flag keeps those from being counted
                // as the user's ticks.
                if (!m_bLoading)
                    OnRowCheck(kFirstRowCheckId + UINT(pForm->listWidget->row(pItem)));
            }));
        QObject::connect(
            pForm->btnApply, &QPushButton::clicked, this, GuardedSlot("Apply", [this](bool) { Apply(); }));
        // The tab stop is measured from this label, so it has to be worked out again when the
        // layout moves or resizes the label.
        auto* pHeaderFilter = new LambdaEventFilter(pForm->labelAbbr);
        for (const QEvent::Type type : { QEvent::Move, QEvent::Resize })
            pHeaderFilter->AddHandler(type, [this](QObject*, QEvent*) {
                UpdateHeaderTabStop();
                return false;
            });
        pForm->labelAbbr->installEventFilter(pHeaderFilter);
        return pWindow;
    });
}

CRelinkDlg::~CRelinkDlg()
{
    // Done in this body because the window's lambdas use members of this class, which are gone
    // once the body has ended.
    DestroyOnDelete();
}

BOOL CRelinkDlg::OnInitDialog()
{
    CEMFPrevNextDialog::OnInitDialog();
    m_list.SubclassDlgItem(kListId, this);
    PrepareStructureList(m_list, kRelinkListFlags);
    // A reopened dialog starts with the current line alone, whatever the last run left here.
    m_nApplyTo = kApplyToLine;
    if (RelinkForm* pForm = RelinkFormOf(*this))
        pForm->comboBoxApply->setCurrentIndex(m_nApplyTo);
    LoadStaffChecks();
    QPointer<QWidget> pWindow = GetDialogWidget();
    // The layout has not placed the label yet, so the measuring waits for a posted task. The
    // QPointer turns null if the window is deleted first, and the task then leaves this object
    // alone.
    PostTask([this, pWindow] {
        if (pWindow)
            UpdateHeaderTabStop();
    });
    return TRUE;
}

void CRelinkDlg::UpdateHeaderTabStop()
{
    RelinkForm* pForm = RelinkFormOf(*this);
    if (!pForm || !m_list.GetSafeHwnd())
        return;
    // Both points are mapped to the same window before subtracting, as label and viewport have
    // different parents: a label at x 260 and a viewport at x 12 give a stop of 248.
    const QPoint inList = pForm->labelAbbr->mapTo(pForm->listWidget->window(), QPoint(0, 0))
        - pForm->listWidget->viewport()->mapTo(pForm->listWidget->window(), QPoint(0, 0));
    const int nStop = std::max(0, inList.x());
    m_list.SetTabStops(1, &nStop);
    pForm->listWidget->viewport()->update();
}

void CRelinkDlg::ReadControls()
{
    if (RelinkForm* pForm = RelinkFormOf(*this))
        m_nApplyTo = pForm->comboBoxApply->currentIndex();
}

bool CRelinkDlg::IsMergeTicked()
{
    RelinkForm* pForm = RelinkFormOf(*this);
    return pForm && pForm->checkBoxMerge->isChecked();
}

// The row is a main staff index of the whole part, not a position on the line. The tab between the
// names is what the list's stop aligns under "Abbr"; a missing part or staff gives an empty text.
CString CRelinkDlg::GetCellText(int nRow)
{
    CScoreContext* pContext = GetScoreContext();
    CPart* pPart = pContext ? pContext->GetCurrentPart() : nullptr;
    const CStaff* pStaff = pPart ? pPart->GetSystemManager()->GetMainStaff(nRow) : nullptr;
    if (!pStaff)
        return CString();
    return CString(
        QStringLiteral("%1\t%2").arg(pStaff->GetName().ToQString(), pStaff->GetShortName().ToQString()));
}

// Rebuilds the rows from the score and drops pending ticks, so callers must have settled those
// first. In a part of four main staves whose line shows 0 and 2, m_ticked becomes 1, 0, 1, 0 and
// both counts are 2.
void CRelinkDlg::LoadStaffChecks()
{
    CScoreContext* pContext = GetScoreContext();
    if (!pContext)
        return;
    pContext->EnsureSynced();
    const CZAVSystem* pLine = pContext->GetCurrentLine();
    const CPart* pPart = pContext->GetCurrentPart();
    // Both counts start equal because the ticks mirror the line; afterwards OnRowCheck moves just
    // the ticked one, and ApplyRelink compares the two.
    m_nLineStaffCount = m_nTickedCount = RelinkMainStaffCountOf(pLine);
    const CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    const int nMain = pManager ? pManager->GetMainStaffCount() : 0;
    m_ticked.assign(std::size_t(nMain), 0);
    m_shown.assign(std::size_t(nMain), 0);
    for (int i = 0; pLine && i < pLine->GetStaffCount(); ++i) {
        const CStaff* pStaff = pLine->GetStaff(i)->GetStaff();
        // Ossia or missing staves get -1 and fail the range test below, which also keeps the index
        // inside the arrays.
        const int n = pStaff && !pStaff->IsOssia() ? pStaff->GetIndex() : -1;
        if (n >= 0 && n < nMain)
            m_ticked[std::size_t(n)] = m_shown[std::size_t(n)] = 1;
    }
    RelinkForm* pForm = RelinkFormOf(*this);
    if (!pForm)
        return;
    m_bLoading = true;
    CSignalBlocker blocker(pForm->listWidget->model());
    m_list.ResetContent();
    for (int i = 0; i < nMain; ++i) {
        m_list.AddString(GetCellText(i).GetString());
        m_list.SetCheckable(i, true);
        m_list.SetCheck(i, m_ticked[std::size_t(i)] != 0);
    }
    m_bLoading = false;
    m_nScrollPos = 0;
    // The model's signals were blocked while the rows changed, so the view has to be told to
    // repaint.
    pForm->listWidget->viewport()->update();
}

void CRelinkDlg::OnRowCheck(UINT nId)
{
    RelinkForm* pForm = RelinkFormOf(*this);
    const int nRow = int(nId - kFirstRowCheckId);
    if (!pForm || nRow < 0 || nRow >= int(m_ticked.size()) || nRow >= pForm->listWidget->count())
        return;
    const int bTicked = pForm->listWidget->item(nRow)->checkState() == Qt::Checked ? 1 : 0;
    // itemChanged also fires for changes other than the check state; without this test such a
    // signal would shift the count.
    if (m_ticked[std::size_t(nRow)] == bTicked)
        return;
    m_ticked[std::size_t(nRow)] = bTicked;
    pForm->listWidget->setCurrentRow(nRow);
    m_nTickedCount += bTicked ? 1 : -1;
    m_bModified = 1;
}

// False means a refused count and nothing else; having no transaction or manager still answers
// true. Layout and redrawing are left to the callers.
bool CRelinkDlg::ApplyRelink()
{
    ReadControls();
    if (m_nTickedCount != m_nLineStaffCount) {
        // With three staves on the line and one ticked, the "fewer" text is shown with the number
        // 2.
        const unsigned nDifference
            = unsigned(m_nTickedCount > m_nLineStaffCount ? m_nTickedCount - m_nLineStaffCount
                                                          : m_nLineStaffCount - m_nTickedCount);
        CString text;
        AfxFormatString1(text, m_nTickedCount < m_nLineStaffCount ? kFewerTickedText : kMoreTickedText,
            QByteArray::number(nDifference).constData());
        AfxMessageBox(text.GetString());
        return false;
    }
    // Cleared after the count test, so refused ticks still count as pending.
    m_bModified = 0;
    CScoreContext* pContext = GetScoreContext();
    CEditTransaction* pTransaction = pContext ? pContext->GetTransaction() : nullptr;
    CZAVSystem* pLine = pContext ? pContext->GetCurrentLine() : nullptr;
    CSystemManager* pManager = RelinkManagerOf(pLine);
    if (!pTransaction || !pManager)
        return true;
    // The ticks turned into ascending staff indexes: 1, 0, 1, 0 becomes 0, 2.
    std::vector<int> ticked;
    for (int i = 0; i < int(m_ticked.size()); ++i)
        if (m_ticked[std::size_t(i)])
            ticked.push_back(i);
    // No return may be added between here and EndGroup, or the group would stay open. The three
    // calls share it so that one undo reverses them together.
    pTransaction->BeginGroup(kRelinkStep);
    // "System +" goes on through the rest of the part; a bar showing another number of staves
    // keeps its measures.
    pLine->ApplyStaffMap(ticked, int(ticked.size()), pTransaction,
        m_nApplyTo == kApplyToFollowing ? kRelinkFollowingBars : kRelinkLineOnly);
    pManager->RecreateSpanners(pTransaction);
    // Swapping made ossia staves for staves that had none; keep only the ossia bars that still
    // hold their mark, and no ossia staff without one.
    pManager->TidyOssiaStaves(pTransaction);
    pTransaction->EndGroup();
    return true;
}

// Lays out and redraws even after a refusal, and leaves the dialog open.
void CRelinkDlg::Apply()
{
    const bool bApplied = ApplyRelink();
    if (CScoreContext* pContext = GetScoreContext())
        pContext->RelayoutPart();
    RefreshViews();
    // A refused count keeps the user's ticks to correct; after a relink the line shows the ticks.
    if (bApplied)
        LoadStaffChecks();
}

void CRelinkDlg::OnOK()
{
    if (!ApplyRelink())
        return;
    if (CScoreContext* pContext = GetScoreContext())
        pContext->RelayoutPart();
    RefreshViews();
    EndDialog(IDOK);
}

// --- Navigation and merging ------------------------------------------------------------------------

void CRelinkDlg::OnPrevPart()
{
    // The qualified call reaches the base version; a plain virtual call would come back here
    // without end.
    NavigateAndReload([this] { CEMFPrevNextDialog::OnPrevPart(); });
}

void CRelinkDlg::OnPrevPage()
{
    NavigateAndReload([this] { CEMFPrevNextDialog::OnPrevPage(); });
}

void CRelinkDlg::OnNextPage()
{
    NavigateAndReload([this] { CEMFPrevNextDialog::OnNextPage(); });
}

void CRelinkDlg::OnNextPart()
{
    NavigateAndReload([this] { CEMFPrevNextDialog::OnNextPart(); });
}

void CRelinkDlg::OnPrevSystem()
{
    if (IsMergeTicked()) {
        // The question must come before the merge, because MergeLines ends by reloading the ticks.
        if (CanLeave())
            MergeLines(false);
        return;
    }
    NavigateAndReload([this] { CEMFPrevNextDialog::OnPrevSystem(); });
}

void CRelinkDlg::OnNextSystem()
{
    if (IsMergeTicked()) {
        if (CanLeave())
            MergeLines(true);
        return;
    }
    NavigateAndReload([this] { CEMFPrevNextDialog::OnNextSystem(); });
}

// The flag is cleared first and set through CanLeave during the move, so a refused question, or a
// move that does not ask, keeps the ticks as they are.
void CRelinkDlg::NavigateAndReload(const std::function<void()>& move)
{
    m_bLeaveAllowed = FALSE;
    move();
    if (m_bLeaveAllowed)
        LoadStaffChecks();
}

void CRelinkDlg::MergeLines(bool bNext)
{
    CScoreContext* pContext = GetScoreContext();
    CEditTransaction* pTransaction = pContext ? pContext->GetTransaction() : nullptr;
    CZAVSystem* pLine = pContext ? pContext->GetCurrentLine() : nullptr;
    CZAVPage* pPage = pLine ? pLine->GetPage() : nullptr;
    if (!pTransaction || !pPage)
        return;
    // Asked before the group is opened, so a line that cannot merge leaves no trace in the undo
    // list.
    if (!(bNext ? pLine->CanMergeWithNext() : pLine->CanMergeWithPrev()))
        return;
    pTransaction->BeginGroup(kMergeStep);
    const bool bMerged = bNext ? pLine->MergeWithNext(pTransaction) : pLine->MergeWithPrevious(pTransaction);
    // A bar that cannot merge undoes the bars merged before it.
    if (bMerged)
        pTransaction->EndGroup();
    else
        pTransaction->AbortGroup();
    // Needed after an abort as well, since bars may have been merged and restored in between.
    // LoadStaffChecks fetches the current line anew instead of using pLine.
    pContext->RelayoutPart();
    RefreshViews();
    Reload();
    UpdateNavButtons(true);
    LoadStaffChecks();
}

void CRelinkDlg::OnListScroll(UINT nSBCode, UINT nPos, CWnd* pSource)
{
    if (!m_list.GetSafeHwnd())
        return;
    // The list has already scrolled itself; setting its top row here would feed its own message
    // back to it.
    if (pSource == &m_list) {
        m_nScrollPos = m_list.GetTopIndex();
        return;
    }
    switch (nSBCode) {
    case SB_LINEUP:
    case SB_PAGEUP:
        --m_nScrollPos;
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        ++m_nScrollPos;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        m_nScrollPos = int(nPos);
        break;
    default:
        break;
    }
    // With 14 rows the range is 0 to 4, so a thumb position of 9 becomes 4; with ten rows or fewer
    // the position stays 0.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, std::max(0, m_list.GetCount() - kListPageRows));
    m_list.SetTopIndex(m_nScrollPos);
}

// The ids repeat the header's: 1028 is kApplyButtonId and the range starts at kFirstRowCheckId.
// Clicks on the Qt list call OnRowCheck directly and do not pass through this range.
BEGIN_MESSAGE_MAP(CRelinkDlg, CEMFPrevNextDialog)
ON_WM_MESSAGE(WM_VSCROLL, 39, OnListScroll)
ON_COMMAND(1028, Apply)
ON_COMMAND(1031, OnPrevSystem)
ON_COMMAND(1032, OnNextSystem)
ON_COMMAND(1029, OnPrevPart)
ON_COMMAND(1030, OnPrevPage)
ON_COMMAND(1033, OnNextPage)
ON_COMMAND(1034, OnNextPart)
ON_COMMAND_RANGE(1040, 1049, OnRowCheck)
END_MESSAGE_MAP()

} // namespace qm
