// CNewEmfDlg: the new-score dialog's data - the settings record, the staff-layout buffer, the page
// template, the page-template list and the system-template table - set up for the score type the
// user chose last (setting 224). Its form is not built yet: DoModal takes the chosen type's values
// as they are and answers IDOK.
#pragma once

#include "framework/core/wintypes.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"
#include "scoresetup/newscoresettings.h"

class QWidget;

namespace qm {

class CNewEmfDlg
{
public:
    static constexpr DWORD SETTING_LAST_TYPE = 224;
    // The user-defined type, and the type a stored choice beyond it becomes.
    static constexpr int USER_DEFINED_TYPE = 13;
    static constexpr int TYPE_FOR_STORED_BEYOND = 11;

    explicit CNewEmfDlg(QWidget* pParent = nullptr);
    INT_PTR DoModal();
    // The type's values from its template (the page template's paper kind choosing the columns).
    void ApplyScoreType(int nType);

    CNewScoreSettings m_settings;
    TNewScoreLayout m_layout;
    CPageTemplate m_pageTemplate;
    CPageTemplateList m_pageTemplates;
    CSystemTemplateList m_templates;

private:
    QWidget* m_pParent;
};

} // namespace qm
