/*
 * Collects two percentages, for velocity and for duration, each with a text field and a scroll bar
 * that follow one another. Both pairs run through the same routines: CheckPercentText judges a
 * text, ApplyPercentText takes it over when the field loses the focus, and OnHScroll takes over
 * the bar's moves. The last two end in ShowPercent, which writes the number to both controls. The
 * form factory assigns the ids by which DoDataExchange later binds the two edit objects, so it has
 * to run before the exchange.
 */
#include "midi/ui/midivelocitydurationdialog.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "midi/ui/midinumberfield.h"
#include "midi/ui/miditempodialog.h"

#include "ui_midivelocitydurationdialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace qm {

namespace {

// This is only where the bars' range starts out ending; a typed percentage can be larger.
constexpr int kPercentRangeMax = 200;

} // namespace

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiVelocityDurationDialog>(this);
        // One row holds all that differs between the two pairs, so that both get the same set-up.
        struct Field
        {
            const char* lpszEdit;
            UINT nEditId;
            const char* lpszBar;
            UINT nBarId;
            void (CMidiVelocityDurationDialog::*onChange)();
        };
        for (const Field& f : { Field { "editVelocity", kVelocityEditId, "scrollVelocity", kVelocityBarId,
                                    &CMidiVelocityDurationDialog::OnChangeVelocity },
                 Field { "editDuration", kDurationEditId, "scrollDuration", kDurationBarId,
                     &CMidiVelocityDurationDialog::OnChangeDuration } }) {
            auto* pEdit = pWindow->findChild<QLineEdit*>(QString::fromLatin1(f.lpszEdit));
            auto* pBar = pWindow->findChild<QScrollBar*>(QString::fromLatin1(f.lpszBar));
            // A pair with a missing control is skipped whole, and the other pair is still
            // connected.
            if (!pEdit || !pBar)
                continue;
            SetControlId(pEdit, f.nEditId);
            SetControlId(pBar, f.nBarId);
            pBar->setSingleStep(1);
            pBar->setPageStep(10);
            pEdit->installEventFilter(this);
            // The handler is copied because the slot runs long after the loop's row is gone;
            // capturing f by reference would leave it dangling.
            const auto onChange = f.onChange;
            // Unlike textEdited, textChanged is also emitted for a text set by code, so the
            // handler doesn't run for typing alone.
            QObject::connect(pEdit, &QLineEdit::textChanged, this,
                GuardedSlot("OnChangePercent", [this, onChange] { (this->*onChange)(); }));
            QObject::connect(pBar, &QAbstractSlider::actionTriggered, this,
                GuardedSlot("OnHScroll", [this, pBar](int nAction) {
                    // The value is not yet updated when actionTriggered is emitted, so the slider
                    // position is passed.
                    OnHScroll(ScrollCodeOf(nAction), UINT(pBar->sliderPosition()), pBar);
                }));
        }
        return pWindow;
    });
}

CMidiVelocityDurationDialog::~CMidiVelocityDurationDialog()
{
    DestroyOnDelete();
}

QScrollBar* CMidiVelocityDurationDialog::ScrollBar(UINT nId) const
{
    QMQtDialog* pWindow = GetDialogWidget();
    if (!pWindow)
        return nullptr;
    // Any id other than the velocity bar's gets the duration bar, so callers must pass one of
    // these two.
    return pWindow->findChild<QScrollBar*>(
        nId == kVelocityBarId ? QStringLiteral("scrollVelocity") : QStringLiteral("scrollDuration"));
}

BOOL CMidiVelocityDurationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (const auto& [nBarId, nPercent] : { std::pair { kVelocityBarId, m_nVelocityPercent },
             std::pair { kDurationBarId, m_nDurationPercent } }) {
        if (QScrollBar* pBar = ScrollBar(nBarId)) {
            // Filling the bar must not look like a move made by the user, so its signals are
            // blocked until the end of this block.
            CSignalBlocker blocker(pBar);
            pBar->setRange(0, kPercentRangeMax);
            // The percentages are unsigned and the bar takes int: without the cap, a value above
            // 0x7fffffff would turn negative. setValue then keeps to the range, so 250 shows as
            // 200 while the member stays 250.
            pBar->setValue(int(std::min<UINT>(nPercent, 0x7fffffff)));
        }
    }
    // From here on, undoing a refused edit can't go back past the text the dialog opened with.
    m_editVelocity.EmptyUndoBuffer();
    m_editDuration.EmptyUndoBuffer();
    return TRUE;
}

void CMidiVelocityDurationDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The edit objects are bound first because the focus and change handlers work through them.
    DDX_Control(pDX, int(kVelocityEditId), m_editVelocity);
    DDX_Control(pDX, int(kDurationEditId), m_editDuration);
    // In MFC's scheme a range check refers to the control exchanged last, so the duration's check
    // has to follow this line directly, before the velocity is exchanged.
    DDX_Text(pDX, int(kDurationEditId), m_nDurationPercent);
    // Every selected note lengthened by a slip of the keyboard (99999999 %) would end millions of
    // bars later, and the track would grow bars to reach it: longer than ten times is refused.
    DDV_MinMaxUInt(pDX, m_nDurationPercent, 0, kMostDurationPercent);
    DDX_Text(pDX, int(kVelocityEditId), m_nVelocityPercent);
}

