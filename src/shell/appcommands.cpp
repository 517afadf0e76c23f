// The commands the application object serves itself: new and open, recognition and scanning
// switches, the MIDI display formats, settings, About, manuals, web pages and the factory reset.
#include "shell/quavermont4app.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/downloadmanualdlg.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/doctemplate.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/scriptrunner.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/imagedoc.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "resources/resourcestrings.h"
#include "scanning/postscandlg.h"
#include "scanning/scandlg.h"
#include "settingsui/languagemanager.h"
#include "shell/shellversion.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace qm {

namespace {

// Ids of stored settings. They are plain numbers shared with the settings store, so changing one
// here would make this code read and write a different entry.
enum : DWORD {
    kAppSettingOpenFilter = 177,
    kAppSettingScanFlags = 208,
    kAppSettingAskScanner = 215,
    kAppSettingLastScoreFile = 265,
    kAppSettingScoreFolder = 266,
    kAppSettingMidiFolder = 267,
    kAppSettingImageFolder = 268,
    kAppSettingTimeFormat = 1282,
    kAppSettingVelocityFormat = 1283,
};
// Bit of setting 208: scan through the scanner's own interface.
constexpr DWORD kAppScanOwnInterface = 0x8;
// The open dialog's filters: score files, MIDI files, images.
enum : unsigned {
    // Single bits that can be joined in a mask. The value 31 covers bits 0x1 to 0x10, so it takes
    // in these three and two that have no name here.
    kAppOpenFilterZav = 0x2,
    kAppOpenFilterMidi = 0x4,
    kAppOpenFilterImage = 0x8,
    kAppOpenFilterAll = 31,
};
// Serves as both the section and the key of the reset mark that OnResetToFactorySettings writes.
constexpr char kAppResetSection[] = "ResetToFactoryDefault";
// Put in place of "{edition}" in manual file names by GetManualFileName.
constexpr char kAppEdition[] = "Quavermont";
// Needs both slashes, because the program folder, this text and the file name are joined without
// any separator.
constexpr char kAppManualsFolder[] = "/Manuals/";
// This build carries no quick-reference guide and no web addresses: the string table leaves these
// entries out, and their commands say that the file or page is not available.
constexpr UINT kAppQuickReferenceNameString = 64215;
constexpr UINT kAppUpdatesPageString = 63042;
constexpr UINT kAppHomePageString = 63027;
constexpr UINT kAppQuickReferencePageString = 64216;
constexpr UINT kAppOnlineManualPageString = 1178;
constexpr char kAppResetCaption[] = "Reset to Factory Settings";

// Turns the stored filter number into a dialog mask bit: 1 gives 0x2, 2 gives 0x4 and 3 gives 0x8.
// Other numbers, including the 0 read when there are no settings, give 0, which preselects none of
// the three.
unsigned AppOpenFilterOfSetting(int nValue)
{
    switch (nValue) {
    case 1:
        return kAppOpenFilterZav;
    case 2:
        return kAppOpenFilterMidi;
    case 3:
        return kAppOpenFilterImage;
    default:
        return 0;
    }
}

// Drops the value silently when there is no settings object, so callers need no check of their
// own.
void AppSetHiddenInt(DWORD nId, int nValue)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenInt(nId, nValue);
}

// Without a settings object the answer is 0, the same as a stored 0. The display format commands
// then show their 0 choice as the current one.
int AppGetHiddenInt(DWORD nId)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetHiddenInt(nId) : 0;
}

// Without a settings object no bit is set, so the scanner's own interface counts as switched off
// and OnAcquire goes on to the scan dialog.
DWORD AppScanFlags()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetHiddenDword(kAppSettingScanFlags) : 0;
}

} // namespace

