// CPaletteBar: one of the three vertical tool bars at the main window's left edge (rests, notes,
// last-used tools). Its buttons are command buttons bound to palette tools; pressing one runs the
// tool's command through the action registry. A button bound to -1 is an empty slot.
#pragma once

#include <QToolBar>

#include <vector>

namespace qm {

class CQMToolBtn;

class CPaletteBar : public QToolBar
{
public:
    explicit CPaletteBar(QWidget* pMainWindow);
};

CQMToolBtn* AddPaletteButton(CPaletteBar& bar, int nCommandId, const QSize& size);
void AddPaletteButtons(CPaletteBar& bar, const std::vector<int>& commandIds, const QSize& size);
// The tool button shown for the bar's action at the index, or null.
CQMToolBtn* GetPaletteButtonAt(CPaletteBar& bar, int nIndex);
// Gives the bar's first button of the command a drop-down of the listed commands.
void AttachButtonAlternatives(CPaletteBar& bar, int nCommandId, const std::vector<int>& commandIds);
// Every tool button but Symbol Selection (64349) and the last-used switch (64703) opens the
// Symbol Selection window when clicked, unless setting 8377 suppresses it.
void ConnectPaletteButtons(CPaletteBar& bar);

} // namespace qm
