/*
 * Tracks whether Qt's application clipboard holds text or an image, and moves either one in or
 * out. The two flags are snapshots: the queries and getters run Refresh first, while a setter
 * raises just the flag of the kind it stored. The two free functions work through Win32-style
 * calls instead and pair a successful open with a close.
 */
#include "framework/io/clipboard.h"

#include "framework/winapi/memoryfunctions.h"
#include "framework/winapi/winclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>

#include <cstring>

namespace qm {

namespace {

CMacClipboard* gMacClipboard = nullptr;

// The application clipboard; null without a GUI application.
QClipboard* ClipboardQt()
{
    // The cast gives null both when no application object exists and when it is a plain
    // QCoreApplication, which has no clipboard.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

bool CMacClipboard::Open()
{
    // A second call changes nothing, so pointers already handed out by Instance stay good.
    if (gMacClipboard)
        return false;
    gMacClipboard = new CMacClipboard;
    gMacClipboard->Refresh();
    return true;
}

CMacClipboard* CMacClipboard::Instance()
{
    return gMacClipboard;
}

void CMacClipboard::Refresh()
{
    const QClipboard* clipboard = ClipboardQt();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    m_bHasText = data && data->hasText();
    m_bHasImage = data && data->hasImage();
}

bool CMacClipboard::Clear()
{
    if (QClipboard* clipboard = ClipboardQt())
        clipboard->clear();
    return true;
}

bool CMacClipboard::RefreshHasText()
{
    Refresh();
    return m_bHasText;
}

bool CMacClipboard::RefreshHasImage()
{
    Refresh();
    return m_bHasImage;
}

std::unique_ptr<QString> CMacClipboard::GetText()
{
    Refresh();
    if (!m_bHasText)
        return nullptr;
    // ClipboardQt cannot be null here, because Refresh sets the flag only after reaching the
    // clipboard's data.
    return std::make_unique<QString>(ClipboardQt()->text());
}

std::unique_ptr<QPixmap> CMacClipboard::GetImage()
{
    Refresh();
    if (!m_bHasImage)
        return nullptr;
    return std::make_unique<QPixmap>(ClipboardQt()->pixmap());
}

bool CMacClipboard::SetText(const QString& text)
{
    QClipboard* clipboard = ClipboardQt();
    // Null and empty differ in Qt: an empty QString that is not null is accepted and stored.
    if (text.isNull() || !clipboard)
        return false;
    clipboard->setText(text);
    m_bHasText = true;
    return true;
}

bool CMacClipboard::SetImage(const QPixmap& image)
{
    QClipboard* clipboard = ClipboardQt();
    if (!clipboard)
        return false;
    clipboard->setPixmap(image);
    m_bHasImage = true;
    return true;
}

CString GetClipboardText()
{
    if (!OpenClipboard(nullptr))
        return CString();
    CString text;
    if (const CGlobalBlock block(static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))); block) {
        const auto* bytes = block.Data<const char>();
        // The text up to its terminator, not the block's whole size: a pasted text that carries its
        // NUL would compare unequal to the same text typed in.
        text = CString(bytes, int(strnlen(bytes, GlobalSize(block.Get()))));
    }
    CloseClipboard();
    return text;
}

BOOL SetClipboardText(const char* lpszText)
{
    // No owner window: Qt's clipboard belongs to the application, not to a window.
    if (!OpenClipboard(nullptr))
        return FALSE;
    EmptyClipboard();
    const std::size_t length = lpszText ? std::strlen(lpszText) : 0;
    // One byte more than the text for its terminator: "abc" takes 4 bytes. Null text still puts a
    // block on the clipboard, holding the terminator alone.
    const CGlobalBlock block(GMEM_MOVEABLE, length + 1);
    BOOL ok = FALSE;
    if (auto* bytes = block.Data<char>()) {
        if (length > 0)
            std::memcpy(bytes, lpszText, length);
        bytes[length] = '\0';
        ok = SetClipboardData(CF_TEXT, block.Get()) != nullptr;
    }
    CloseClipboard();
    return ok;
}

} // namespace qm
