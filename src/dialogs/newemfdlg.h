// CNewEmfDlg: sets up a new score - title, composer, part name, one of eighteen score types, the
// tempo and, for the user-defined type, systems, staves, measures and spacings - or, in its
// second mode, a new part inserted into a score. It only collects values: the caller builds from
// the settings record, the staff-layout buffer, the page template, the page-template list and the
// system-template table it leaves behind.
#pragma once

#include "framework/windows/dialog.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"
#include "scoresetup/newscoresettings.h"

#include <array>

class QComboBox;

namespace qm {

class CScore;

class CNewEmfDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 153 };
    // Settings: the last chosen list position and the user-defined type's values.
    static constexpr DWORD SETTING_LAST_TYPE = 224;
    static constexpr DWORD SETTING_STAVES = 225;
    static constexpr DWORD SETTING_SYSTEMS = 226;
    static constexpr DWORD SETTING_STAFF_SPACING = 227;
    static constexpr DWORD SETTING_SYSTEM_SPACING = 228;
    static constexpr DWORD SETTING_LINE_SPACING = 229;
    static constexpr DWORD SETTING_MEASURES = 230;
    // The user-defined type, and the type a stored choice beyond it becomes.
    static constexpr int USER_DEFINED_TYPE = 13;
    static constexpr int TYPE_FOR_STORED_BEYOND = 11;
    static constexpr int TYPE_COUNT = 18;

    explicit CNewEmfDlg(CWnd* pParentWnd = nullptr);
    ~CNewEmfDlg() override;

    // New-document mode.
    INT_PTR DoModal() override;
    // New-part mode; a given score's title and composer fill the record.
    INT_PTR DoModalForNewPart(const CScore* pScore);
    bool IsNewDocumentMode() const { return m_nMode == 1; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnSelChangeScoreType();
    void OnPageSetup();
    void OnTempo();

    // Unless the type is the user-defined one and bForce is FALSE, the record's layout values,
    // clefs and keys come from the type's template (the page template's kind choosing its
    // columns); the numeric fields are enabled for the user-defined type only.
    void ApplyScoreType(int nType, BOOL bForce = TRUE);
    // The template index of a list position in new-part mode (0 when no entry is offered).
    int PartTypeOfPosition(int nPosition) const;

    CNewScoreSettings m_settings;
    TNewScoreLayout m_layout;
    CPageTemplate m_pageTemplate;
    CPageTemplateList m_pageTemplates;
    CSystemTemplateList m_templates;

protected:
    // The document page setup on the page-template list, for one part: the list changes on IDOK only.
    virtual INT_PTR RunPageSetup(CPageTemplateList& pageTemplates);

private:
    QComboBox* TypeList() const;
    void LoadUserDefinedValues();
    void EnableNumericFields(bool bEnable);
    INT_PTR RunInMode(int nMode);

    // 1 new document, 0 new part.
    int m_nMode = 1;
    // Per template index: offered for new parts ("+" in the item text).
    std::array<bool, TYPE_COUNT> m_offeredForParts {};
    bool m_bNumericFieldsEnabled = false;

    DECLARE_MESSAGE_MAP()
};

// The form factory: stamps the fields' ids, pairs each spin box with its edit and connects
// the score type, "Page Setup..." and "Tempo..." and fixes the dialog's height.
using CNewEmfDlgQtDialogFactory = CDialogFormFactory<CNewEmfDlg>;
template <> QMQtDialog* CNewEmfDlgQtDialogFactory::operator()() const;

} // namespace qm