// Ties each command id to its handler at application level. Where a second method is given, it
// sets the state of the command's menu item or button. The ids are the only link between a command
// and its method, so both must be changed together.
void CQuavermont4App::RegisterCommands(QMQtActionManager& manager)
{
    using A = CQuavermont4App;
    constexpr int L = kCommandLevelApplication;
    RegisterCommand<A>(manager, L, 57600, &A::OnFileNew);
    RegisterCommand<A>(manager, L, 57601, &A::OnFileOpen);
    RegisterCommand<A>(manager, L, 32914, &A::OnFileOpenZav);
    RegisterCommand<A>(manager, L, 63528, &A::OnFileOpenImage);
    RegisterCommand<A>(manager, L, 63529, &A::OnFileOpenRecentZav, &A::OnUpdateFileOpenRecentZav);
    RegisterCommand<A>(manager, L, 63530, &A::OnFileOpenMidiConvert);
    RegisterCommand<A>(manager, L, 32863, &A::OnRecognition, &A::OnUpdateRecognition);
    RegisterCommand<A>(manager, L, 57606, &A::OnFilePrintSetup);
    RegisterCommand<A>(manager, L, 32867, &A::OnAcquire, &A::OnUpdateAcquire);
    RegisterCommand<A>(manager, L, 32868, &A::OnSelectScanner, &A::OnUpdateSelectScanner);
    RegisterCommand<A>(manager, L, 32949, &A::OnScanSI, &A::OnUpdateScanSI);
    RegisterCommand<A>(manager, L, 32950, &A::OnScanUI, &A::OnUpdateScanUI);
    RegisterCommand<A>(manager, L, 22417, &A::OnOptionsTimeFormatSBT, &A::OnUpdateOptionsTimeFormatSBT);
    RegisterCommand<A>(manager, L, 22416, &A::OnOptionsTimeFormatTick, &A::OnUpdateOptionsTimeFormatTick);
    RegisterCommand<A>(
        manager, L, 22414, &A::OnOptionsVelocityFormatNumeric, &A::OnUpdateOptionsVelocityFormatNumeric);
    RegisterCommand<A>(manager, L, 22415, &A::OnOptionsVelocityFormatPercentage,
        &A::OnUpdateOptionsVelocityFormatPercentage);
    RegisterCommand<A>(manager, L, 32923, &A::OnFileNewMidi);
    RegisterCommand<A>(manager, L, 35023, &A::OnOptionsSettings);
    RegisterCommand<A>(manager, L, 57664, &A::OnAppAbout);
    RegisterCommand<A>(manager, L, 356, &A::OnDiscoverQuavermont);
    RegisterCommand<A>(manager, L, 64773, &A::OnQuickKeysMap);
    RegisterCommand<A>(manager, L, 334, &A::OnHelpUsingQuavermontOnline);
    RegisterCommand<A>(manager, L, 335, &A::OnHelpUsingQuavermontOffline);
    RegisterCommand<A>(manager, L, 397, &A::OnHelpQuickReferenceGuideOnline);
    RegisterCommand<A>(manager, L, 396, &A::OnHelpQuickReferenceGuideOffline);
    RegisterCommand<A>(manager, L, 331, &A::OnHelpOnline);
    RegisterCommand<A>(manager, L, 336, &A::OnHelpUpdates);
    RegisterCommand<A>(manager, L, 64526, &A::OnResetToFactorySettings);
    RegisterCommand<A>(manager, L, 32769, &A::OnAudioMidiSetup);
    RegisterCommand<A>(manager, L, 32884, &A::OnDevelopmentBuild);
}

// The null path asks the score template for a document with no file behind it. Without such a
// template the command does nothing.
void CQuavermont4App::OnFileNew()
{
    if (CDocTemplate* pTemplate = GetTemplateByMask(kTemplateMaskScore))
        pTemplate->OpenDocumentFile(nullptr);
}

