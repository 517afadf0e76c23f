// Mouse cursors by Win32 cursor id: the standard system cursors by their fixed ids, the
// program's own cursors (palette tools) by the id of a cursor file in the cursor path table.
// Every cursor made is kept in one process-wide cache, so each id is built once and the same
// object is answered every time; the cache owns the cursors (ClearCursorCache deletes them).
// GUI thread only.
#pragma once

#include "framework/core/wintypes.h"
#include "framework/winapi/memoryfunctions.h"

#include <QCursor>

#include <memory>

class QWidget;

namespace qm {

// Standard cursor ids.
enum : UINT {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_UPARROW = 32516,
    IDC_SIZE = 32640,
    IDC_ICON = 32641,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649,
    IDC_APPSTARTING = 32650,
    IDC_HELP = 32651,
};

class CCursor
{
public:
    explicit CCursor(const QCursor& cursor);
    virtual ~CCursor();
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // Sets the cursor on the widget: TRUE (FALSE for no widget).
    virtual BOOL SetCursor(QWidget* pWidget) = 0;
    const QCursor& GetQCursor() const { return m_cursor; }

protected:
    QCursor m_cursor;
};

// A cursor of a cursor file.
class CNamedPixMapCursor : public CCursor
{
public:
    using CCursor::CCursor;
    BOOL SetCursor(QWidget* pWidget) override;
};

// A cursor of a standard Qt shape.
class CThemeCursor : public CCursor
{
public:
    explicit CThemeCursor(Qt::CursorShape shape);
    BOOL SetCursor(QWidget* pWidget) override;
    Qt::CursorShape GetShape() const { return m_shape; }

private:
    Qt::CursorShape m_shape;
};

// The cursor of an id (taken as 16 bits): cached, standard, or from the cursor table; null when
// none can be made.
CCursor* LoadCursor(HINSTANCE hInstance, UINT nId);
CCursor* FindCachedCursor(int nId);
// A cached cursor of a standard id, or null for other ids.
CCursor* CreateThemeCursor(int nId);
// A cached cursor of the id's cursor file, or null (no path, or a file that fails the checks;
// such an id is tried again next time).
CCursor* CreatePixmapCursor(int nId);
// A new, uncached cursor of a cursor file, or null when the file is not a cursor file of the
// expected shape.
std::unique_ptr<CNamedPixMapCursor> CreateCursorFromFile(const char* lpszPath);
void ClearCursorCache();

} // namespace qm
