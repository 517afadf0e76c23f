/*
 * Stores the interface language as a name in the application's profile, maps that name to a
 * numeric id and loads matching Qt translators. At start-up InitInterfaceLanguage drives the rest:
 * it reads the id, lets the dialog store a choice when none is known, then loads catalogues. The
 * id is read back from the profile on each request, so the manager holds no copy that could go
 * stale. One manager can be registered for the application, and the resource tables then get their
 * language id through it.
 */
#include "settingsui/languagemanager.h"

#include "framework/core/globals.h"
#include "framework/windows/winapp.h"

#include "ui_languagesettingsdlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QTranslator>

namespace qm {

namespace {

const char kLanguageProfileSection[] = "Language";
const char kLanguageProfileEntry[] = "Language";

// Not owned. Change it only through SetLanguageManager, which keeps the id provider in step with
// it.
CLanguageManager* g_pLanguageManagerOfApp = nullptr;

// Returned by reference so that the setter can write through it; an empty string means no
// override.
QString& LanguageManagerFolderOverride()
{
    static QString s_folder;
    return s_folder;
}

int LanguageManagerCurrentId()
{
    return g_pLanguageManagerOfApp ? g_pLanguageManagerOfApp->GetLanguageId() : 0;
}

} // namespace

CLanguageManager::CLanguageManager() = default;

CLanguageManager::~CLanguageManager()
{
    // Only the registered manager withdraws itself, so destroying another instance leaves the
    // registration alone. Without this step the id provider would go on calling a destroyed
    // object.
    if (g_pLanguageManagerOfApp == this)
        SetLanguageManager(nullptr);
    // A translator leaves the application's list when it is destroyed.
    m_translators.clear();
}

const std::vector<int>& CLanguageManager::GetLanguageIds()
{
    static const std::vector<int> s_ids { kLanguageIdEnglish, kLanguageIdGerman };
    return s_ids;
}

CString CLanguageManager::GetLanguageName(int nId)
{
    switch (nId) {
    case kLanguageIdEnglish:
        return CString("English");
    case kLanguageIdGerman:
        return CString("Deutsch");
    default:
        return CString();
    }
}

CString CLanguageManager::GetLanguageCode(int nId)
{
    switch (nId) {
    case kLanguageIdEnglish:
        return CString("eng");
    case kLanguageIdGerman:
        return CString("ger");
    default:
        return CString();
    }
}

// Works backwards from the stored name by comparing it with each language's name. A missing entry,
// an unknown name or a missing application object gives 0, which InitInterfaceLanguage takes as
// "not chosen yet".
int CLanguageManager::GetLanguageId() const
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 0;
    const CString strName = pApp->GetProfileString(kLanguageProfileSection, kLanguageProfileEntry, "");
    for (int nId : GetLanguageIds()) {
        if (strName == GetLanguageName(nId))
            return nId;
    }
    return 0;
}

void CLanguageManager::SetLanguageId(int nId)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileString(kLanguageProfileSection, kLanguageProfileEntry, GetLanguageName(nId));
}

void CLanguageManager::SetLanguageByName(const CString& strName)
{
    // Stays 0 when no name matches, so an unknown name clears the earlier choice instead of
    // keeping it.
    int nFound = 0;
    for (int nId : GetLanguageIds()) {
        if (strName == GetLanguageName(nId))
            nFound = nId;
    }
    SetLanguageId(nFound);
}

QString CLanguageManager::QStringAppendUtf8(const QString& text, const char* pszBytes)
{
    return text + QString::fromUtf8(pszBytes ? pszBytes : "");
}

QString CLanguageManager::GetTranslationsFolder()
{
    if (!LanguageManagerFolderOverride().isEmpty())
        return LanguageManagerFolderOverride();
    return QStringAppendUtf8(QCoreApplication::applicationDirPath(), "/translations/");
}

void CLanguageManager::SetTranslationsFolder(const QString& strFolder)
{
    LanguageManagerFolderOverride() = strFolder;
}

QTranslator* CLanguageManager::GetTranslator(int nKey)
{
    std::unique_ptr<QTranslator>& pTranslator = m_translators[nKey];
    if (!pTranslator)
        pTranslator = std::make_unique<QTranslator>();
    return pTranslator.get();
}

