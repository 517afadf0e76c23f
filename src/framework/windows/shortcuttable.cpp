#include "framework/windows/shortcuttable.h"

namespace qm {

const std::vector<ShortcutEntry>& GetActionShortcutTable()
{
    static const std::vector<ShortcutEntry> table {
        { "Ctrl+Q", nullptr, 57665 }, // Exit
        { "Ctrl+L", nullptr, 32939 }, // Part Linking
        { "Ctrl+G", nullptr, 32876 }, // Go To
        { "Ctrl+N", nullptr, 57600 }, // New
        { "Ctrl+O", nullptr, 57601 }, // Open
        { "Ctrl+S", nullptr, 57603 }, // Save
        { "Ctrl+Shift+T", nullptr, 32899 }, // Task Window
        { "Ctrl+A", nullptr, 57642 }, // Select All
        { "Ctrl+Z", "Alt+Backspace", 57643 }, // Undo
        { "Ctrl+X", "Shift+Del", 57635 }, // Cut
        { "Ctrl+C", "Ctrl+Ins", 57634 }, // Copy
        { "Ctrl+V", "Shift+Ins", 57637 }, // Paste
        { "Ctrl+Y", nullptr, 57644 }, // Redo
        { "Ctrl+R", nullptr, 57639 }, // Paste Replace
        { "Del", "Backspace", 57632 }, // Erase
        { "Ctrl+U", nullptr, 32892 }, // Default voices
        { "Shift+Z", nullptr, 375 }, // Zoom In/Out
        { "Ctrl+I", nullptr, 22411 }, // MIDI Views
        { "Ctrl+9", nullptr, 32872 }, // Playback Console
        { "Shift+V", nullptr, 32988 }, // Velocity in graphical controllers
        { "Shift+R", nullptr, 32989 }, // Tempo in graphical controllers
        { "Ctrl+Shift+F5", nullptr, 370 }, // image document tool 0
    };
    return table;
}

const std::vector<ShortcutEntry>& GetApplicationShortcutTable()
{
    static const std::vector<ShortcutEntry> table {
        { "Ctrl+F", nullptr, 64780 }, // the status bar's search field
        { "1", nullptr, 16401 }, // palette tools Note 1/1 .. 1/128
        { "2", nullptr, 16402 }, { "3", nullptr, 16403 }, { "4", nullptr, 16404 }, { "5", nullptr, 16405 },
        { "6", nullptr, 16406 }, { "7", nullptr, 16407 }, { "8", nullptr, 16408 },
        { "9", nullptr, 16400 }, // Note 2/1
        { "A", nullptr, 32850 }, // beam tool by palette state
        { "B", nullptr, 32776 }, // Beam notes
        { "C", nullptr, 32845 }, // Insert
        { "D", nullptr, 32848 }, // Dot with insert
        { "F", nullptr, 63547 }, // Change Half-beam Direction
        { "G", nullptr, 32900 }, // Delete articulations
        { "H", nullptr, 32936 }, // Vertical split
        { "I", nullptr, 16456 }, // Barline
        { "L", nullptr, 63502 }, // Swap Stems
        { "O", nullptr, 32855 }, // Select
        { "P", nullptr, 16510 }, // Piano
        { "S", nullptr, 32837 }, // Stem direction
        { "T", nullptr, 16499 }, // Triplet
        { "U", nullptr, 32853 }, // Unify Signatures
        { "V", nullptr, 32849 }, // Multiple Tie with insert
        { "X", nullptr, 32878 }, // Delete
        { "Y", nullptr, 32901 }, // Vertical alignment
        { "Z", nullptr, 32879 }, // Cluster
        { "Shift+A", nullptr, 63545 }, // Apply auto spacing
        { "Ctrl+1", nullptr, 16420 }, // Natural
        { "Ctrl+2", nullptr, 16418 }, // Flat
        { "Ctrl+3", nullptr, 16416 }, // Sharp
        { "Shift+1", nullptr, 16423 }, // Rests 1/1 .. 1/32
        { "Shift+2", nullptr, 16424 }, { "Shift+3", nullptr, 16425 }, { "Shift+4", nullptr, 16426 },
        { "Shift+5", nullptr, 16427 }, { "Shift+6", nullptr, 16428 }, { "<", nullptr, 16504 }, // Crescendo
        { ">", nullptr, 16505 }, // Decrescendo
        { "F1", nullptr, 64766 }, // symbol selector pages
        { "F2", nullptr, 64759 }, { "F3", nullptr, 64768 }, { "F4", nullptr, 64763 },
        { "F5", nullptr, 64760 }, { "F6", nullptr, 64769 }, { "F7", nullptr, 64772 },
        { "F8", nullptr, 64770 }, { "F9", nullptr, 64765 }, { "F10", nullptr, 64771 },
        { "F11", nullptr, 64762 }, { "F12", nullptr, 64761 }, { "Shift+H", nullptr, 33207 }, // Hand tool
    };
    return table;
}

} // namespace qm
