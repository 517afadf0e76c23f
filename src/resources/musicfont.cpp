#include "resources/musicfont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <mutex>

// The resources of a static library are registered only when some linked code asks for them.
// Q_INIT_RESOURCE declares the registration function where it stands, so it must not stand in a
// namespace.
static void QmRegisterMusicFontResource()
{
    Q_INIT_RESOURCE(fonts);
}

namespace qm {

namespace {

std::mutex g_musicFontMutex;
bool g_musicFontResourceRegistered = false;
bool g_musicFontLoaded = false;

} // namespace

QString MusicFontFamily()
{
    return QStringLiteral("Tavenu12");
}

QString MusicFontResourcePath()
{
    return QStringLiteral(":/fonts/Tavenu12.ttf");
}

bool LoadMusicFont()
{
    std::lock_guard<std::mutex> lock(g_musicFontMutex);
    if (g_musicFontLoaded)
        return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    if (!g_musicFontResourceRegistered) {
        QmRegisterMusicFontResource();
        g_musicFontResourceRegistered = true;
    }
    const int id = QFontDatabase::addApplicationFont(MusicFontResourcePath());
    if (id < 0)
        return false;
    if (!QFontDatabase::applicationFontFamilies(id).contains(MusicFontFamily())) {
        QFontDatabase::removeApplicationFont(id);
        return false;
    }
    g_musicFontLoaded = true;
    return true;
}

} // namespace qm
