/*
 * Shows the events of one MIDI track as a list with ten columns and filter boxes, and carries out
 * the edit commands on its selection. OnInitialUpdate builds the form, sets the control ids, binds
 * the wrappers and then fills the list; refills asked for earlier are held back by m_bInitialised.
 * Editing handlers call PrepareCommand on the list before they change the model through the
 * operations shared by the track views. Changes return as hints to OnUpdate, where
 * m_bSendingSelection keeps the view from answering its own selection hint. Cut, erase and paste
 * work only in time base 1, the notated times.
 */
#include "midi/ui/midieventlist.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/framewnd.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"
#include "midi/model/midi.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/midiviewbase.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include "ui_midieventlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace qm {

namespace {

// Indexed by column, in the same order as the labels in OnInitialUpdate: ids are set and wrappers
// bound through the same index, so a column added or moved here must be changed there too.
constexpr UINT kHeaderIds[CMidiEventListBox::kColumns]
    = { 20907, 20908, 20909, 20910, 20911, 20912, 20927, 20929, 20931, 20933 };
// These three are compared with lHint in OnUpdate, so they must equal the numbers that the senders
// of the hints pass.
constexpr int kMidiHintTrackRemoving = 4;
constexpr int kMidiHintTrackRemoved = 5;
constexpr int kMidiHintTrackInserted = 6;
constexpr int kMidiTabViewKind = 30;

// Gives null when there is no application object, so callers test the result before use.
CMidiClipboard* AppMidiClipboard()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp ? pApp->GetMidiClipboard() : nullptr;
}

} // namespace

IMPLEMENT_DYNCREATE(CMidiEventList, CMidiFormView)

CMidiEventList::CMidiEventList()
    : CMidiFormView(IDD)
    , m_pForm(std::make_unique<Ui::CMidiEventList>())
{
    // Each wrapper exists from here on, although it has no window until DoDataExchange binds it.
    // GetColumnHeader therefore tests the window handle and not the pointer.
    for (auto& pHeader : m_headers)
        pHeader = std::make_unique<CStatic>();
    m_list.SetView(this);
    EnsureMidiViewCommands();
}

CMidiEventList::~CMidiEventList()
{
    // The list still exists after this body has run, so its pointer back to the view is cleared
    // before the view comes apart.
    m_list.SetView(nullptr);
}

// Gives null for a column out of range and also for a header that is not bound to its label yet.
CWnd* CMidiEventList::GetColumnHeader(int nColumn)
{
    if (nColumn < 0 || nColumn >= CMidiEventListBox::kColumns)
        return nullptr;
    CStatic* pHeader = m_headers[size_t(nColumn)].get();
    return pHeader->GetSafeHwnd() ? pHeader : nullptr;
}

void CMidiEventList::DoDataExchange(CDataExchange* pDX)
{
    CMidiFormView::DoDataExchange(pDX);
    DDX_Control(pDX, kListId, m_list);
    DDX_Control(pDX, kNewId, m_buttonNew);
    DDX_Control(pDX, kDeleteId, m_buttonDelete);
    DDX_Control(pDX, kApplyId, m_buttonApply);
    DDX_Control(pDX, kCancelId, m_buttonCancel);
    DDX_Control(pDX, kScrollWhenPlayingId, m_checkScroll);
    DDX_Control(pDX, kFilterNotesOnId, m_checkNotesOn);
    DDX_Control(pDX, kFilterNotesOffId, m_checkNotesOff);
    DDX_Control(pDX, kFilterControlId, m_checkControl);
    DDX_Control(pDX, kFilterMetaId, m_checkMeta);
    DDX_Control(pDX, kFilterSysExId, m_checkSysEx);
    for (int i = 0; i < CMidiEventListBox::kColumns; ++i)
        DDX_Control(pDX, int(kHeaderIds[i]), *m_headers[size_t(i)]);
}

// --- First update -----------------------------------------------------------------------------------

