/*
 * Turns slider actions into scroll codes and codes into clamped values, and checks, rejects and
 * shows the numbers of entry fields. ScrollCodeOf's result fits ScrolledValue, which answers its 8
 * with false.
 */
#include "midi/ui/midinumberfield.h"

#include "framework/controls/edit.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/signalblocker.h"

#include <QAbstractSlider>
#include <QString>

#include <algorithm>

namespace qm {

UINT ScrollCodeOf(int nAction)
{
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub:
        return 0;
    case QAbstractSlider::SliderSingleStepAdd:
        return 1;
    case QAbstractSlider::SliderPageStepSub:
        return 2;
    case QAbstractSlider::SliderPageStepAdd:
        return 3;
    case QAbstractSlider::SliderMove:
        return 5;
    case QAbstractSlider::SliderToMinimum:
        return 6;
    case QAbstractSlider::SliderToMaximum:
        return 7;
    default:
        return 8;
    }
}

// nResult is written only on success. From 5, code 2 gives -5, which a minimum of 1 turns into 1.
// nMin must not exceed nMax, as std::clamp requires.
bool ScrolledValue(UINT nSBCode, UINT nPos, int nValue, int nMin, int nMax, int& nResult)
{
    switch (nSBCode) {
    case 0:
        nValue -= 1;
        break;
    case 1:
        nValue += 1;
        break;
    case 2:
        nValue -= 10;
        break;
    case 3:
        nValue += 10;
        break;
    case 4:
    case 5:
        nValue = int(nPos);
        break;
    case 6:
        nValue = nMin;
        break;
    case 7:
        nValue = nMax;
        break;
    default:
        return false;
    }
    nResult = std::clamp(nValue, nMin, nMax);
    return true;
}

bool IsPositiveNumberText(const QString& text)
{
    // Both tests hold for empty text, so it is refused like 00, while 007 passes.
    const bool bDigits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    const bool bZeros = std::all_of(text.begin(), text.end(), [](QChar c) { return c == '0'; });
    return bDigits && !bZeros;
}

void RejectEditText(CEdit& edit)
{
    if (edit.CanUndo())
        edit.Undo();
    MessageBeep(0x10);
    edit.SetSel(0, -1);
}

void ShowOnSlider(QAbstractSlider* pSlider, int nValue)
{
    if (!pSlider)
        return;
    // Blocked first because setRange can itself change the value. Showing 250 on 1 to 100 widens
    // it to 1 to 250.
    CSignalBlocker blocker(pSlider);
    if (nValue < pSlider->minimum())
        pSlider->setRange(nValue, std::max(pSlider->maximum(), nValue));
    else if (nValue > pSlider->maximum())
        pSlider->setRange(pSlider->minimum(), nValue);
    // With tracking off this moves only the handle, so setValue follows.
    pSlider->setSliderPosition(nValue);
    pSlider->setValue(nValue);
}

} // namespace qm
