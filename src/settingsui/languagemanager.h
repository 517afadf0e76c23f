// CLanguageManager: the interface language the user chose (English or German), kept as its name
// in the profile (section "Language", value "Language"), and the Qt translators that make the
// program speak it: the program's own catalogue and Qt's, from the "translations" folder beside
// the program. CLanguageSettingsDlg asks for the language on the first run.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"
#include "resources/instrumenttemplates.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

class QTranslator;

namespace qm {

class CLanguageManager
{
public:
    // Translator keys.
    enum : int { kProgramTranslator = 0, kQtTranslator = 1 };

    CLanguageManager();
    ~CLanguageManager();
    CLanguageManager(const CLanguageManager&) = delete;
    CLanguageManager& operator=(const CLanguageManager&) = delete;

    static const std::vector<int>& GetLanguageIds();
    // "English", "Deutsch", or "" for any other id.
    static CString GetLanguageName(int nId);
    // "eng", "ger", or "".
    static CString GetLanguageCode(int nId);

    // 31 when the stored name is exactly "English", 42 when exactly "Deutsch", else 0.
    int GetLanguageId() const;
    // Stores the id's name ("" for an id other than 31 and 42).
    void SetLanguageId(int nId);
    // The same under the name start-up's factory reset uses.
    void SetLanguage(int nId) { SetLanguageId(nId); }
    void SetLanguageByName(const CString& strName);

    // Loads and installs the program's and Qt's translations of the stored language from the
    // "translations" folder beside the program. False when the program's catalogue is missing;
    // then neither is installed.
    bool LoadTranslations();
    // The same from the given folder (ending with "/").
    bool LoadTranslationsFrom(const QString& strDirectory);
    // The translator of a key, made on first use; it lives as long as the manager.
    QTranslator* GetTranslator(int nKey);
    // Whether the translator of the key is installed in the application.
    bool IsInstalled(int nKey) const;

    static QString QStringAppendUtf8(const QString& text, const char* pszBytes);
    // The folder the translations are loaded from: the program's folder + "/translations/", unless
    // another folder was set (tests); an empty folder restores the default.
    static QString GetTranslationsFolder();
    static void SetTranslationsFolder(const QString& strFolder);

private:
    std::map<int, std::unique_ptr<QTranslator>> m_translators;
    std::map<int, bool> m_installed;
};

// The language manager of the application object, null while none is set. Setting one also makes
// it the source of the current language id for the resource tables.
CLanguageManager* GetLanguageManager();
void SetLanguageManager(CLanguageManager* pManager);

// The first-run question for the interface language.
class CLanguageSettingsDlg : public CDialog
{
    Q_OBJECT
public:
    explicit CLanguageSettingsDlg(CLanguageManager* pManager, CWnd* pParentWnd = nullptr);
    ~CLanguageSettingsDlg() override;

    // Both store the shown choice before the dialog ends (IDOK, IDCANCEL).
    void OnOK() override;
    void OnClose() override;

private:
    void StoreChoice();

    CLanguageManager* m_pManager;
};

// The start-up steps: a pending reset to factory settings forgets the language; without a chosen
// language the dialog asks for one; a language other than English loads its translations.
// Answers the language id in force afterwards.
int InitInterfaceLanguage(CLanguageManager& manager, bool bResetPending);

} // namespace qm
