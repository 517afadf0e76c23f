/*
 * Runs the form that picks time range, tracks and voices, and turns the choice into the document's
 * range selection on OK. The two ticks m_nFrom and m_nTo are the shared state: typing, arrows and
 * check boxes change them, then UpdateFromText and UpdateToText write them back and SyncControls
 * adjusts the other controls. Times and tracks are kept in step, a non-empty range going with
 * selected tracks and an empty one with none. Because the controls feed each other, code that sets
 * one blocks its signals and calls the needed handler itself. The document is not changed before
 * OnOK.
 */
#include "midi/ui/midiselectiondialog.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/signalblocker.h"
#include "midi/model/midi.h"
#include "midi/model/midipart.h"
#include "midi/model/midiservices.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midiview.h"

#include "ui_midiselectiondialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QScrollBar>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kFromEditId = 21006;
constexpr UINT kToEditId = 21007;
constexpr UINT kFromBarId = 21008;
constexpr UINT kToBarId = 21009;
constexpr UINT kTracksListId = 21010;
constexpr UINT kFullTimeId = 21011;
constexpr UINT kAllTracksId = 21012;
constexpr UINT kAllVoicesId = 21013;
constexpr UINT kVoicesListId = 21014;
constexpr UINT kAllButtonId = 20483;
constexpr UINT kFirstVoiceColorSetting = 1554;
constexpr int kScoreVoices = 4;
constexpr int kChannels = 16;
constexpr UINT kBadTimeBeep = 0x10;
constexpr int kMidiViewHint = 10;

// The scroll action as the code OnVScroll takes: 0 the upper arrow, 1 the lower one.
UINT VerticalScrollCodeOf(int nAction)
{
    // Stepping down the bar's value is the upper arrow, which OnVScroll takes as a later time.
    // Other actions give 8, for which OnVScroll adds no step but still snaps, bounds and rewrites
    // the time.
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub:
        return 0;
    case QAbstractSlider::SliderSingleStepAdd:
        return 1;
    default:
        return 8;
    }
}

CMidiTrack* TrackOf(const QListWidgetItem* pItem)
{
    // The item holds a bare pointer set in OnInitDialog and does not own the track, so the tracks
    // must stay alive while the dialog is open.
    return pItem ? static_cast<CMidiTrack*>(pItem->data(Qt::UserRole).value<void*>()) : nullptr;
}

} // namespace