// The shared open path: the commands for one file type store their filter number first and then
// call this method, which reads the number back from the settings.
void CQuavermont4App::OnFileOpen()
{
    // The start folder follows the active view: the image folder for an image view, the MIDI
    // folder for a MIDI view, and the score folder for anything else or no view.
    DWORD nFolderSetting = kAppSettingScoreFolder;
    if (IsActiveViewOfKind(kTemplateMaskImage))
        nFolderSetting = kAppSettingImageFolder;
    else if (IsActiveViewOfKind(kTemplateMaskAnyMidi))
        nFolderSetting = kAppSettingMidiFolder;
    ClearFlags(kAppFlagFixedTypeOpen);
    IPropertiesOwner* pSettings = GetSettingsApp();
    const QString folder = pSettings ? pSettings->GetHiddenString(nFolderSetting).ToQString() : QString();
    const unsigned nSelected = AppOpenFilterOfSetting(AppGetHiddenInt(kAppSettingOpenFilter));
    const QStringList files = PromptOpenFiles(kAppOpenFilterAll, nSelected, folder);
    // Several files may be chosen, and each is opened on its own. An empty list opens nothing.
    for (const QString& file : files)
        OpenDocumentFile(file.toUtf8().constData());
}

QStringList CQuavermont4App::PromptOpenFiles(
    unsigned nFilterMask, unsigned nSelectedMask, const QString& strFolder)
{
    return GetOpenFileNamesDlg(nFilterMask, nSelectedMask, strFolder);
}

void CQuavermont4App::OnFileOpenZav()
{
    AddFlags(kAppFlagFixedTypeOpen);
    AppSetHiddenInt(kAppSettingOpenFilter, 6);
    OnFileOpen();
}

// Filter number 3 becomes the image bit 0x8 in AppOpenFilterOfSetting. It is passed through the
// setting, not as an argument, and it is not put back afterwards.
void CQuavermont4App::OnFileOpenImage()
{
    AddFlags(kAppFlagFixedTypeOpen);
    AppSetHiddenInt(kAppSettingOpenFilter, 3);
    OnFileOpen();
}

// Both flags must be set before OnFileOpen, which shows the dialog and opens the files before it
// returns. OnFileOpen clears only the fixed type flag, so the conversion flag is still set while
// the files open. Filter number 2 selects the MIDI bit 0x4.
void CQuavermont4App::OnFileOpenMidiConvert()
{
    AddFlags(kAppFlagMidiConvert | kAppFlagFixedTypeOpen);
    AppSetHiddenInt(kAppSettingOpenFilter, 2);
    OnFileOpen();
}

// Reopens the score whose path is stored in setting 265. The empty check repeats the one in the
// update handler, so a call that arrives without a stored path does nothing.
void CQuavermont4App::OnFileOpenRecentZav()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    const CString strPath = pSettings ? pSettings->GetHiddenString(kAppSettingLastScoreFile) : CString();
    if (!strPath.IsEmpty())
        OpenDocumentFile(strPath.GetString());
}

// Only looks for a stored path. Whether the file still exists is not tested here, so the command
// can be enabled for a file that has since gone.
void CQuavermont4App::OnUpdateFileOpenRecentZav(CCmdUI* pCmdUI)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    pCmdUI->Enable(pSettings && !pSettings->GetHiddenString(kAppSettingLastScoreFile).IsEmpty());
}

// The flag is raised before the template opens the document, so code that runs during the opening
// can already see it.
void CQuavermont4App::OnFileNewMidi()
{
    AddFlags(kAppFlagNewMidi);
    if (CDocTemplate* pTemplate = GetTemplateByMask(kTemplateMaskMidiOverview))
        pTemplate->OpenDocumentFile(nullptr);
}

// Starts recognition by raising a flag and opening a new score document, in that order.
// RecognizeScannedPages also comes through here, after it has set g_strRecognitionImage.
void CQuavermont4App::OnRecognition()
{
    AddFlags(kAppFlagStartRecognition);
    if (CDocTemplate* pTemplate = GetTemplateByMask(kTemplateMaskScore))
        pTemplate->OpenDocumentFile(nullptr);
}

