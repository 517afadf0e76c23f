// CMidiEventDialog: edits the parameters of one MIDI event. This least form has no window yet: it
// answers Cancel, or the answer a test sets, so that its callers can be built and tested now.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CMidiTrackEvent;

class CMidiEventDialog : public CDialog
{
public:
    enum : UINT { IDD = 20600 };
    // The code of the "Delete" button.
    enum : int { kDeleteResult = 2016 };

    CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParentWnd, bool bShowDelete);

    INT_PTR DoModal() override;

    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    bool IsDeleteShown() const { return m_bShowDelete; }

    // The answer every dialog gives until the dialog is built out (IDCANCEL by default); for tests.
    static void SetAnswerForTests(INT_PTR nAnswer);
    // Whether the last dialog run offered "Delete"; for tests.
    static bool LastOfferedDelete();

private:
    CMidiTrackEvent* m_pEvent;
    bool m_bShowDelete;
};

} // namespace qm
