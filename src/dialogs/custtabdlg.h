// CCustTabDlg ("Custom tabulature"): edits the tuning of a custom tablature staff - the number of
// strings and the MIDI key of each - and loads it from or saves it as a named tablature template.
// The label under the strings names the first template that matches the tuning.
#pragma once

#include "dialogs/templatenamedlgs.h"
#include "framework/windows/dialog.h"
#include "score/model/tabtemplates.h"

#include <QTimer>

namespace qm {

class CCustTabDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 366,
        IDC_NAME = 1172,
        IDC_STRING_COUNT = 2172,
        IDC_STRING_SPIN = 2173,
        IDC_SAVE_TEMPLATE = 2174,
        IDC_LOAD_TEMPLATE = 2178,
        IDC_FIRST_STRING_COMBO = 12101,
        IDC_FIRST_STRING_LABEL = 12201,
    };
    enum : UINT { kPitchTimer = 1, kPitchTimerMs = 200 };

    explicit CCustTabDlg(CWnd* pParentWnd = nullptr);
    ~CCustTabDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    void OnStringCountChanged();
    void OnPitchChanged();
    void OnTimer(UINT nIDEvent);
    void OnLoadTemplate();
    void OnSaveAsTemplate();

    void UpdateStringRows();
    void ShowMatchingTemplateName();

    const CTabTemplateMap& GetTemplates() const { return m_templates; }
    bool IsPitchTimerActive() const { return m_pitchTimer.isActive(); }

    TCustomTabTuning m_tuning;

private:
    CTabTemplateMap m_templates;
    QTimer m_pitchTimer;
    bool m_bInitialised = false;

    DECLARE_MESSAGE_MAP()
};

// The form factory: stamps the ids and connects the string rows, the count and the template
// buttons.
using CCustTabDlgQtDialogFactory = CDialogFormFactory<CCustTabDlg>;
template <> QMQtDialog* CCustTabDlgQtDialogFactory::operator()() const;

// Picks a tablature template by its display name.
class CCustTabLoadTemplateDlg : public CLoadTemplateDlg
{
    Q_OBJECT
public:
    explicit CCustTabLoadTemplateDlg(CWnd* pParentWnd = nullptr);
    BOOL OnInitDialog() override;

    CTabTemplateMap m_templates;
};

// Takes the name to save a tuning under, offering the names there are.
class CCustTabSaveTemplateDlg : public CSaveTemplateDlg
{
    Q_OBJECT
public:
    explicit CCustTabSaveTemplateDlg(CWnd* pParentWnd = nullptr);
    BOOL OnInitDialog() override;
};

} // namespace qm
