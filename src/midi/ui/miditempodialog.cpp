/*
 * Keeps one tempo in step between a text field and a scroll bar, and moves the meter and key
 * between member variables and the form's lists and radio buttons. ConnectTempoControls has to run
 * first, from the form factory, because DoDataExchange binds the tempo field by the id given
 * there. Typing is only checked in OnChangeTempo; m_nTempo takes the new value when the field
 * loses the focus, when the bar moves or when the data is saved. The first two of these end in
 * UpdateTempo, which clamps the value and writes both controls.
 */
#include "midi/ui/miditempodialog.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"
#include "midi/ui/midinumberfield.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

constexpr UINT kTempoEditId = 20959;
constexpr UINT kSliderId = 21013;
constexpr int kLargestNumerator = 32;
// Entry i must stay equal to 1 << i: DoDataExchange turns the selected index back into a
// denominator by that shift, so index 3 gives 8.
constexpr int kDenominators[] = { 1, 2, 4, 8, 16, 32, 64 };

// Fills the list with the numbers and selects the value's entry, none when it has none.
template <class Numbers> void FillNumberList(QComboBox* pList, const Numbers& numbers, int nValue)
{
    if (!pList)
        return;
    pList->clear();
    for (const int n : numbers)
        pList->addItem(QString::number(n));
    // findText gives -1 for a number outside the list, and index -1 leaves the list without a
    // selection, which DoDataExchange later saves as -1.
    pList->setCurrentIndex(pList->findText(QString::number(nValue), Qt::MatchExactly));
}

} // namespace

// "120abc" gives 120, while an empty text, " 12" and "-5" give -1 because their first character is
// no digit.
long long LeadingWholeNumber(const QString& text)
{
    long long value = -1;
    for (const QChar c : text) {
        if (!c.isDigit())
            break;
        // The -1 of "no digit yet" counts as 0 here, so "12" goes from -1 to 1 to 12. Capping at
        // each digit also keeps the next multiplication far from overflow, however long the text
        // is.
        value = std::min<long long>((value < 0 ? 0 : value * 10) + c.digitValue(), 0x7fffffff);
    }
    return value;
}

CMidiTempoDialog::CMidiTempoDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd)
{
}

void CMidiTempoDialog::ReadSignatures(const CMidiSystem& system)
{
    m_nNumerator = system.GetNumerator();
    m_nDenominator = system.GetDenominator();
    const CMidiMetaKeySignature* pKey = nullptr;
    for (int nSlot = 0; nSlot < system.GetSlotCount() && !pKey; ++nSlot)
        pKey = system.GetKeySignature(nSlot);
    // The key list is indexed from 7, so that GetKey() can take the 7 off again: a key of -3 is
    // index 4, and no key signature is index 7, which reads back as 0.
    m_nKeyIndex = 7 + (pKey ? pKey->GetKey() : 0);
    m_nMode = pKey && pKey->IsMinor() ? 1 : 0;
}

QLineEdit* CMidiTempoDialog::TempoEdit() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->findChild<QLineEdit*>(QStringLiteral("lineEdit")) : nullptr;
}

QScrollBar* CMidiTempoDialog::TempoSlider() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->findChild<QScrollBar*>(QStringLiteral("scrollBar")) : nullptr;
}

QComboBox* CMidiTempoDialog::List(const char* lpszName) const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->findChild<QComboBox*>(QString::fromLatin1(lpszName)) : nullptr;
}

