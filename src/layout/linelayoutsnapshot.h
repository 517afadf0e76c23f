// CLineLayoutSnapshot: how a part is broken into lines, recorded before an edit that changes the
// room the lines have (page templates, margins, staves), so that afterwards every recorded line
// gets the same bars again: their natural widths keep the recorded proportions, scaled to the new
// width of the line.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CPart;
class CProgressInterface;
class CSystemManager;

class CLineLayoutSnapshot
{
public:
    struct TLine
    {
        int nBarAreaWidth = 0;
        std::vector<int> barWidths;
    };

    CLineLayoutSnapshot(CProgressInterface* pProgress, CPart* pPart);

    // Records the lines of every page in order; with bRebreak the part is broken again first.
    void Capture(bool bRebreak);
    // Line by line: breaks the part again and gives the bars of the recorded line natural widths
    // in the recorded proportions of the bar area of the line that now starts with its first bar
    // (undoable through the transaction when it records).
    void Restore(CEditTransaction* pTransaction);

    const std::vector<TLine>& GetLines() const { return m_lines; }

private:
    CProgressInterface* m_pProgress;
    CPart* m_pPart;
    CSystemManager* m_pManager;
    std::vector<TLine> m_lines;
};

} // namespace qm
