// The "Instrument Templates" dialog: edits a whole instrument-template table in place. Each
// template is a row of an owner-drawn list (name, abbreviation, instrument, transposition) with a
// colour box beside it; a click on a cell lays an editor over it, a double-click on a colour box
// opens the colour picker. "Add", "Default" and "Reset Default" change the table; the check box
// writes it to the user's instrument-template file on OK.
#pragma once

#include "framework/controls/voicecolorslistbox.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/dialog.h"
#include "score/model/instrumenttemplates.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace qm {

class CEditTransaction;
class CScore;

// The colour picker of the dialog: opens on the colour with its top byte cleared.
class CQMColorDlg : public CColorDialog
{
public:
    explicit CQMColorDlg(COLORREF clrInit = 0);
};

class CInstrumentTemplatesDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 137 };
    enum : int { kColumnName = 0, kColumnAbbreviation = 1, kColumnInstrument = 2, kColumnTransposition = 3 };

    // The working table starts as the built-in defaults; callers put theirs in before DoModal.
    explicit CInstrumentTemplatesDialog(CWnd* pParentWnd = nullptr);
    ~CInstrumentTemplatesDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // With a cell editor open: commits it and stays. Otherwise stores the row colours, writes the
    // user's file when asked to, and ends with IDOK.
    void OnOK() override;
    // With a cell editor open: closes it without committing and stays.
    void OnCancel() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;

    void OnAdd();
    void OnDefault();
    void OnResetDefault();

    // Opens the editor of a cell of the current row: from a mouse press at a point of the dialog,
    // or of the stored edited cell.
    void BeginCellEdit(bool bFromMouse, CPoint point = CPoint());
    void EndCellEdit();
    bool IsCellEditorOpen() const;
    // The row whose colour box holds the point (dialog coordinates), -1 for none.
    int HitColorStrip(CPoint point) const;
    // The cell's rectangle in dialog coordinates.
    CRect GetCellRect(int nRow, int nColumn) const;

    CInstrumentTemplates m_templates;
    int m_nEditColumn = 0;
    int m_nEditRow = 0;

    DECLARE_MESSAGE_MAP()

private:
    // The form factory connects the form to the private handlers.
    friend class CDialogFormFactory<CInstrumentTemplatesDialog>;
    class QMQtInstrumentTemplatesDialog;

    QWidget* EditorOfColumn(int nColumn) const;
    QLineEdit* NameEditor() const;
    QComboBox* Combo(UINT nId) const;
    void RebuildList(bool bKeepTop);
    void RefillInstrumentScheme();
    void RefillDrumScheme();
    void ShowSchemes();
    void AfterTableReload();
    void UpdateBoundaries() const;
    void RepaintStrip();
    void EnableAdd();

    CVoiceColorsListBox m_list;
    CVoiceColorsStatic m_strip;
    // Left edges of the "Abbr", "Instrument" and "Transpose" columns from the list's left edge.
    mutable int m_boundaries[3] = { 160, 240, 350 };
    // The schemes the dialog names programs with; the table keeps its own unless they change.
    int m_nInstrumentScheme = 0;
    int m_nDrumScheme = 7;
    int m_nShownInstrumentItem = 0;
    int m_nShownDrumItem = 0;
};

// The form factory: builds the window that closes the cell editor on resizing, stamps
// the ids and connects the buttons and the list.
using CInstrumentTemplatesDialogQtDialogFactory = CDialogFormFactory<CInstrumentTemplatesDialog>;
template <> QMQtDialog* CInstrumentTemplatesDialogQtDialogFactory::operator()() const;

// "Open Instrument Templates": runs the dialog on a copy of the score's table and replaces the
// score's table by the edited one as one "Change score voices" step. Answers the dialog's result.
INT_PTR EditInstrumentTemplatesWithDialog(
    CScore& score, CEditTransaction& transaction, CInstrumentTemplatesDialog& dialog);

} // namespace qm
