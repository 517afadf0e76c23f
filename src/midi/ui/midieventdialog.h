// CMidiEventDialog: edits the parameters of one MIDI event. It has no fixed fields: it asks the
// event which parameters it has, how they are named and which editor each needs, and shows only
// those. OK applies the edited values as one undo step; the optional "Delete" button ends the
// dialog with its own code so that the opener deletes the event.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/static.h"
#include "framework/windows/dialog.h"

#include <array>

namespace qm {

class CMidiParam;
class CMidiTrackEvent;

class CMidiEventDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20600 };
    // The code of the "Delete" button.
    enum : int { kDeleteResult = 2016 };
    // Parameter indexes the dialog can show (index 0, the status, only names the window).
    static constexpr int kMaxParams = 10;
    // Editors get control ids from here on, by parameter index.
    static constexpr UINT kFirstEditorId = 3;

    CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParentWnd, bool bShowDelete);
    ~CMidiEventDialog() override;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDelete();

    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    bool IsDeleteShown() const { return m_bShowDelete; }
    // Which of the event's two value sets the fields show: 0 the played times, 1 the notated ones.
    void SetTimeBase(int nTimeBase) { m_nTimeBase = nTimeBase; }

    // A test answers every following dialog with nAnswer without showing it, until it gives
    // kRunDialog again.
    static constexpr INT_PTR kRunDialog = -1;
    static void SetAnswerForTests(INT_PTR nAnswer);
    // Whether the last dialog run offered "Delete"; for tests.
    static bool LastOfferedDelete();

    DECLARE_MESSAGE_MAP()

private:
    void DestroyEditors();

    CMidiTrackEvent* m_pEvent;
    int m_nTimeBase = 1;
    std::array<CWnd*, kMaxParams> m_editors {};
    std::array<CMidiParam*, kMaxParams> m_params {};
    bool m_bShowDelete;
    CButton m_buttonDelete;
    // By parameter index less one: the name above each editor and the frame that holds it.
    std::array<CStatic, kMaxParams - 1> m_labels;
    std::array<CStatic, kMaxParams - 1> m_frames;
};

} // namespace qm
