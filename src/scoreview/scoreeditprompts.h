// The questions an edit at a click asks the user: the ending numbers of an alternative ending,
// a tempo mark, an expression's text, a message with a "don't show again" box and a plain
// message. The program's dialogs answer them; tests put scripted answers in their place.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

namespace qm {

class IScoreEditPrompts
{
public:
    virtual ~IScoreEditPrompts() = default;
    // Each returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO); the values go both ways.
    // Ending numbers: bit n - 1 for ending n.
    virtual int AskAltEndings(DWORD& nMask) = 0;
    // Beat unit (4 a quarter), dots and beats per minute.
    virtual int AskTempo(int& nBaseNote, int& nDots, int& nTempo) = 0;
    virtual int AskExpression(CString& strText) = 0;
    // How many lines of empty bars to append and how many bars each holds.
    virtual int AskEmptyPages(int& nLines, int& nBarsPerLine) = 0;
    virtual int AskChecked(const CString& strCaption, const CString& strText, const CString& strCheck,
        UINT nType, bool& bChecked)
        = 0;
    virtual int ShowMessage(UINT nTextId, UINT nType) = 0;
};

// The prompts in use: the dialogs unless a replacement is set.
IScoreEditPrompts& GetScoreEditPrompts();
// Null puts the dialogs back; the previous replacement is returned.
IScoreEditPrompts* SetScoreEditPrompts(IScoreEditPrompts* pPrompts);

} // namespace qm
