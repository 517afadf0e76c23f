/*
 * Fills a combo box with one entry per MIDI key, from the highest down.
 */
#include "midi/ui/keycombobox.h"

#include "framework/controls/combobox.h"
#include "midi/model/midinote.h"
#include "resources/instrumentnaming.h"

namespace qm {

void FillKeyComboBox(CComboBox& comboBox, bool bUseNames, int nScheme)
{
    for (int nKey = 127; nKey >= 0; --nKey) {
        CString text;
        if (!bUseNames)
            text = CMidiNote::GetNoteName(nKey);
        else if (nScheme == NAMING_SCHEME_CUSTOM_DRUMS)
            text = GetDrumName(nKey, nScheme);
        else
            text = GetInstrumentName(nKey, nScheme);
        // A negative index means the add failed. Callers should read the key from the item data,
        // not from the position.
        const int nIndex = comboBox.AddString(text);
        if (nIndex >= 0)
            comboBox.SetItemData(nIndex, DWORD_PTR(nKey));
    }
    comboBox.SetCurSel(0);
}

} // namespace qm
