/*
 * Edits one event through fields built at run time. The constructor registers a factory that gives
 * the form's widgets their control ids and hides them; DoDataExchange binds the wrappers to those
 * ids, and OnInitDialog fills m_params and m_editors and shows the fields in use. OK must hand
 * both arrays to ApplyEventParams before DestroyEditors runs, while Cancel, Delete and the
 * destructor only destroy them.
 */
#include "midi/ui/midieventdialog.h"

#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "midi/model/midi.h"
#include "midi/model/midiparams.h"
#include "midi/model/miditrackevent.h"
#include "midi/ui/midieventparams.h"
#include "midi/ui/midiparameditors.h"
#include "score/model/scoredocument.h"

#include "ui_midieventdialog.h"

#include <QFrame>
#include <QLayout>
#include <QPushButton>

namespace qm {

namespace {

// Shared by every instance: while it differs from kRunDialog, DoModal returns it at once and shows
// no window.
INT_PTR g_nAnswer = CMidiEventDialog::kRunDialog;
bool g_bLastOfferedDelete = false;

constexpr UINT kChangeMidiEventGroupId = 44149;

// By parameter index less one: the label's and the frame's control ids and object names.
struct TFieldSlot
{
    UINT nLabelId;
    UINT nFrameId;
    const char* lpszLabel;
    const char* lpszFrame;
};
// Slot i serves parameter i + 1, so parameter 4 uses slot 3, labelPitch and framePitch. Parameter
// 0 has no slot, which is why there is one entry fewer than kMaxParams.
constexpr TFieldSlot kFieldSlots[CMidiEventDialog::kMaxParams - 1] = {
    { 20883, 20960, "labelChannel", "frameChannel" },
    { 20962, 20961, "labelTime", "frameTime" },
    { 20881, 20963, "labelDuration", "frameDuration" },
    { 20886, 20964, "labelPitch", "framePitch" },
    { 20965, 20966, "labelP2", "frameP2" },
    { 20967, 20968, "labelP3", "frameP3" },
    { 20969, 20970, "labelP4", "frameP4" },
    { 20971, 20972, "labelP5", "frameP5" },
    { 20973, 20974, "labelP6", "frameP6" },
};

// The cap keeps OnInitDialog inside the arrays: an event with 12 parameters counts as 10, so the
// loop ends at parameter 9 and slot 8. Without an event the count is 0 and no field is shown.
int ShownParamCount(const CMidiTrackEvent* pEvent)
{
    return pEvent ? std::min(pEvent->GetParamCount(), int(CMidiEventDialog::kMaxParams)) : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CMidiEventDialog, CDialog)
ON_COMMAND(CMidiEventDialog::kDeleteResult, OnDelete)
END_MESSAGE_MAP()

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParentWnd, bool bShowDelete)
    : CDialog(IDD, pParentWnd)
    , m_pEvent(pEvent)
    , m_bShowDelete(bShowDelete)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiEventDialog>(this);
        // Every field starts hidden; OnInitDialog shows what the event has.
        auto* pDelete = pWindow->findChild<QPushButton*>(QStringLiteral("deleteBtn"));
        if (pDelete) {
            SetControlId(pDelete, UINT(kDeleteResult));
            pDelete->hide();
            QObject::connect(
                pDelete, &QPushButton::clicked, this, GuardedSlot("OnDelete", [this] { OnDelete(); }));
        }
        for (const TFieldSlot& slot : kFieldSlots) {
            for (const auto& [lpszName, nId] : { std::pair { slot.lpszLabel, slot.nLabelId },
                     std::pair { slot.lpszFrame, slot.nFrameId } }) {
                // A name that the form lacks is passed over. Widgets that are found need their id
                // here, because DoDataExchange later binds label and frame by id alone.
                if (auto* pWidget = pWindow->findChild<QWidget*>(QString::fromLatin1(lpszName))) {
                    SetControlId(pWidget, nId);
                    pWidget->hide();
                }
            }
        }
        return pWindow;
    });
}

CMidiEventDialog::~CMidiEventDialog()
{
    // The editors go before the window that holds them. This also runs after OnOK, OnCancel or
    // OnDelete has destroyed them, so DestroyEditors has to bear repeated calls.
    DestroyEditors();
    DestroyOnDelete();
}