void CMidiTempoDialog::ConnectTempoControls(QMQtDialog* pWindow)
{
    auto* pEdit = pWindow->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    auto* pBar = pWindow->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
    // With either control missing, neither gets an id or a handler.
    if (!pEdit || !pBar)
        return;
    SetControlId(pEdit, kTempoEditId);
    SetControlId(pBar, kSliderId);
    pBar->setSingleStep(1);
    pBar->setPageStep(10);
    pEdit->installEventFilter(this);
    // textEdited is emitted for the user's edits but not for setText, so a text put in the field
    // by code is not checked as if it were typed.
    QObject::connect(
        pEdit, &QLineEdit::textEdited, this, GuardedSlot("OnChangeTempo", [this] { OnChangeTempo(); }));
    // When actionTriggered is emitted, the slider position has moved but value() still has the old
    // number, hence sliderPosition().
    QObject::connect(
        pBar, &QAbstractSlider::actionTriggered, this, GuardedSlot("OnHScroll", [this, pBar](int nAction) {
            OnHScroll(ScrollCodeOf(nAction), UINT(pBar->sliderPosition()), pBar);
        }));
}

BOOL CMidiTempoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    std::vector<int> numerators(kLargestNumerator);
    for (int i = 0; i < kLargestNumerator; ++i)
        numerators[size_t(i)] = i + 1;
    FillNumberList(List("comboBoxTimeSignNum"), numerators, m_nNumerator);
    FillNumberList(List("comboBoxTimeSignDen"), kDenominators, m_nDenominator);
    if (QScrollBar* pBar = TempoSlider()) {
        // Setting the range and the start value is no user action, so the bar's signals stay
        // blocked meanwhile.
        CSignalBlocker blocker(pBar);
        pBar->setRange(kSliderMin, kSliderMax);
        // setValue keeps to the range just set: a tempo of 400 puts the bar at 300, while m_nTempo
        // stays 400.
        pBar->setValue(m_nTempo);
    }
    // Without this, a first refused edit could be undone back to what the field held before the
    // dialog was filled.
    m_editTempo.EmptyUndoBuffer();
    return TRUE;
}

void CMidiTempoDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The binding comes before the early return below, because the focus and change handlers use
    // m_editTempo whether or not the key controls exist.
    DDX_Control(pDX, int(kTempoEditId), m_editTempo);
    QMQtDialog* pWindow = GetDialogWidget();
    QComboBox* pKeys = List("comboBoxKeySign");
    auto* pMajor = pWindow ? pWindow->findChild<QRadioButton*>(QStringLiteral("radioButtonMajor")) : nullptr;
    auto* pMinor = pWindow ? pWindow->findChild<QRadioButton*>(QStringLiteral("radioButtonMinor")) : nullptr;
    if (!pKeys || !pMajor || !pMinor)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pKeys->setCurrentIndex(m_nKeyIndex);
        // Any other mode checks neither button, and saving with neither checked gives -1 again.
        if (m_nMode == 0 || m_nMode == 1)
            (m_nMode == 0 ? pMajor : pMinor)->setChecked(true);
        DDX_Text(pDX, int(kTempoEditId), m_nTempo);
        return;
    }
    m_nKeyIndex = pKeys->currentIndex();
    m_nMode = pMajor->isChecked() ? 0 : pMinor->isChecked() ? 1 : -1;
    const QComboBox* pNumerators = List("comboBoxTimeSignNum");
    const QComboBox* pDenominators = List("comboBoxTimeSignDen");
    const int nNumerator = pNumerators ? pNumerators->currentIndex() : -1;
    const int nDenominator = pDenominators ? pDenominators->currentIndex() : -1;
    // The lists are filled in order, so the index is enough: index 5 is numerator 6. No selection
    // stays -1 and doesn't turn into 0.
    m_nNumerator = nNumerator >= 0 ? nNumerator + 1 : -1;
    m_nDenominator = nDenominator >= 0 ? 1 << nDenominator : -1;
    // An emptied tempo (Enter pressed in the field, so that it never lost the focus) is no
    // integer: read as 0 it would silently become the slowest tempo.
    if (QLineEdit* pEdit = TempoEdit(); pEdit && pEdit->text().trimmed().isEmpty()) {
        // The failing control is recorded before Fail is called; in MFC's scheme, Fail returns the
        // focus to it and leaves the exchange by an exception.
        pDX->m_idLastControl = kTempoEditId;
        pDX->m_pLastControl = pEdit;
        pDX->m_bEditLastControl = TRUE;
        AfxMessageBox(AFX_IDP_PARSE_INT, MB_OK);
        pDX->Fail();
    }
    DDX_Text(pDX, int(kTempoEditId), m_nTempo);
    // Enter can save a text that never went through OnKillFocusTempo, so the limits are applied
    // here as well: 2 is saved as 4.
    m_nTempo = std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo));
}

