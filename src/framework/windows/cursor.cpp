/*
 * Turns numeric cursor ids into cursor objects and keeps them in one process-wide cache that owns
 * them. LoadCursor tries the cache, then the table of Qt's built-in shapes, then a cursor file
 * found by id. Both creating steps store their result under the id; an id that fails is not stored
 * and is tried again on the next call. A pointer handed out stays valid until ClearCursorCache
 * runs or a create call replaces the entry of the same id.
 */
#include "framework/windows/cursor.h"

#include "framework/gdi/bitmap.h"
#include "framework/io/file.h"
#include "resources/iconresources.h"
#include "resources/resourcepathtables.h"

#include <QWidget>

#include <map>

namespace qm {

namespace {

using CursorCache = std::map<int, std::unique_ptr<CCursor>>;

// Holding the cache by pointer lets ClearCursorCache drop it whole; CursorCacheInstance builds a
// new one on the next use.
std::unique_ptr<CursorCache>& CursorCacheHolder()
{
    static std::unique_ptr<CursorCache> pCache;
    return pCache;
}

CursorCache& CursorCacheInstance()
{
    std::unique_ptr<CursorCache>& pCache = CursorCacheHolder();
    if (!pCache)
        pCache = std::make_unique<CursorCache>();
    return *pCache;
}

bool CursorShapeOf(int nId, Qt::CursorShape* pShape)
{
    // Different ids may share a shape, as 32512 and 32641 do, yet each id gets a cache entry of
    // its own.
    static const struct
    {
        int nId;
        Qt::CursorShape shape;
    } kShapes[] = {
        { 32512, Qt::ArrowCursor },
        { 32641, Qt::ArrowCursor },
        { 32513, Qt::IBeamCursor },
        { 32514, Qt::WaitCursor },
        { 32515, Qt::CrossCursor },
        { 32516, Qt::UpArrowCursor },
        { 32640, Qt::SizeAllCursor },
        { 32646, Qt::SizeAllCursor },
        { 32642, Qt::SizeFDiagCursor },
        { 32643, Qt::SizeBDiagCursor },
        { 32644, Qt::SizeHorCursor },
        { 32645, Qt::SizeVerCursor },
        { 32648, Qt::BlankCursor },
        { 32649, Qt::OpenHandCursor },
        { 32650, Qt::BusyCursor },
        { 32651, Qt::WhatsThisCursor },
    };
    for (const auto& entry : kShapes) {
        if (entry.nId == nId) {
            *pShape = entry.shape;
            return true;
        }
    }
    return false;
}

// The cursor file's hot spot, when the file has the shape of a cursor file: a length of 2 modulo
// 4 and complete reads of the header, the first directory entry and the image's bitmap header and
// two-colour palette.
bool CursorFileHotSpot(const char* lpszPath, int* pX, int* pY)
{
    CFile file;
    if (!file.Open(lpszPath, CFile::modeRead | CFile::typeBinary))
        return false;
    bool bAccepted = false;
    try {
        BYTE header[6];
        BYTE width = 0;
        BYTE height = 0;
        BYTE colours[2];
        BYTE hotX[2];
        BYTE hotY[2];
        // The last 8 bytes of the 16-byte directory entry, the 40-byte bitmap header and the
        // 8-byte palette. With the 14 bytes read before, a file needs at least 70 bytes, and 70 %
        // 4 is 2.
        BYTE rest[56];
        // The && chain runs the reads in file order, each starting where the last one ended, and
        // stops at the first short one.
        bAccepted = file.GetLength() % 4 == 2 && file.Read(header, sizeof(header)) == sizeof(header)
            && file.Read(&width, 1) == 1 && file.Read(&height, 1) == 1
            && file.Read(colours, sizeof(colours)) == sizeof(colours) && file.Read(hotX, 2) == 2
            && file.Read(hotY, 2) == 2 && file.Read(rest, sizeof(rest)) == sizeof(rest);
        // The hot spot is stored low byte first: the bytes 0x2C, 0x01 give 0x012C, which is 300.
        // The outputs are written only for an accepted file.
        if (bAccepted) {
            *pX = hotX[0] | (hotX[1] << 8);
            *pY = hotY[0] | (hotY[1] << 8);
        }
    } catch (CException* pException) {
        // MFC exceptions are caught by pointer, and the catcher has to release them with Delete.
        pException->Delete();
        bAccepted = false;
    }
    // Reached whether the reads succeed, fall short or throw.
    file.Abort();
    return bAccepted;
}

} // namespace

CCursor::CCursor(const QCursor& cursor)
    : m_cursor(cursor)
{
}

CCursor::~CCursor() = default;

BOOL CNamedPixMapCursor::SetCursor(QWidget* pWidget)
{
    if (!pWidget)
        return FALSE;
    pWidget->setCursor(m_cursor);
    return TRUE;
}

CThemeCursor::CThemeCursor(Qt::CursorShape shape)
    : CCursor(QCursor(shape))
    , m_shape(shape)
{
}

BOOL CThemeCursor::SetCursor(QWidget* pWidget)
{
    if (!pWidget)
        return FALSE;
    pWidget->setCursor(m_cursor);
    return TRUE;
}

CCursor* FindCachedCursor(int nId)
{
    CursorCache& cache = CursorCacheInstance();
    const auto it = cache.find(nId);
    return it != cache.end() ? it->second.get() : nullptr;
}

CCursor* CreateThemeCursor(int nId)
{
    Qt::CursorShape shape;
    if (!CursorShapeOf(nId, &shape))
        return nullptr;
    // Indexing makes the slot if the id has none. If it has one, the assignment destroys the old
    // cursor, and earlier pointers to it become invalid.
    std::unique_ptr<CCursor>& pSlot = CursorCacheInstance()[nId];
    pSlot = std::make_unique<CThemeCursor>(shape);
    return pSlot.get();
}

std::unique_ptr<CNamedPixMapCursor> CreateCursorFromFile(const char* lpszPath)
{
    int hotX = 0;
    int hotY = 0;
    if (!lpszPath)
        return nullptr;
    EnsureIconResources();
    if (!CursorFileHotSpot(lpszPath, &hotX, &hotY))
        return nullptr;
    CBitmap bitmap;
    bitmap.LoadBitmapFromPath(lpszPath);
    const QPixmap* pPicture = bitmap.GetPixmap();
    // A picture that does not load leaves the cursor without one: the arrow stands for the empty
    // picture, since Qt makes no cursor of a null pixmap and would show whatever the platform picks.
    if (!pPicture || pPicture->isNull())
        return std::make_unique<CNamedPixMapCursor>(QCursor(Qt::ArrowCursor));
    // A QPixmap carries no hot spot, so the one read from the file is supplied here.
    return std::make_unique<CNamedPixMapCursor>(QCursor(*pPicture, hotX, hotY));
}

CCursor* CreatePixmapCursor(int nId)
{
    std::unique_ptr<CNamedPixMapCursor> pCursor = CreateCursorFromFile(GetCursorPath(nId));
    if (!pCursor)
        return nullptr;
    // The slot is made only once the cursor exists; indexing the map earlier would leave a null
    // entry behind for an id that fails.
    std::unique_ptr<CCursor>& pSlot = CursorCacheInstance()[nId];
    pSlot = std::move(pCursor);
    return pSlot.get();
}

CCursor* LoadCursor(HINSTANCE, UINT nId)
{
    // Only the low 16 bits count: 0x17F00 is looked up as 0x7F00, which is 32512, the arrow.
    const int id = int(nId & 0xFFFF);
    if (CCursor* pCursor = FindCachedCursor(id))
        return pCursor;
    if (CCursor* pCursor = CreateThemeCursor(id))
        return pCursor;
    return CreatePixmapCursor(id);
}

void ClearCursorCache()
{
    // Destroys the cached cursors, so pointers from LoadCursor must not be used afterwards.
    // Widgets keep their look, since QWidget::setCursor stores its own QCursor.
    CursorCacheHolder().reset();
}

} // namespace qm