INT_PTR CMidiEventDialog::DoModal()
{
    // Recorded before the preset answer is looked at, so LastOfferedDelete is right even when no
    // window was shown.
    g_bLastOfferedDelete = m_bShowDelete;
    if (g_nAnswer != kRunDialog)
        return g_nAnswer;
    return CDialog::DoModal();
}

void CMidiEventDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kDeleteResult, m_buttonDelete);
    for (size_t i = 0; i < m_labels.size(); ++i) {
        DDX_Control(pDX, int(kFieldSlots[i].nLabelId), m_labels[i]);
        DDX_Control(pDX, int(kFieldSlots[i].nFrameId), m_frames[i]);
    }
}

BOOL CMidiEventDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The loop below overwrites the arrays, so anything they still hold is released first.
    DestroyEditors();
    if (m_pEvent)
        SetWindowText(m_pEvent->FormatParam(0, m_nTimeBase));
    const int nCount = ShownParamCount(m_pEvent);
    // An event with five parameters fills parameters 1 to 4 in slots 0 to 3; the remaining slots
    // stay hidden as the factory left them.
    for (int i = 1; i < nCount; ++i) {
        CStatic& label = m_labels[size_t(i - 1)];
        CStatic& frame = m_frames[size_t(i - 1)];
        CMidiParam* pParam = m_pEvent->CreateParam(i);
        // Stored before the checks, so that DestroyEditors also gets a parameter for which no
        // editor could be made.
        m_params[size_t(i)] = pParam;
        if (!pParam)
            continue;
        // The time base has to be set before Reload, which fetches the value to be shown.
        pParam->SetTimeBase(m_nTimeBase);
        pParam->Reload();
        CRect cell;
        frame.GetWindowRect(&cell);
        CWnd* pEditor = pParam->CreateEditor(cell, this, int(kFirstEditorId) + i);
        if (!pEditor)
            continue;
        m_editors[size_t(i)] = pEditor;
        // Once in the frame's layout, the editor follows the frame's size instead of the rectangle
        // it was created with.
        auto* pFrame = qobject_cast<QFrame*>(frame.GetWidget());
        if (pFrame && pFrame->layout() && pEditor->GetWidget())
            pFrame->layout()->addWidget(pEditor->GetWidget());
        label.SetWindowText(m_pEvent->GetParamName(i));
        label.ShowWindow(SW_SHOW);
        frame.ShowWindow(SW_SHOW);
        pEditor->ShowWindow(SW_SHOW);
    }
    m_buttonDelete.ShowWindow(m_bShowDelete ? SW_SHOW : SW_HIDE);
    SetHeightPolicy(kDialogSizeFixed);
    return TRUE;
}

void CMidiEventDialog::OnOK()
{
    // Without an event or its CMidi nothing is applied and the dialog stays open; Cancel still
    // closes it.
    CMidi* pMidi = m_pEvent ? m_pEvent->GetMidi() : nullptr;
    if (!pMidi)
        return;
    CEditTransaction* pTransaction = pMidi->GetEditContext();
    if (pTransaction)
        pTransaction->BeginGroup(kChangeMidiEventGroupId);
    // The values are read out of the editors, so these may be destroyed only afterwards. Without
    // an edit context the values are applied all the same, but outside an undo group.
    const bool bChanged = ApplyEventParams(m_pEvent, m_params.data(), m_editors.data());
    DestroyEditors();
    if (pTransaction)
        pTransaction->EndGroup();
    // The views are told after the group is closed, and only when a value really changed.
    if (bChanged) {
        if (auto* pDocument = dynamic_cast<CDocument*>(pMidi->GetDocument()))
            pDocument->UpdateAllViews(nullptr, 0, nullptr);
    }
    CDialog::OnOK();
}

void CMidiEventDialog::OnCancel()
{
    DestroyEditors();
    CDialog::OnCancel();
}

void CMidiEventDialog::OnDelete()
{
    DestroyEditors();
    EndDialog(kDeleteResult);
}

void CMidiEventDialog::DestroyEditors()
{
    DestroyParamEditors(m_params.data(), m_editors.data());
}

void CMidiEventDialog::SetAnswerForTests(INT_PTR nAnswer)
{
    g_nAnswer = nAnswer;
}

bool CMidiEventDialog::LastOfferedDelete()
{
    return g_bLastOfferedDelete;
}

} // namespace qm