CMidiSelectionDialog::CMidiSelectionDialog(CMidi* pMidi, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pMidi(pMidi)
    , m_pParentView(pParentWnd)
{
    // The lambda builds the form and wires its signals to the handlers. If the form cannot be had,
    // the plain window is returned without connections; Form() then gives null and the handlers
    // that need it do nothing.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiSelectionDialog>(this);
        Ui::CMidiSelectionDialog* pForm = pWindow->GetFormUi<Ui::CMidiSelectionDialog>();
        if (!pForm)
            return pWindow;
        // DoDataExchange finds the two edits and the voices list by these ids, so both places must
        // use the same constants.
        SetControlId(pForm->lineEditTimeFrom, kFromEditId);
        SetControlId(pForm->lineEditTimeTo, kToEditId);
        SetControlId(pForm->scrollBarTimeFrom, kFromBarId);
        SetControlId(pForm->scrollBarTimeTo, kToBarId);
        SetControlId(pForm->listWidgetTracks, kTracksListId);
        SetControlId(pForm->checkBoxFullTime, kFullTimeId);
        SetControlId(pForm->checkBoxTracksAll, kAllTracksId);
        SetControlId(pForm->checkBoxVoicesAll, kAllVoicesId);
        SetControlId(pForm->listWidgetVoices, kVoicesListId);
        SetControlId(pForm->btnAll, kAllButtonId);
        QSizePolicy keepPlace = pForm->listWidgetVoices->sizePolicy();
        // OnAllVoices hides and shows this list; keeping its space stops the rest of the form from
        // moving.
        keepPlace.setRetainSizeWhenHidden(true);
        pForm->listWidgetVoices->setSizePolicy(keepPlace);

        QObject::connect(pForm->checkBoxFullTime, &QCheckBox::toggled, pWindow,
            GuardedSlot("OnFullTime", [this](bool) { OnFullTime(); }));
        QObject::connect(pForm->checkBoxVoicesAll, &QCheckBox::toggled, pWindow,
            GuardedSlot("OnAllVoices", [this](bool) { OnAllVoices(); }));
        QObject::connect(pForm->checkBoxTracksAll, &QCheckBox::toggled, pWindow,
            GuardedSlot("OnAllTracks", [this](bool) { OnAllTracks(); }));
        QObject::connect(
            pForm->btnAll, &QPushButton::clicked, pWindow, GuardedSlot("OnAll", [this] { OnAll(); }));
        QObject::connect(pForm->listWidgetTracks, &QListWidget::itemSelectionChanged, pWindow,
            GuardedSlot("OnTracksSelChange", [this] { OnTracksSelChange(); }));
        QObject::connect(pForm->listWidgetVoices, &QListWidget::itemSelectionChanged, pWindow,
            GuardedSlot("OnVoicesSelChange", [this] { OnVoicesSelChange(); }));
        QObject::connect(pForm->lineEditTimeTo, &QLineEdit::textChanged, pWindow,
            GuardedSlot("OnChangeTo", [this] { OnChangeTo(); }));
        QObject::connect(pForm->lineEditTimeFrom, &QLineEdit::textChanged, pWindow,
            GuardedSlot("OnChangeFrom", [this] { OnChangeFrom(); }));
        // Qt line edits have no focus signals, so a filter watches for them. The handlers return
        // false, which in a Qt event filter lets the edit still see the event.
        const auto focusFilter = [pWindow](QLineEdit* pEdit, auto onFocusIn, auto onFocusOut) {
            auto* pFilter = new LambdaEventFilter(pWindow);
            pFilter->AddHandler(QEvent::FocusIn, [onFocusIn](QObject*, QEvent*) {
                RunGuarded("OnSetFocus", onFocusIn);
                return false;
            });
            pFilter->AddHandler(QEvent::FocusOut, [onFocusOut](QObject*, QEvent*) {
                RunGuarded("OnKillFocus", onFocusOut);
                return false;
            });
            pEdit->installEventFilter(pFilter);
        };
        focusFilter(
            pForm->lineEditTimeFrom, [this] { OnSetFocusFrom(); }, [this] { OnKillFocusFrom(); });
        focusFilter(
            pForm->lineEditTimeTo, [this] { OnSetFocusTo(); }, [this] { OnKillFocusTo(); });
        for (QScrollBar* pBar : { pForm->scrollBarTimeFrom, pForm->scrollBarTimeTo }) {
            // Only the arrows count: the bar stays in the middle so that both always step.
            pBar->setRange(0, 2);
            pBar->setValue(1);
            QObject::connect(pBar, &QAbstractSlider::actionTriggered, pWindow,
                GuardedSlot("OnVScroll", [this, pBar](int nAction) {
                    OnVScroll(VerticalScrollCodeOf(nAction), pBar);
                    CSignalBlocker blocker(pBar);
                    // Qt emits actionTriggered after moving the slider position but before taking
                    // it over as the value. Putting the position back to 1 here keeps the pending
                    // step from leaving the bar at 0 or 2, where one arrow would stop working.
                    pBar->setSliderPosition(1);
                    pBar->setValue(1);
                }));
        }
        return pWindow;
    });
}

CMidiSelectionDialog::~CMidiSelectionDialog()
{
    DestroyOnDelete();
}

Ui::CMidiSelectionDialog* CMidiSelectionDialog::Form() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<Ui::CMidiSelectionDialog>() : nullptr;
}

