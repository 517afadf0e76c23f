#include "scorefile/autosaver.h"

#include "framework/io/paths.h"
#include "framework/io/zavwriter.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <set>

#include <sys/stat.h>

namespace qm {

namespace {

const char kCopyPrefix[] = "recover";
const char kCopySuffix[] = ".zav";
const char kLockSuffix[] = ".lock";
const char kUnreadableSuffix[] = ".unreadable";

CString& AutosaveFolderOverride()
{
    static CString folder;
    return folder;
}

// The numbers of the copies this process keeps: a lock does not keep out its own process.
std::set<int>& LiveNumbers()
{
    static std::set<int> numbers;
    return numbers;
}

// The copy's number from a name "recoverNNNN.zav" (with anything after it for temporary files and
// locks); -1 for other names.
int CopyNumber(const QString& name, QString* pRest = nullptr)
{
    static const QRegularExpression pattern(QStringLiteral("^recover(\\d{4})\\.zav(.*)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return -1;
    if (pRest)
        *pRest = match.captured(2);
    return match.captured(1).toInt();
}

QString LockPathOf(const QString& copyPath)
{
    return copyPath + QString::fromLatin1(kLockSuffix);
}

// Whether a running instance (this one included) holds the copy.
bool IsCopyLive(const QDir& folder, int nNumber, const QString& name)
{
    if (LiveNumbers().count(nNumber))
        return true;
    QLockFile lock(LockPathOf(folder.filePath(name)));
    if (!lock.tryLock(0))
        return true;
    lock.unlock();
    return false;
}

} // namespace

CAutoSaver::CAutoSaver(IScoreDocument* pDocument)
    : m_pDocument(pDocument)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    const int nLast = pSettings ? pSettings->GetHiddenInt(SETTING_LAST_NUMBER) : -1;
    m_nNumber = ((nLast < 0 ? -1 : nLast) + 1) % NUMBER_COUNT;
    if (pSettings)
        pSettings->SetHiddenInt(SETTING_LAST_NUMBER, m_nNumber);
    m_strFileName.Format("recover%04d.zav", m_nNumber);
    LiveNumbers().insert(m_nNumber);
}

CAutoSaver::~CAutoSaver()
{
    const QString path = GetPath().ToQString();
    // The copy goes only when it is a plain file of ours, never what a link points at.
    if (QFileInfo(path).isSymLink() || QFileInfo(path).isFile())
        QFile::remove(path);
    if (m_pLock)
        m_pLock->unlock();
    LiveNumbers().erase(m_nNumber);
}

CString CAutoSaver::GetPath() const
{
    return GetAutosaveFolder() + m_strFileName;
}

int CAutoSaver::Interval(UINT nSetting)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nValue = pSettings ? pSettings->GetDialogInt(nSetting) : -1;
    return std::max(nValue, 0);
}

int CAutoSaver::Mode()
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(SETTING_MODE) : -1;
}

void CAutoSaver::OnEdit()
{
    const int nEdits = Interval(SETTING_EDITS);
    if (nEdits == 0)
        return;
    m_nActions = (m_nActions + 1) % nEdits;
    const int nMode = Mode();
    if (m_nActions == 0 && (nMode == 1 || nMode == 2))
        Save();
}

void CAutoSaver::OnMinute()
{
    const int nMinutes = Interval(SETTING_MINUTES);
    if (nMinutes == 0)
        return;
    m_nMinutes = (m_nMinutes + 1) % nMinutes;
    const int nMode = Mode();
    if (m_nMinutes == 0 && (nMode == 0 || nMode == 2))
        Save();
}

bool CAutoSaver::Save()
{
    CScore* pScore = m_pDocument ? m_pDocument->GetScore() : nullptr;
    if (!pScore)
        return false;
    const QString path = GetPath().ToQString();
    if (!m_pLock) {
        m_pLock = std::make_unique<QLockFile>(LockPathOf(path));
        m_pLock->setStaleLockTime(0);
        if (!m_pLock->tryLock(0)) {
            m_pLock.reset();
            return false;
        }
    }
    // A link planted at the copy's name is replaced, never followed.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    CZAVWriter writer(GetPath());
    // A recovery copy keeps the objects' ids: its reading renumbers them all the same, and the copy
    // is made after edits, where a second pass for record-order ids would double its time.
    pScore->SaveWithObjectIds(writer);
    if (!writer.SaveToFile())
        return false;
    ++m_nSaves;
    return true;
}

CString CAutoSaver::GetAutosaveFolder()
{
    const CString folder
        = AutosaveFolderOverride().IsEmpty() ? GetAppDataPath("Autosave") : AutosaveFolderOverride();
    const QString path = folder.ToQString();
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    // Private to the user, whoever made it.
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
    return folder.Right(1) == "/" ? folder : folder + "/";
}

void CAutoSaver::SetAutosaveFolder(const CString& strFolder)
{
    AutosaveFolderOverride() = strFolder;
}

std::vector<CString> CAutoSaver::FindRecoveryFiles()
{
    const QDir folder(GetAutosaveFolder().ToQString());
    std::vector<std::pair<QDateTime, QString>> copies;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        QString rest;
        const int nNumber = CopyNumber(info.fileName(), &rest);
        if (nNumber < 0 || !rest.isEmpty() || info.isSymLink() || !info.isFile())
            continue;
        if (IsCopyLive(folder, nNumber, info.fileName()))
            continue;
        copies.emplace_back(info.lastModified(), info.absoluteFilePath());
    }
    std::stable_sort(
        copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CString> paths;
    for (const auto& copy : copies)
        paths.emplace_back(copy.second);
    return paths;
}

void CAutoSaver::RemoveLeftovers()
{
    const QDir folder(GetAutosaveFolder().ToQString());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        QString rest;
        const int nNumber = CopyNumber(info.fileName(), &rest);
        if (nNumber < 0 || rest.isEmpty() || rest == QLatin1String(kUnreadableSuffix)
            || rest == QLatin1String(kLockSuffix))
            continue;
        // A temporary file of a write that a running instance may still finish stays.
        if (!IsCopyLive(
                folder, nNumber, QStringLiteral("recover%1.zav").arg(nNumber, 4, 10, QLatin1Char('0'))))
            QFile::remove(info.absoluteFilePath());
    }
}

CString CAutoSaver::SetAsideUnreadable(const CString& strPath)
{
    const QString path = strPath.ToQString();
    const QString aside = path + QString::fromLatin1(kUnreadableSuffix);
    QFile::remove(aside);
    return QFile::rename(path, aside) ? CString(aside) : CString();
}

void CAutoSaver::DeleteRecoveryFile(const CString& strPath)
{
    const QString path = strPath.ToQString();
    if (CopyNumber(QFileInfo(path).fileName()) >= 0)
        QFile::remove(path);
}

} // namespace qm