bool CMidiTempoDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The filter sees the focus event before the line edit does, and the event still goes on to
    // the base class. A selection made right here can therefore be undone by the edit's own
    // handling, which is what the deferred selection avoids.
    if (pWatched == TempoEdit()) {
        if (pEvent->type() == QEvent::FocusIn)
            RunGuarded("OnSetFocusTempo", [this] { OnSetFocusTempo(); });
        else if (pEvent->type() == QEvent::FocusOut)
            RunGuarded("OnKillFocusTempo", [this] { OnKillFocusTempo(); });
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CMidiTempoDialog::UpdateTempo()
{
    // Clamping comes first so that the bar and the text show the same number that is stored.
    m_nTempo = std::clamp(m_nTempo, int(kMinTempo), int(kMaxTempo));
    ShowOnSlider(TempoSlider(), m_nTempo);
    CString text;
    text.Format("%d", m_nTempo);
    m_editTempo.SetWindowText(text);
    m_editTempo.EmptyUndoBuffer();
}

void CMidiTempoDialog::OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar)
{
    if (!pScrollBar || pScrollBar != TempoSlider())
        return;
    // The step starts from m_nTempo, not from the bar's value, and the limits are read from the
    // bar because its range can have been widened. When there is no new value, the text is left
    // alone.
    if (!ScrolledValue(nSBCode, nPos, m_nTempo, pScrollBar->minimum(), pScrollBar->maximum(), m_nTempo))
        return;
    UpdateTempo();
}

void CMidiTempoDialog::SelectTempoText()
{
    if (!m_bDeferSelectAll) {
        m_editTempo.SetSel(0, -1);
        return;
    }
    // The timer dies with the dialog, so a dialog closed before it runs is never touched.
    QTimer::singleShot(0, this, [this] { m_editTempo.SetSel(0, -1); });
}

void CMidiTempoDialog::OnSetFocusTempo()
{
    SelectTempoText();
}

void CMidiTempoDialog::RejectTempoEdit()
{
    // Right after EmptyUndoBuffer there is nothing to undo, and the refused text then stays in the
    // field.
    if (m_editTempo.CanUndo())
        m_editTempo.Undo();
    MessageBeep(0x10);
    SelectTempoText();
}

void CMidiTempoDialog::OnKillFocusTempo()
{
    CString text;
    m_editTempo.GetWindowText(text);
    // Only the leading digits count on leaving: "130 x" is taken as 130, and an empty field gives
    // -1 and is refused.
    const long long nValue = LeadingWholeNumber(QString::fromUtf8(text.GetString()));
    if (nValue < 0) {
        RejectTempoEdit();
        if (m_bRestoreTempoOnLeave)
            UpdateTempo();
        return;
    }
    // The upper limit is applied before the narrowing to int; UpdateTempo applies the lower one,
    // so 2 becomes 4.
    m_nTempo = int(std::min<long long>(nValue, kMaxTempo));
    UpdateTempo();
}

void CMidiTempoDialog::OnChangeTempo()
{
    CString text;
    m_editTempo.GetWindowText(text);
    const QString tempo = QString::fromUtf8(text.GetString());
    // An empty field is allowed while typing. Returning before the undo buffer is emptied keeps
    // the step that OnKillFocusTempo needs to bring the former text back.
    if (tempo.isEmpty())
        return;
    if (!IsPositiveNumberText(tempo))
        RejectTempoEdit();
    // Each accepted text is the one the next rejection goes back to.
    m_editTempo.EmptyUndoBuffer();
}

} // namespace qm
