/*
 * Lets the user choose a view kind and a track for a new MIDI view. A change of kind runs one
 * chain: UpdateValues reads the controls, DefaultTrack picks the track for that kind, and
 * FillTrackList lists the rows and selects that track's. The rows carry track pointers taken from
 * the document's MIDI model, so the selected row leads straight to the track the caller gets.
 */
#include "midi/ui/midinewview.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "midi/model/midi.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "shell/quavermont4doc.h"

#include "ui_midinewview.h"

#include <QComboBox>

namespace qm {

namespace {

constexpr UINT kTypeListId = 20889;
constexpr UINT kTrackListId = 20890;

} // namespace

CMidiNewView::CMidiNewView(CQuavermont4Doc* pDocument, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pDocument(pDocument)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CMidiNewView>(this);
        if (auto* pForm = pWindow->GetFormUi<Ui::CMidiNewView>()) {
            // DoDataExchange finds the two controls by these ids.
            SetControlId(pForm->comboBoxType, kTypeListId);
            SetControlId(pForm->listWidgetTracks, kTrackListId);
            QObject::connect(pForm->comboBoxType, QOverload<int>::of(&QComboBox::currentIndexChanged),
                pWindow, GuardedSlot("OnSelChangeType", [this](int) { OnSelChangeType(); }));
        }
        return pWindow;
    });
}

CMidiNewView::~CMidiNewView()
{
    DestroyOnDelete();
}

CMidi* CMidiNewView::GetMidi() const
{
    return m_pDocument ? m_pDocument->GetMidi() : nullptr;
}

void CMidiNewView::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kTrackListId), m_listTracks);
    DDX_Control(pDX, int(kTypeListId), m_comboType);
}

BOOL CMidiNewView::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Karaoke is not offered. It has the highest index, so removing its row leaves the others at
    // indexes equal to their view kinds.
    m_comboType.DeleteString(kKaraoke);
    m_comboType.SetCurSel(m_nType);
    OnSelChangeType();
    return TRUE;
}

void CMidiNewView::UpdateValues()
{
    m_nType = m_comboType.GetCurSel();
    if (m_nType < 0)
        m_nType = kPianoRoll;
    m_nSelectedRow = m_listTracks.GetCurSel();
    if (m_nSelectedRow >= 0)
        m_pTrack = static_cast<CMidiTrack*>(m_listTracks.GetItemDataPtr(m_nSelectedRow));
}

// The model's first track, or for the piano roll the first that is not a conductor track. Null
// without a model, when the piano roll finds conductor tracks only, or, for the other kinds, when
// the first part has no track.
CMidiTrack* CMidiNewView::DefaultTrack() const
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return nullptr;
    CMidiTrack* pTrack = pMidi->GetNextTrack(nullptr);
    if (m_nType != kPianoRoll)
        return pMidi->GetPartCount() > 0 && pMidi->GetPart(0)->GetTrackCount() > 0 ? pTrack : nullptr;
    while (pTrack && pTrack->IsConductorTrack())
        pTrack = pMidi->GetNextTrack(pTrack);
    return pTrack;
}

void CMidiNewView::OnSelChangeType()
{
    // The order matters: DefaultTrack depends on the kind read here, and its result replaces the
    // track picked under the former kind.
    UpdateValues();
    m_pTrack = DefaultTrack();
    FillTrackList();
}

void CMidiNewView::FillTrackList()
{
    m_listTracks.ResetContent();
    m_nSelectedRow = -1;
    CMidi* pMidi = GetMidi();
    const auto addRow = [this](const CString& title, CMidiTrack* pTrack) {
        const int nRow = m_listTracks.AddString(title);
        m_listTracks.SetItemDataPtr(nRow, pTrack);
        if (pTrack == m_pTrack)
            m_nSelectedRow = nRow;
    };
    for (int nPart = 0; pMidi && nPart < pMidi->GetPartCount(); ++nPart) {
        CMidiPart* pPart = pMidi->GetPart(nPart);
        if (m_nType == kOverview) {
            if (pPart->GetTrackCount(false) > 0)
                addRow(pPart->GetTitle(false), pPart->GetTrack(0));
            continue;
        }
        for (int nTrack = 0; nTrack < pPart->GetTrackCount(false); ++nTrack) {
            CMidiTrack* pTrack = pPart->GetTrack(nTrack);
            // Conductor tracks: the piano roll shows none, the event list only the first part's.
            if (pTrack->IsConductorTrack()
                && ((m_nType == kPianoRoll && pMidi->HasConductorTrack()) || nPart > 0))
                continue;
            addRow(pTrack->GetTitle(false), pTrack);
        }
    }
    // If the default track got no row, the first row is taken and m_pTrack follows it below. An
    // empty list leaves the row at -1 and m_pTrack unchanged.
    if (m_nSelectedRow < 0 && m_listTracks.GetCount() > 0)
        m_nSelectedRow = 0;
    if (m_nSelectedRow >= 0)
        m_listTracks.SetCurSel(m_nSelectedRow);
    m_comboType.SetCurSel(m_nType);
    if (m_nSelectedRow >= 0)
        m_pTrack = static_cast<CMidiTrack*>(m_listTracks.GetItemDataPtr(m_nSelectedRow));
}

void CMidiNewView::OnOK()
{
    UpdateValues();
    CDialog::OnOK();
}

} // namespace qm