CMidiView* CMidiSelectionDialog::ParentMidiView() const
{
    // Null when the parent is some other window or there is none; callers then go without
    // snapping.
    return dynamic_cast<CMidiView*>(m_pParentView);
}

void CMidiSelectionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kVoicesListId), m_listVoices);
    DDX_Control(pDX, int(kFromEditId), m_editFrom);
    DDX_Control(pDX, int(kToEditId), m_editTo);
}

void CMidiSelectionDialog::SetChecked(QCheckBox* pBox, bool bChecked)
{
    // Keeps toggled from running the matching handler. A caller that wants the handler's effect
    // calls it afterwards, as OnInitDialog does with OnAllVoices.
    CSignalBlocker blocker(pBox);
    pBox->setChecked(bChecked);
}

BOOL CMidiSelectionDialog::OnInitDialog()
{
    // Has to come first: as in MFC, the base call runs DoDataExchange, which binds m_listVoices
    // before colours are added to it.
    CDialog::OnInitDialog();
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!m_pMidi || !pForm)
        return TRUE;
    m_nPieceStart = 0;
    // The document's end time is a long long while the dialog's ticks are int, so a longer piece
    // is capped at the largest int.
    m_nPieceEnd = int(std::min<long long>(m_pMidi->GetEndTime(), 0x7fffffff));

    QListWidget* pTracks = pForm->listWidgetTracks;
    {
        // Without the block, the first preselected track would run OnTracksSelChange, which sets
        // the times to the whole piece.
        CSignalBlocker blocker(pTracks);
        for (CMidiTrack* pTrack = m_pMidi->GetFirstTrack(); pTrack; pTrack = m_pMidi->GetNextTrack(pTrack)) {
            // Passing the list as parent adds the item to it and makes the list its owner.
            auto* pItem
                = new QListWidgetItem(QString::fromUtf8(pTrack->GetTitle(false).GetString()), pTracks);
            pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(pTrack)));
            pItem->setSelected(pTrack->IsRangeSelected());
            if (pTrack == m_pCurrentTrack)
                pTracks->setCurrentItem(pItem, QItemSelectionModel::NoUpdate);
        }
    }

    // Voices 1 to 4 of the score in their colours, else the sixteen channels in theirs.
    IMidiServices* pServices = GetMidiServices();
    const bool bScore = m_pMidi->GetScore() != nullptr;
    {
        CSignalBlocker blocker(pForm->listWidgetVoices);
        // The row number is what counts later: OnOK turns row n into bit n of the voice mask, so
        // rows must stay in voice or channel order.
        for (int n = 0; n < (bScore ? kScoreVoices : kChannels); ++n) {
            COLORREF color = 0;
            // Without services the colour stays 0, which is black.
            if (pServices)
                color = bScore ? COLORREF(pServices->GetSettingInt(kFirstVoiceColorSetting + UINT(n), 0))
                               : pServices->GetChannelColor(n);
            CString text;
            text.Format(" %2u", unsigned(n + 1));
            m_listVoices.AddColor(color, text);
        }
    }
    SetChecked(pForm->checkBoxVoicesAll, true);
    OnAllVoices();
    return TRUE;
}

long long CMidiSelectionDialog::ParseEdit(CEdit& edit) const
{
    CString text;
    edit.GetWindowText(text);
    return m_pMidi ? m_pMidi->ParseTime(text) : -1;
}

int CMidiSelectionDialog::BoundToPiece(int nTick) const
{
    // A limit below 0 means it has not been set yet and is not applied. With a piece from 0 to
    // 3840, 5000 becomes 3840.
    if (m_nPieceStart >= 0)
        nTick = std::max(nTick, m_nPieceStart);
    if (m_nPieceEnd >= 0)
        nTick = std::min(nTick, m_nPieceEnd);
    return nTick;
}

