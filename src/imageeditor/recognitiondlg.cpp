/*
 * Runs the dialog in which the user gathers image pages, orders them and starts their recognition.
 * Each list row points to a CRecogItem, either a page or a group with pages of its own, and owns
 * it until OnOK hands it to the result list or it is deleted. AddFile brings files in, converting
 * a PDF to TIFF first and adding a row per page. Handlers that change rows or selection finish
 * with UpdateControls, which works out from the rows what is enabled. Options are loaded when the
 * dialog opens and saved on both ways out.
 */
#include "imageeditor/recognitiondlg.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/partnamedlg.h"
#include "framework/windows/checkedmessagebox.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/pdfconversion.h"
#include "recognition/run/recogitem.h"

#include "framework/controls/tabctrl.h"
#include "framework/core/controlnotify.h"
#include "framework/core/globals.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/messagebox.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/winapp.h"
#include "imaging/gear.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

// StampControlIds gives these ids to the Qt widgets; the message map, GetDlgItem and the data
// exchange then find the widgets by them.
enum : UINT {
    IDC_ADD_FILES = 1024,
    IDC_REMOVE_FILES = 1025,
    IDC_MOVE_UP = 1026,
    IDC_MOVE_DOWN = 1027,
    IDC_SAVE_AS = 1028,
    IDC_GROUP = 1029,
    IDC_ABOUT = 1031,
    IDC_SELECT = 1040,
    IDC_TEXT = 1041,
    IDC_FINGERINGS = 1042,
    IDC_TUPLETS = 1043,
    IDC_HYMNAL_FONTS = 1046,
    IDC_PEDALS = 1048,
    IDC_BOWINGS = 1049,
    IDC_LYRICS = 1051,
    IDC_OSSIAS = 1055,
    IDC_PREVIEW = 1088,
    IDC_FILE_LIST = 1120,
    IDC_VOICES = 1138,
    IDC_LINKING = 1139,
    IDC_FRETBOARD = 1140,
    IDC_OCR = 1141,
    IDC_NONSTANDARD_STAFF = 1158,
    IDC_TABS = 1167,
    IDC_FRETBOARD_LABEL = 1173,
    IDC_DICTIONARY = 2123,
    IDC_TRIPLETS = 2127,
    IDC_SUPPRESS_LYRICS = 2144,
    IDC_SUPPRESS_CHORDS = 2145,
    IDC_PERCUSSION = 2192,
};

// Keys under which the settings owner keeps the values. A changed number would read and write a
// different setting.
enum : DWORD {
    kSettingFretboard = 513,
    kSettingReadText = 515,
    kSettingTuplets = 517,
    kSettingHymnalFonts = 520,
    kSettingPedals = 522,
    kSettingBowings = 523,
    kSettingLinking = 524,
    kSettingVoices = 525,
    kSettingOssias = 529,
    kSettingTriplets = 533,
    kSettingPercussion = 547,
    kSettingFingerings = 8391,
    kSettingOpenConvertedPdf = 544,
    kSettingAskOpenConvertedPdf = 545,
    kSettingImageFolder = 269,
};

// IDS_FIRST_INSTRUMENT is the start of a run of strings: OnRemoveFiles adds a counter to it.
enum : UINT {
    IDS_PART_ROW = 24620,
    IDS_FIRST_INSTRUMENT = 22001,
    IDS_UNSUPPORTED_IMAGE = 63041,
    IDS_COMPRESSED_BITMAP = 63057,
    IDS_OPEN_IN_EDITOR_QUESTION = 63069,
    IDS_OPEN_IN_EDITOR_CHECK = 63070,
    IDS_OPEN_IN_EDITOR = 63071,
    IDS_OPEN_IN_EDITOR_REMINDER = 63072,
    IDS_FILE_READ_WRITE_ERROR = 61873,
};

// Upper limit for the selected rows that one command asks the list for.
constexpr int kMaxSelectedRows = 128;

// Ties a check box to its setting. LoadOptions and SaveOptions both walk the table below, so one
// new entry covers both directions.
struct CheckOption
{
    UINT nControl;
    DWORD nSetting;
};

constexpr CheckOption kCheckOptions[] = {
    { IDC_TUPLETS, kSettingTuplets },
    { IDC_TEXT, kSettingReadText },
    { IDC_FINGERINGS, kSettingFingerings },
    { IDC_TRIPLETS, kSettingTriplets },
    { IDC_PERCUSSION, kSettingPercussion },
    { IDC_HYMNAL_FONTS, kSettingHymnalFonts },
    { IDC_PEDALS, kSettingPedals },
    { IDC_BOWINGS, kSettingBowings },
    { IDC_OSSIAS, kSettingOssias },
};

// Ties a combo box to a setting that holds the index of its current entry. Reordering the entries
// in setupUi would therefore change the meaning of stored values.
struct IndexOption
{
    UINT nControl;
    DWORD nSetting;
};

constexpr IndexOption kIndexOptions[] = {
    { IDC_VOICES, kSettingVoices },
    { IDC_LINKING, kSettingLinking },
};

// The form: the tabs (page preview, options), the file list and the column of buttons.
struct RecognitionDlgForm
{
    QTabWidget* tabWidget = nullptr;
    QLabel* previewLabel = nullptr;
    QCheckBox* textCheckBox = nullptr;
    QComboBox* dictionaryComboBox = nullptr;
    QCheckBox* lyricsCheckBox = nullptr;
    QCheckBox* suppressChordCheckBox = nullptr;
    QCheckBox* suppressLyricsCheckBox = nullptr;
    QCheckBox* checkSupressFingerings = nullptr;
    QCheckBox* tupletsCheckBox = nullptr;
    QCheckBox* tripletsCheckBox = nullptr;
    QCheckBox* pedalsCheckBox = nullptr;
    QCheckBox* bowingsCheckBox = nullptr;
    QCheckBox* hymnalFontsCheckBox = nullptr;
    QCheckBox* ossiasCheckBox = nullptr;
    QCheckBox* nonstandardStaffCheckBox = nullptr;
    QCheckBox* convert4StaffToPercCheckBox = nullptr;
    QComboBox* voicesComboBox = nullptr;
    QComboBox* linkingComboBox = nullptr;
    QLabel* fretboardLabel = nullptr;
    QComboBox* fretboardComboBox = nullptr;
    QLabel* ocrLabel = nullptr;
    QComboBox* ocrComboBox = nullptr;
    QListWidget* listWidget = nullptr;
    QPushButton* addFilesButton = nullptr;
    QPushButton* removeFilesButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;
    QPushButton* saveAsButton = nullptr;
    QPushButton* groupToScorePartButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QPushButton* beginButton = nullptr;

