/*
 * Asks the user the questions of a score edit through the program's modal dialogs and lets a
 * caller swap in another responder. Each question copies the caller's values into a dialog, runs
 * it and returns the button; the dialog questions copy values back only on IDOK, so a cancelled
 * one leaves the caller's variables as they were. One shared pointer holds the replacement, and
 * while it is null the getter falls back to a single dialog-based object.
 */
#include "scoreview/scoreeditprompts.h"

#include "dialogs/emptypagesendingsdlgs.h"
#include "dialogs/expressiondlg.h"
#include "dialogs/tempodlg.h"
#include "framework/core/globals.h"
#include "framework/windows/checkedmessagebox.h"

namespace qm {

namespace {

class CDialogPrompts : public IScoreEditPrompts
{
public:
    int AskAltEndings(DWORD& nMask) override
    {
        CAltEndRepDlg dialog;
        dialog.m_nMask = nMask;
        const int nResult = int(dialog.DoModal());
        if (nResult == IDOK)
            nMask = dialog.m_nMask;
        return nResult;
    }
    int AskTempo(int& nBaseNote, int& nDots, int& nTempo) override
    {
        CTempoDlg dialog;
        dialog.m_nBaseNote = nBaseNote;
        dialog.m_nDots = nDots;
        dialog.m_nTempo = nTempo;
        const int nResult = int(dialog.DoModal());
        if (nResult == IDOK) {
            nBaseNote = dialog.m_nBaseNote;
            nDots = dialog.m_nDots;
            nTempo = dialog.m_nTempo;
        }
        return nResult;
    }
    int AskExpression(CString& strText) override
    {
        CExpressionDlg dialog;
        dialog.m_strText = strText;
        const int nResult = int(dialog.DoModal());
        if (nResult == IDOK)
            strText = dialog.m_strText;
        return nResult;
    }
    int AskEmptyPages(int& nLines, int& nBarsPerLine) override
    {
        CAddEmptyPagesDlg dialog;
        dialog.m_nSystems = nLines;
        dialog.m_nMeasuresPerSystem = nBarsPerLine;
        const int nResult = int(dialog.DoModal());
        if (nResult == IDOK) {
            nLines = dialog.m_nSystems;
            nBarsPerLine = dialog.m_nMeasuresPerSystem;
        }
        return nResult;
    }
    int AskChecked(const CString& strCaption, const CString& strText, const CString& strCheck, UINT nType,
        bool& bChecked) override
    {
        CCheckedMessageBox box;
        const int nResult = box.DoMessageBox(strCaption, strText, strCheck, nType, bChecked ? 1 : 0);
        // The box's tick is taken over whatever button closed it, unlike the values of the dialogs
        // above, which need IDOK.
        bChecked = box.m_nCheck != 0;
        return nResult;
    }
    int ShowMessage(UINT nTextId, UINT nType) override { return AfxMessageBox(nTextId, nType); }
};

// Returns the static pointer by reference, so the setter assigns through the same call that the
// getter reads.
IScoreEditPrompts*& Replacement()
{
    static IScoreEditPrompts* s_pPrompts = nullptr;
    return s_pPrompts;
}

} // namespace

IScoreEditPrompts& GetScoreEditPrompts()
{
    static CDialogPrompts s_dialogs;
    return Replacement() ? *Replacement() : s_dialogs;
}

// The pointer is stored without ownership: the replacement has to outlive its use, and the
// returned previous one lets a caller restore it.
IScoreEditPrompts* SetScoreEditPrompts(IScoreEditPrompts* pPrompts)
{
    IScoreEditPrompts* pPrevious = Replacement();
    Replacement() = pPrompts;
    return pPrevious;
}

} // namespace qm
