/*
 * Builds the About window, fills in what depends on language and version, and runs the chime and
 * the timed closing. The constructor only registers a factory; that factory makes the AboutForm
 * widgets and sets the banner, version and rights text. OnInitDialog then plays the sound and, in
 * auto-close mode, starts the timer. When the timer fires, OnTimer goes through OnOK, so the timed
 * and the clicked closing share one path that stops the timer first.
 */
#include "dialogs/aboutdlg.h"

#include "shell/quavermont4app.h"
#include "shell/shellversion.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QSound>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void InitAboutResources()
{
    // Resources linked in from a static library are not registered by themselves; without this
    // call the ":/" paths of the sound and the banner could fail to resolve.
    Q_INIT_RESOURCE(about);
}

namespace qm {

namespace {

constexpr const char* kAboutSound = ":/About.wav";
constexpr const char* kBannerPattern = ":/logo/banner_{edition}_{language}.png";
constexpr const char* kEdition = "std";

// Every widget is a child of the dialog passed to setupUi and is deleted with it; the pointers
// here own nothing and stay null until setupUi has run.
struct AboutForm
{
    QLabel* aboutLogo = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* rightsLabel = nullptr;
    QLabel* contactLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CAboutDlg"));
        pDialog->resize(573, 488);
        auto* pLayout = new QVBoxLayout(pDialog);
        aboutLogo = new QLabel(pDialog);
        aboutLogo->setObjectName(QStringLiteral("aboutLogo"));
        aboutLogo->setAlignment(Qt::AlignCenter);
        pLayout->addWidget(aboutLogo);
        versionLabel = new QLabel(pDialog);
        versionLabel->setObjectName(QStringLiteral("versionLabel"));
        pLayout->addWidget(versionLabel);
        rightsLabel = new QLabel(QStringLiteral("All rights reserved."), pDialog);
        rightsLabel->setObjectName(QStringLiteral("rightsLabel"));
        rightsLabel->setWordWrap(true);
        pLayout->addWidget(rightsLabel);
        contactLabel = new QLabel(QStringLiteral("Tirvane\nhttps://quavermont.example"), pDialog);
        contactLabel->setObjectName(QStringLiteral("contactLabel"));
        contactLabel->setAlignment(Qt::AlignCenter);
        pLayout->addWidget(contactLabel);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

} // namespace

CAboutDlg::CAboutDlg(BOOL bAutoClose, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_bAutoClose(bAutoClose)
{
    // Has to come before the first use of a ":/" path, which is the sound on the next line.
    InitAboutResources();
    m_pSound = std::make_unique<QSound>(QString::fromLatin1(kAboutSound));
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<AboutForm>(this);
        if (auto* pForm = pWindow->GetFormUi<AboutForm>()) {
            // A language without its banner leaves the label empty.
            const QPixmap banner(BannerPath(QString::fromLatin1(kEdition), CurrentLanguageCode()));
            if (!banner.isNull())
                pForm->aboutLogo->setPixmap(banner);
            pForm->versionLabel->setText(
                QObject::tr("Version") + QLatin1Char(' ') + QApplication::applicationVersion());
            pForm->rightsLabel->setText(QStringLiteral("Copyright Tirvane. ") + pForm->rightsLabel->text());
        }
        SetSizePolicy(1, 1);
        return pWindow;
    });
}

CAboutDlg::~CAboutDlg()
{
    DestroyOnDelete();
}

// For "std" and "en" this gives ":/logo/banner_std_en.png". Nothing checks that the file exists;
// the factory does so by testing for a null pixmap.
QString CAboutDlg::BannerPath(const QString& edition, const QString& language)
{
    QString path = QString::fromLatin1(kBannerPattern);
    path.replace(QStringLiteral("{edition}"), edition);
    path.replace(QStringLiteral("{language}"), language);
    return path;
}

// Without an application object the answer is also "en".
QString CAboutDlg::CurrentLanguageCode()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp && pApp->GetLanguageManager().GetLanguageId() == int(kAppLanguageGerman)
        ? QStringLiteral("de")
        : QStringLiteral("en");
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without an audio device QSound stays silent; the dialog works the same.
    m_pSound->play();
    // Records that play was called, not that anything was heard.
    m_bSoundPlayed = true;
    SetWindowText(
        CString((QObject::tr("About ") + QString::fromUtf8(ShellProgramName())).toUtf8().constData()));
    if (m_bAutoClose)
        SetTimer(kAutoCloseTimer, m_nAutoCloseMs);
    return TRUE;
}

void CAboutDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kAutoCloseTimer) {
        OnOK();
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CAboutDlg::OnOK()
{
    // The timer repeats until it is killed, so it is stopped before the dialog closes; otherwise
    // it could call OnOK again. OnCancel does the same.
    if (m_bAutoClose)
        KillTimer(kAutoCloseTimer);
    CDialog::OnOK();
}

void CAboutDlg::OnCancel()
{
    if (m_bAutoClose)
        KillTimer(kAutoCloseTimer);
    CDialog::OnCancel();
}

} // namespace qm