void CMidiEventList::OnInitialUpdate()
{
    // The form goes into the scroll area's viewport, or straight into the view's widget when there
    // is no scroll area. With neither, nothing is built and m_bInitialised is not set, so later
    // refills do nothing.
    QMQtScrollArea* pArea = GetScrollArea();
    QWidget* pHost = pArea ? pArea->viewport() : GetSafeHwnd();
    if (!pHost)
        return;
    Ui::CMidiEventList& form = *m_pForm;
    form.setupUi(pHost);
    form.listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The form is the scroll area's viewport, which the area sizes as it likes: narrower than the
    // form needs, every button and filter box would be cut short, so the area keeps that width.
    if (pArea) {
        const QMargins margins = form.mainLayout->contentsMargins();
        // With a viewport minimum of 300, a top row that wants 480 and margins of 9 on each side,
        // the larger of 300 and 498 is taken. A frame width of 1 then makes the area's minimum
        // 500, because the frame takes its width on both sides.
        const int nNeeded = std::max(
            pHost->minimumWidth(), form.layoutTop->sizeHint().width() + margins.left() + margins.right());
        pArea->setMinimumWidth(nNeeded + 2 * pArea->frameWidth());
    }
    InstallLambdaEventFilter(form.listParentWidget, QEvent::Resize, FitToResizeCallback(form.listWidget));

    const std::pair<QWidget*, UINT> ids[]
        = { { form.btnNew, kNewId }, { form.btnDelete, kDeleteId }, { form.btnApply, kApplyId },
              { form.btnCancel, kCancelId }, { form.checkBoxScroll, kScrollWhenPlayingId },
              { form.checkBoxNotesOn, kFilterNotesOnId }, { form.checkBoxNotesOff, kFilterNotesOffId },
              { form.checkBoxControl, kFilterControlId }, { form.checkBoxMeta, kFilterMetaId },
              { form.checkBoxSysEx, kFilterSysExId }, { form.listWidget, kListId } };
    // The check boxes are bound to button wrappers, which look for the button kind.
    for (const auto& [pWidget, nId] : ids)
        SetControlId(pWidget, nId, qobject_cast<QCheckBox*>(pWidget) ? UINT(kind::Button) : 0);
    // Column order, matching kHeaderIds: labelType is column 0 and labelP5 column 9.
    QLabel* const headers[] = { form.labelType, form.labelChannel, form.labelTime, form.labelDuration,
        form.labelPitch, form.labelP1, form.labelP2, form.labelP3, form.labelP4, form.labelP5 };
    for (int i = 0; i < CMidiEventListBox::kColumns; ++i)
        SetControlId(headers[i], kHeaderIds[i]);

    // The arrows trigger the registered command ids instead of calling OnPrevTrack and OnNextTrack
    // directly, so a click takes the same route as the menu command.
    QObject::connect(form.btnLeft, &QToolButton::clicked, form.btnLeft, [] {
        if (QMQtActionManager* pManager = QMQtActionManager::Instance())
            pManager->PostTrigger(kPrevTrackId);
    });
    QObject::connect(form.btnRight, &QToolButton::clicked, form.btnRight, [] {
        if (QMQtActionManager* pManager = QMQtActionManager::Instance())
            pManager->PostTrigger(kNextTrackId);
    });
    QObject::connect(
        form.btnNew, &QPushButton::clicked, form.btnNew, GuardedSlot("OnNewEvent", [this] { OnNewEvent(); }));
    QObject::connect(form.btnDelete, &QPushButton::clicked, form.btnDelete,
        GuardedSlot("OnDeleteEvents", [this] { OnDeleteEvents(); }));
    QObject::connect(form.btnApply, &QPushButton::clicked, form.btnApply,
        GuardedSlot("OnApplyEdit", [this] { OnApplyEdit(); }));
    QObject::connect(form.btnCancel, &QPushButton::clicked, form.btnCancel,
        GuardedSlot("OnCancelEdit", [this] { OnCancelEdit(); }));
    const std::pair<QCheckBox*, void (CMidiEventList::*)()> filters[]
        = { { form.checkBoxNotesOn, &CMidiEventList::OnFilterNotesOn },
              { form.checkBoxNotesOff, &CMidiEventList::OnFilterNotesOff },
              { form.checkBoxControl, &CMidiEventList::OnFilterControl },
              { form.checkBoxMeta, &CMidiEventList::OnFilterMeta },
              { form.checkBoxSysEx, &CMidiEventList::OnFilterSysEx } };
    for (const auto& [pBox, handler] : filters) {
        // The init-capture gives each slot its own copy of the member pointer; before C++20 a
        // structured binding cannot be captured by its plain name.
        QObject::connect(pBox, &QCheckBox::stateChanged, pBox,
            GuardedSlot("OnFilter", [this, handler = handler] { (this->*handler)(); }));
    }
    QObject::connect(form.checkBoxScroll, &QCheckBox::stateChanged, form.checkBoxScroll,
        GuardedSlot("OnScrollWhenPlaying", [this] { OnScrollWhenPlaying(); }));
    QObject::connect(form.listWidget, &QListWidget::itemSelectionChanged, form.listWidget,
        GuardedSlot("OnListSelChange", [this] {
            OnListSelChange();
            m_list.OnSelChange();
        }));

    if (CMidi* pMidi = GetMidi()) {
        OnSnap(UINT(pMidi->GetSnapCommand()));
        // Without a score the list is put into time base 1, whatever was set before. This has to
        // be settled before the time base is handed to the list below.
        if (!pMidi->GetScore())
            m_nTimeBase = 1;
    }
    m_list.SetTimeBase(m_nTimeBase);
    m_list.SetTrack(m_pTrack);
    // Runs DoDataExchange, which finds the widgets by the ids set above. The check box wrappers
    // used further down have no widget before this call.
    UpdateData(FALSE);
    m_backgroundBrush.DeleteObject();
    m_backgroundBrush.CreateSolidBrush(0xF5EBFF);
    // From here on Refill reaches the list; until now it returned without doing anything.
    m_bInitialised = true;
    m_list.InitAppearance();

    // The boxes take their state from the list's filter flags, so that both agree at the start. A
    // box is checked when at least one bit of its mask is set.
    const WORD wFilter = m_list.GetFilterFlags();
    const std::pair<CButton*, bool> checks[] = { { &m_checkNotesOn, (wFilter & kEventFilterNoteOn) != 0 },
        { &m_checkNotesOff, (wFilter & kEventFilterNoteOff) != 0 },
        { &m_checkControl, (wFilter & kEventFilterChannelKinds) != 0 },
        { &m_checkMeta, (wFilter & kEventFilterMeta) != 0 },
        { &m_checkSysEx, (wFilter & kEventFilterSysEx) != 0 }, { &m_checkScroll, m_bScrollWhenPlaying } };
    for (const auto& [pBox, bChecked] : checks) {
        if (QWidget* pWidget = pBox->GetSafeHwnd()) {
            // Setting a check emits stateChanged, which would run the filter handler, write the
            // flags back and refill the list while other boxes are still unset. The blocker lasts
            // for this one box only.
            const QSignalBlocker blocker(pWidget);
            pBox->SetCheck(bChecked ? 1 : 0);
        }
    }
    m_list.RefillList();
    m_list.InstallItemDelegate();
}