bool CMidiVelocityDurationDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const bool bFocusIn = pEvent->type() == QEvent::FocusIn;
    const bool bFocusOut = pEvent->type() == QEvent::FocusOut;
    // The filter sees every event of both fields, so the widgets are looked up only for the two
    // kinds that matter. The event goes on to the base class in either case.
    if (bFocusIn || bFocusOut) {
        QMQtDialog* pWindow = GetDialogWidget();
        auto* pVelocity = pWindow ? pWindow->findChild<QLineEdit*>(QStringLiteral("editVelocity")) : nullptr;
        auto* pDuration = pWindow ? pWindow->findChild<QLineEdit*>(QStringLiteral("editDuration")) : nullptr;
        if (pWatched == pVelocity && pVelocity)
            RunGuarded("OnFocusVelocity",
                [this, bFocusIn] { bFocusIn ? OnSetFocusVelocity() : OnKillFocusVelocity(); });
        else if (pWatched == pDuration && pDuration)
            RunGuarded("OnFocusDuration",
                [this, bFocusIn] { bFocusIn ? OnSetFocusDuration() : OnKillFocusDuration(); });
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CMidiVelocityDurationDialog::OnKillFocusDuration()
{
    // The member goes by reference, so the shared routine stores the new percentage directly in
    // it.
    ApplyPercentText(m_editDuration, kDurationBarId, m_nDurationPercent);
}

void CMidiVelocityDurationDialog::OnKillFocusVelocity()
{
    ApplyPercentText(m_editVelocity, kVelocityBarId, m_nVelocityPercent);
}

// This judges the text only; the percentage and the bar don't change until the field is left.
void CMidiVelocityDurationDialog::CheckPercentText(CEdit& edit)
{
    CString text;
    edit.GetWindowText(text);
    const QString percent = QString::fromUtf8(text.GetString());
    // A cleared field keeps its undo step: leaving it empty goes back to the text before.
    if (percent.isEmpty())
        return;
    if (!IsPositiveNumberText(percent))
        RejectEditText(edit);
    // Each accepted text is the one the next rejection goes back to.
    edit.EmptyUndoBuffer();
}

void CMidiVelocityDurationDialog::ApplyPercentText(CEdit& edit, UINT nBarId, UINT& nPercent)
{
    CString text;
    edit.GetWindowText(text);
    // Only the leading digits count: "150 %" gives 150. The result is capped at 0x7fffffff, so the
    // conversion to UINT below loses nothing.
    const long long value = LeadingWholeNumber(QString::fromUtf8(text.GetString()));
    // A text without a leading number, such as an emptied field, leaves the percentage and the bar
    // as they were.
    if (value < 0) {
        RejectEditText(edit);
        return;
    }
    nPercent = UINT(value);
    ShowPercent(edit, nBarId, nPercent);
}

void CMidiVelocityDurationDialog::ShowPercent(CEdit& edit, UINT nBarId, UINT& nPercent)
{
    // The least percentage is 1. The reference carries the correction back to the member: a typed
    // 0, or a bar moved to its minimum of 0, is stored and shown as 1.
    if (nPercent == 0)
        nPercent = 1;
    // The bar and the "%d" format both take an int, so a larger unsigned value is capped for
    // display while the member keeps it.
    const int nValue = int(std::min<UINT>(nPercent, 0x7fffffff));
    ShowOnSlider(ScrollBar(nBarId), nValue);
    CString text;
    text.Format("%d", nValue);
    edit.SetWindowText(text);
    // The text shown now is the new starting point, and a later rejection can't bring back an
    // older percentage.
    edit.EmptyUndoBuffer();
}

void CMidiVelocityDurationDialog::OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar)
{
    if (!pScrollBar)
        return;
    const bool bVelocity = pScrollBar == ScrollBar(kVelocityBarId);
    // A scroll bar that is neither of the two is ignored, so its position can't end up in a
    // percentage.
    if (!bVelocity && pScrollBar != ScrollBar(kDurationBarId))
        return;
    // The reference picks the member once; the store below then reaches the percentage that
    // belongs to the moved bar.
    UINT& nPercent = bVelocity ? m_nVelocityPercent : m_nDurationPercent;
    int nValue = 0;
    // The step starts from the stored percentage, not from the bar's value. The result goes
    // through a separate int because the members are unsigned, and without a new value nothing is
    // changed.
    if (!ScrolledValue(nSBCode, nPos, int(std::min<UINT>(nPercent, 0x7fffffff)), pScrollBar->minimum(),
            pScrollBar->maximum(), nValue))
        return;
    nPercent = UINT(nValue);
    ShowPercent(
        bVelocity ? m_editVelocity : m_editDuration, bVelocity ? kVelocityBarId : kDurationBarId, nPercent);
}

} // namespace qm
