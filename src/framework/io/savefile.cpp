/*
 * Flushes a QSaveFile before committing it; after cancelWriting, commit discards the temporary
 * file.
 */
#include "framework/io/savefile.h"

#include <QSaveFile>

namespace qm {

bool CommitSaveFile(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

} // namespace qm
