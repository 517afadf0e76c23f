/*
 * Checks that FillKeyComboBox lists the 128 MIDI keys from the highest down, with the key number
 * as item data. Each case in the table fills a fresh combo box on a bare Qt form and reads one row
 * back. The expected text is a literal or, where that is null, the result of the naming functions.
 */
#include "midi/ui/keycombobox.h"

#include "framework/controls/combobox.h"
#include "framework/core/rect.h"
#include "framework/windows/wnd.h"
#include "resources/instrumentnaming.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace qm {
namespace {

TEST(KeyComboBoxTest, ListsKeysFromTheTopByNoteOrSchemeName)
{
    QWidget form;
    CWnd parent;
    parent.Attach(&form);
    struct Case
    {
        bool bUseNames;
        int nScheme;
        int nKey;
        const char* text; // nullptr: the scheme's name for the key
    };
    const Case cases[] = {
        { false, 0, 127, "G-10" }, { false, 0, 60, "C-5" }, { false, 0, 61, "C#-5" }, { false, 0, 0, "C-0" },
        { true, 0, 0, nullptr }, // program names of the General MIDI scheme
        { true, 8, 38, nullptr }, // drum names
        { true, 8, 20, " - 21 - " }, // no drum name below key 35
        { true, 12, 40, nullptr }, // custom drum names, as they are
    };
    for (const Case& c : cases) {
        CComboBox combo;
        ASSERT_TRUE(combo.Create(0, CRect(0, 0, 120, 200), &parent, 300));
        FillKeyComboBox(combo, c.bUseNames, c.nScheme);
        ASSERT_EQ(combo.GetCount(), 128);
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetItemData(0), DWORD_PTR(127));
        // The list runs downwards, so key 60 is at index 67 and key 0 at index 127.
        const int nIndex = 127 - c.nKey;
        EXPECT_EQ(combo.GetItemData(nIndex), DWORD_PTR(c.nKey));
        CString text;
        combo.GetLBText(nIndex, text);
        const CString expected = c.text               ? CString(c.text)
            : c.nScheme == NAMING_SCHEME_CUSTOM_DRUMS ? GetDrumName(c.nKey, c.nScheme)
                                                      : GetInstrumentName(c.nKey, c.nScheme);
        EXPECT_EQ(std::string(text), std::string(expected)) << c.nScheme << " " << c.nKey;
        if (c.text == nullptr && c.nScheme != NAMING_SCHEME_CUSTOM_DRUMS) {
            EXPECT_NE(std::string(text).find(" - "), 0u) << "a real name, not the numbered form";
        }
        combo.DestroyWindow();
    }
    // The form is a local QWidget, so the wrapper lets go of it before both are destroyed.
    parent.Detach();
}

} // namespace
} // namespace qm
