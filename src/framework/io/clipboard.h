// CMacClipboard: the clipboard state behind the Win32-style clipboard functions, over the Qt
// application clipboard; it knows text and images. GetClipboardText and SetClipboardText give the
// rest of the system plain 8-bit (UTF-8) text access. GUI thread only.
#pragma once

#include "framework/core/afxstr.h"

#include <memory>

class QPixmap;
class QString;

namespace qm {

class CMacClipboard
{
public:
    // Creates the one instance (never destroyed); false when it exists already.
    static bool Open();
    // The instance, or null before the first Open.
    static CMacClipboard* Instance();

    bool Clear();
    bool RefreshHasText();
    bool RefreshHasImage();
    // The clipboard text, or null when it holds none.
    std::unique_ptr<QString> GetText();
    // The clipboard image, or null when it holds none.
    std::unique_ptr<QPixmap> GetImage();
    // False for a null string.
    bool SetText(const QString& text);
    bool SetImage(const QPixmap& image);

    bool m_bHasText = false;
    bool m_bHasImage = false;

private:
    CMacClipboard() = default;
    // Reads both flags from the clipboard's current content.
    void Refresh();
};

// The clipboard's text; empty when it holds none. The length counts the text's bytes only: a
// terminator counted in the length would reach every comparison and every paste as a NUL.
CString GetClipboardText();
// Puts text on the clipboard: 1 on success, 0 when the clipboard cannot be opened or set.
BOOL SetClipboardText(const char* lpszText);

} // namespace qm
