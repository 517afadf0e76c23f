/*
 * Collects the settings of a paste into a MIDI part: mode, target track, number of repetitions and
 * start tick. The constructor registers a callback that builds the form, gives its widgets the
 * control ids used by the data exchange and connects their signals. OnInitDialog seeds the start
 * time from m_nInitialStartTick and fills the track list, so the preset members must be set before
 * the dialog opens. Typed texts are checked at each change; m_nStartTick holds the last valid
 * start, which is snapped and shown again when its field loses the focus or its bar is stepped.
 * OnOK turns the list index into a track.
 */
#include "midi/ui/midipastedialog.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midi.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midinumberfield.h"
#include "midi/ui/miditempodialog.h"
#include "midi/ui/midiview.h"

#include "ui_midipastedialog.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>

namespace qm {

namespace {

// The arrows step a value the dialog keeps: the bar rests in the middle of a small range, so
// both arrows always act.
void CentreStepBar(QScrollBar* pBar)
{
    if (!pBar)
        return;
    CSignalBlocker blocker(pBar);
    pBar->setRange(0, 2);
    // Qt emits actionTriggered with the slider position already moved and copies that position
    // into the value afterwards. Putting the position back as well as the value therefore cancels
    // the step, and the bar still rests at 1 when the action ends.
    pBar->setSliderPosition(1);
    pBar->setValue(1);
}

} // namespace

// Both pointers may be null. Without a part no start time can be parsed or shown, and without a
// CMidiView as parent nothing is snapped.
CMidiPasteDialog::CMidiPasteDialog(CMidiPart* pPart, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pPart(pPart)
    , m_pParentView(dynamic_cast<CMidiView*>(pParentWnd))
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiPasteDialog>(this);
        const struct
        {
            const char* lpszName;
            UINT nId;
        } ids[] = { { "radioButtonNew", kNewTrackId }, { "radioButtonAdd", 20997 },
            { "radioButtonReplace", 20998 }, { "radioButtonMove", 20999 },
            { "radioButtonStartFrom", kStartFromId }, { "radioButtonAllToTrack", kAllToTrackId },
            { "comboBoxTrack", kTrackListId }, { "lineEditRepetitions", kRepetitionsEditId },
            { "scrollBarRepetitions", kRepetitionsBarId }, { "lineEditStartTime", kStartTimeEditId },
            { "scrollBarStartTime", kStartTimeBarId } };
        for (const auto& id : ids) {
            if (auto* pWidget = pWindow->findChild<QWidget*>(QString::fromLatin1(id.lpszName)))
                SetControlId(pWidget, id.nId);
        }
        for (UINT nId : { UINT(kStartFromId), UINT(kAllToTrackId) }) {
            auto* pRadio = pWindow->findChild<QRadioButton*>(nId == kStartFromId
                    ? QStringLiteral("radioButtonStartFrom")
                    : QStringLiteral("radioButtonAllToTrack"));
            // The clicked signal reports no change made by setChecked, so the calls in
            // OnTrackChoice do not lead back here.
            if (pRadio)
                QObject::connect(pRadio, &QRadioButton::clicked, this,
                    GuardedSlot("OnTrackChoice", [this, nId] { OnTrackChoice(nId); }));
        }
        if (auto* pEdit = pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditStartTime"))) {
            pEdit->installEventFilter(this);
            QObject::connect(pEdit, &QLineEdit::textChanged, this,
                GuardedSlot("OnChangeStartTime", [this] { OnChangeStartTime(); }));
        }
        if (auto* pEdit = pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditRepetitions"))) {
            pEdit->installEventFilter(this);
            QObject::connect(pEdit, &QLineEdit::textChanged, this,
                GuardedSlot("OnChangeRepetitions", [this] { OnChangeRepetitions(); }));
        }
        for (const char* lpszBar : { "scrollBarRepetitions", "scrollBarStartTime" }) {
            auto* pBar = pWindow->findChild<QScrollBar*>(QString::fromLatin1(lpszBar));
            if (!pBar)
                continue;
            CentreStepBar(pBar);
            QObject::connect(pBar, &QAbstractSlider::actionTriggered, this,
                GuardedSlot("OnVScroll", [this, pBar](int nAction) {
                    OnVScroll(ScrollCodeOf(nAction), UINT(pBar->sliderPosition()), pBar);
                    CentreStepBar(pBar);
                }));
        }
        return pWindow;
    });
}

CMidiPasteDialog::~CMidiPasteDialog()
{
    DestroyOnDelete();
}

template <class W> W* CMidiPasteDialog::FormChild(const char* lpszName) const
{
    // Null while the form does not exist or has no such child, so callers test the result.
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->findChild<W*>(QString::fromLatin1(lpszName)) : nullptr;
}

