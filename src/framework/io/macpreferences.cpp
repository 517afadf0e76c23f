#include "framework/io/macpreferences.h"

#include <QSettings>
#include <QVariant>

namespace qm {

namespace {

// Names and texts are decoded as UTF-8, not Latin-1: every CString text is UTF-8 here, and a
// Latin-1 write would not read back as the same bytes.
QString MacPreferencesName(const char* lpsz)
{
    return QString::fromUtf8(lpsz ? lpsz : "");
}

// Null and empty value names name no key: QSettings rejects empty keys.
bool MacPreferencesHasEntry(const char* lpszEntry)
{
    return lpszEntry && *lpszEntry;
}

} // namespace

CMacPreferences::CMacPreferences(const char* lpszOrganisation, const char* lpszApplication, int nFlags)
    : m_organisation(MacPreferencesName(lpszOrganisation))
    , m_application(MacPreferencesName(lpszApplication))
    , m_nFlags(nFlags)
{
}

CMacPreferences::~CMacPreferences() = default;

std::unique_ptr<QSettings> CMacPreferences::OpenStore() const
{
    // An INI file rather than the native format: on Linux that is the same store, and the format
    // stays readable and the same on every machine.
    auto settings = std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    // Texts are kept as UTF-8 in the file rather than as Qt's escapes, so other readers see them.
    settings->setIniCodec("UTF-8");
    settings->setFallbacksEnabled(false);
    return settings;
}

QString CMacPreferences::GetStorePath() const
{
    return OpenStore()->fileName();
}

BOOL CMacPreferences::OpenSection(const char* lpszSection)
{
    if (m_application.isEmpty() || !lpszSection)
        return FALSE;
    m_pSettings = OpenStore();
    m_pSettings->beginGroup(MacPreferencesName(lpszSection));
    return TRUE;
}

BOOL CMacPreferences::SetValue(const char* lpszEntry, const QVariant& value)
{
    if (!m_pSettings || !MacPreferencesHasEntry(lpszEntry) || !value.isValid())
        return FALSE;
    m_pSettings->setValue(MacPreferencesName(lpszEntry), value);
    return TRUE;
}

BOOL CMacPreferences::WriteBack()
{
    m_pSettings->sync();
    // A file that cannot be written is a failed write, not a success.
    return m_pSettings->status() != QSettings::AccessError;
}

BOOL CMacPreferences::WriteValue(const char* lpszSection, const char* lpszEntry, const QVariant& value)
{
    if (!OpenSection(lpszSection))
        return FALSE;
    const BOOL bWritten = SetValue(lpszEntry, value) && WriteBack();
    m_pSettings.reset();
    return bWritten;
}

QVariant CMacPreferences::ReadValue(const char* lpszSection, const char* lpszEntry)
{
    if (!OpenSection(lpszSection))
        return QVariant();
    QVariant value;
    if (MacPreferencesHasEntry(lpszEntry))
        value = m_pSettings->value(MacPreferencesName(lpszEntry));
    m_pSettings.reset();
    return value;
}

int CMacPreferences::GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault)
{
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    // INI files keep no types: an integer of an earlier run comes back as its text.
    if (!value.isValid() || !value.canConvert<int>())
        return nDefault;
    return value.toInt();
}

CString CMacPreferences::GetProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszDefault)
{
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    // An integer written in this run reads as the text the next run would read.
    if (value.type() == QVariant::String || value.type() == QVariant::Int)
        return CString(value.toString().toUtf8().toStdString());
    return CString(lpszDefault);
}

BOOL CMacPreferences::GetProfileBinary(
    const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes)
{
    if (!ppData || !pBytes)
        return FALSE;
    const QVariant value = ReadValue(lpszSection, lpszEntry);
    if (value.type() != QVariant::ByteArray)
        return FALSE;
    const QByteArray bytes = value.toByteArray();
    *pBytes = UINT(bytes.size());
    *ppData = nullptr;
    if (!bytes.isEmpty()) {
        *ppData = new BYTE[std::size_t(bytes.size())];
        std::memcpy(*ppData, bytes.constData(), std::size_t(bytes.size()));
    }
    return TRUE;
}

BOOL CMacPreferences::WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue)
{
    return WriteValue(lpszSection, lpszEntry, QVariant(nValue));
}

BOOL CMacPreferences::WriteProfileString(
    const char* lpszSection, const char* lpszEntry, const char* lpszValue)
{
    if (!lpszValue)
        return FALSE;
    return WriteValue(lpszSection, lpszEntry, QVariant(QString::fromUtf8(lpszValue)));
}

BOOL CMacPreferences::WriteProfileBinary(
    const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes)
{
    // QByteArray sizes are int: a larger block cannot be stored.
    if (!pData || nBytes == 0 || nBytes > UINT(INT_MAX))
        return FALSE;
    return WriteValue(
        lpszSection, lpszEntry, QVariant(QByteArray(reinterpret_cast<const char*>(pData), int(nBytes))));
}

BOOL CMacPreferences::DeleteEntry(const char* lpszSection, const char* lpszEntry)
{
    if (!MacPreferencesHasEntry(lpszEntry) || !OpenSection(lpszSection))
        return FALSE;
    m_pSettings->remove(MacPreferencesName(lpszEntry));
    const BOOL bWritten = WriteBack();
    m_pSettings.reset();
    return bWritten;
}

BOOL CMacPreferences::DeleteSection(const char* lpszSection)
{
    if (m_application.isEmpty())
        return FALSE;
    m_pSettings = OpenStore();
    BOOL bWritten = TRUE;
    if (lpszSection) {
        const QString section = MacPreferencesName(lpszSection);
        if (section.isEmpty()) {
            // QSettings::remove("") would clear every section.
            const QStringList keys = m_pSettings->childKeys();
            for (const QString& key : keys)
                m_pSettings->remove(key);
        } else {
            m_pSettings->remove(section);
        }
        bWritten = WriteBack();
    }
    m_pSettings.reset();
    return bWritten;
}

void CMacPreferences::DeleteAllSettings()
{
    if (m_application.isEmpty())
        return;
    m_pSettings = OpenStore();
    m_pSettings->clear();
    WriteBack();
    m_pSettings.reset();
}

} // namespace qm
