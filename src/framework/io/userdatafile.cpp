/*
 * Writes user data files through a temporary file, so a failed write leaves the old contents in
 * place, and reports problems in a message box. ReportDamagedUserDataFile only announces the .bak
 * copy; ReplaceUserDataFile makes it, when called with bSetAsideFirst.
 */
#include "framework/io/userdatafile.h"

#include "framework/core/globals.h"
#include "framework/core/wintypes.h"
#include "framework/io/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm {

namespace {

QString UserDataFileName(const CString& strPath)
{
    return QDir::toNativeSeparators(QString::fromUtf8(strPath.GetString()));
}

void ShowUserDataFileProblem(const QString& text)
{
    AfxMessageBox(text.toUtf8().constData(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void ReportDamagedUserDataFile(const CString& strPath, const QString& reason)
{
    // The two-argument arg() substitutes in one pass, so a "%2" inside the path stays literal.
    ShowUserDataFileProblem(QCoreApplication::translate(
        "QObject", "The file %1 could not be read: %2.\nIt will be kept as %1.bak.")
                                .arg(UserDataFileName(strPath), reason));
}

bool ReplaceUserDataFile(const CString& strPath, const QByteArray& bytes, bool bSetAsideFirst)
{
    const QString path = QString::fromUtf8(strPath.GetString());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    bool bWritten = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    // Runs after the new bytes are written, so a failed write leaves an earlier .bak alone.
    if (bWritten && bSetAsideFirst && QFile::exists(path)) {
        const QString backup = path + QStringLiteral(".bak");
        // QFile::copy refuses to overwrite an existing file.
        QFile::remove(backup);
        bWritten = QFile::copy(path, backup);
    }
    // A failed backup skips the commit, keeping the only copy of the old data.
    bWritten = bWritten && CommitSaveFile(file);
    if (!bWritten) {
        file.cancelWriting();
        ShowUserDataFileProblem(QCoreApplication::translate("QObject", "The file %1 could not be written.")
                                    .arg(UserDataFileName(path)));
    }
    return bWritten;
}

} // namespace qm