    // Widgets get the dialog or a tab page as parent, so Qt deletes them with the window and the
    // pointers above own nothing.
    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CRecognitionDlg"));
        pDialog->setWindowTitle(QStringLiteral("Begin Recognition"));
        pDialog->resize(942, 611);
        auto* pRow = new QHBoxLayout(pDialog);

        tabWidget = new QTabWidget(pDialog);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        // Made without a parent; addTab hands the page to the tab widget. This page is added first
        // and so has index 0, which IsPreviewTabShown relies on.
        auto* pPreviewTab = new QWidget();
        pPreviewTab->setObjectName(QStringLiteral("tab_2"));
        auto* pPreviewLayout = new QVBoxLayout(pPreviewTab);
        previewLabel = new QLabel(pPreviewTab);
        previewLabel->setObjectName(QStringLiteral("previewLabel"));
        previewLabel->setMinimumSize(200, 280);
        previewLabel->setAlignment(Qt::AlignCenter);
        pPreviewLayout->addWidget(previewLabel);
        tabWidget->addTab(pPreviewTab, QStringLiteral("Preview"));

        auto* pOptionsTab = new QWidget();
        pOptionsTab->setObjectName(QStringLiteral("tab"));
        auto* pOptions = new QVBoxLayout(pOptionsTab);
        // Puts the box into the layout at once, so the order of the calls is the order on screen.
        // An indented box sits in a row of its own behind a spacer.
        auto check = [&](const char* name, const char* text, int indent = 0) {
            auto* pBox = new QCheckBox(QString::fromUtf8(text), pOptionsTab);
            pBox->setObjectName(QString::fromLatin1(name));
            if (indent > 0) {
                auto* pIndented = new QHBoxLayout();
                pIndented->addSpacing(indent);
                pIndented->addWidget(pBox);
                pOptions->addLayout(pIndented);
            } else {
                pOptions->addWidget(pBox);
            }
            return pBox;
        };
        // Fills the box but does not place it; the caller adds it to the layout or the grid.
        auto combo = [&](const char* name, std::initializer_list<const char*> items) {
            auto* pCombo = new QComboBox(pOptionsTab);
            pCombo->setObjectName(QString::fromLatin1(name));
            for (const char* item : items)
                pCombo->addItem(QString::fromUtf8(item));
            return pCombo;
        };
        auto label = [&](const char* name, const char* text) {
            auto* pLabel = new QLabel(QString::fromUtf8(text), pOptionsTab);
            pLabel->setObjectName(QString::fromLatin1(name));
            return pLabel;
        };
        textCheckBox = check("textCheckBox", "Text");
        dictionaryComboBox
            = combo("dictionaryComboBox", { "English Dictionary", "German Dictionary", "No Dictionary" });
        pOptions->addWidget(dictionaryComboBox);
        lyricsCheckBox = check("lyricsCheckBox", "Recognize lyrics outside systems");
        suppressChordCheckBox = check("suppressChordCheckBox", "Suppress Chord Symbols");
        suppressLyricsCheckBox = check("suppressLyricsCheckBox", "Suppress Lyrics");
        checkSupressFingerings = check("checkSupressFingerings", "Supress Fingerings");
        tupletsCheckBox = check("tupletsCheckBox", "Tuplets");
        tripletsCheckBox = check("tripletsCheckBox", "Limit to Triplets", 30);
        pedalsCheckBox = check("pedalsCheckBox", "Pedals");
        bowingsCheckBox = check("bowingsCheckBox", "Bowings");
        hymnalFontsCheckBox = check("hymnalFontsCheckBox", "Hymnal Fonts");
        ossiasCheckBox = check("ossiasCheckBox", "Ossias");
        nonstandardStaffCheckBox = check("nonstandardStaffCheckBox",
            "Recognize tablature, percussion\nand/or split systems (coda fragments)");
        convert4StaffToPercCheckBox
            = check("convert4StaffToPercCheckBox", "Convert 4-line staff to percussion");
        auto* pGrid = new QGridLayout();
        pGrid->addWidget(label("label", "Join Offset Voices"), 0, 0);
        voicesComboBox = combo("voicesComboBox",
            { "Exactly aligned", "Within 1/8 of a notehead", "Within 1/4 of a notehead",
                "Within 1/2 of a notehead", "Within 3/4 of a notehead" });
        pGrid->addWidget(voicesComboBox, 0, 1);
        pGrid->addWidget(label("label_2", "Part Linking"), 1, 0);
        linkingComboBox = combo("linkingComboBox", { "Add new parts to top", "Add new parts to bottom" });
        pGrid->addWidget(linkingComboBox, 1, 1);
        fretboardLabel = label("fretboardLabel", "Fretboard Strings");
        pGrid->addWidget(fretboardLabel, 2, 0);
        // The entries are the string counts themselves, and LoadOptions looks them up by text, so
        // their order may change but not their wording.
        fretboardComboBox = combo("fretboardComboBox", { "10", "8", "6", "5", "4" });
        pGrid->addWidget(fretboardComboBox, 2, 1);
        ocrLabel = label("ocrLabel", "OCR Engine");
        ocrLabel->hide();
        pGrid->addWidget(ocrLabel, 3, 0);
        ocrComboBox = combo("ocrComboBox", { "Simple OCR" });
        ocrComboBox->hide();
        pGrid->addWidget(ocrComboBox, 3, 1);
        pOptions->addLayout(pGrid);
        pOptions->addStretch(1);
        tabWidget->addTab(pOptionsTab, QStringLiteral("Options"));
        // Starting values for when no settings are available; otherwise LoadOptions sets the
        // voices index and looks for a matching string count.
        voicesComboBox->setCurrentIndex(1);
        fretboardComboBox->setCurrentIndex(2);
        QFont small = lyricsCheckBox->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        for (QCheckBox* pBox : { lyricsCheckBox, suppressChordCheckBox, suppressLyricsCheckBox,
                 checkSupressFingerings, tripletsCheckBox, convert4StaffToPercCheckBox })
            pBox->setFont(small);
        pRow->addWidget(tabWidget);

        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        pRow->addWidget(listWidget, 1);

