#include "settings/hiddensettings.h"

#include "framework/io/paths.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QByteArray>

namespace qm {

namespace {

enum HiddenSettingType { HiddenBool, HiddenInt, HiddenDword };

struct HiddenSettingRow
{
    DWORD nId;
    HiddenSettingType type;
    bool bSaved;
    long long nDefault;
};

void HiddenSettingsRegisterRows(IPropertiesOwner& owner, std::initializer_list<HiddenSettingRow> rows)
{
    for (const HiddenSettingRow& row : rows) {
        switch (row.type) {
        case HiddenBool:
            owner.AddBool(row.nId, row.bSaved, row.nDefault != 0);
            break;
        case HiddenInt:
            owner.AddInt(row.nId, row.bSaved, int(row.nDefault));
            break;
        case HiddenDword:
            owner.AddDword(row.nId, row.bSaved, DWORD(row.nDefault));
            break;
        }
    }
}

HiddenSettingsHook& HiddenSettingsHookAt(HiddenSettingsHookPlace place)
{
    static HiddenSettingsHook s_hooks[2];
    return s_hooks[place == kHiddenSettingsSoundFonts ? 1 : 0];
}

void HiddenSettingsRunHook(IPropertiesOwner& owner, HiddenSettingsHookPlace place)
{
    if (const HiddenSettingsHook& hook = HiddenSettingsHookAt(place))
        hook(owner);
}

} // namespace

void SetHiddenSettingsHook(HiddenSettingsHookPlace place, HiddenSettingsHook hook)
{
    HiddenSettingsHookAt(place) = std::move(hook);
}

void RegisterHiddenSettings(IPropertiesOwner& owner)
{
    owner.CreateHiddenProperties(true);
    const CString documents = GetStandardFolder(0);
    const QByteArray none;

    HiddenSettingsRegisterRows(owner,
        {
            { 146, HiddenInt, true, 0 }, // run counter
        });
    owner.AddString(147, true, CString()); // file of instrument and drum names
    HiddenSettingsRegisterRows(owner,
        {
            { 160, HiddenDword, true, 1 }, { 177, HiddenInt, true, 0 }, // file type of the open dialog
            { 178, HiddenDword, true, 0 }, { 96, HiddenBool, true, 1 }, // image association dialog
            { 224, HiddenInt, true, 0 }, // new-score dialog
            { 225, HiddenInt, true, 2 }, { 226, HiddenInt, true, 3 }, { 230, HiddenInt, true, 4 },
            { 227, HiddenInt, true, 317 }, { 228, HiddenInt, true, 400 }, { 229, HiddenInt, true, 50 },
            { 193, HiddenInt, true, 0 }, // page-image information and document
            { 194, HiddenInt, true, 1 }, { 195, HiddenInt, true, 1 }, { 197, HiddenDword, true, 0 },
            { 196, HiddenDword, true, 0x00CC0020 }, // SRCCOPY
            { 198, HiddenInt, true, 2048 }, // MB the pages of one opened image file may take
            { 208, HiddenDword, true, 406 }, // scanning flags
        });
    for (DWORD id : { 8344u, 8389u, 8390u })
        owner.AddString(id, true, CString()); // scanner device manager
    HiddenSettingsRegisterRows(owner,
        {
            { 209, HiddenInt, true, 300 }, // scan dialog
            { 210, HiddenInt, true, -25 }, { 213, HiddenInt, true, 0 }, { 214, HiddenBool, true, 1 },
            { 215, HiddenBool, true, 1 }, // ask for the scanner source before the next scan
            { 216, HiddenInt, true, 8 },
            { 513, HiddenInt, false, 0 }, // recognition dialog and text recognition
            { 525, HiddenInt, false, 1 }, { 8359, HiddenInt, false, 0 }, { 515, HiddenBool, false, 0 },
            { 8391, HiddenBool, false, 0 }, { 544, HiddenBool, true, 0 }, { 545, HiddenBool, true, 1 },
            { 8367, HiddenBool, true, 1 }, // keyboard-shortcut hint at start
            { 82, HiddenBool, true, 1 }, // offer the user guide at start
            { 517, HiddenBool, false, 1 }, // symbol detection and location
            { 533, HiddenBool, false, 1 }, { 547, HiddenBool, false, 0 }, { 522, HiddenBool, false, 0 },
            { 519, HiddenBool, true, 0 }, { 520, HiddenBool, false, 0 }, // note and stem detection
            { 523, HiddenBool, false, 0 }, { 524, HiddenInt, false, 0 }, { 529, HiddenBool, false, 0 },
            { 1027, HiddenInt, true, 25 }, // slurs, trills and other symbol properties
            { 1047, HiddenInt, true, 100 }, { 1048, HiddenInt, true, 150 }, { 1049, HiddenInt, true, 100 },
            { 1050, HiddenInt, true, 35 }, { 1030, HiddenInt, true, 8 }, { 1051, HiddenInt, true, 100 },
            { 1052, HiddenInt, true, 50 }, { 1053, HiddenInt, true, 60 }, { 1054, HiddenInt, true, 70 },
            { 1055, HiddenInt, true, 80 }, { 1056, HiddenInt, true, 90 }, { 1057, HiddenInt, true, 120 },
            { 1058, HiddenInt, true, 110 }, { 1059, HiddenInt, true, 180 }, { 1060, HiddenInt, true, 210 },
            { 1067, HiddenInt, true, 0 }, { 1062, HiddenInt, true, 32 }, { 1068, HiddenInt, true, 50 },
            { 1064, HiddenInt, true, 30 }, { 1065, HiddenInt, true, 15 }, { 1066, HiddenInt, true, 50 },
            { 1280, HiddenInt, true, 100 }, // MIDI console
            { 1281, HiddenInt, true, 100 }, { 1282, HiddenInt, true, 0 }, // MIDI time display
            { 1283, HiddenInt, true, 1 }, // velocity display
            { 1429, HiddenBool, true, 1 }, // playback
            { 1430, HiddenBool, true, 0 }, { 1431, HiddenBool, true, 1 }, { 1432, HiddenBool, true, 1 },
            { 1433, HiddenBool, true, 1 }, { 1434, HiddenInt, true, 42 }, { 1435, HiddenInt, true, 42 },
            { 1436, HiddenInt, true, 120 }, { 1437, HiddenInt, true, 90 }, { 1438, HiddenInt, true, 0 },
            { 1439, HiddenInt, true, 9 }, { 1440, HiddenBool, true, 0 }, { 1441, HiddenInt, true, 2 },
            { 1444, HiddenBool, true, 0 }, // MIDI views
            { 784, HiddenInt, true, 6 }, { 785, HiddenInt, true, 1 }, { 786, HiddenInt, true, 2 },
            { 787, HiddenInt, true, 0 }, { 788, HiddenInt, true, 0 }, { 789, HiddenInt, true, 0 },
            { 1536, HiddenInt, true, 0 }, // page setup dialog
            { 1537, HiddenInt, true, 0 }, // autosave
            { 264, HiddenInt, true, 0 }, // the document's recognition run
        });
    owner.AddString(265, true, CString()); // the most recently used score file
    for (DWORD id : { 266u, 267u, 268u }) // start folders of the open dialogs
        owner.AddString(id, true, documents);
    owner.AddString(269, true, documents + "/" + GetResourceString(63539)); // the sample folder
    HiddenSettingsRegisterRows(owner,
        {
            { 1809, HiddenBool, true, 1 }, // score frame
            { 8345, HiddenBool, true, 1 }, // MIDI frames
        });
    owner.AddBinary(8346, true, none); // main window placement
    HiddenSettingsRegisterRows(owner,
        {
            { 8347, HiddenBool, true, 1 }, // score view and palettes
            { 8348, HiddenBool, true, 1 },
        });
    HiddenSettingsRunHook(owner, kHiddenSettingsPalettes);
    HiddenSettingsRegisterRows(owner,
        {
            { 8350, HiddenBool, true, 0 }, // MDI area and main frame
            { 8376, HiddenInt, true, 0 }, // MDI area
            { 8360, HiddenBool, true, 1 },
        });
    owner.AddBinary(8361, true, none); // main frame and mini console
    HiddenSettingsRegisterRows(owner,
        {
            { 8362, HiddenBool, true, 0 }, // main frame
        });
    HiddenSettingsRunHook(owner, kHiddenSettingsSoundFonts);
    HiddenSettingsRegisterRows(owner,
        {
            { 8365, HiddenBool, true, 1 }, // score context
        });
    owner.AddBinary(8378, true, none); // palette selector
    // The active and known VST plug-in lists, as record texts; no instrument is installed with the
    // program, so both start empty.
    owner.AddString(1824, true, CString());
    owner.AddString(8374, true, CString());
    HiddenSettingsRegisterRows(owner,
        {
            { 1825, HiddenBool, true, 0 }, // stems and rests
            { 1827, HiddenBool, true, 1 },
        });
}

} // namespace qm