void CQuavermont4App::OnUpdateRecognition(CCmdUI*) { }

// Runs a whole scan: choose a scanner if that is still due, check the interface setting, scan,
// then ask what to do with the pages. The two answers lead to RecognizeScannedPages or
// OpenScannedPages.
void CQuavermont4App::OnAcquire()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The question is asked once: the setting is cleared after the selection, whatever the user
    // did there, because OnSelectScanner reports no result.
    if (pSettings && pSettings->GetHiddenBool(kAppSettingAskScanner)) {
        OnSelectScanner();
        pSettings->SetHiddenBool(kAppSettingAskScanner, false);
    }
    // Read after the scanner selection, so a change to the flags made during it already counts for
    // this scan.
    if (AppScanFlags() & kAppScanOwnInterface) {
        AfxMessageBox(
            "Scan interface is not available.\nPlease choose Quavermont's interface in File > Scan Music > "
            "Select Scanner...",
            MB_ICONSTOP);
        return;
    }
    CScanDlg scanDialog(AfxGetMainWnd());
    if (scanDialog.DoModal() != IDOK) {
        // A cancelled scan must not leave the name of an earlier scan behind as the last scanned
        // file.
        g_LastScannedFile.Empty();
        return;
    }
    // From here the pages belong to this method. If the next dialog ends with any answer other
    // than the two handled below, they are freed with the vector.
    std::vector<CImage> pages = scanDialog.TakePages();
    CPostScanDlg postScanDialog(AfxGetMainWnd());
    const INT_PTR nChoice = postScanDialog.DoModal();
    if (nChoice == IDOK)
        RecognizeScannedPages(pages);
    else if (nChoice == CPostScanDlg::kOpenPages)
        OpenScannedPages(pages);
}

