/*
 * Reads caps lock from the LED folders: each matching folder's brightness file is parsed as a
 * number, and the first value above zero answers true.
 */
#include "framework/winapi/capslock.h"

#include <QDir>
#include <QFile>

namespace qm {

bool CapsLockLedOn(const QString& ledsFolder)
{
    const QDir folder(ledsFolder);
    const QStringList leds = folder.entryList(
        { QStringLiteral("*::capslock") }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& led : leds) {
        QFile brightness(folder.filePath(led + QStringLiteral("/brightness")));
        // An LED that cannot be read is passed over, so another one can still answer.
        if (!brightness.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const int value = brightness.read(32).trimmed().toInt(&ok);
        if (ok && value > 0)
            return true;
    }
    return false;
}

bool IsCapsLockOn()
{
    return CapsLockLedOn(QStringLiteral("/sys/class/leds"));
}

} // namespace qm