        auto* pButtons = new QVBoxLayout();
        auto button = [&](const char* name, const char* text) {
            auto* pButton = new QPushButton(QString::fromUtf8(text), pDialog);
            pButton->setObjectName(QString::fromLatin1(name));
            // With auto-default on, a focused button would take over the Enter key from Begin
            // Recognition, the dialog's default button.
            pButton->setAutoDefault(false);
            pButtons->addWidget(pButton);
            return pButton;
        };
        addFilesButton = button("addFilesButton", "Add Files to List...");
        removeFilesButton = button("removeFilesButton", "Remove Files from List");
        moveUpButton = button("moveUpButton", "Move Up");
        moveDownButton = button("moveDownButton", "Move Down");
        saveAsButton = button("saveAsButton", "Save As...");
        groupToScorePartButton = button("groupToScorePartButton", "Group to Score-Part...");
        pButtons->addStretch(1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Vertical, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        // Carries the accept role here and gets the id IDOK in StampControlIds, by which
        // UpdateControls enables or disables it.
        beginButton = buttonBox->addButton(QStringLiteral("Begin Recognition"), QDialogButtonBox::AcceptRole);
        beginButton->setDefault(true);
        pButtons->addWidget(buttonBox);
        pRow->addLayout(pButtons);
    }

    // Must run after setupUi, which creates the widgets, and before code that looks controls up by
    // id.
    void StampControlIds()
    {
        const struct
        {
            QWidget* pWidget;
            UINT nId;
        } ids[] = {
            { tabWidget, IDC_TABS },
            { previewLabel, IDC_PREVIEW },
            { textCheckBox, IDC_TEXT },
            { dictionaryComboBox, IDC_DICTIONARY },
            { lyricsCheckBox, IDC_LYRICS },
            { suppressChordCheckBox, IDC_SUPPRESS_CHORDS },
            { suppressLyricsCheckBox, IDC_SUPPRESS_LYRICS },
            { checkSupressFingerings, IDC_FINGERINGS },
            { tupletsCheckBox, IDC_TUPLETS },
            { tripletsCheckBox, IDC_TRIPLETS },
            { pedalsCheckBox, IDC_PEDALS },
            { bowingsCheckBox, IDC_BOWINGS },
            { hymnalFontsCheckBox, IDC_HYMNAL_FONTS },
            { ossiasCheckBox, IDC_OSSIAS },
            { nonstandardStaffCheckBox, IDC_NONSTANDARD_STAFF },
            { convert4StaffToPercCheckBox, IDC_PERCUSSION },
            { voicesComboBox, IDC_VOICES },
            { linkingComboBox, IDC_LINKING },
            { fretboardLabel, IDC_FRETBOARD_LABEL },
            { fretboardComboBox, IDC_FRETBOARD },
            { ocrComboBox, IDC_OCR },
            { listWidget, IDC_FILE_LIST },
            { addFilesButton, IDC_ADD_FILES },
            { removeFilesButton, IDC_REMOVE_FILES },
            { moveUpButton, IDC_MOVE_UP },
            { moveDownButton, IDC_MOVE_DOWN },
            { saveAsButton, IDC_SAVE_AS },
            { groupToScorePartButton, IDC_GROUP },
            { beginButton, IDOK },
        };
        for (const auto& entry : ids)
            CWnd::SetControlId(entry.pWidget, entry.nId);
    }
};

IPropertiesOwner* RecognitionDlgSettings()
{
    // May be null, so each caller checks the pointer before reading or writing options.
    return GetSettingsApp();
}

bool KeysShiftAndControlDown()
{
    // GetKeyState returns a negative value while a key is held down.
    return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0;
}

// The text up to its last '.', or the whole text without one.
CString UpToLastDot(const CString& strText)
{
    // For the row text "score.tif p  2" this gives "score": the page mark stands behind the
    // extension and goes with it.
    const int nDot = strText.ReverseFind('.');
    return nDot < 0 ? strText : strText.Left(nDot);
}

CString RecognitionDlgFromQString(const QString& text)
{
    return CString(text.toUtf8().constData());
}

// The path with the extension of its file name (from the last '.') replaced.
CString WithExtension(const CString& strPath, const char* lpszExtension)
{
    const QString path = strPath.ToQString();
    const int nSlash = path.lastIndexOf('/');
    const int nDot = path.lastIndexOf('.');
    // A dot before the last slash belongs to a folder name. "/a.b/scan" with "tif" becomes
    // "/a.b/scan.tif", not "/a.tif".
    const QString stem = nDot > nSlash ? path.left(nDot) : path;
    return RecognitionDlgFromQString(stem + QLatin1Char('.') + QLatin1String(lpszExtension));
}

} // namespace

// Routes commands by control id. The Qt signals connected in the constructor reach the same
// handlers directly, so a new button needs an entry in both places to be reachable both ways.
BEGIN_MESSAGE_MAP(CRecognitionDlg, CDialog)
ON_COMMAND(IDC_ADD_FILES, OnAddFiles)
ON_COMMAND(IDC_REMOVE_FILES, OnRemoveFiles)
ON_COMMAND(IDC_MOVE_UP, OnMoveUp)
ON_COMMAND(IDC_MOVE_DOWN, OnMoveDown)
ON_COMMAND(IDC_SAVE_AS, OnSaveAs)
ON_COMMAND(IDC_GROUP, OnGroup)
ON_COMMAND(IDC_ABOUT, OnAbout)
ON_COMMAND(IDC_SELECT, OnSelChange)
ON_COMMAND(IDC_TEXT, UpdateControls)
ON_COMMAND(IDC_TUPLETS, UpdateControls)
ON_COMMAND(IDC_NONSTANDARD_STAFF, UpdateControls)
ON_CONTROL(LBN_SELCHANGE, IDC_FILE_LIST, OnSelChange)
ON_CONTROL(LBN_DBLCLK, IDC_FILE_LIST, OnListDblClk)
ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, OnTabSelChange)
END_MESSAGE_MAP()

