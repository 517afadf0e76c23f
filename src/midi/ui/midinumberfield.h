// What the MIDI dialogs' whole-number fields share: the checks of their text, the scroll codes of
// their scroll bars and the value each code gives, and showing a value on a scroll bar whose
// range widens to hold it.
#pragma once

#include "framework/core/wintypes.h"

class QAbstractSlider;
class QString;

namespace qm {

class CEdit;

// A slider action as the scroll code of OnHScroll and OnVScroll: 0 line up or left, 1 line down or
// right, 2 and 3 the pages, 5 the dragged position, 6 the minimum, 7 the maximum; 8 for others.
UINT ScrollCodeOf(int nAction);
// The value after a horizontal scroll code (0 -1, 1 +1, 2 -10, 3 +10, 4 and 5 the position, 6 the
// minimum, 7 the maximum), clamped to the range; false for any other code.
bool ScrolledValue(UINT nSBCode, UINT nPos, int nValue, int nMin, int nMax, int& nResult);
// Decimal digits only, at least one of them not 0.
bool IsPositiveNumberText(const QString& text);
// Undoes the edit's last change when it can, beeps and selects the whole text.
void RejectEditText(CEdit& edit);
// Widens the slider's range to hold the value and moves it there, without signals.
void ShowOnSlider(QAbstractSlider* pSlider, int nValue);

} // namespace qm
