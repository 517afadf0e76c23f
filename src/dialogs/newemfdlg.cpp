#include "dialogs/newemfdlg.h"

#include "framework/core/globals.h"
#include "settings/propertiesowner.h"

namespace qm {

CNewEmfDlg::CNewEmfDlg(QWidget* pParent)
    : m_pParent(pParent)
{
    InitStaffListHeader(m_layout);
    m_settings.lineSpacing = 18;
    m_settings.stavesPerSystem = 1;
    m_settings.systems = 1;
    m_settings.measuresPerSystem = 1;
    m_settings.staffSpacing = 72;
    m_settings.systemSpacing = 120;
    // Portrait Letter, as the dialog sets its page up.
    m_pageTemplate.SetPaper(PAPER_LETTER, ORIENTATION_PORTRAIT);
    int nType = 0;
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        nType = pSettings->GetHiddenInt(SETTING_LAST_TYPE);
    if (nType > USER_DEFINED_TYPE)
        nType = TYPE_FOR_STORED_BEYOND;
    if (nType < 0 || nType >= m_templates.GetCount())
        nType = 0;
    ApplyScoreType(nType);
}

void CNewEmfDlg::ApplyScoreType(int nType)
{
    m_settings.scoreType = nType;
    ApplySystemTemplate(
        m_settings, m_layout, m_templates, nType, m_pageTemplate.GetPaperKind() == PAPER_A4 ? 1 : 0);
}

INT_PTR CNewEmfDlg::DoModal()
{
    return IDOK;
}

} // namespace qm
