/*
 * Maps the Win32 open, query, get and set calls to the single CMacClipboard instance.
 * OpenClipboard and IsClipboardFormatAvailable create that instance on demand, while reading,
 * writing and emptying fail without it, so one of those two has to come first.
 */
#include "framework/winapi/winclipboard.h"

#include "framework/io/clipboard.h"
#include "framework/winapi/memoryfunctions.h"

#include <QPixmap>
#include <QString>

#include <cstring>

namespace qm {

BOOL OpenClipboard(QWidget*)
{
    if (!CMacClipboard::Instance())
        CMacClipboard::Open();
    return CMacClipboard::Instance() ? TRUE : FALSE;
}

BOOL CloseClipboard()
{
    // The state outlives the close, so later calls still find it.
    return TRUE;
}

BOOL EmptyClipboard()
{
    CMacClipboard* clipboard = CMacClipboard::Instance();
    return clipboard && clipboard->Clear() ? TRUE : FALSE;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (!CMacClipboard::Instance())
        CMacClipboard::Open();
    CMacClipboard* clipboard = CMacClipboard::Instance();
    if (format == CF_TEXT)
        return clipboard->RefreshHasText() ? TRUE : FALSE;
    if (format == CF_DIB)
        return clipboard->RefreshHasImage() ? TRUE : FALSE;
    return FALSE;
}

void* GetClipboardData(UINT uFormat)
{
    CMacClipboard* clipboard = CMacClipboard::Instance();
    if (!clipboard)
        return nullptr;
    if (uFormat == CF_TEXT) {
        const std::unique_ptr<QString> text = clipboard->GetText();
        if (!text)
            return nullptr;
        const QByteArray bytes = text->toUtf8();
        // The extra byte takes the NUL that QByteArray keeps after its data; empty text gives a
        // block of one byte.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::size_t(bytes.size()) + 1);
        if (block)
            std::memcpy(GlobalLock(block), bytes.constData(), std::size_t(bytes.size()) + 1);
        return block;
    }
    // Ownership leaves the smart pointer here, so the caller has to delete the pixmap.
    if (uFormat == CF_DIB)
        return clipboard->GetImage().release();
    return nullptr;
}

void* SetClipboardData(UINT uFormat, void* hMem)
{
    CMacClipboard* clipboard = CMacClipboard::Instance();
    if (!clipboard || !hMem)
        return nullptr;
    if (uFormat == CF_TEXT) {
        auto block = static_cast<HGLOBAL>(hMem);
        const auto* bytes = static_cast<const char*>(GlobalLock(block));
        if (!bytes)
            return nullptr;
        // The block size bounds the search for the NUL, so unterminated text is read no further
        // than the block.
        const QString text = QString::fromUtf8(bytes, int(strnlen(bytes, GlobalSize(block))));
        return clipboard->SetText(text) ? hMem : nullptr;
    }
    if (uFormat == CF_DIB)
        return clipboard->SetImage(*static_cast<const QPixmap*>(hMem)) ? hMem : nullptr;
    return nullptr;
}

} // namespace qm