QScrollBar* CMidiPasteDialog::ScrollBar(UINT nId) const
{
    return FormChild<QScrollBar>(nId == kRepetitionsBarId ? "scrollBarRepetitions" : "scrollBarStartTime");
}

QComboBox* CMidiPasteDialog::TrackList() const
{
    return FormChild<QComboBox>("comboBoxTrack");
}

BOOL CMidiPasteDialog::OnInitDialog()
{
    // Set before the base call, whose data exchange puts m_strStartTime into its field.
    m_nStartTick = m_nInitialStartTick;
    m_strStartTime = m_pPart ? m_pPart->FormatTime(m_nStartTick) : CString();
    CDialog::OnInitDialog();
    m_tracks.clear();
    if (QComboBox* pList = TrackList()) {
        CSignalBlocker blocker(pList);
        pList->clear();
        for (int i = 0; m_pPart && i < m_pPart->GetTrackCount(); ++i) {
            CMidiTrack* pTrack = m_pPart->GetTrack(i);
            // Entry i of the list stands for m_tracks[i]; OnOK relies on that match to turn the
            // chosen index into a track.
            m_tracks.push_back(pTrack);
            pList->addItem(QString::fromUtf8(pTrack->GetTitle(false).GetString()));
        }
        const auto it = std::find(m_tracks.begin(), m_tracks.end(), m_pTrack);
        // A preset track outside the part, or none at all, leaves the list without a selection.
        // OnOK then yields a null track unless the user picks one.
        pList->setCurrentIndex(it == m_tracks.end() || !m_pTrack ? -1 : int(it - m_tracks.begin()));
        pList->setEnabled(m_bTrackChoiceEnabled);
    }
    if (auto* pStartFrom = FormChild<QRadioButton>("radioButtonStartFrom"))
        pStartFrom->setEnabled(m_bTrackChoiceEnabled);
    // The initial texts become the ones a rejected edit goes back to.
    m_editRepetitions.EmptyUndoBuffer();
    m_editStartTime.EmptyUndoBuffer();
    return TRUE;
}

void CMidiPasteDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The edit members are bound before any text is moved, since writing a text can fire
    // textChanged and its handlers read these members.
    DDX_Control(pDX, int(kStartTimeEditId), m_editStartTime);
    DDX_Control(pDX, int(kRepetitionsEditId), m_editRepetitions);
    DDX_Text(pDX, int(kRepetitionsEditId), m_nRepetitions);
    DDX_Text(pDX, int(kStartTimeEditId), m_strStartTime);
    DDX_Radio(pDX, int(kNewTrackId), m_nPasteMode);
    auto* pStartFrom = FormChild<QRadioButton>("radioButtonStartFrom");
    auto* pAllTo = FormChild<QRadioButton>("radioButtonAllToTrack");
    if (!pStartFrom || !pAllTo)
        return;
    if (pDX->m_bSaveAndValidate) {
        // Only the start-from button is read; if it is off, the choice counts as 1.
        m_nTrackChoice = pStartFrom->isChecked() ? 0 : 1;
        return;
    }
    // Any other value leaves the buttons as the form has them.
    if (m_nTrackChoice == 0 || m_nTrackChoice == 1) {
        CSignalBlocker blockStartFrom(pStartFrom);
        CSignalBlocker blockAllTo(pAllTo);
        (m_nTrackChoice == 0 ? pStartFrom : pAllTo)->setChecked(true);
    }
}

void CMidiPasteDialog::OnOK()
{
    // The index is read before the base call ends the dialog. With no selection the track becomes
    // null, even if one was preset.
    const QComboBox* pList = TrackList();
    const int nIndex = pList ? pList->currentIndex() : -1;
    m_pTrack = nIndex >= 0 && nIndex < int(m_tracks.size()) ? m_tracks[size_t(nIndex)] : nullptr;
    CDialog::OnOK();
}

bool CMidiPasteDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    // Of the two fields only the start time acts on losing the focus, as it is the one that gets
    // snapped. The event still goes on to the base class.
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        QObject* pStartTime = FormChild<QLineEdit>("lineEditStartTime");
        QObject* pRepetitions = FormChild<QLineEdit>("lineEditRepetitions");
        if (pStartTime && pWatched == pStartTime) {
            if (type == QEvent::FocusIn)
                RunGuarded("OnSetFocusStartTime", [this] { OnSetFocusStartTime(); });
            else
                RunGuarded("OnKillFocusStartTime", [this] { OnKillFocusStartTime(); });
        } else if (pRepetitions && pWatched == pRepetitions && type == QEvent::FocusIn) {
            RunGuarded("OnSetFocusRepetitions", [this] { OnSetFocusRepetitions(); });
        }
    }
    return CDialog::eventFilter(pWatched, pEvent);
}