void CMidiSelectionDialog::UpdateTimeText(CEdit& edit, int nTick)
{
    if (!m_pMidi)
        return;
    {
        // Otherwise textChanged would run ChangeTime, which parses the new text and stores it over
        // the tick it was made from.
        CSignalBlocker blocker(edit.GetSafeHwnd());
        edit.SetWindowText(m_pMidi->FormatTime(nTick));
    }
    // ChangeTime undoes a bad entry; with an empty history it cannot go back beyond the text
    // written here.
    edit.EmptyUndoBuffer();
    SyncControls();
}

void CMidiSelectionDialog::UpdateFromText()
{
    UpdateTimeText(m_editFrom, m_nFrom);
}

void CMidiSelectionDialog::UpdateToText()
{
    UpdateTimeText(m_editTo, m_nTo);
}

bool CMidiSelectionDialog::AnyTrackSelected() const
{
    Ui::CMidiSelectionDialog* pForm = Form();
    return pForm && !pForm->listWidgetTracks->selectedItems().isEmpty();
}

// Brings the check box and the track list in line with the ticks. It runs after each text update,
// so a caller that sets both ticks should store both before the first update, or the tracks are
// judged by a half-changed range.
void CMidiSelectionDialog::SyncControls()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm)
        return;
    SetChecked(pForm->checkBoxFullTime, m_nFrom == m_nPieceStart && m_nTo == m_nPieceEnd);
    QListWidget* pTracks = pForm->listWidgetTracks;
    // OnTracksSelChange works the other way, from tracks to times, and would call back into this
    // method.
    CSignalBlocker blocker(pTracks);
    const bool bAnySelected = AnyTrackSelected();
    if (m_nFrom < m_nTo && !bAnySelected) {
        for (int i = 0; i < pTracks->count(); ++i) {
            QListWidgetItem* pItem = pTracks->item(i);
            // A new range takes the current track alone if one was set, else all tracks.
            pItem->setSelected(!m_pCurrentTrack || TrackOf(pItem) == m_pCurrentTrack);
        }
    } else if (m_nFrom >= m_nTo && bAnySelected) {
        pTracks->clearSelection();
    }
}

// Runs on each change of the text, so it only stores the tick; snapping or rewriting here would
// disturb the typing. LeaveTime does that when the field is left.
void CMidiSelectionDialog::ChangeTime(CEdit& edit, int& nTick)
{
    const long long nValue = ParseEdit(edit);
    if (nValue < 0) {
        {
            // Undo changes the text again, and the block keeps that from coming back into this
            // method. The tick keeps its last good value.
            CSignalBlocker blocker(edit.GetSafeHwnd());
            if (edit.CanUndo())
                edit.Undo();
        }
        MessageBeep(kBadTimeBeep);
        // With the whole text selected, the next key replaces it.
        edit.SetSel(0, -1);
        return;
    }
    nTick = int(std::min<long long>(nValue, 0x7fffffff));
}

// Returns false and leaves the tick alone for a text that is no time; the caller then does not
// rewrite the field.
bool CMidiSelectionDialog::LeaveTime(CEdit& edit, int& nTick)
{
    const long long nValue = ParseEdit(edit);
    if (nValue < 0)
        return false;
    int n = int(std::min<long long>(nValue, 0x7fffffff));
    if (CMidiView* pView = ParentMidiView())
        n = pView->SnapTime(n, 0);
    // Bounding comes after snapping, since the snapped time may lie outside the piece: 4320 in a
    // piece ending at 3900 becomes 3900.
    nTick = BoundToPiece(n);
    return true;
}

void CMidiSelectionDialog::OnChangeFrom()
{
    ChangeTime(m_editFrom, m_nFrom);
}

void CMidiSelectionDialog::OnChangeTo()
{
    ChangeTime(m_editTo, m_nTo);
}

