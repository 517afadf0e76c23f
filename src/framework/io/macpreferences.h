// CMacPreferences: the store behind every persistent setting. A section is a QSettings group
// and a value name a key inside it; values are 32-bit integers, texts or byte arrays. The store
// is an INI file for the organisation and application names, read afresh by every call.
#pragma once

#include "framework/core/afxstr.h"

#include <QString>

#include <memory>

class QSettings;
class QVariant;

namespace qm {

class CMacPreferences
{
public:
    // Opens nothing yet; an empty application name disables the store. Names are UTF-8.
    CMacPreferences(const char* lpszOrganisation, const char* lpszApplication, int nFlags = 0);
    ~CMacPreferences();
    CMacPreferences(const CMacPreferences&) = delete;
    CMacPreferences& operator=(const CMacPreferences&) = delete;

    // Opens the settings afresh and enters the section's group. FALSE without an application
    // name or with a null section.
    BOOL OpenSection(const char* lpszSection);

    // The stored integer (a stored text converts as a number; "abc" reads as 0), or the default.
    int GetProfileInt(const char* lpszSection, const char* lpszEntry, int nDefault);
    // The stored text (an integer reads as its decimal digits), or a copy of the default.
    CString GetProfileString(
        const char* lpszSection, const char* lpszEntry, const char* lpszDefault = nullptr);
    // TRUE when a byte array is stored: *ppData receives a new[] copy owned by the caller (null
    // for an empty array) and *pBytes its length.
    BOOL GetProfileBinary(const char* lpszSection, const char* lpszEntry, BYTE** ppData, UINT* pBytes);

    // Each write answers TRUE when the value was stored and the file written.
    BOOL WriteProfileInt(const char* lpszSection, const char* lpszEntry, int nValue);
    BOOL WriteProfileString(const char* lpszSection, const char* lpszEntry, const char* lpszValue);
    BOOL WriteProfileBinary(const char* lpszSection, const char* lpszEntry, const BYTE* pData, UINT nBytes);

    // Sets a key in the section opened last, without writing the file.
    BOOL SetValue(const char* lpszEntry, const QVariant& value);

    BOOL DeleteEntry(const char* lpszSection, const char* lpszEntry);
    // Removes a section with all its values; the empty section name stands for the keys outside
    // every section.
    BOOL DeleteSection(const char* lpszSection);
    // Removes every value of the application.
    void DeleteAllSettings();
    // The same under the name start-up's factory reset uses.
    void ClearAll() { DeleteAllSettings(); }

    // The path of the INI file behind the store.
    QString GetStorePath() const;

private:
    std::unique_ptr<QSettings> OpenStore() const;
    BOOL WriteValue(const char* lpszSection, const char* lpszEntry, const QVariant& value);
    QVariant ReadValue(const char* lpszSection, const char* lpszEntry);
    BOOL WriteBack();

    QString m_organisation;
    QString m_application;
    [[maybe_unused]] int m_nFlags; // kept for callers; nothing reads it
    std::unique_ptr<QSettings> m_pSettings;
};

} // namespace qm