void CMidiEventList::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate) {
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->SwitchMainTab(kMidiTabViewKind, false);
    }
    CMidiFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// --- Track ------------------------------------------------------------------------------------------

void CMidiEventList::SetTrack(CMidiTrack* pTrack)
{
    // Any edit in progress refers to an event of the old track, so it is ended while the list
    // still shows that track. A null track is allowed: the title suffix becomes empty, as happens
    // when the last track is removed.
    m_list.EndEdit(false);
    m_pTrack = pTrack;
    m_list.SetTrack(pTrack);
    UpdateTitle();
    OnUpdate(nullptr, kMidiHintAll, nullptr);
}

void CMidiEventList::UpdateTitle()
{
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetDocument()))
        pDocument->SetViewTitleSuffix(this, m_pTrack ? m_pTrack->GetTitle(false) : CString());
}

void CMidiEventList::CloseFrame()
{
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->DestroyWindow();
}

void CMidiEventList::Refill()
{
    // SetTrack and hints may arrive before the first update, when the list has no widget yet;
    // OnInitialUpdate fills it later.
    if (m_bInitialised)
        m_list.RefillList();
}

// --- Hints ------------------------------------------------------------------------------------------

void CMidiEventList::OnUpdate(CView* /*pSender*/, LPARAM lHint, CObject* pHint)
{
    switch (int(lHint)) {
    case kMidiHintAll:
        m_list.SetTimeBase(m_nTimeBase);
        Refill();
        break;
    case kMidiHintPlayTime:
        // The hint is asked for the time within this track's part, so without a track there is
        // nothing to follow. A hint of another type passes -1 to the list.
        if (m_bScrollWhenPlaying && m_pTrack) {
            const auto* pTime = dynamic_cast<const CPlayTimeHint*>(pHint);
            m_list.ScrollToTime(pTime ? pTime->GetPartTime(m_pTrack->GetPart()) : -1);
        }
        break;
    // Must arrive while the track is still in the document, because its neighbours are looked up
    // from it. Of tracks A, B and C, removing B shows C, and removing C shows B. When no neighbour
    // is left the track becomes null and the frame is closed; nothing touches the view after that.
    case kMidiHintTrackRemoving: {
        const auto* pRemove = dynamic_cast<const CMidiTrackRemoveHint*>(pHint);
        if (!pRemove || !m_pTrack || pRemove->pTrack != m_pTrack)
            break;
        CMidi* pMidi = GetMidi();
        CMidiTrack* pNext = pMidi ? pMidi->GetNextTrack(m_pTrack) : nullptr;
        if (!pNext && pMidi)
            pNext = pMidi->GetPrevTrack(m_pTrack);
        SetTrack(pNext);
        if (!pNext)
            CloseFrame();
        break;
    }
    case kMidiHintTrackRemoved:
    case kMidiHintTrackInserted:
        UpdateTitle();
        break;
    case kMidiHintSelection:
        // A selection that came from this list is already visible here, and refilling in the
        // middle of the user's selecting would disturb it. Only changes made elsewhere are fetched
        // from the model.
        if (m_list.IsPushingSelection() || m_bSendingSelection)
            break;
        m_list.SyncSelectionFromModel();
        m_list.SetTimeBase(m_nTimeBase);
        Refill();
        break;
    case kMidiHintSynchronize: {
        // The position counts only for the part named in the hint, so a list showing another part
        // stays where it is, as it does for a negative position.
        const auto* pSync = dynamic_cast<const CSynchronizeHint*>(pHint);
        CMidi* pMidi = GetMidi();
        if (pSync && pSync->m_nPosition >= 0 && m_pTrack && pMidi
            && pSync->m_nPartIndex == pMidi->GetPartIndex(m_pTrack->GetPart()))
            m_list.ScrollToTime(pSync->m_nPosition);
        break;
    }
    default:
        break;
    }
}

