// CScoreClipboard: the program's clipboard of copied score symbols. Until copy and paste exist it
// holds only whether it is empty and whether pasting first asks for the paste options.
#pragma once

namespace qm {

class CScoreClipboard
{
public:
    explicit CScoreClipboard(bool bPasteDialog = true)
        : m_bPasteDialog(bPasteDialog)
    {
    }
    bool IsEmpty() const { return true; }
    bool IsPasteDialogOn() const { return m_bPasteDialog; }
    void SetPasteDialog(bool bOn) { m_bPasteDialog = bOn; }

private:
    bool m_bPasteDialog;
};

} // namespace qm