void CMidiSelectionDialog::OnKillFocusFrom()
{
    if (!LeaveTime(m_editFrom, m_nFrom))
        return;
    UpdateFromText();
    // A start beyond the end takes the end with it. From 1920 with To 960 gives 1920 for both, an
    // empty range, and SyncControls then clears the tracks.
    if (m_nFrom > m_nTo) {
        m_nTo = m_nFrom;
        UpdateToText();
    }
}

void CMidiSelectionDialog::OnKillFocusTo()
{
    if (!LeaveTime(m_editTo, m_nTo))
        return;
    UpdateToText();
    // The mirror case: an end before the start pulls the start back to it.
    if (m_nTo < m_nFrom) {
        m_nFrom = m_nTo;
        UpdateFromText();
    }
}

void CMidiSelectionDialog::OnSetFocusFrom()
{
    m_editFrom.SetSel(0, -1);
}

void CMidiSelectionDialog::OnSetFocusTo()
{
    m_editTo.SetSel(0, -1);
}

void CMidiSelectionDialog::OnVScroll(UINT nSBCode, QAbstractSlider* pScrollBar)
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm || !m_pMidi)
        return;
    // One handler serves both bars; a bar that is neither of them is ignored.
    const bool bFrom = pScrollBar == pForm->scrollBarTimeFrom;
    if (!bFrom && pScrollBar != pForm->scrollBarTimeTo)
        return;
    CMidiView* pView = ParentMidiView();
    const int nStep = pView ? pView->GetSnapTicks() : m_pMidi->GetDivision();
    // References to the members, so the writes below change the dialog's state and the From and To
    // cases share one path.
    int& nTick = bFrom ? m_nFrom : m_nTo;
    int& nOther = bFrom ? m_nTo : m_nFrom;
    const int nPrevious = nTick;
    int n = nTick;
    if (nSBCode == 0)
        n += nStep;
    else if (nSBCode == 1)
        n = std::max(0, n - nStep);
    if (pView)
        n = pView->SnapTime(n, nPrevious);
    nTick = BoundToPiece(n);
    // Taken before nOther is written, because afterwards the two are equal and the need to rewrite
    // the other field could no longer be seen. With 960 to 1440 and a step of 480, two steps up on
    // From give 1920 and move To to 1920 as well.
    const bool bOtherChanges = m_nFrom > m_nTo;
    if (bOtherChanges)
        nOther = nTick;
    if (bFrom) {
        UpdateFromText();
        if (bOtherChanges)
            UpdateToText();
    } else {
        UpdateToText();
        if (bOtherChanges)
            UpdateFromText();
    }
}

void CMidiSelectionDialog::OnFullTime()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm)
        return;
    m_nFrom = m_nPieceStart;
    // Unticking leaves an empty range at the piece's start, which also clears the track selection
    // through SyncControls. Both ticks are set before the first update.
    m_nTo = pForm->checkBoxFullTime->isChecked() ? m_nPieceEnd : m_nPieceStart;
    UpdateFromText();
    UpdateToText();
}

void CMidiSelectionDialog::OnAllTracks()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm)
        return;
    {
        QListWidget* pTracks = pForm->listWidgetTracks;
        // Blocked so that OnTracksSelChange runs after the list has its final state, through the
        // call below.
        CSignalBlocker blocker(pTracks);
        if (pForm->checkBoxTracksAll->isChecked())
            pTracks->selectAll();
        else
            pTracks->clearSelection();
    }
    OnTracksSelChange();
}

// The counterpart of SyncControls: here the tracks lead and the times follow. Selecting a track
// while the range is empty takes the whole piece; deselecting the last one shrinks the range to
// its start.
void CMidiSelectionDialog::OnTracksSelChange()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm)
        return;
    const bool bAnySelected = AnyTrackSelected();
    if (bAnySelected && m_nFrom >= m_nTo) {
        m_nFrom = m_nPieceStart;
        m_nTo = m_nPieceEnd;
        UpdateFromText();
        UpdateToText();
    } else if (!bAnySelected && m_nFrom < m_nTo) {
        m_nTo = m_nFrom;
        UpdateFromText();
        UpdateToText();
    }
    QListWidget* pTracks = pForm->listWidgetTracks;
    // The count test keeps an empty list from ticking the box, as 0 selected of 0 would otherwise
    // match.
    SetChecked(pForm->checkBoxTracksAll,
        pTracks->count() > 0 && pTracks->selectedItems().size() == pTracks->count());
}

