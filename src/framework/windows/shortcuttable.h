// The program's fixed keyboard shortcuts: menu accelerators set on the commands' actions, and
// application-wide keys (palette tools, one-key editing commands, function keys) that work
// whatever window has the focus.
#pragma once

#include <vector>

namespace qm {

struct ShortcutEntry
{
    // One or two key texts in the native format, translated before parsing; the first is primary.
    const char* lpszKeys;
    const char* lpszSecondKeys;
    int nCommandId;
};

const std::vector<ShortcutEntry>& GetActionShortcutTable();
const std::vector<ShortcutEntry>& GetApplicationShortcutTable();

} // namespace qm