// Asks for a file name, saves the pages there as TIFF and starts recognition on that file.
// Cancelling the name or refusing the replacement ends it without a message, and the scanned pages
// are then lost with the caller's vector.
void CQuavermont4App::RecognizeScannedPages(std::vector<CImage>& pages)
{
    // Receives the file type picked in the dialog, which decides the compression further down.
    unsigned nFilter = 0;
    const QString chosen = GetSaveFileNameDlg(
        kFileTypeTiffUncompressed | kFileTypeTiffG4, kFileTypeTiffG4, QString(), &nFilter);
    if (chosen.isEmpty())
        return;
    const int nSlash = chosen.lastIndexOf('/');
    // The folder is remembered as soon as a name is chosen, even if the saving fails later.
    if (nSlash >= 0)
        SetHiddenString(kAppSettingImageFolder, CString(chosen.left(nSlash)));
    // A dot counts as the start of an extension only after the last slash. In "/scans/page.tiff"
    // the slash is at 6 and the dot at 11, which gives "/scans/page.tif". In "/scans.v2/page" the
    // dot at 6 comes before the slash at 9, so the name is kept whole and becomes
    // "/scans.v2/page.tif".
    const int nDot = chosen.lastIndexOf('.');
    const QString path = (nDot > nSlash ? chosen.left(nDot) : chosen) + QStringLiteral(".tif");
    // The dialog confirmed replacing the chosen file only: another file the ".tif" name meets is
    // replaced only when the user agrees.
    if (path != chosen && QFileInfo::exists(path)) {
        // The path is filled in after the translation, so the text that is looked up stays the
        // same for every file.
        QString question = QObject::tr("{file} already exists.\nDo you want to replace it?");
        question.replace(QStringLiteral("{file}"), path);
        if (AfxMessageBox(question.toUtf8().constData(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    const CString strPath(path);
    // The pages go to a temporary file that replaces the target only when complete, so a failed
    // write leaves no partial file to recognise: the user is told and nothing is recognised.
    if (!SaveScannedPages(strPath, pages, nFilter == kFileTypeTiffUncompressed ? 40 : IMG_KIND_TIFF_G4)) {
        AfxMessageBox(24680, MB_ICONSTOP);
        return;
    }
    // Reached only after a successful save, so neither the recent list nor the two globals ever
    // receive the name of a file that this method failed to write.
    AddToRecentFileList(strPath.GetString());
    g_LastScannedFile = strPath;
    // Must be set before OnRecognition, which opens the score document at once.
    g_strRecognitionImage = strPath;
    OnRecognition();
}

// Builds a list of black and white copies and writes it as one file. The scanned pages themselves
// stay unchanged. Empty pages are skipped without counting as an error, but if no page is left the
// result is false, just as after a failed copy, conversion or write.
bool CQuavermont4App::SaveScannedPages(const CString& strPath, const std::vector<CImage>& pages, int nKind)
{
    TImageList* pList = ImgListNew();
    bool bReady = pList != nullptr;
    // After the first failure the loop runs on but skips the remaining pages, so cleanup stays in
    // one place below.
    for (const CImage& page : pages) {
        if (!bReady || page.IsEmpty())
            continue;
        TImage* pCopy = ImgNew();
        // Each step runs only if the one before it succeeded. A page that already has 1 bit per
        // pixel skips the conversion; others are reduced with an automatically found threshold.
        bReady = pCopy && ImgCopy(pCopy, page.GetImage()) == IMG_OK
            && (ImgGetBitCount(pCopy) == 1 || ImgToBilevel(pCopy, ImgAutoThreshold(pCopy)) == IMG_OK)
            && AddImage(pList, pCopy) == IMG_OK;
        // Without this, ImgFree below would release the pixel block that the list now holds. If
        // AddImage failed, the pointer stays set and the block is freed together with the copy.
        if (pCopy && bReady)
            pCopy->pHeader = nullptr; // the list owns the block now
        ImgFree(pCopy);
    }
    // The file is written through a temporary file, so a failure keeps an older file of that name.
    const bool bSaved
        = bReady && ImgListCount(pList) > 0 && ImgSavePages(strPath.GetString(), pList, nKind) == IMG_OK;
    // Frees the list and the copies in it on success and failure alike.
    ImgListFree(pList);
    return bSaved;
}

// Puts the scanned pages into a new image document and brings its tab to the front. If no image
// document can be made, the pages stay in the vector and are left to the caller.
void CQuavermont4App::OpenScannedPages(std::vector<CImage>& pages)
{
    CDocTemplate* pTemplate = GetTemplateByMask(kTemplateMaskImage);
    auto* pDoc = pTemplate ? dynamic_cast<CImageDoc*>(pTemplate->OpenDocumentFile(nullptr)) : nullptr;
    if (!pDoc)
        return;
    bool bAllAdded = true;
    for (CImage& page : pages) {
        // Detach passes the image from the vector element to this loop. AddPage takes it over when
        // it returns true; when it returns false the image still belongs here and must be freed.
        TImage* pPage = page.Detach();
        if (!pPage)
            continue;
        if (!pDoc->AddPage(pPage)) {
            ImgFree(pPage);
            bAllAdded = false;
        }
    }
    // The pages are normalized only as a complete set; one refused page leaves the others as they
    // were scanned.
    if (bAllAdded)
        pDoc->NormalizePages();
    if (!pages.empty()) {
        pDoc->SetCurPage(0);
        pDoc->UpdateAllViews(nullptr);
    }
    // The pages were never read from a file, so the document is marked as changed.
    pDoc->SetModifiedFlag(TRUE);
    pDoc->SetTool(1);
    SwitchMainTab(kViewKindImage, true);
}

// Scanning commands depend on a single application flag; OnUpdateSelectScanner uses the same test,
// so the two are enabled and disabled together.
void CQuavermont4App::OnUpdateAcquire(CCmdUI* pCmdUI)
{
    pCmdUI->Enable((GetFlags() & kAppFlagScanningAvailable) != 0);
}

void CQuavermont4App::OnSelectScanner()
{
    SelectScannerSource();
}

void CQuavermont4App::OnUpdateSelectScanner(CCmdUI* pCmdUI)
{
    OnUpdateAcquire(pCmdUI);
}

// Clears bit 0x8 and keeps the others: flags of 0xB become 0x3.
void CQuavermont4App::OnScanSI()
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenDword(
            kAppSettingScanFlags, pSettings->GetHiddenDword(kAppSettingScanFlags) & ~kAppScanOwnInterface);
}

// Exact opposite of the test in OnUpdateScanUI, so one of the two radio items is marked at any
// time. Without settings it is this one.
void CQuavermont4App::OnUpdateScanSI(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio((AppScanFlags() & kAppScanOwnInterface) == 0);
}

// Sets bit 0x8 and keeps the others: flags of 0x3 become 0xB. OnAcquire then stops with a message
// instead of scanning.
void CQuavermont4App::OnScanUI()
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenDword(
            kAppSettingScanFlags, pSettings->GetHiddenDword(kAppSettingScanFlags) | kAppScanOwnInterface);
}

void CQuavermont4App::OnUpdateScanUI(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio((AppScanFlags() & kAppScanOwnInterface) != 0);
}

// The new value is stored before the documents are updated, so views that read the setting while
// redrawing get the new format. Choosing the current format again returns early and spares the
// redraw.
void CQuavermont4App::SetDisplayFormat(DWORD nSetting, int nValue)
{
    if (AppGetHiddenInt(nSetting) == nValue)
        return;
    AppSetHiddenInt(nSetting, nValue);
    UpdateAllDocuments(0, nullptr);
}

void CQuavermont4App::OnUpdateDisplayFormat(CCmdUI* pCmdUI, DWORD nSetting, int nValue)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(AppGetHiddenInt(nSetting) == nValue ? 1 : 0);
}

// For the time format 0 means SBT and 1 means ticks. The update handlers must use the same
// numbers, or the check mark would show the wrong item.
void CQuavermont4App::OnOptionsTimeFormatSBT()
{
    SetDisplayFormat(kAppSettingTimeFormat, 0);
}

void CQuavermont4App::OnUpdateOptionsTimeFormatSBT(CCmdUI* pCmdUI)
{
    OnUpdateDisplayFormat(pCmdUI, kAppSettingTimeFormat, 0);
}

void CQuavermont4App::OnOptionsTimeFormatTick()
{
    SetDisplayFormat(kAppSettingTimeFormat, 1);
}

void CQuavermont4App::OnUpdateOptionsTimeFormatTick(CCmdUI* pCmdUI)
{
    OnUpdateDisplayFormat(pCmdUI, kAppSettingTimeFormat, 1);
}

// For velocity the numbers run the other way from the menu order: numeric is 1 and percentage is
// 0, so percentage is shown as chosen when nothing is stored.
void CQuavermont4App::OnOptionsVelocityFormatNumeric()
{
    SetDisplayFormat(kAppSettingVelocityFormat, 1);
}

void CQuavermont4App::OnUpdateOptionsVelocityFormatNumeric(CCmdUI* pCmdUI)
{
    OnUpdateDisplayFormat(pCmdUI, kAppSettingVelocityFormat, 1);
}

void CQuavermont4App::OnOptionsVelocityFormatPercentage()
{
    SetDisplayFormat(kAppSettingVelocityFormat, 0);
}

void CQuavermont4App::OnUpdateOptionsVelocityFormatPercentage(CCmdUI* pCmdUI)
{
    OnUpdateDisplayFormat(pCmdUI, kAppSettingVelocityFormat, 0);
}

void CQuavermont4App::OnOptionsSettings()
{
    OnOptionsSettingsPage(-1);
}

// Returns the dialog's result, which OnOptionsSettings ignores.
int CQuavermont4App::OnOptionsSettingsPage(int nStartPage)
{
    return RunPropertiesDialog(nullptr, FALSE, nStartPage);
}

void CQuavermont4App::OnAppAbout()
{
    AppAbout();
}

void CQuavermont4App::AppAbout(CWnd* pParentWnd)
{
    CAboutDlg(FALSE, pParentWnd).DoModal();
}

// False covers a missing string, an empty one and a desktop that refused the address. True means
// only that the desktop accepted the request, not that the page was loaded.
bool CQuavermont4App::OpenUrlById(UINT nStringId)
{
    CString strAddress;
    if (!strAddress.LoadString(nStringId) || strAddress.IsEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl(strAddress.ToQString()));
}

// A desktop may have no web browser, and a build may carry no web address: a silent failure
// would leave the user thinking the command did nothing, so each says why it could not open.
void CQuavermont4App::OpenWebPage(UINT nStringId)
{
    CString strAddress;
    // The address is loaded here as well because OpenUrlById returns the same false for a missing
    // address and a failed opening, and the two need different messages.
    if (strAddress.LoadString(nStringId) && !strAddress.IsEmpty()) {
        if (!OpenUrlById(nStringId))
            ShowAppNotice(QObject::tr("The web page %1 could not be opened: no web browser answered.")
                              .arg(strAddress.ToQString()));
        return;
    }
    ShowAppNotice(
        QObject::tr("This page is not available: this build of Quavermont has no web address for it."));
}

void CQuavermont4App::OnDiscoverQuavermont()
{
    OpenWebPage(kAppHomePageString);
}

void CQuavermont4App::OnHelpQuickReferenceGuideOnline()
{
    OpenWebPage(kAppQuickReferencePageString);
}

void CQuavermont4App::OnHelpOnline()
{
    OpenWebPage(kAppOnlineManualPageString);
}

// Looks for the address itself first, so that a missing one brings up the text about system
// packages instead of the general notice from OpenWebPage.
void CQuavermont4App::OnHelpUpdates()
{
    CString strAddress;
    if (strAddress.LoadString(kAppUpdatesPageString) && !strAddress.IsEmpty()) {
        OpenWebPage(kAppUpdatesPageString);
        return;
    }
    ShowAppNotice(QObject::tr("Checking for updates is not available: this build of Quavermont has no "
                              "updates server. Updates come with your system's packages."));
}

void CQuavermont4App::OnHelpUsingQuavermontOnline()
{
    CDownloadManualDlg dialog(m_pMainWnd);
    if (dialog.DoModal() == IDOK)
        OpenWebPage(kAppOnlineManualPageString);
}

void CQuavermont4App::OnAudioMidiSetup()
{
    // The set-up tool is started by a script, which this system cannot run: each step of the
    // runner says "Not implemented yet." and nothing else happens.
    CScriptRunner runner(this);
    runner.Run("tell application \"Audio MIDI Setup\" to activate");
}

CString CQuavermont4App::GetManualsFolder() const
{
    return m_strProgramFolder + kAppManualsFolder;
}

// The result tells whether the file exists, not whether it was opened. False makes the callers
// show their "not found" notice; true also covers a failed opening, which has been reported here
// already, so the user never gets two notices.
bool CQuavermont4App::TryToOpenManual(const CString& strFileName)
{
    if (strFileName.IsEmpty())
        return false;
    const QString path = (GetManualsFolder() + strFileName).ToQString();
    if (!QFileInfo(path).isFile())
        return false;
    // The two calls raise and lower the wait cursor and must stay paired, so no return may be
    // placed between them.
    AfxDoWaitCursor(1);
    const bool bOpened = OpenDesktopFile(path);
    AfxDoWaitCursor(-1);
    // Found but not opened means no PDF viewer is installed; say so rather than do nothing.
    if (!bOpened)
        ShowAppNotice(QObject::tr("%1 could not be opened: no program for PDF files answered.").arg(path));
    return true;
}

bool CQuavermont4App::OpenDesktopFile(const QString& strPath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
}

// Takes the German name when the language id is 42 and the English one otherwise, also when there
// is no language manager. "{edition}_User_Guide.pdf" becomes "Quavermont_User_Guide.pdf".
CString CQuavermont4App::GetManualFileName(const char* lpszEnglish, const char* lpszGerman) const
{
    const CLanguageManager* pLanguages = qm::GetLanguageManager();
    CString name(pLanguages && pLanguages->GetLanguageId() == 42 ? lpszGerman : lpszEnglish);
    name.Replace("{edition}", kAppEdition);
    return name;
}

void CQuavermont4App::OnHelpUsingQuavermontOffline()
{
    // The "#" in the notice is replaced by the folder that was searched, so the user can see where
    // the manual is expected.
    if (!TryToOpenManual(GetManualFileName("{edition}_User_Guide.pdf", "{edition}_Benutzerhandbuch.pdf")))
        ShowAppNotice(QString::fromUtf8("Manual not found in # directory")
                          .replace(QLatin1Char('#'), GetManualsFolder().ToQString()));
}

void CQuavermont4App::OnQuickKeysMap()
{
    if (!TryToOpenManual(GetManualFileName("{edition}_Quick-keys_Map.pdf", "{edition}_Tastenkuerzel.pdf")))
        ShowAppNotice(QString::fromUtf8("Quick-keys Map PDF not found in # directory")
                          .replace(QLatin1Char('#'), GetManualsFolder().ToQString()));
}

void CQuavermont4App::OnHelpQuickReferenceGuideOffline()
{
    CString name;
    if (!name.LoadString(kAppQuickReferenceNameString) || !TryToOpenManual(name))
        ShowAppNotice(QString::fromUtf8("Quick Reference Manual not found"));
}

// The main window may not exist yet or any more; the box is then shown without a parent.
void CQuavermont4App::ShowAppNotice(const QString& strText)
{
    MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr, strText.toUtf8().constData(),
        ShellProgramName(), MB_ICONINFORMATION);
}