// Tells the other views to move to nTick, provided that the synchronizing setting is on. Passing
// this view as the sender leaves it out of the update. The hint lives on the stack, so receivers
// may use it only during the call.
void CMidiEventList::SendSyncHint(int nTick)
{
    CMidi* pMidi = GetMidi();
    IPropertiesOwner* pSettings = GetSettingsApp();
    CDocument* pDocument = GetDocument();
    if (!m_pTrack || !pMidi || !pDocument || !pSettings || !pSettings->GetHiddenBool(kMidiSyncViewsProperty))
        return;
    CSynchronizeHint hint(pMidi->GetPartIndex(m_pTrack->GetPart()), nTick);
    pDocument->UpdateAllViews(this, kMidiHintSynchronize, &hint);
}

// --- Filters ----------------------------------------------------------------------------------------

void CMidiEventList::ApplyFilterBox(CButton& box, WORD wBits)
{
    // The other boxes' bits are kept: with flags 0x07 and a mask of 0x02, unchecking gives 0x07 &
    // 0xFFFD = 0x05, and checking again gives 0x07. The cast is needed because ~ works on an int,
    // wider than a WORD.
    WORD wFilter = m_list.GetFilterFlags();
    if (box.GetCheck())
        wFilter |= wBits;
    else
        wFilter &= WORD(~wBits);
    m_list.SetFilterFlags(wFilter);
    Refill();
}

void CMidiEventList::OnFilterNotesOn()
{
    ApplyFilterBox(m_checkNotesOn, kEventFilterNoteOn);
}

void CMidiEventList::OnFilterNotesOff()
{
    ApplyFilterBox(m_checkNotesOff, kEventFilterNoteOff);
}

void CMidiEventList::OnFilterControl()
{
    ApplyFilterBox(m_checkControl, kEventFilterChannelKinds);
}

void CMidiEventList::OnFilterMeta()
{
    ApplyFilterBox(m_checkMeta, kEventFilterMeta);
}

