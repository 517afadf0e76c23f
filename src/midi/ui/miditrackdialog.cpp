/*
 * Shows one MIDI track's name and a transposition, and turns the answers into undoable changes.
 * OnInitDialog fetches the edit transaction that the later handlers pass on, so it has to run
 * before them. OnOK alone applies the name and the transposition; each button first does its own
 * work and then ends in OnOK as well. What OnOK changes therefore depends on where m_pTrack points
 * by then: to the new track after an insertion, to none after a deletion.
 */
#include "midi/ui/miditrackdialog.h"

#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/docview/view.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/lambdaeventfilter.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midiview.h"
#include "shell/quavermont4doc.h"

#include "ui_miditrackdialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kTrackSpinId = 20942;
constexpr UINT kTrackTransposeLabelId = 20934;
constexpr UINT kTrackPianoRollId = 20486;
constexpr UINT kTrackNewId = 20484;
constexpr UINT kTrackEventListId = 20487;
constexpr UINT kTrackDeleteId = 20485;
constexpr UINT kTrackTransposeEditId = 20935;
constexpr UINT kTrackNameId = 20928;
constexpr UINT kRenameGroupId = 44133;
constexpr UINT kTransposeGroupId = 44184;

} // namespace

CMidiTrackDialog::CMidiTrackDialog(CMidiTrack* pTrack, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pTrack(pTrack)
{
    SetHeightPolicy(kDialogSizeFixed);
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiTrackDialog>(this);
        auto* pForm = pWindow->GetFormUi<Ui::CMidiTrackDialog>();
        // Without the form, m_pSpin and m_pName stay null, which DoDataExchange and OnSetFocusName
        // check for.
        if (!pForm)
            return pWindow;
        SetControlId(pForm->spinBoxTranspose, kTrackSpinId);
        SetControlId(pForm->labelTranspose, kTrackTransposeLabelId);
        SetControlId(pForm->btnPianoRoll, kTrackPianoRollId);
        SetControlId(pForm->btnNew, kTrackNewId);
        SetControlId(pForm->btnEventList, kTrackEventListId);
        SetControlId(pForm->btnDelete, kTrackDeleteId);
        // The spin box's inner line edit gets an id of its own, so that OnInitDialog can enable or
        // disable it together with the label and the spin box.
        SetControlId(pForm->spinBoxTranspose->GetLineEdit(), kTrackTransposeEditId);
        SetControlId(pForm->lineEditName, kTrackNameId);
        // Downward transpositions too: the text check keeps the value inside the range.
        pForm->spinBoxTranspose->setRange(kMinTranspose, kMaxTranspose);
        // Both are QPointers, so they turn null when the form's widgets are destroyed and never
        // dangle.
        m_pSpin = pForm->spinBoxTranspose;
        m_pName = pForm->lineEditName;
        // The window is the context object of these connections, so they end with it.
        QObject::connect(pForm->btnDelete, &QPushButton::clicked, pWindow,
            GuardedSlot("OnDeleteTrackButton", [this] { OnDeleteTrackButton(); }));
        QObject::connect(pForm->btnNew, &QPushButton::clicked, pWindow,
            GuardedSlot("OnNewTrackButton", [this] { OnNewTrackButton(); }));
        QObject::connect(pForm->btnPianoRoll, &QPushButton::clicked, pWindow,
            GuardedSlot("OnPianoRollButton", [this] { OnPianoRollButton(); }));
        QObject::connect(pForm->btnEventList, &QPushButton::clicked, pWindow,
            GuardedSlot("OnEventListButton", [this] { OnEventListButton(); }));
        auto* pFilter = new LambdaEventFilter(pWindow);
        pFilter->AddHandler(QEvent::FocusIn, [this](QObject*, QEvent*) {
            RunGuarded("OnSetFocusName", [this] { OnSetFocusName(); });
            return false;
        });
        pForm->lineEditName->installEventFilter(pFilter);
        return pWindow;
    });
}

CMidiTrackDialog::~CMidiTrackDialog()
{
    DestroyOnDelete();
}

BOOL CMidiTrackDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without a track the controls stay as the form sets them, and OnOK later closes the dialog
    // without changing anything.
    if (!m_pTrack)
        return TRUE;
    CMidi* pMidi = m_pTrack->GetMidi();
    // A transaction that is already set is kept. Without a MIDI object it stays null.
    if (!m_pTransaction && pMidi)
        m_pTransaction = pMidi->GetEditContext();
    const bool bConductor = m_pTrack->IsConductorTrack();
    const bool bEditable = m_pTrack->IsEditable();
    CMidiPart* pPart = m_pTrack->GetPart();
    const bool bDeletable = pPart && pPart->CanDeleteTrack(m_pTrack);
    const auto enable = [this](UINT nId, bool bOn) {
        if (CWnd* pItem = GetDlgItem(int(nId)))
            pItem->EnableWindow(bOn);
    };
    enable(kTrackPianoRollId, !bConductor);
    // Deleting needs all three: no conductor track, an editable track and a part that agrees to
    // lose it. OnDeleteTrackButton asks the track and the part again before it acts.
    enable(kTrackDeleteId, !bConductor && bEditable && bDeletable);
    // This is the same condition OnNewTrackButton tests before it inserts.
    enable(kTrackNewId, pMidi && pMidi->HasConductorTrack());
    for (UINT nId : { kTrackTransposeEditId, kTrackTransposeLabelId, kTrackSpinId })
        enable(nId, !bConductor && bEditable);
    // UpdateData(FALSE) copies m_strName into the name field, so the name has to be read before
    // it.
    m_strName = m_pTrack->GetName();
    UpdateData(FALSE);
    return TRUE;
}

void CMidiTrackDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kTrackNameId, m_strName);
    if (!m_pSpin)
        return;
    // The spin box is exchanged through its value and not its text, so the number read is within
    // kMinTranspose and kMaxTranspose.
    if (pDX->m_bSaveAndValidate)
        m_nTranspose = m_pSpin->value();
    else
        m_pSpin->setValue(m_nTranspose);
}

void CMidiTrackDialog::UpdateAllViews()
{
    // The track's own document comes first; the parent view's document is used when there is no
    // track or its MIDI object gives no document.
    CMidi* pMidi = m_pTrack ? m_pTrack->GetMidi() : nullptr;
    if (auto* pDocument = dynamic_cast<CDocument*>(pMidi ? pMidi->GetDocument() : nullptr))
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
    else if (CView* pParent = dynamic_cast<CView*>(GetParent()); pParent && pParent->GetDocument())
        pParent->GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiTrackDialog::OnOK()
{
    // A failed exchange leaves the dialog open, with neither change below made.
    if (!UpdateData(TRUE))
        return;
    if (m_pTrack) {
        // An unchanged name is skipped, so that a plain OK adds no rename to the undo history.
        if (m_strName != m_pTrack->GetName()) {
            CEditGroup group(m_pTransaction, kRenameGroupId);
            m_pTrack->SetNameUndoable(m_pTransaction, m_strName);
        }
        if (m_nTranspose != 0 && m_pTrack->IsEditable()) {
            {
                // The inner block ends the group's lifetime before the score part is reformatted,
                // so the group spans the transposition alone.
                CEditGroup group(m_pTransaction, kTransposeGroupId);
                m_pTrack->Transpose(m_pTransaction, m_nTranspose, false);
            }
            // New accidentals change the bar widths of a linked score part.
            if (CMidiPart* pPart = m_pTrack->GetPart())
                pPart->ReformatScorePart();
        }
        // One update after both changes is enough for the views to show the new name and the new
        // notes.
        UpdateAllViews();
    }
    CDialog::OnOK();
}

void CMidiTrackDialog::OnDeleteTrackButton()
{
    if (m_pTrack && m_pTrack->IsEditable() && m_pTrack->GetPart()
        && m_pTrack->GetPart()->CanDeleteTrack(m_pTrack)) {
        // The MIDI object is fetched first, because the track must not be asked for it once it is
        // deleted.
        CMidi* pMidi = m_pTrack->GetMidi();
        m_pTrack->DeleteUndoable(m_pTransaction);
        // OnOK tests this pointer: null keeps it from renaming or transposing the deleted track,
        // and GetTrack() returns null from here on.
        m_pTrack = nullptr;
        // OnOK updates the views only when it has a track, so after a deletion it has to happen
        // here.
        if (auto* pDocument = dynamic_cast<CDocument*>(pMidi ? pMidi->GetDocument() : nullptr))
            pDocument->UpdateAllViews(nullptr, 0, nullptr);
    }
    OnOK();
}

void CMidiTrackDialog::OnNewTrackButton()
{
    // The name is read from the field first because the new track is created with it.
    UpdateData(TRUE);
    CMidi* pMidi = m_pTrack ? m_pTrack->GetMidi() : nullptr;
    if (pMidi && pMidi->HasConductorTrack()) {
        CMidiPart* pPart = m_pTrack->GetPart();
        // The track count as position appends the new track after the last one. Since m_pTrack
        // then moves to it, OnOK applies the typed name and the transposition to the new track,
        // and the former one keeps its name. If nothing was inserted, OnOK works on the former
        // track.
        if (CMidiTrack* pNew
            = CMidiTrack::InsertUndoable(m_pTransaction, pPart, pPart->GetTrackCount(), m_strName))
            m_pTrack = pNew;
    }
    OnOK();
}

// The kind is 0 for the piano roll and 1 for the event list, as the two button handlers pass it.
void CMidiTrackDialog::OpenView(int nKind)
{
    CMidi* pMidi = m_pTrack ? m_pTrack->GetMidi() : nullptr;
    // The view is opened before OnOK applies the name and the transposition; the update of all
    // views at the end of OnOK brings it up to date.
    if (auto* pDocument = pMidi ? dynamic_cast<CQuavermont4Doc*>(pMidi->GetDocument()) : nullptr)
        pDocument->OpenMidiView(nKind, m_pTrack->GetPart(), m_pTrack);
    OnOK();
}

void CMidiTrackDialog::OnPianoRollButton()
{
    OpenView(0);
}

void CMidiTrackDialog::OnEventListButton()
{
    OpenView(1);
}

void CMidiTrackDialog::OnSetFocusName()
{
    if (m_pName)
        m_pName->selectAll();
}

} // namespace qm