CRecognitionDlg::CRecognitionDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // The widgets are made when this factory runs, not while the constructor registers it.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<RecognitionDlgForm>(this);
        RecognitionDlgForm* pForm = pWindow->GetFormUi<RecognitionDlgForm>();
        if (!pForm)
            return pWindow;
        pForm->StampControlIds();
        const struct
        {
            QPushButton* pButton;
            void (CRecognitionDlg::*handler)();
            const char* name;
        } buttons[] = {
            { pForm->addFilesButton, &CRecognitionDlg::OnAddFiles, "OnAddFiles" },
            { pForm->removeFilesButton, &CRecognitionDlg::OnRemoveFiles, "OnRemoveFiles" },
            { pForm->moveUpButton, &CRecognitionDlg::OnMoveUp, "OnMoveUp" },
            { pForm->moveDownButton, &CRecognitionDlg::OnMoveDown, "OnMoveDown" },
            { pForm->saveAsButton, &CRecognitionDlg::OnSaveAs, "OnSaveAs" },
            { pForm->groupToScorePartButton, &CRecognitionDlg::OnGroup, "OnGroup" },
        };
        for (const auto& entry : buttons) {
            // The slot outlives the local table, so it captures a copy of the member pointer and
            // not a reference to the entry.
            auto handler = entry.handler;
            QObject::connect(entry.pButton, &QPushButton::clicked, this,
                GuardedSlot(entry.name, [this, handler] { (this->*handler)(); }));
        }
        // These three boxes decide whether other boxes are enabled. The clicked signal reports the
        // user's clicks and not changes made by code, which is why OnInitDialog calls
        // UpdateControls itself after loading the options.
        for (QCheckBox* pBox :
            { pForm->textCheckBox, pForm->tupletsCheckBox, pForm->nonstandardStaffCheckBox })
            QObject::connect(
                pBox, &QCheckBox::clicked, this, GuardedSlot("UpdateControls", [this] { UpdateControls(); }));
        QObject::connect(pForm->listWidget, &QListWidget::itemSelectionChanged, this,
            GuardedSlot("OnSelChange", [this] { OnSelChange(); }));
        QObject::connect(pForm->listWidget, &QListWidget::itemDoubleClicked, this,
            GuardedSlot("OnListDblClk", [this] { OnListDblClk(); }));
        QObject::connect(pForm->tabWidget, &QTabWidget::currentChanged, this,
            GuardedSlot("OnTabChange", [this] { OnTabChange(); }));
        return pWindow;
    });
}

CRecognitionDlg::~CRecognitionDlg()
{
    // Called in this destructor because the class's own overrides and members still exist here;
    // from a base destructor a virtual call would no longer reach this DestroyWindow.
    DestroyOnDelete();
}

namespace {

CRecognitionDlg::TestAnswer& RecognitionDlgTestAnswer()
{
    // One answer for the whole program, shared by all instances of the dialog.
    static CRecognitionDlg::TestAnswer answer;
    return answer;
}

} // namespace

CRecognitionDlg::TestAnswer CRecognitionDlg::SetAnswerForTests(TestAnswer answer)
{
    // The old answer is handed back so that a test can put it in place again when it is done.
    TestAnswer previous = std::move(RecognitionDlgTestAnswer());
    RecognitionDlgTestAnswer() = std::move(answer);
    return previous;
}

INT_PTR CRecognitionDlg::DoModal()
{
    // An installed answer takes the place of the modal dialog and may fill the result list.
    // Without a result list it works on a scratch list that ends with the call.
    if (const TestAnswer& answer = RecognitionDlgTestAnswer()) {
        CRecogList scratch;
        return answer(m_pRecogList ? *m_pRecogList : scratch);
    }
    return CDialog::DoModal();
}

BOOL CRecognitionDlg::DestroyWindow()
{
    // Rows own their entries until Begin Recognition moves them out.
    if (m_listFiles.GetSafeHwnd())
        DeleteAllRows();
    // After OnOK or OnCancel the list is already empty, so an entry is not deleted twice.
    return CDialog::DestroyWindow();
}

void CRecognitionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_FILE_LIST), m_listFiles);
    DDX_Control(pDX, int(IDC_PREVIEW), m_preview);
    // Bound to the same label as m_preview: OnRemoveFiles sets this text and shows it through
    // UpdateData.
    DDX_Text(pDX, int(IDC_PREVIEW), m_strPreviewText);
    DDX_Control(pDX, int(IDC_FRETBOARD_LABEL), m_fretboardLabel);
}

BOOL CRecognitionDlg::OnInitDialog()
{
    // Cleared here so that the same object can be shown again after it was closed.
    m_bEnded = false;
    CDialog::OnInitDialog();
    // The file list keeps the sorting style bit (LBS_SORT) clear: this framework's list box would
    // sort appended rows by name, and the pages must be recognised in the order the user gives.
    LoadOptions();
    // Needs the loaded options, since the state of some boxes depends on whether others are
    // checked.
    UpdateControls();
    QMQtDialog* pWindow = GetDialogWidget();
    if (auto* pForm = pWindow ? pWindow->GetFormUi<RecognitionDlgForm>() : nullptr) {
        // Selects the options tab without triggering OnTabChange; the preview control is hidden by
        // hand below instead.
        QSignalBlocker blocker(pForm->tabWidget);
        pForm->tabWidget->setCurrentIndex(1);
    }
    if (CWnd* pPreview = GetDlgItem(int(IDC_PREVIEW)))
        pPreview->ShowWindow(SW_HIDE);
    if (CWnd* pGroup = GetDlgItem(int(IDC_GROUP)))
        pGroup->ShowWindow(SW_HIDE);
    // An image named in the global variable is put into the list at the start, as if the user had
    // added it.
    if (!g_strRecognitionImage.IsEmpty()) {
        AddFile(g_strRecognitionImage);
        UpdateControls();
    }
    return TRUE;
}