void CMidiEventList::OnFilterSysEx()
{
    ApplyFilterBox(m_checkSysEx, kEventFilterSysEx);
}

bool CMidiEventList::OnScrollWhenPlaying()
{
    m_bScrollWhenPlaying = m_checkScroll.GetCheck() != 0;
    return m_bScrollWhenPlaying;
}

void CMidiEventList::OnDraw(CDC* pDC)
{
    if (pDC)
        OnEraseBkgnd(pDC);
}

BOOL CMidiEventList::OnEraseBkgnd(CDC* pDC)
{
    // The brush exists only after OnInitialUpdate, and nothing is painted before that. When the
    // clip box is empty the whole client area is filled instead.
    if (pDC && m_backgroundBrush.GetSafeHandle()) {
        CRect box;
        pDC->GetClipBox(&box);
        if (box.IsRectEmpty())
            GetClientRect(&box);
        pDC->FillRect(&box, &m_backgroundBrush);
    }
    return FALSE;
}

CBrush* CMidiEventList::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    constexpr UINT kStaticControlColor = 6;
    if (nCtlColor != kStaticControlColor || !pDC || !m_backgroundBrush.GetSafeHandle())
        return CMidiFormView::OnCtlColor(pDC, pWnd, nCtlColor);
    // A transparent text background lets the brush show behind the labels. The brush remains the
    // view's own, so whoever receives it must not delete it.
    pDC->SetBkMode(TRANSPARENT);
    return &m_backgroundBrush;
}

void CMidiEventList::OnLButtonDown(UINT nFlags, CPoint point)
{
    CMidi* pMidi = GetDocument() ? GetMidi() : nullptr;
    if (pMidi) {
        // A click on the form beside the list clears the range selection of the whole document,
        // not just of this track. The hint goes out without a sender, so this view also takes over
        // the empty selection.
        pMidi->RangeDeselectAll(true);
        if (CDocument* pDocument = GetDocument())
            pDocument->UpdateAllViews(nullptr, kMidiHintSelection, nullptr);
    }
    CMidiFormView::OnLButtonDown(nFlags, point);
}

void CMidiEventList::OnListSelChange()
{
    // The document tells every MIDI view; this one has the selection already.
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetDocument());
    if (!pDocument)
        return;
    // UpdateMidiViews takes no sender that it could skip, so the hint comes back to this view's
    // OnUpdate during the call. The flag makes OnUpdate ignore it, and must be cleared right
    // after, or later changes from other views would be lost.
    m_bSendingSelection = true;
    pDocument->UpdateMidiViews(kMidiHintSelection, nullptr);
    m_bSendingSelection = false;
}

// --- Editing the selection --------------------------------------------------------------------------

void CMidiEventList::OnDeleteEvents()
{
    m_list.PrepareCommand();
    // In played times there is no edit to apply, but the lines shown selected are what goes.
    if (m_nTimeBase != 1)
        m_list.PushSelectionToModel();
    // Erase updates all views of the document when it succeeds, this one included, so the list is
    // marked busy for as long as it runs.
    m_list.SetBusy(true);
    Erase();
    m_list.SetBusy(false);
}

void CMidiEventList::OnCut()
{
    // OnUpdateEditSelection disables the command in this case too; the test here also covers a
    // call that did not pass through the command state.
    if (m_nTimeBase != 1)
        return;
    m_list.PrepareCommand();
    Cut();
}

void CMidiEventList::OnErase()
{
    if (m_nTimeBase != 1)
        return;
    m_list.PrepareCommand();
    m_list.PrepareCommand();
    m_list.SetBusy(true);
    Erase();
    m_list.SetBusy(false);
}

void CMidiEventList::OnPaste()
{
    if (m_nTimeBase != 1)
        return;
    m_list.PrepareCommand();
    const CMidiTrackEvent* pCurrent = m_list.GetCurrentEvent();
    // The paste starts at the current event, or at tick 0 when there is none. It adds one
    // repetition to the events already in this view's track.
    Paste(pCurrent ? int(pCurrent->GetAbsTime2()) : 0);
}

void CMidiEventList::OnPasteSpecial()
{
    if (m_nTimeBase != 1)
        return;
    m_list.PrepareCommand();
    const CMidiTrackEvent* pCurrent = m_list.GetCurrentEvent();
    // Here the tick is only the start time that the dialog first shows; the user may change it.
    // The target remains this view's track.
    PasteSpecial(pCurrent ? int(pCurrent->GetAbsTime2()) : 0, this);
}