void CMidiSelectionDialog::OnAllVoices()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    if (!pForm)
        return;
    QListWidget* pVoices = pForm->listWidgetVoices;
    CSignalBlocker blocker(pVoices);
    // Ticked, the list is cleared and hidden, since no single voice counts. Unticked, the first
    // voice is selected so that the choice does not start out empty.
    if (pForm->checkBoxVoicesAll->isChecked()) {
        pVoices->clearSelection();
        pVoices->hide();
    } else {
        pVoices->clearSelection();
        if (pVoices->count() > 0)
            pVoices->item(0)->setSelected(true);
        pVoices->show();
    }
}

void CMidiSelectionDialog::OnVoicesSelChange()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    // Deselecting the last voice is taken as a return to all voices.
    if (!pForm || !pForm->listWidgetVoices->selectedItems().isEmpty())
        return;
    SetChecked(pForm->checkBoxVoicesAll, true);
    OnAllVoices();
}

void CMidiSelectionDialog::OnAll()
{
    if (Ui::CMidiSelectionDialog* pForm = Form()) {
        // The boxes are set without running their handlers: OnOK reads them directly and sets the
        // ticks from the full-time box itself.
        SetChecked(pForm->checkBoxFullTime, true);
        SetChecked(pForm->checkBoxTracksAll, true);
    }
    OnOK();
}

void CMidiSelectionDialog::OnOK()
{
    Ui::CMidiSelectionDialog* pForm = Form();
    // Without a document there is no selection to change.
    if (!m_pMidi || !pForm) {
        CDialog::OnOK();
        return;
    }
    const bool bAllTracks = pForm->checkBoxTracksAll->isChecked();
    const bool bFullTime = pForm->checkBoxFullTime->isChecked();
    // Drops the old selection first, as the loop below only adds to it.
    m_pMidi->RangeDeselectAll(true);
    if (bFullTime) {
        // Typed text may not have been snapped or bounded yet; the ticked box decides, and
        // GetFromTick and GetToTick then report the whole piece.
        m_nFrom = m_nPieceStart;
        m_nTo = m_nPieceEnd;
    }
    QListWidget* pVoices = pForm->listWidgetVoices;
    // All bits set stands for every voice. Otherwise row i sets bit i, so voices 1 and 3 give 1 +
    // 4 = 5.
    m_nVoiceMask = ~0u;
    if (!pForm->checkBoxVoicesAll->isChecked() && !pVoices->selectedItems().isEmpty()) {
        m_nVoiceMask = 0;
        // Shifting a 32-bit value by 32 or more is undefined, hence the second limit.
        for (int i = 0; i < pVoices->count() && i < 32; ++i) {
            if (pVoices->item(i)->isSelected())
                m_nVoiceMask |= 1u << i;
        }
    }
    QListWidget* pTracks = pForm->listWidgetTracks;
    for (int i = 0; i < pTracks->count(); ++i) {
        QListWidgetItem* pItem = pTracks->item(i);
        CMidiTrack* pTrack = TrackOf(pItem);
        if (!pTrack || !(bAllTracks || pItem->isSelected()))
            continue;
        if (bFullTime)
            pTrack->RangeSelectAll(true);
        else
            pTrack->SetRangeSelection(m_nFrom, m_nTo, m_nVoiceMask);
    }
    // One refresh after all tracks are done, before the dialog closes.
    m_pMidi->UpdateMidiViews(kMidiViewHint, nullptr);
    CDialog::OnOK();
}

} // namespace qm
