/*
 * Turns a fixed table of event types into two linked lists in a dialog. OnInitDialog fills the
 * type list through the caller's mask, then OnSelChangeEventType rebuilds the subtype list, as it
 * does again when the user picks another type. Both lists keep the MIDI number as item data, so
 * OnOK reads numbers back and never has to interpret a name.
 */
#include "midi/ui/neweventdialog.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"

#include "ui_neweventdialog.h"

#include <QComboBox>
#include <QLabel>

namespace qm {

namespace {

constexpr DWORD kControlChange = 176;
constexpr DWORD kMetaEvent = 255;
constexpr DWORD kEndOfTrack = 47;
// Compared with the looked-up names below; a subtype whose name equals one of these texts is left
// out of the list.
constexpr UINT kUndefinedMetaText = 20521;
constexpr UINT kUndefinedControllerText = 20583;

struct TEventType
{
    // One shared bit is enough: a mask of 0x0006 offers 144 (0x0003) and 176 (0x0004). Rows 240
    // and 247 have the same bit and text, so they appear together and differ only in item data.
    WORD wMask;
    DWORD dwStatus;
    UINT nTextId;
};

// In list order; note-on answers to either of its two bits.
constexpr TEventType kEventTypes[] = { { 0x0003, 144, 20484 }, { 0x0004, 176, 20487 }, { 0x0010, 240, 20491 },
    { 0x0010, 247, 20491 }, { 0x0020, 192, 20488 }, { 0x0040, 160, 20486 }, { 0x0080, 208, 20489 },
    { 0x0100, 224, 20490 }, { 0x0008, 255, 20492 } };

CString LoadText(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

} // namespace

CNewEventDialog::CNewEventDialog(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CNewEventDialog>(this);
        auto* pTypes = pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxEventType"));
        // These ids must match the ones DoDataExchange passes on, since they tie the Qt children
        // to the CComboBox members.
        SetControlId(pTypes, kTypeListId);
        SetControlId(pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxEventSubtype")), kSubtypeListId);
        SetControlId(pWindow->findChild<QLabel*>(QStringLiteral("labelEventSubtype")), kSubtypeLabelId);
        SetControlId(pWindow->findChild<QLabel*>(QStringLiteral("labelEventType")), 20878);
        if (pTypes)
            QObject::connect(pTypes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                GuardedSlot("OnSelChangeEventType", [this] { OnSelChangeEventType(); }));
        return pWindow;
    });
}

CNewEventDialog::~CNewEventDialog()
{
    DestroyOnDelete();
}

void CNewEventDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kTypeListId), m_listTypes);
    DDX_Control(pDX, int(kSubtypeListId), m_listSubtypes);
}

BOOL CNewEventDialog::OnInitDialog()
{
    // The base call comes first because in MFC it runs DoDataExchange, which attaches both list
    // members to their controls.
    CDialog::OnInitDialog();
    m_listTypes.ResetContent();
    m_listSubtypes.ResetContent();
    // Stays at the first offered row when the mask hides the preset status.
    int nPreset = 0;
    for (const TEventType& type : kEventTypes) {
        if (!(m_wAllowedTypes & type.wMask))
            continue;
        const int nIndex = m_listTypes.AddString(LoadText(type.nTextId));
        m_listTypes.SetItemData(nIndex, type.dwStatus);
        if (type.dwStatus == m_dwStatus)
            nPreset = nIndex;
    }
    m_listTypes.SetCurSel(nPreset);
    OnSelChangeEventType();
    return TRUE;
}

void CNewEventDialog::OnSelChangeEventType()
{
    const int nType = m_listTypes.GetCurSel();
    const DWORD dwStatus = nType >= 0 ? DWORD(m_listTypes.GetItemData(nType)) : 0;
    const bool bSubtypes = dwStatus == kControlChange || dwStatus == kMetaEvent;
    // Cleared before the early return below, so no subtypes of the previous type linger under one
    // that has none.
    m_listSubtypes.ResetContent();
    m_listSubtypes.EnableWindow(bSubtypes);
    if (QMQtDialog* pWindow = GetDialogWidget()) {
        if (auto* pLabel = pWindow->findChild<QLabel*>(QStringLiteral("labelEventSubtype")))
            pLabel->setEnabled(bSubtypes);
    }
    if (!bSubtypes)
        return;
    const CString undefined
        = LoadText(dwStatus == kControlChange ? kUndefinedControllerText : kUndefinedMetaText);
    // A score's conductor track holds only the tempo and the meter.
    const bool bTempoAndMeter = m_bScoreBound && m_bConductorOnly;
    // MIDI data values have seven bits. Skipped numbers make list positions drift from subtype
    // numbers, hence the item data.
    for (DWORD dwSubtype = 0; dwSubtype < 128; ++dwSubtype) {
        CString name;
        if (dwStatus == kControlChange) {
            name = CMidiControlEvent::GetControllerName(int(dwSubtype));
        } else {
            // End of track is never offered, whichever flags are set.
            if (dwSubtype == kEndOfTrack
                || (bTempoAndMeter && dwSubtype != META_TEMPO && dwSubtype != META_TIME_SIGNATURE))
                continue;
            name = CMidiMetaEvent::GetMetaTypeName(dwSubtype);
        }
        if (name == undefined)
            continue;
        const int nIndex = m_listSubtypes.AddString(name);
        m_listSubtypes.SetItemData(nIndex, dwSubtype);
    }
    m_listSubtypes.SetCurSel(0);
}

void CNewEventDialog::OnOK()
{
    // Copied before the base call ends the dialog. After a cancel m_dwStatus still holds the
    // preset, so only an OK makes the getters meaningful.
    const int nType = m_listTypes.GetCurSel();
    m_dwStatus = nType >= 0 ? DWORD(m_listTypes.GetItemData(nType)) : 0;
    const int nSubtype = m_listSubtypes.GetCurSel();
    const bool bSubtypes = m_dwStatus == kControlChange || m_dwStatus == kMetaEvent;
    m_dwSubtype = bSubtypes && nSubtype >= 0 ? DWORD(m_listSubtypes.GetItemData(nSubtype)) : 0;
    CDialog::OnOK();
}

} // namespace qm