void CMidiEventList::OnVelocityDuration()
{
    m_list.PrepareCommand();
    ScaleVelocityDuration(this);
}

void CMidiEventList::OnSelectAll()
{
    m_list.SelectAllEvents();
    // The list has its selection already, so this view is passed as the sender and left out.
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(this, kMidiHintSelection, nullptr);
}

void CMidiEventList::OnUpdateCopy(CCmdUI* pCmdUI)
{
    // Copying changes nothing in the model, so unlike cut and paste it does not depend on the time
    // base.
    pCmdUI->Enable(m_list.GetSafeHwnd() && m_list.GetSelCount() > 0);
}

void CMidiEventList::OnUpdateEditSelection(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nTimeBase == 1 && m_list.GetSafeHwnd() && m_list.GetSelCount() > 0);
}

void CMidiEventList::OnUpdatePaste(CCmdUI* pCmdUI)
{
    const CMidiClipboard* pClipboard = AppMidiClipboard();
    pCmdUI->Enable(m_nTimeBase == 1 && pClipboard && !pClipboard->IsEmpty());
}

bool CMidiEventList::Copy()
{
    // Two clipboards are filled: the base class puts the events on the MIDI clipboard, then the
    // lines below go as text to the system clipboard. If no line is selected the result is false,
    // although the first step has been done by then.
    if (!CMidiPerTrackView::Copy())
        return false;
    const int nSelected = m_list.GetSafeHwnd() ? m_list.GetSelCount() : 0;
    if (nSelected <= 0)
        return false;
    // A header of the first six column names, then each selected event's ten fields; every line
    // ends with a carriage return alone.
    QByteArray text;
    // A header that is not bound leaves its name empty but keeps its tab, so the names after it
    // stay in their columns.
    for (int i = 0; i < 6; ++i) {
        CWnd* pHeader = GetColumnHeader(i);
        CString name;
        if (pHeader)
            pHeader->GetWindowText(name);
        if (i > 0)
            text += '\t';
        text += name.GetString();
    }
    text += '\r';
    std::vector<int> lines(size_t(nSelected), 0);
    // The vector has exactly nSelected entries, the same number that is given to the list as the
    // limit.
    m_list.GetSelItems(nSelected, lines.data());
    for (int nLine : lines) {
        const auto* pEvent = static_cast<const CMidiTrackEvent*>(m_list.GetItemDataPtr(nLine));
        for (int i = 0; i < CMidiEventListBox::kColumns; ++i) {
            if (i > 0)
                text += '\t';
            // An event with four parameters gives four texts and six empty fields, still with nine
            // tabs, so the columns line up. The time base is fixed at 1 here, so the text holds
            // notated times even while the list shows played ones.
            if (pEvent && i < pEvent->GetParamCount())
                text += pEvent->FormatParam(i, 1).GetString();
        }
        text += '\r';
    }
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    return true;
}

// --- Tracks -----------------------------------------------------------------------------------------

void CMidiEventList::OnNextTrack()
{
    CMidi* pMidi = GetMidi();
    if (!m_pTrack || !pMidi)
        return;
    CMidiTrack* pNext = pMidi->GetNextTrack(m_pTrack);
    // When no track follows, the search starts again from null, so stepping wraps round instead of
    // stopping. The update handler enables the command only while there is a real neighbour.
    SetTrack(pNext ? pNext : pMidi->GetNextTrack(nullptr));
    OnUpdate(nullptr, kMidiHintAll, nullptr);
}

void CMidiEventList::OnPrevTrack()
{
    CMidi* pMidi = GetMidi();
    if (!m_pTrack || !pMidi)
        return;
    CMidiTrack* pPrev = pMidi->GetPrevTrack(m_pTrack);
    SetTrack(pPrev ? pPrev : pMidi->GetPrevTrack(nullptr));
    OnUpdate(nullptr, kMidiHintAll, nullptr);
}

void CMidiEventList::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(m_pTrack && pMidi && pMidi->GetNextTrack(m_pTrack));
}