QComboBox* CRecognitionDlg::ComboBox(UINT nId)
{
    CWnd* pWnd = GetDlgItem(int(nId));
    // Null when the control does not exist or is not a combo box, which the callers check.
    return pWnd ? qobject_cast<QComboBox*>(pWnd->GetSafeHwnd()) : nullptr;
}

CRecogItem* CRecognitionDlg::GetRowItem(int nRow) const
{
    // The list keeps untyped pointers; InsertRow is where they are attached to a row.
    return static_cast<CRecogItem*>(m_listFiles.GetItemDataPtr(nRow));
}

std::vector<int> CRecognitionDlg::GetSelectedRows() const
{
    std::vector<int> rows(kMaxSelectedRows);
    // A negative count from the list becomes an empty selection. Callers take front() and back()
    // as the topmost and lowest selected row and walk backwards to delete, so they rely on
    // ascending order.
    rows.resize(std::size_t(std::max(m_listFiles.GetSelItems(kMaxSelectedRows, rows.data()), 0)));
    return rows;
}

// Combines the kinds found as bits: no rows give 0 and a mixture has both bits set. Comparing the
// result with kPageRows thus asks for at least one page and no group.
int CRecognitionDlg::KindsOfRows(const std::vector<int>& rows) const
{
    int nKinds = 0;
    for (int nRow : rows) {
        if (const CRecogItem* pItem = GetRowItem(nRow))
            nKinds |= pItem->IsGroup() ? kGroupRows : kPageRows;
    }
    return nKinds;
}

int CRecognitionDlg::KindsOfAllRows() const
{
    std::vector<int> rows(std::size_t(std::max(m_listFiles.GetCount(), 0)));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return KindsOfRows(rows);
}

CString CRecognitionDlg::PageRowText(const CString& strPath, int nPage, int nPageCount)
{
    CString text = RecognitionDlgFromQString(QFileInfo(strPath.ToQString()).fileName());
    // A file with one page shows its bare name; page 3 of 12 in "/scans/a.tif" shows as "a.tif p
    // 3".
    if (nPageCount > 1) {
        CString page;
        page.Format(" p %2d", nPage);
        text += page;
    }
    return text;
}

// Takes ownership of the item: it goes to the new row, or is deleted if the list refuses the row.
// AddFile passes -1 to append.
void CRecognitionDlg::InsertRow(int nRow, const CString& strText, CRecogItem* pItem)
{
    const int nIndex = m_listFiles.InsertString(nRow, strText.GetString());
    if (nIndex >= 0)
        m_listFiles.SetItemDataPtr(nIndex, pItem);
    else
        delete pItem;
}

void CRecognitionDlg::DeleteAllRows()
{
    // The items go first, because the rows hold the pointers needed to delete them and
    // ResetContent does not free the items.
    for (int nRow = 0; nRow < m_listFiles.GetCount(); ++nRow)
        delete GetRowItem(nRow);
    m_listFiles.ResetContent();
}

void CRecognitionDlg::SelectOnly(int nRow)
{
    // Index -1 addresses all rows, so this clears the selection. With a negative nRow nothing is
    // selected afterwards.
    m_listFiles.SetSel(-1, FALSE);
    if (nRow >= 0)
        m_listFiles.SetSel(nRow, TRUE);
}

// Exchanges two neighbouring rows by moving the lower one above the upper: A, B at rows 3 and 4
// become B, A. Rows further apart would shift those between them instead. The item pointer travels
// with its list entry.
void CRecognitionDlg::SwapRows(int nFirst, int nSecond)
{
    QListWidget* pList = m_listFiles.GetListWidget();
    if (!pList)
        return;
    const int nUpper = std::min(nFirst, nSecond);
    const int nLower = std::max(nFirst, nSecond);
    // Read before the move, because taking an entry out of the list can change the selection; it
    // is set again below with the two states exchanged.
    const BOOL bUpperSelected = m_listFiles.GetSel(nUpper) > 0;
    const BOOL bLowerSelected = m_listFiles.GetSel(nLower) > 0;
    {
        // Keeps OnSelChange from running while the entry is out of the list.
        const QSignalBlocker blocker(pList);
        pList->insertItem(nUpper, pList->takeItem(nLower));
    }
    m_listFiles.SetSel(nUpper, bLowerSelected);
    m_listFiles.SetSel(nLower, bUpperSelected);
}