int CQuavermont4App::AskResetToFactorySettings()
{
    return MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr,
        "This will reset all your preferences to default settings.\n\nAre you sure you want to proceed?",
        kAppResetCaption, MB_OKCANCEL | MB_ICONEXCLAMATION);
}

// Clears nothing by itself: it leaves a mark in the profile and asks for a restart. The clearing
// is done by HandleResetToFactorySettings.
void CQuavermont4App::OnResetToFactorySettings()
{
    if (AskResetToFactorySettings() == IDCANCEL)
        return;
    WriteProfileInt(kAppResetSection, kAppResetSection, 1);
    MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr,
        "You must restart the application for the changes to take effect.", kAppResetCaption,
        MB_ICONINFORMATION);
}

// The preferences are cleared last, so anything the language change writes to them is removed too.
void CQuavermont4App::HandleResetToFactorySettings()
{
    m_languageManager.SetLanguage(0);
    CMacPreferences(GetRegistryKey(), GetProfileName()).ClearAll();
}

void CQuavermont4App::OnDevelopmentBuild()
{
    MessageBox(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr,
        "This build is ONLY for development purposes. PLEASE DO NOT MAKE IT PUBLIC AVAILABLE!",
        "Development Build", MB_ICONEXCLAMATION);
}

// May be called repeatedly and from several threads: call_once makes sure that the registration
// function is added a single time.
void EnsureApplicationCommands()
{
    static std::once_flag s_once;
    std::call_once(s_once,
        [] { QMQtActionManager::AddRegistration(kRegisterApplication, &CQuavermont4App::RegisterCommands); });
}

} // namespace qm