void CMidiEventList::OnUpdatePrevTrack(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(m_pTrack && pMidi && pMidi->GetPrevTrack(m_pTrack));
}

void CMidiEventList::OnDeleteTrack()
{
    // The frame is closed only when the track was really deleted, and as the last step, because
    // the view may go with its frame.
    if (DeleteShownTrack(*this, GetMidi(), m_pTrack))
        CloseFrame();
}

void CMidiEventList::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanDeleteShownTrack(m_pTrack));
}

void CMidiEventList::OnGlobalSettings()
{
    if (m_pTrack)
        EditFileSettings(m_pTrack->GetPart(), m_pTrack);
}

// --- Undo -------------------------------------------------------------------------------------------

void CMidiEventList::OnUndoList()
{
    // 57643 is the undo command registered below, which selects the undo side of the history;
    // OnRedoList passes 57644, the redo command.
    ShowMidiViewHistory(*this, 57643);
}

void CMidiEventList::OnRedoList()
{
    ShowMidiViewHistory(*this, 57644);
}

void CMidiEventList::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanUndoOrRedoMidiView(*this, true));
}

void CMidiEventList::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanUndoOrRedoMidiView(*this, false));
}

// --- Snapping and routing ---------------------------------------------------------------------------

void CMidiEventList::OnSnap(UINT nId)
{
    // The base class takes the new snap setting first, so that GetSnapTicks below goes by it. If
    // the track has a range selection in time base 1, its selected events are then snapped as
    // well; otherwise only the setting changes.
    CMidiFormView::OnSnap(nId);
    CMidi* pMidi = GetMidi();
    if (!m_pTrack || !pMidi || m_nTimeBase != 1 || !m_pTrack->HasRangeSelection())
        return;
    m_list.PrepareCommand();
    SnapSelectedMidiEvents(pMidi->GetEditContext(), { m_pTrack }, GetSnapTicks());
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(nullptr, kMidiHintAll, nullptr);
}

BOOL CMidiEventList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // An in-place editor copies, cuts and pastes its own text.
    if (nID == 57634 || nID == 57635 || nID == 57637) {
        // The focused control gets copy, cut and paste first, and the view handles them only if it
        // declines. The view itself and its parent are left out because they would route the
        // command back here, and the calls would never end.
        CWnd* pFocus = GetFocus();
        if (pFocus && pFocus != this && pFocus != GetParent()
            && pFocus->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return CMidiFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMidiEventList::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiEventList;
    RegisterCommand<V>(manager, L, 22418, &V::OnGlobalSettings);
    RegisterCommand<V>(manager, L, 57634, &V::OnCopy, &V::OnUpdateCopy);
    RegisterCommand<V>(manager, L, 57637, &V::OnPaste, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, 22457, &V::OnPasteSpecial, &V::OnUpdatePaste);
    RegisterCommand<V>(manager, L, 57642, &V::OnSelectAll);
    RegisterCommand<V>(manager, L, 22460, &V::OnDeleteTrack, &V::OnUpdateDeleteTrack);
    RegisterCommand<V>(manager, L, 57635, &V::OnCut, &V::OnUpdateEditSelection);
    RegisterCommand<V>(manager, L, 57632, &V::OnErase, &V::OnUpdateEditSelection);
    RegisterCommand<V>(manager, L, 22465, &V::OnVelocityDuration, &V::OnUpdateEditSelection);
    // Both ends of the id range belong to it. Each handler captures its own nId by value, since
    // one member function serves all snap values and has to know which one was chosen.
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId)
        RegisterCommand<V>(
            manager, L, int(nId), [nId](V* pView) { pView->OnSnap(nId); }, &V::OnUpdateSnap);
    RegisterCommand<V>(manager, L, kNextTrackId, &V::OnNextTrack, &V::OnUpdateNextTrack);
    RegisterCommand<V>(manager, L, kPrevTrackId, &V::OnPrevTrack, &V::OnUpdatePrevTrack);
    RegisterCommand<V>(manager, L, 57643, &V::OnUndo, &V::OnUpdateUndo);
    RegisterCommand<V>(manager, L, 34110, &V::OnUndoList);
    RegisterCommand<V>(manager, L, 57644, &V::OnRedo, &V::OnUpdateRedo);
    RegisterCommand<V>(manager, L, 34111, &V::OnRedoList);
}

} // namespace qm