bool CLanguageManager::IsInstalled(int nKey) const
{
    // Uses find because operator[] would insert an entry, which a const method cannot do.
    const auto it = m_installed.find(nKey);
    return it != m_installed.end() && it->second;
}

bool CLanguageManager::LoadTranslations()
{
    return LoadTranslationsFrom(GetTranslationsFolder());
}

bool CLanguageManager::LoadTranslationsFrom(const QString& strDirectory)
{
    // The id is cast straight to QLocale::Language, so the id constants must agree with that
    // enum's numbers. The locale then picks the file: German leads to names such as qt_de.qm.
    const QLocale locale(QLocale::Language(GetLanguageId()), QLocale::AnyCountry);
    QTranslator* pProgram = GetTranslator(kProgramTranslator);
    if (!pProgram->load(locale, QStringLiteral("Quavermont"), QStringLiteral("_"), strDirectory)) {
        qWarning() << "Translation file not loaded";
        return false;
    }
    m_installed[kProgramTranslator] = QCoreApplication::installTranslator(pProgram);
    QTranslator* pQt = GetTranslator(kQtTranslator);
    if (pQt->load(locale, QStringLiteral("qt"), QStringLiteral("_"), strDirectory))
        m_installed[kQtTranslator] = QCoreApplication::installTranslator(pQt);
    else
        qWarning().noquote() << "Qt translation file not loaded from directory: " + strDirectory;
    // Qt's own catalogue does not affect the result; if it fails to load, a warning is logged and
    // the program's texts are still translated.
    return true;
}

CLanguageManager* GetLanguageManager()
{
    return g_pLanguageManagerOfApp;
}

void SetLanguageManager(CLanguageManager* pManager)
{
    g_pLanguageManagerOfApp = pManager;
    SetLanguageIdProvider(pManager ? &LanguageManagerCurrentId : nullptr);
}

// --- CLanguageSettingsDlg ---------------------------------------------------------------------------

CLanguageSettingsDlg::CLanguageSettingsDlg(CLanguageManager* pManager, CWnd* pParentWnd)
    : CDialog(pParentWnd)
    , m_pManager(pManager)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CLanguageSettingsDlg>(this);
        Ui::CLanguageSettingsDlg* pForm = pWindow->GetFormUi<Ui::CLanguageSettingsDlg>();
        // The entries are the same names that SetLanguageByName compares, because StoreChoice
        // passes the shown text back to it. With no stored language the box keeps its initial
        // entry.
        for (int nId : CLanguageManager::GetLanguageIds())
            pForm->comboBox->addItem(QString::fromUtf8(CLanguageManager::GetLanguageName(nId).GetString()));
        const int nStored = m_pManager ? m_pManager->GetLanguageId() : 0;
        if (nStored != 0)
            pForm->comboBox->setCurrentText(
                QString::fromUtf8(CLanguageManager::GetLanguageName(nStored).GetString()));
        return pWindow;
    });
}

CLanguageSettingsDlg::~CLanguageSettingsDlg() = default;

void CLanguageSettingsDlg::StoreChoice()
{
    QMQtDialog* pWindow = GetDialogWidget();
    Ui::CLanguageSettingsDlg* pForm = pWindow ? pWindow->GetFormUi<Ui::CLanguageSettingsDlg>() : nullptr;
    if (pForm && m_pManager)
        m_pManager->SetLanguageByName(CString(pForm->comboBox->currentText().toUtf8().constData()));
}

void CLanguageSettingsDlg::OnOK()
{
    StoreChoice();
    CDialog::OnOK();
}

// Closing the window stores the choice too, so InitInterfaceLanguage can ignore the result of
// DoModal.
void CLanguageSettingsDlg::OnClose()
{
    StoreChoice();
    CDialog::OnClose();
}

int InitInterfaceLanguage(CLanguageManager& manager, bool bResetPending)
{
    // Must come before the check below: storing 0 is what makes the dialog open again, for example
    // when 42 was stored before the reset.
    if (bResetPending)
        manager.SetLanguageId(0);
    if (manager.GetLanguageId() == 0) {
        CLanguageSettingsDlg dialog(&manager);
        dialog.DoModal();
    }
    // Read again because the dialog may just have changed it. A failed load does not alter the id
    // returned.
    const int nId = manager.GetLanguageId();
    if (nId != kLanguageIdEnglish)
        manager.LoadTranslations();
    return nId;
}

} // namespace qm
