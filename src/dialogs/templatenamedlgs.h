// Dialogs that name a template: CLoadTemplateDlg picks an existing name, CSaveTemplateDlg takes the
// name to save under. They know nothing of templates: subclasses fill the name list in their
// OnInitDialog and act on the name after IDOK.
#pragma once

#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

class CLoadTemplateDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 368 };

    explicit CLoadTemplateDlg(CWnd* pParentWnd = nullptr);
    ~CLoadTemplateDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_comboTemplates; // the names, not editable
    CString m_strTemplate; // the chosen name after IDOK
};

// The form factory: stamps the template list's id.
using CLoadTemplateDlgQtDialogFactory = CDialogFormFactory<CLoadTemplateDlg>;
template <> QMQtDialog* CLoadTemplateDlgQtDialogFactory::operator()() const;

class CSaveTemplateDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 369 };

    explicit CSaveTemplateDlg(CWnd* pParentWnd = nullptr);
    ~CSaveTemplateDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    // A blank name keeps the dialog open without a message; any other name is handed back as
    // typed, surrounding blanks included.
    void OnOK() override;

    CButton m_buttonOK;
    CString m_strTemplateName;
    CComboBox m_comboName; // editable: a new name or an existing one
};

// The form factory: stamps the name box's id.
using CSaveTemplateDlgQtDialogFactory = CDialogFormFactory<CSaveTemplateDlg>;
template <> QMQtDialog* CSaveTemplateDlgQtDialogFactory::operator()() const;

} // namespace qm
