// A test whose application-data folder (where the user's drum patterns live) belongs to the test
// alone and is removed when it ends.
#pragma once

#include "framework/io/paths.h"
#include "score/model/drumdata.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace qm::test {

class DrumPatternFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(
            QStringLiteral("QuavermontDrumTests%1").arg(QCoreApplication::applicationPid()));
        QDir(AppData()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(AppData()).removeRecursively();
        QCoreApplication::setApplicationName(savedName);
        QLoggingCategory::setFilterRules(QString());
    }
    static QString AppData() { return QString::fromUtf8(GetAppDataPath().GetString()); }
    static QString StyleFolder() { return AppData() + QStringLiteral("/Style"); }
    // Writes a file into the user's pattern folder.
    static void WriteUserFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(StyleFolder());
        QFile file(StyleFolder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString savedName;
};

// The user's pattern file of the name, a copy of the built-in one (removed on destruction).
struct UserDrumPatternFile
{
    QString path;
    UserDrumPatternFile(const char* lpszName, const char* lpszSource)
    {
        CDrumData pattern;
        pattern.SetName(lpszName);
        QDir().mkpath(QString::fromUtf8(CDrumData::GetDrumPatternFolder(1).GetString()));
        path = QString::fromUtf8(pattern.GetFilePath(false, 1).GetString());
        CDrumData source;
        source.SetName(lpszSource);
        QFile::remove(path);
        QFile::copy(QString::fromUtf8(source.GetFilePath(false, 0).GetString()), path);
    }
    ~UserDrumPatternFile() { QFile::remove(path); }
    UserDrumPatternFile(const UserDrumPatternFile&) = delete;
    UserDrumPatternFile& operator=(const UserDrumPatternFile&) = delete;
};

} // namespace qm::test