// Returns the number of rows added. The result is 0 when a PDF was not converted or went to the
// editor instead, and the library's status or -1 when the pages could not be counted.
int CRecognitionDlg::AddFile(const CString& strPath)
{
    CString strFile = strPath;
    const int nDot = strFile.ReverseFind('.');
    if (nDot >= 0 && strFile.Mid(nDot + 1).CompareNoCase("pdf") == 0) {
        // The TIFF gets the PDF's path with another extension, so it stays beside the PDF and is
        // found again by the next conversion.
        const CString strTiff = WithExtension(strFile, "tif");
        if (!ConvertPdfToTiff(strFile, strTiff, DefaultPdfConversionPrompts()))
            return 0;
        bool bOpenInEditor = false;
        IPropertiesOwner* pSettings = RecognitionDlgSettings();
        // The first setting opens the editor without asking. Otherwise the second one decides
        // whether the user is asked, and with both off the TIFF simply joins the list.
        if (pSettings && pSettings->GetHiddenBool(kSettingOpenConvertedPdf)) {
            bOpenInEditor = true;
        } else if (pSettings && pSettings->GetHiddenBool(kSettingAskOpenConvertedPdf)) {
            CCheckedMessageBox box(this);
            const int nAnswer = box.DoMessageBoxIds(IDS_OPEN_IN_EDITOR, IDS_OPEN_IN_EDITOR_QUESTION,
                IDS_OPEN_IN_EDITOR_CHECK, MB_YESNO | MB_ICONQUESTION, 0);
            // With the box ticked the answer becomes the stored choice and the question is
            // switched off. After an answer other than Yes a further message is shown.
            if (box.m_nCheck) {
                pSettings->SetHiddenBool(kSettingOpenConvertedPdf, nAnswer == IDYES);
                pSettings->SetHiddenBool(kSettingAskOpenConvertedPdf, false);
                if (nAnswer != IDYES)
                    MessageBox(GetResourceString(IDS_OPEN_IN_EDITOR_REMINDER).GetString(),
                        GetResourceString(IDS_OPEN_IN_EDITOR).GetString(), MB_ICONINFORMATION);
            }
            bOpenInEditor = nAnswer == IDYES;
        }
        if (bOpenInEditor) {
            if (CWinApp* pApp = AfxGetApp())
                pApp->OpenDocumentFile(strTiff.GetString());
            // Opening the editor ends the dialog and deletes its rows, so no row may be added
            // after this; m_bEnded tells OnAddFiles.
            OnCancel();
            return 0;
        }
        // From here on the converted file is handled like an image the user picked.
        strFile = strTiff;
    }
    int nCount = 0;
    const int nStatus = GetImageFilePageCount(strFile.GetString(), &nCount);
    if (nStatus != 0 || nCount <= 0) {
        const UINT nMessage = nStatus == GEAR_COMPRESSED_BMP ? IDS_COMPRESSED_BITMAP : IDS_UNSUPPORTED_IMAGE;
        MessageBox(GetResourceString(nMessage).GetString(), strFile.GetString(), MB_ICONEXCLAMATION);
        return nStatus != 0 ? nStatus : -1;
    }
    // Pages count from 1 and are appended in file order, which is also the order of recognition
    // unless the user moves them.
    for (int nPage = 1; nPage <= nCount; ++nPage)
        InsertRow(-1, PageRowText(strFile, nPage, nCount), new CRecogItem(strFile, nPage));
    return nCount;
}

// Works out the state afresh from the rows, the selection and the check boxes, so it can be called
// after any change and repeated without harm.
void CRecognitionDlg::UpdateControls()
{
    const std::vector<int> selected = GetSelectedRows();
    const int nRows = m_listFiles.GetCount();
    auto enable = [this](UINT nId, bool bEnable) {
        if (CWnd* pWnd = GetDlgItem(int(nId)))
            pWnd->EnableWindow(bEnable ? TRUE : FALSE);
    };
    const bool bAny = !selected.empty();
    enable(IDC_REMOVE_FILES, bAny);
    // If the top row is selected the block cannot move up; likewise the last row stops it from
    // moving down.
    enable(IDC_MOVE_UP, bAny && selected.front() != 0);
    enable(IDC_MOVE_DOWN, bAny && selected.back() != nRows - 1);
    enable(IDC_SAVE_AS, nRows > 0);
    // A group cannot hold another group, so one selected group row is enough to disable this.
    enable(IDC_GROUP, bAny && KindsOfRows(selected) == kPageRows);
    const int nKinds = KindsOfAllRows();
    // Rows must be all pages or all groups. An empty list gives kind 0 and a mixture both bits,
    // and either keeps the button disabled.
    enable(IDOK, nKinds == kPageRows || (nKinds == kGroupRows && nRows > 0));
    // Fingerings depend on the text option, as triplets depend on tuplets below.
    enable(IDC_FINGERINGS, IsDlgButtonChecked(int(IDC_TEXT)) != 0);
    enable(IDC_LYRICS, false);
    enable(IDC_SUPPRESS_LYRICS, false);
    enable(IDC_SUPPRESS_CHORDS, false);
    enable(IDC_DICTIONARY, false);
    if (QComboBox* pDictionary = ComboBox(IDC_DICTIONARY))
        pDictionary->setCurrentIndex(pDictionary->count() - 1);
    enable(IDC_NONSTANDARD_STAFF, false);
    // Depends on whether the box above is checked; that the box itself is disabled makes no
    // difference.
    enable(IDC_PERCUSSION, IsDlgButtonChecked(int(IDC_NONSTANDARD_STAFF)) != 0);
    enable(IDC_TRIPLETS, IsDlgButtonChecked(int(IDC_TUPLETS)) != 0);
}

void CRecognitionDlg::LoadOptions()
{
    IPropertiesOwner* pSettings = RecognitionDlgSettings();
    if (!pSettings)
        return;
    for (const CheckOption& option : kCheckOptions)
        CheckDlgButton(int(option.nControl), pSettings->GetHiddenBool(option.nSetting) ? 1 : 0);
    for (const IndexOption& option : kIndexOptions) {
        if (QComboBox* pCombo = ComboBox(option.nControl))
            pCombo->setCurrentIndex(pSettings->GetHiddenInt(option.nSetting));
    }
    const int nStrings = pSettings->GetHiddenInt(kSettingFretboard);
    if (QComboBox* pFretboard = ComboBox(IDC_FRETBOARD)) {
        // This setting holds the string count, not an index: 6 finds the entry "6" at index 2. A
        // count without an entry, such as 7, leaves the current choice.
        const int nIndex = pFretboard->findText(QString::number(nStrings));
        if (nIndex >= 0)
            pFretboard->setCurrentIndex(nIndex);
        // A count below 1 disables both the box and its label.
        pFretboard->setEnabled(nStrings >= 1);
    }
    m_fretboardLabel.EnableWindow(nStrings >= 1 ? TRUE : FALSE);
}

void CRecognitionDlg::SaveOptions()
{
    IPropertiesOwner* pSettings = RecognitionDlgSettings();
    // The values are read from the controls, so nothing can be saved without a window.
    if (!pSettings || !m_hWnd)
        return;
    for (const CheckOption& option : kCheckOptions)
        pSettings->SetHiddenBool(option.nSetting, IsDlgButtonChecked(int(option.nControl)) != 0);
    for (const IndexOption& option : kIndexOptions) {
        if (QComboBox* pCombo = ComboBox(option.nControl))
            pSettings->SetHiddenInt(option.nSetting, pCombo->currentIndex());
    }
    // A stored count below 1 stands for the disabled box and must stay; writing the shown entry
    // would enable it next time.
    if (pSettings->GetHiddenInt(kSettingFretboard) >= 1) {
        if (QComboBox* pFretboard = ComboBox(IDC_FRETBOARD))
            pSettings->SetHiddenInt(kSettingFretboard, pFretboard->currentText().toInt());
    }
}

