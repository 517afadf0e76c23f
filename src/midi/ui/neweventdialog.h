// CNewEventDialog ("Create New Event"): which kind of MIDI event to make: a type (status) from a
// list its caller narrows by a mask and, for control changes and meta events, the controller or
// meta type. It creates nothing; the caller makes the event from the two numbers.
#pragma once

#include "framework/controls/combobox.h"
#include "framework/windows/dialog.h"

namespace qm {

class CNewEventDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20591 };
    enum : UINT { kTypeListId = 20906, kSubtypeListId = 20926, kSubtypeLabelId = 20927 };

    explicit CNewEventDialog(CWnd* pParentWnd = nullptr);
    ~CNewEventDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // Fills the subtype list for the chosen type: the controllers, the meta types, or nothing.
    void OnSelChangeEventType();

    // Set before DoModal: the offered types by their mask bits, the type to preselect, and both
    // flags for a score's conductor track (then only tempo and time signature metas).
    void SetAllowedTypes(WORD wMask) { m_wAllowedTypes = wMask; }
    void SetStatus(DWORD dwStatus) { m_dwStatus = dwStatus; }
    void SetScoreBound(bool bScoreBound) { m_bScoreBound = bScoreBound; }
    void SetConductorOnly(bool bConductorOnly) { m_bConductorOnly = bConductorOnly; }

    // After OK: the status (0 when nothing was chosen) and the controller or meta type (else 0).
    DWORD GetStatus() const { return m_dwStatus; }
    DWORD GetSubtype() const { return m_dwSubtype; }

private:
    CComboBox m_listTypes;
    CComboBox m_listSubtypes;
    WORD m_wAllowedTypes = 0x7FFF;
    DWORD m_dwStatus = 0;
    DWORD m_dwSubtype = 0;
    bool m_bScoreBound = false;
    bool m_bConductorOnly = false;
};

} // namespace qm