void CMidiPasteDialog::OnChangeRepetitions()
{
    // The number stays in the field until the data exchange copies it to m_nRepetitions, so
    // nothing is stored here.
    CString text;
    m_editRepetitions.GetWindowText(text);
    if (!IsPositiveNumberText(QString::fromUtf8(text.GetString())))
        RejectEditText(m_editRepetitions);
    // Each accepted text is the one the next rejection goes back to.
    m_editRepetitions.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnChangeStartTime()
{
    CString text;
    m_editStartTime.GetWindowText(text);
    // Without a part the result is -1 and the text is rejected. The wide type lets a time past the
    // largest int tick, 0x7fffffff, be recognised before the cast.
    const long long tick = m_pPart ? m_pPart->ParseTime(text) : -1;
    if (tick < 0 || tick > 0x7fffffff) {
        RejectEditText(m_editStartTime);
    } else {
        // Stored as typed. Snapping waits until the field loses the focus, since it rewrites the
        // text and would disturb the typing.
        m_nStartTick = int(tick);
    }
    m_editStartTime.EmptyUndoBuffer();
}

int CMidiPasteDialog::Snapped(int nTick)
{
    return m_pParentView ? m_pParentView->SnapTime(nTick, m_nInitialStartTick) : nTick;
}

void CMidiPasteDialog::ShowStartTick()
{
    if (!m_pPart)
        return;
    m_editStartTime.SetWindowText(m_pPart->FormatTime(m_nStartTick));
    m_editStartTime.EmptyUndoBuffer();
}

void CMidiPasteDialog::OnKillFocusStartTime()
{
    CString text;
    m_editStartTime.GetWindowText(text);
    const long long tick = m_pPart ? m_pPart->ParseTime(text) : -1;
    // On an invalid text m_nStartTick keeps its last valid value, and the text is left alone.
    if (tick < 0 || tick > 0x7fffffff)
        return;
    m_nStartTick = Snapped(int(tick));
    ShowStartTick();
}

void CMidiPasteDialog::OnTrackChoice(UINT nId)
{
    if (nId != kStartFromId && nId != kAllToTrackId)
        return;
    auto* pStartFrom = FormChild<QRadioButton>("radioButtonStartFrom");
    auto* pAllTo = FormChild<QRadioButton>("radioButtonAllToTrack");
    if (!pStartFrom || !pAllTo)
        return;
    CSignalBlocker blockStartFrom(pStartFrom);
    CSignalBlocker blockAllTo(pAllTo);
    // The two buttons get opposite states; DoDataExchange depends on this, as it reads just one of
    // them.
    pAllTo->setChecked(nId == kAllToTrackId);
    pStartFrom->setChecked(nId == kStartFromId);
}

void CMidiPasteDialog::OnVScroll(UINT nSBCode, UINT /*nPos*/, QAbstractSlider* pScrollBar)
{
    if (!pScrollBar)
        return;
    if (pScrollBar == ScrollBar(kRepetitionsBarId)) {
        CString text;
        m_editRepetitions.GetWindowText(text);
        const long long value = std::max(0LL, LeadingWholeNumber(QString::fromUtf8(text.GetString())));
        long long next = value;
        // Codes 0 and 1 are the Windows line up and line down, so the up arrow raises the number:
        // from 3 it gives 4, and the down arrow gives 2. At 1 the down arrow stays at 1. Other
        // codes write the number back unchanged.
        if (nSBCode == 0)
            next = std::min<long long>(value + 1, kMaxRepetitions);
        else if (nSBCode == 1)
            next = std::max<long long>(value - 1, 1);
        CString shown;
        shown.Format("%u", unsigned(next));
        m_editRepetitions.SetWindowText(shown);
        m_editRepetitions.EmptyUndoBuffer();
        return;
    }
    if (pScrollBar != ScrollBar(kStartTimeBarId))
        return;
    // The view's snap ticks set the step. Only without a view does the division of the part's MIDI
    // serve instead, and with neither the step is 0.
    int nStep = m_pParentView ? m_pParentView->GetSnapTicks() : 0;
    if (!m_pParentView && m_pPart && m_pPart->GetMidi())
        nStep = m_pPart->GetMidi()->GetDivision();
    // The wide type keeps a step near 0x7fffffff from overflowing, and the clamp below comes
    // before the cast. From tick 100 with a step of 480, up gives 580 and down stops at 0; the
    // result is then snapped.
    long long tick = m_nStartTick;
    if (nSBCode == 0)
        tick += nStep;
    else if (nSBCode == 1)
        tick = std::max(0LL, tick - nStep);
    m_nStartTick = Snapped(int(std::min<long long>(tick, 0x7fffffff)));
    ShowStartTick();
}

} // namespace qm