void CRecognitionDlg::OnAddFiles()
{
    QString folder;
    // With Shift and Control held the remembered folder is not used and the file dialog gets an
    // empty path.
    if (KeysShiftAndControlDown())
        MessageBeep(0);
    else if (IPropertiesOwner* pSettings = RecognitionDlgSettings())
        folder = pSettings->GetHiddenString(kSettingImageFolder).ToQString();
    const QStringList files = GetOpenFileNamesDlg(kFileTypeAll | kFileTypeImage, kFileTypeImage, folder);
    for (const QString& file : files) {
        const CString strPath = RecognitionDlgFromQString(file);
        if (AddFile(strPath) >= 0) {
            if (CWinApp* pApp = AfxGetApp())
                pApp->AddToRecentFileList(strPath.GetString());
        }
        // AddFile may have closed the dialog by opening a PDF's pages in the editor. The remaining
        // files are then dropped, and the controls and the folder setting are left alone.
        if (m_bEnded)
            return;
    }
    UpdateControls();
    if (!files.isEmpty()) {
        if (IPropertiesOwner* pSettings = RecognitionDlgSettings())
            pSettings->SetHiddenString(
                kSettingImageFolder, RecognitionDlgFromQString(QFileInfo(files.front()).absolutePath()));
    }
}

void CRecognitionDlg::OnRemoveFiles()
{
    // With both keys held nothing is removed: the preview label shows the next string of the run,
    // one further at each press.
    if (KeysShiftAndControlDown()) {
        MessageBeep(0);
        m_strPreviewText = GetResourceString(UINT(IDS_FIRST_INSTRUMENT + m_nPressCount));
        ++m_nPressCount;
        UpdateData(FALSE);
        return;
    }
    const std::vector<int> selected = GetSelectedRows();
    // From the bottom up, so that deleting a row does not shift those still to be deleted: of rows
    // 2 and 5, 5 goes first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        delete GetRowItem(*it);
        m_listFiles.DeleteString(UINT(*it));
    }
    if (!selected.empty()) {
        const int nCount = m_listFiles.GetCount();
        // Selects the row that moved into the place of the first removed one, or the last row.
        // Removing 3 and 4 of five rows selects row 2; an emptied list gives -1 and no selection.
        SelectOnly(selected.front() < nCount ? selected.front() : nCount - 1);
    }
    OnSelChange();
}

void CRecognitionDlg::OnMoveUp()
{
    // From the top down, so a selected block keeps its order. With C and D selected in A B C D,
    // the first swap gives A C B D and the second A C D B.
    for (int nRow : GetSelectedRows()) {
        // Row 0 comes first if it is selected, so the whole selection then stays where it is.
        if (nRow == 0)
            break;
        SwapRows(nRow - 1, nRow);
    }
    UpdateControls();
}

void CRecognitionDlg::OnMoveDown()
{
    const std::vector<int> selected = GetSelectedRows();
    const int nLast = m_listFiles.GetCount() - 1;
    // The mirror image of OnMoveUp: the lowest selected row has to make room for the one above it.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it >= nLast)
            break;
        SwapRows(*it, *it + 1);
    }
    UpdateControls();
}

// Writes the pages of all rows into one file. Groups are opened up so that their pages stand in
// the place of the group row; the target is not written until each page has been loaded and
// copied.
bool CRecognitionDlg::SaveAllPages(const CString& strTarget, int nKind)
{
    std::vector<CRecogItem*> pages;
    for (int nRow = 0; nRow < m_listFiles.GetCount(); ++nRow) {
        CRecogItem* pItem = GetRowItem(nRow);
        if (pItem && pItem->IsGroup()) {
            for (int i = 0; i < pItem->m_pGroup->GetCount(); ++i)
                pages.push_back(pItem->m_pGroup->GetAt(i));
        } else if (pItem) {
            pages.push_back(pItem);
        }
    }
    // The image list is freed on every return, including the failures in the loop.
    std::unique_ptr<TImageList, void (*)(TImageList*)> pList(ImgListNew(), &ImgListFree);
    if (!pList || pages.empty())
        return false;
    auto fail = [this](const CString& strFile) {
        CString text;
        AfxFormatString1(text, IDS_FILE_READ_WRITE_ERROR, strFile.GetString());
        MessageBox(text.GetString(), nullptr, MB_ICONEXCLAMATION);
        return false;
    };
    for (CRecogItem* pPage : pages) {
        const bool bLoaded = pPage->LoadImages(false);
        TImage copy {};
        const bool bCopied = bLoaded && ImgCopy(&copy, pPage->m_gearFile.m_pPage) == IMG_OK;
        // The loaded page is freed right after copying, so it is not held in memory twice while
        // the list grows.
        pPage->m_gearFile.FreeImages();
        if (!bCopied)
            return fail(pPage->m_strFile);
        // Pages are held with paper as set bits; the file stores ink as set bits.
        ImgInvert(&copy);
        if (AddImage(pList.get(), &copy) != IMG_OK) {
            // A block that the list did not accept still has to be freed here; an accepted one is
            // left to the list.
            ImgFreeBlock(&copy);
            return fail(pPage->m_strFile);
        }
    }
    if (ImgSavePages(strTarget.GetString(), pList.get(), nKind) != IMG_OK)
        return fail(strTarget);
    return true;
}

void CRecognitionDlg::OnSaveAs()
{
    unsigned nFilter = kFileTypeTiffG4;
    const QString chosen = GetSaveFileNameDlg(
        kFileTypeTiffUncompressed | kFileTypeTiffG4, kFileTypeTiffG4, QString(), &nFilter);
    if (chosen.isEmpty())
        return;
    // The extension is replaced by "tif" whatever the user typed, and the same path is used for
    // writing, adding and the recent files.
    const CString strTarget = WithExtension(RecognitionDlgFromQString(chosen), "tif");
    const int nKind = nFilter == kFileTypeTiffUncompressed ? IMG_KIND_TIFF_NONE : IMG_KIND_TIFF_G4;
    if (!SaveAllPages(strTarget, nKind))
        return;
    // Runs after a successful save, since the old rows would otherwise be lost. The list then
    // shows the new file page by page, so groups are gone.
    DeleteAllRows();
    AddFile(strTarget);
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(strTarget.GetString());
    OnSelChange();
}

