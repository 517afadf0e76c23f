// CExpressionDlg ("Expression"): the text of an expression mark, typed or picked from the terms of
// one of four languages of the compiled-in dictionary, with the meaning of the term shown below.
// The language shown is kept for the rest of the run.
#pragma once

#include "framework/controls/combobox.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "resources/expressionlist.h"

#include <vector>

namespace qm {

class CExpressionDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 349,
        IDC_TEXT = 2036,
        IDC_ITALIAN = 1179, // German, French and English follow
        IDC_DEFINITION = 2092,
    };
    enum Language { LANGUAGE_ITALIAN = 0, LANGUAGE_GERMAN = 1, LANGUAGE_FRENCH = 2, LANGUAGE_ENGLISH = 3 };

    explicit CExpressionDlg(CWnd* pParentWnd = nullptr);
    ~CExpressionDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // ISO 8859-1 text, one entry "term|meaning" a line under "@Italian", "@German", "@French" or
    // "@English"; lines of three characters or fewer are skipped. An unreadable file gives none.
    void LoadExpressions(const QString& path);
    static std::vector<TExpressionEntry> ParseExpressions(const QByteArray& latin1)
    {
        return ParseExpressionList(latin1);
    }
    // The first entry, in file order over all languages, whose term equals the text (ASCII case
    // ignored): its meaning (empty when none) and its language (Italian when none).
    CString FindDefinition(const CString& text) const;
    int FindLanguage(const CString& text) const;
    // The combo's list: the terms of the language in file order.
    void FillWords(int nLanguage);
    const std::vector<TExpressionEntry>& GetEntries() const { return m_entries; }

    void OnLanguage();
    void OnTextChanged();

    // The language of the next opening; Italian when the program starts.
    static int s_nExpressionLanguage;

    CString m_strText;
    CString m_strDefinition;
    // The editable text box with the terms of the language.
    CComboBox m_combo;

private:
    const TExpressionEntry* FindEntry(const CString& text) const;

    std::vector<TExpressionEntry> m_entries;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