void CRecognitionDlg::OnGroup()
{
    const std::vector<int> selected = GetSelectedRows();
    // Tests the same condition as the button's state, because the command can also arrive by its
    // id.
    if (selected.empty() || KindsOfRows(selected) != kPageRows)
        return;
    CPartNameDlg dialog(this);
    CString strFirst;
    m_listFiles.GetText(selected.front(), strFirst);
    // Suggests the first selected row's name without extension and page mark.
    dialog.m_strName = UpToLastDot(strFirst);
    if (dialog.DoModal() != IDOK)
        return;
    auto* pGroup = new CRecogItem(dialog.m_strName, 0, new CRecogList);
    // The group takes the pointers before the rows go. DeleteString below removes the rows without
    // deleting the items, so they pass from the rows to the group.
    for (int nRow : selected)
        pGroup->m_pGroup->AddTail(GetRowItem(nRow));
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_listFiles.DeleteString(UINT(*it));
    // Only rows from the first selected one onwards were removed, so this index is still valid and
    // the group appears where its first page stood.
    InsertRow(selected.front(), GetResourceString(IDS_PART_ROW) + dialog.m_strName, pGroup);
    SelectOnly(selected.front());
    UpdateControls();
}

bool CRecognitionDlg::IsPreviewTabShown() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    auto* pForm = pWindow ? pWindow->GetFormUi<RecognitionDlgForm>() : nullptr;
    return pForm && pForm->tabWidget->currentIndex() == 0;
}

// Shows a page row; a negative row or a group clears the picture through the null path.
void CRecognitionDlg::PreviewRow(int nRow)
{
    const CRecogItem* pItem = nRow >= 0 ? GetRowItem(nRow) : nullptr;
    if (pItem && !pItem->IsGroup())
        m_preview.LoadImageFile(pItem->m_strFile.GetString(), pItem->m_nPage);
    else
        m_preview.LoadImageFile(nullptr, 0);
}

void CRecognitionDlg::OnSelChange()
{
    const std::vector<int> selected = GetSelectedRows();
    const bool bOnePage = selected.size() == 1 && KindsOfRows(selected) == kPageRows;
    // A page is loaded only while its tab is visible, which spares reading the file otherwise; -1
    // clears the old picture.
    PreviewRow(IsPreviewTabShown() && bOnePage ? selected.front() : -1);
    UpdateControls();
}

void CRecognitionDlg::OnListDblClk()
{
    // Does not ask which tab is shown, so the picture is prepared even behind the options.
    PreviewRow(m_listFiles.GetCurSel());
}

void CRecognitionDlg::OnTabChange()
{
    CWnd* pPreview = GetDlgItem(int(IDC_PREVIEW));
    if (!IsPreviewTabShown()) {
        if (pPreview)
            pPreview->ShowWindow(SW_HIDE);
        return;
    }
    if (pPreview)
        pPreview->ShowWindow(SW_SHOW);
    const std::vector<int> selected = GetSelectedRows();
    // Selections made on the other tab loaded no picture, so the page is loaded now.
    PreviewRow(selected.size() == 1 ? selected.front() : -1);
}

void CRecognitionDlg::OnTabSelChange(NMHDR* /*pNotify*/, LRESULT* pResult)
{
    OnTabChange();
    if (pResult)
        *pResult = 0;
}

void CRecognitionDlg::OnAbout()
{
    CAboutDlg dialog(FALSE, this);
    dialog.DoModal();
}

// Empties the rows into the result list as a flat sequence in which a heading entry stands before
// its pages, then saves the options and closes the dialog.
void CRecognitionDlg::OnOK()
{
    const int nKinds = KindsOfAllRows();
    const int nRows = m_listFiles.GetCount();
    // Repeats the rule behind the button's state, so that a list which is empty or mixes pages and
    // groups cannot be accepted in another way.
    if (nRows == 0 || (nKinds != kGroupRows && nKinds != kPageRows)) {
        UpdateControls();
        return;
    }
    // Pointers and first row text are fetched now, because ResetContent takes both away.
    std::vector<CRecogItem*> items;
    for (int nRow = 0; nRow < nRows; ++nRow)
        items.push_back(GetRowItem(nRow));
    CString strFirstRow;
    m_listFiles.GetText(0, strFirstRow);
    // The entries leave the rows; from here the result list owns them.
    m_listFiles.ResetContent();
    // Without a list from the caller the entries go into a temporary one, so they still have an
    // owner until the function returns.
    std::unique_ptr<CRecogList> pDiscard;
    CRecogList* pResult = m_pRecogList;
    if (!pResult) {
        pDiscard = std::make_unique<CRecogList>();
        pResult = pDiscard.get();
    }
    if (nKinds == kGroupRows) {
        // Each group entry is followed by its own pages. Group A with two pages and B with one
        // give five entries: A, its two pages, B, its page.
        for (CRecogItem* pGroup : items) {
            pResult->AddTail(pGroup);
            while (!pGroup->m_pGroup->IsEmpty())
                pResult->AddTail(pGroup->m_pGroup->RemoveAt(0).release());
        }
    } else {
        // Loose pages get a heading made from the first row's name: two pages of "score.tif" give
        // "score", page 1, page 2.
        pResult->AddTail(new CRecogItem(UpToLastDot(strFirstRow), 0, new CRecogList));
        for (CRecogItem* pPage : items)
            pResult->AddTail(pPage);
    }
    UpdateControls();
    // Comes before EndDialog because the values are read from the dialog's controls.
    SaveOptions();
    m_bEnded = true;
    EndDialog(IDOK);
}

void CRecognitionDlg::OnCancel()
{
    if (m_listFiles.GetSafeHwnd())
        DeleteAllRows();
    // Cancelling drops the files but keeps changed options, as OnOK does.
    SaveOptions();
    m_bEnded = true;
    EndDialog(IDCANCEL);
}

} // namespace qm
