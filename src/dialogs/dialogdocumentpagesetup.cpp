#include "dialogs/dialogdocumentpagesetup.h"

#include "dialogs/pagetemplatesettings.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "layout/pagepresetsfile.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Texts of the string table.
enum : UINT {
    kIdsFromRecognition = 46000,
    kIdsLooseLeaf = 46001,
    kIdsFacingWithHeader = 46004,
    kIdsPortrait = 46005,
    kIdsLandscape = 46006,
    kIdsA4 = 46007,
    kIdsLetter = 46008,
    kIdsLegal = 46009,
    kIdsFrontPage = 46013,
    kIdsPageAlignment = 46014,
    kIdsLeftPage = 46015,
    kIdsRightPage = 46016,
    kIdsPageMargins = 46017,
    kIdsPageTypes = 46018,
    kIdsAvailableLayouts = 46019,
    kIdsPageLayout = 46020,
    kIdsCustom = 46021,
    kIdsAvailableA4 = 46022,
    kIdsAvailableLetter = 46023,
    kIdsAvailableLegal = 46024,
    kIdsAvailableCustom = 46025,
    kIdsRemoveQuestion = 46026,
    kIdsTitle = 46027,
    kIdsCenterOnPage = 46032,
    kIdsNewLayout = 46034,
    kIdsCustomSeparator = 46036,
};
constexpr UINT kAllPartsCheckId = 1158;
constexpr DWORD kPaperTypeIndexSetting = 1536;

// The paper kinds with their type text and their available-layouts title.
struct TPaperText
{
    int nKind;
    UINT nTextId;
    UINT nTitleId;
};
constexpr TPaperText kPaperTexts[] = {
    { PAPER_A4, kIdsA4, kIdsAvailableA4 },
    { PAPER_LETTER, kIdsLetter, kIdsAvailableLetter },
    { PAPER_LEGAL, kIdsLegal, kIdsAvailableLegal },
    { PAPER_CUSTOM, kIdsCustom, kIdsAvailableCustom },
};

// A preset choice: its slot, label and combo, and which list entry it starts on.
struct TPresetChoice
{
    int nSlot;
    const char* labelName;
    UINT nLabelId;
    const char* comboName;
    UINT nComboId;
    const char* text;
    int nFirstEntry;
};
// In the order the choices are applied: centred, front, left, right.
constexpr TPresetChoice kPresetChoices[] = {
    { PAGE_SIDE_CENTERED, "labelCenter", 2068, "comboBoxCenter", 2049, "Center Page", 1 },
    { PAGE_SIDE_FRONT, "labelFront", 2067, "comboBoxFront", 2069, "Front Page", 0 },
    { PAGE_SIDE_LEFT, "labelLeft", 2071, "comboBoxLeft", 2070, "Left Page", 2 },
    { PAGE_SIDE_RIGHT, "labelRight", 2072, "comboBoxRight", 2073, "Right Page", 3 },
};
// Top to bottom in the page-layout group.
constexpr int kPresetRowOrder[] = { 1, 2, 3, 0 };

// Which preset choices a layout shows, by slot bit (1 << slot).
struct TLayoutChoices
{
    UINT nTextId;
    unsigned nShownSlots;
};
constexpr TLayoutChoices kLayoutChoices[] = {
    { kIdsFromRecognition, 0 },
    { kIdsCenterOnPage, 0 },
    { kIdsLooseLeaf, 1u << PAGE_SIDE_CENTERED },
    { kIdsLooseLeaf + 1, (1u << PAGE_SIDE_FRONT) | (1u << PAGE_SIDE_CENTERED) },
    { kIdsLooseLeaf + 2, (1u << PAGE_SIDE_LEFT) | (1u << PAGE_SIDE_RIGHT) },
    { kIdsFacingWithHeader, (1u << PAGE_SIDE_FRONT) | (1u << PAGE_SIDE_LEFT) | (1u << PAGE_SIDE_RIGHT) },
};

struct TGroupText
{
    const char* name;
    UINT nId;
    const char* text;
};
constexpr TGroupText kGroups[] = {
    { "groupBoxMargins", 2063, "Page Margins" },
    { "groupBoxTypes", 2064, "Page Types" },
    { "groupBoxOrientation", 2074, "Page Orientation" },
    { "groupBoxLayoutsForDocument", 2066, "Page Layout" },
    { "groupBoxAvailableLayouts", 2065, "Available Letter (8.5 x 11in.) Layouts" },
};

CString PageSetupText(UINT nId)
{
    return GetResourceString(nId);
}

QString PageSetupQText(UINT nId)
{
    return GetResourceString(nId).ToQString();
}

// The layout number of a layout text, -1 for any other text.
int PageLayoutOfText(const QString& text)
{
    if (text == PageSetupQText(kIdsFromRecognition))
        return PAGE_LAYOUT_FROM_RECOGNITION;
    if (text == PageSetupQText(kIdsCenterOnPage))
        return PAGE_LAYOUT_CENTER_ON_PAGE;
    for (int nLayout = PAGE_LAYOUT_LOOSE_LEAF; nLayout <= PAGE_LAYOUT_FACING_HEADER; ++nLayout)
        if (text == PageSetupQText(kIdsLooseLeaf + UINT(nLayout - PAGE_LAYOUT_LOOSE_LEAF)))
            return nLayout;
    return -1;
}

QString TextOfPageLayout(int nLayout)
{
    if (nLayout == PAGE_LAYOUT_CENTER_ON_PAGE)
        return PageSetupQText(kIdsCenterOnPage);
    if (nLayout >= PAGE_LAYOUT_LOOSE_LEAF && nLayout <= PAGE_LAYOUT_FACING_HEADER)
        return PageSetupQText(kIdsLooseLeaf + UINT(nLayout - PAGE_LAYOUT_LOOSE_LEAF));
    return nLayout == PAGE_LAYOUT_FROM_RECOGNITION ? PageSetupQText(kIdsFromRecognition) : QString();
}

const TPaperText* PaperKindOfText(const QString& text)
{
    for (const TPaperText& paper : kPaperTexts)
        if (text == PageSetupQText(paper.nTextId))
            return &paper;
    return nullptr;
}

int PageOrientationOfText(const QString& text)
{
    if (text == PageSetupQText(kIdsPortrait))
        return ORIENTATION_PORTRAIT;
    return text == PageSetupQText(kIdsLandscape) ? ORIENTATION_LANDSCAPE : -1;
}

// Selects the first entry with the text, without a selection-change notification; no match leaves
// the selection alone.
void SelectPageSetupComboText(QComboBox* pCombo, const QString& text)
{
    const int nIndex = pCombo->findText(text, Qt::MatchExactly);
    if (nIndex < 0)
        return;
    const QSignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(nIndex);
}

void SetPageSetupComboTexts(QComboBox* pCombo, const QStringList& texts)
{
    const QSignalBlocker blocker(pCombo);
    pCombo->clear();
    pCombo->addItems(texts);
}

int PageSetupProgramSetting(DWORD nId)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(nId) : -1;
}

struct DocumentPageSetupForm
{
    QComboBox* comboBoxMargins = nullptr;
    QComboBox* comboBoxTypes = nullptr;
    QComboBox* comboBoxOrientation = nullptr;
    QListWidget* listWidget = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnFitToPage = nullptr;
    QPushButton* btnFormatScore = nullptr;
    QCheckBox* checkBoxAllParts = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    static QGroupBox* NewGroup(QWidget* pParent, const TGroupText& group)
    {
        auto* pGroup = new QGroupBox(QString::fromLatin1(group.text), pParent);
        pGroup->setObjectName(QString::fromLatin1(group.name));
        return pGroup;
    }
    static QComboBox* NewComboIn(QGroupBox* pGroup, const char* pszName)
    {
        auto* pCombo = new QComboBox(pGroup);
        pCombo->setObjectName(QString::fromLatin1(pszName));
        (new QVBoxLayout(pGroup))->addWidget(pCombo);
        return pCombo;
    }
    static QPushButton* NewButton(QWidget* pParent, const char* pszName, const char* pszText)
    {
        auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
        pButton->setObjectName(QString::fromLatin1(pszName));
        return pButton;
    }

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CDialogDocumentPageSetup"));
        pDialog->setWindowTitle(QStringLiteral("Document Page Setup"));
        pDialog->resize(588, 462);
        auto* pGrid = new QGridLayout(pDialog);
        comboBoxMargins = NewComboIn(NewGroup(pDialog, kGroups[0]), "comboBoxMargins");
        comboBoxTypes = NewComboIn(NewGroup(pDialog, kGroups[1]), "comboBoxTypes");
        comboBoxOrientation = NewComboIn(NewGroup(pDialog, kGroups[2]), "comboBoxOrientation");
        for (int nRow = 0; nRow < 3; ++nRow)
            pGrid->addWidget(
                pDialog->findChild<QGroupBox*>(QString::fromLatin1(kGroups[nRow].name)), nRow, 0);

        QGroupBox* pLayouts = NewGroup(pDialog, kGroups[3]);
        auto* pLayoutStack = new QVBoxLayout(pLayouts);
        for (int nChoice : kPresetRowOrder) {
            const TPresetChoice& choice = kPresetChoices[nChoice];
            auto* pLabel = new QLabel(QString::fromLatin1(choice.text), pLayouts);
            pLabel->setObjectName(QString::fromLatin1(choice.labelName));
            auto* pCombo = new QComboBox(pLayouts);
            pCombo->setObjectName(QString::fromLatin1(choice.comboName));
            pLayoutStack->addWidget(pLabel);
            pLayoutStack->addWidget(pCombo);
        }
        pGrid->addWidget(pLayouts, 3, 0);
        pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

        QGroupBox* pAvailable = NewGroup(pDialog, kGroups[4]);
        auto* pAvailableStack = new QVBoxLayout(pAvailable);
        listWidget = new QListWidget(pAvailable);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pAvailableStack->addWidget(listWidget);
        auto* pListButtons = new QHBoxLayout();
        pListButtons->addStretch();
        btnAdd = NewButton(pAvailable, "btnAdd", "Add");
        btnEdit = NewButton(pAvailable, "btnEdit", "Edit");
        btnRemove = NewButton(pAvailable, "btnRemove", "Remove");
        for (QPushButton* pButton : { btnAdd, btnEdit, btnRemove })
            pListButtons->addWidget(pButton);
        pListButtons->addStretch();
        pAvailableStack->addLayout(pListButtons);
        pGrid->addWidget(pAvailable, 0, 1, 5, 1);

        buttonBox = new QDialogButtonBox(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 6, 0);
        auto* pSideButtons = new QHBoxLayout();
        pSideButtons->addStretch();
        btnFitToPage = NewButton(pDialog, "btnFitToPage", "Fit to Page");
        btnFormatScore = NewButton(pDialog, "btnFormatScore", "Format Score");
        pSideButtons->addWidget(btnFitToPage);
        pSideButtons->addWidget(btnFormatScore);
        pGrid->addLayout(pSideButtons, 6, 1);
        checkBoxAllParts = new QCheckBox(QStringLiteral("Set these settings in all score-parts"), pDialog);
        checkBoxAllParts->setObjectName(QStringLiteral("checkBoxAllParts"));
        pGrid->addWidget(checkBoxAllParts, 7, 0);
    }
};

DocumentPageSetupForm* PageSetupFormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<DocumentPageSetupForm>() : nullptr;
}

} // namespace

template <> QMQtDialog* CDialogDocumentPageSetupQtDialogFactory::operator()() const
{
    CDialogDocumentPageSetup* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<DocumentPageSetupForm>(pDialog);
    DocumentPageSetupForm* pForm = pWindow->GetFormUi<DocumentPageSetupForm>();
    for (const TGroupText& group : kGroups)
        CWnd::SetControlId(pWindow->findChild<QWidget*>(QString::fromLatin1(group.name)), group.nId);
    for (const TPresetChoice& choice : kPresetChoices) {
        CWnd::SetControlId(
            pWindow->findChild<QWidget*>(QString::fromLatin1(choice.labelName)), choice.nLabelId);
        CWnd::SetControlId(
            pWindow->findChild<QWidget*>(QString::fromLatin1(choice.comboName)), choice.nComboId);
    }
    CWnd::SetControlId(pForm->comboBoxMargins, 2038);
    CWnd::SetControlId(pForm->comboBoxTypes, 2036);
    CWnd::SetControlId(pForm->comboBoxOrientation, 2055);
    CWnd::SetControlId(pForm->listWidget, 2056);
    CWnd::SetControlId(pForm->btnAdd, 2060);
    CWnd::SetControlId(pForm->btnEdit, 2061);
    CWnd::SetControlId(pForm->btnRemove, 2062);
    CWnd::SetControlId(pForm->checkBoxAllParts, kAllPartsCheckId);
    const auto onIndex = QOverload<int>::of(&QComboBox::currentIndexChanged);
    QObject::connect(pForm->comboBoxMargins, onIndex, pDialog,
        GuardedSlot("OnLayoutChanged", [pDialog](int) { pDialog->OnLayoutChanged(); }));
    for (QComboBox* pCombo : { pForm->comboBoxTypes, pForm->comboBoxOrientation })
        QObject::connect(pCombo, onIndex, pDialog,
            GuardedSlot("OnPaperChanged", [pDialog](int) { pDialog->OnPaperChanged(); }));
    QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, pDialog,
        GuardedSlot("UpdateEditButtons", [pDialog](int) { pDialog->UpdateEditButtons(); }));
    QObject::connect(
        pForm->btnAdd, &QPushButton::clicked, pDialog, GuardedSlot("OnAdd", [pDialog] { pDialog->OnAdd(); }));
    QObject::connect(pForm->btnEdit, &QPushButton::clicked, pDialog,
        GuardedSlot("OnEdit", [pDialog] { pDialog->OnEdit(); }));
    QObject::connect(pForm->btnRemove, &QPushButton::clicked, pDialog,
        GuardedSlot("OnRemove", [pDialog] { pDialog->OnRemove(); }));
    QObject::connect(pForm->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, pDialog,
        GuardedSlot("OnApply", [pDialog] { pDialog->OnApply(); }));
    QObject::connect(pForm->btnFormatScore, &QPushButton::clicked, pDialog,
        GuardedSlot("OnFormatScore", [pDialog] { pDialog->OnFormatScore(); }));
    QObject::connect(pForm->btnFitToPage, &QPushButton::clicked, pDialog,
        GuardedSlot(
            "OnFitToPage", [pDialog] { pDialog->EndDialog(CDialogDocumentPageSetup::kResultFitToPage); }));
    return pWindow;
}

CDialogDocumentPageSetup::CDialogDocumentPageSetup(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_strPresetsFile(CPagePresetsFile::DefaultFilePath())
{
    RegisterUiFactory(this, CDialogDocumentPageSetupQtDialogFactory(this));
}

CDialogDocumentPageSetup::~CDialogDocumentPageSetup()
{
    DestroyOnDelete();
}

int CDialogDocumentPageSetup::HasRecognizedPages() const
{
    return m_pageList.GetPageCount() > 0 ? 2 : 1;
}

void CDialogDocumentPageSetup::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kAllPartsCheckId), m_nAllParts);
}

QComboBox* CDialogDocumentPageSetup::Combo(const char* pszName) const
{
    QMQtDialog* pWindow = GetDialogWidget();
    return pWindow ? pWindow->findChild<QComboBox*>(QString::fromLatin1(pszName)) : nullptr;
}

CString CDialogDocumentPageSetup::LayoutText() const
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    return pForm ? CString(pForm->comboBoxMargins->currentText()) : CString();
}

BOOL CDialogDocumentPageSetup::OnInitDialog()
{
    CDialog::OnInitDialog();
    QMQtDialog* pWindow = GetDialogWidget();
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pWindow || !pForm)
        return TRUE;
    pWindow->setWindowTitle(PageSetupQText(kIdsTitle));
    pForm->checkBoxAllParts->setVisible(m_nPartCount >= 2);
    const std::pair<const char*, UINT> texts[]
        = { { "groupBoxMargins", kIdsPageMargins }, { "groupBoxAvailableLayouts", kIdsAvailableLayouts },
              { "groupBoxTypes", kIdsPageTypes }, { "groupBoxLayoutsForDocument", kIdsPageLayout } };
    for (const auto& [pszName, nId] : texts)
        pWindow->findChild<QGroupBox*>(QString::fromLatin1(pszName))->setTitle(PageSetupQText(nId));
    const std::pair<const char*, UINT> labels[]
        = { { "labelFront", kIdsFrontPage }, { "labelCenter", kIdsPageAlignment },
              { "labelLeft", kIdsLeftPage }, { "labelRight", kIdsRightPage } };
    for (const auto& [pszName, nId] : labels)
        pWindow->findChild<QLabel*>(QString::fromLatin1(pszName))->setText(PageSetupQText(nId));
    FillLayoutCombo();
    LoadAvailableLayouts();
    RefreshAvailableLayouts();
    SelectCurrentLayouts();
    UpdateEditButtons();
    return TRUE;
}

void CDialogDocumentPageSetup::FillLayoutCombo()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    QStringList texts;
    if (m_pageList.GetPageCount() > 0)
        texts << PageSetupQText(kIdsFromRecognition) << PageSetupQText(kIdsCenterOnPage)
              << PageSetupQText(kIdsCustomSeparator);
    for (UINT nId = kIdsLooseLeaf; nId <= kIdsFacingWithHeader; ++nId)
        texts << PageSetupQText(nId);
    SetPageSetupComboTexts(pForm->comboBoxMargins, texts);
    SelectPageSetupComboText(pForm->comboBoxMargins, TextOfPageLayout(m_pageList.GetLayout()));
    FillPageTypeCombo();
    FillOrientationCombo();
    SelectPaperKind(m_pageList.GetPaperKind());
    SelectOrientation(m_pageList.GetOrientation());
    UpdateLayoutControls();
}

void CDialogDocumentPageSetup::FillPageTypeCombo()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    const CString strLayout = LayoutText();
    QStringList texts;
    if (strLayout != PageSetupText(kIdsFromRecognition)) {
        texts << PageSetupQText(kIdsA4) << PageSetupQText(kIdsLetter) << PageSetupQText(kIdsLegal);
        if (strLayout != PageSetupText(kIdsCenterOnPage))
            texts << PageSetupQText(kIdsCustom);
    }
    SetPageSetupComboTexts(pForm->comboBoxTypes, texts);
    if (m_pageList.GetPaperKind() == PAPER_UNSET)
        m_pageList.SetPaperKind(PageSetupProgramSetting(CPageTemplateList::DEFAULT_PAPER_SETTING));
    SelectPaperKind(m_pageList.GetPaperKind());
}

void CDialogDocumentPageSetup::FillOrientationCombo()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    QStringList texts;
    if (LayoutText() != PageSetupText(kIdsFromRecognition))
        texts << PageSetupQText(kIdsPortrait) << PageSetupQText(kIdsLandscape);
    SetPageSetupComboTexts(pForm->comboBoxOrientation, texts);
    if (m_pageList.GetOrientation() == ORIENTATION_UNSET)
        m_pageList.SetOrientation(PageSetupProgramSetting(CPageTemplateList::DEFAULT_ORIENTATION_SETTING));
}

void CDialogDocumentPageSetup::SelectPaperKind(int nKind)
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    for (const TPaperText& paper : kPaperTexts)
        if (paper.nKind == nKind)
            SelectPageSetupComboText(pForm->comboBoxTypes, PageSetupQText(paper.nTextId));
}

void CDialogDocumentPageSetup::SelectOrientation(int nOrientation)
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm || (nOrientation != ORIENTATION_PORTRAIT && nOrientation != ORIENTATION_LANDSCAPE))
        return;
    SelectPageSetupComboText(pForm->comboBoxOrientation,
        PageSetupQText(nOrientation == ORIENTATION_PORTRAIT ? kIdsPortrait : kIdsLandscape));
}

void CDialogDocumentPageSetup::UpdateLayoutControls()
{
    QMQtDialog* pWindow = GetDialogWidget();
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pWindow || !pForm)
        return;
    auto group = [pWindow](const char* pszName) {
        return pWindow->findChild<QGroupBox*>(QString::fromLatin1(pszName));
    };
    QWidget* const paperControls[] = { pForm->comboBoxTypes, pForm->comboBoxOrientation,
        group("groupBoxTypes"), group("groupBoxOrientation") };
    QWidget* const layoutControls[]
        = { group("groupBoxAvailableLayouts"), group("groupBoxLayoutsForDocument"), pForm->listWidget,
              pForm->btnAdd, pForm->btnEdit, pForm->btnRemove };
    for (QWidget* pWidget : paperControls)
        pWidget->setEnabled(true);
    for (QWidget* pWidget : layoutControls)
        pWidget->setEnabled(true);

    const QString layout = pForm->comboBoxMargins->currentText();
    const TLayoutChoices* pChoices = nullptr;
    for (const TLayoutChoices& choices : kLayoutChoices)
        if (layout == PageSetupQText(choices.nTextId))
            pChoices = &choices;
    if (!pChoices)
        return;
    if (pChoices->nTextId == kIdsFromRecognition)
        for (QWidget* pWidget : paperControls)
            pWidget->setEnabled(false);
    if (pChoices->nTextId == kIdsFromRecognition || pChoices->nTextId == kIdsCenterOnPage)
        for (QWidget* pWidget : layoutControls)
            pWidget->setEnabled(false);
    for (const TPresetChoice& choice : kPresetChoices) {
        const bool bShown = (pChoices->nShownSlots >> choice.nSlot) & 1u;
        pWindow->findChild<QWidget*>(QString::fromLatin1(choice.labelName))->setHidden(!bShown);
        Combo(choice.comboName)->setHidden(!bShown);
    }
}

void CDialogDocumentPageSetup::RefreshAvailableLayouts()
{
    QMQtDialog* pWindow = GetDialogWidget();
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pWindow || !pForm)
        return;
    {
        const QSignalBlocker blocker(pForm->listWidget);
        pForm->listWidget->clear();
    }
    for (const TPresetChoice& choice : kPresetChoices)
        SetPageSetupComboTexts(Combo(choice.comboName), {});
    const CString strLayout = LayoutText();
    if (strLayout == PageSetupText(kIdsFromRecognition) || strLayout == PageSetupText(kIdsCenterOnPage)
        || pForm->comboBoxMargins->currentIndex() < 0 || pForm->comboBoxTypes->currentIndex() < 0
        || pForm->comboBoxOrientation->currentIndex() < 0)
        return;
    const TPaperText* pPaper = PaperKindOfText(pForm->comboBoxTypes->currentText());
    const int nOrientation = PageOrientationOfText(pForm->comboBoxOrientation->currentText());
    if (!pPaper)
        return;
    pWindow->findChild<QGroupBox*>(QStringLiteral("groupBoxAvailableLayouts"))
        ->setTitle(PageSetupQText(pPaper->nTitleId));
    QStringList texts;
    for (const CPageTemplate& layout : m_availableLayouts)
        if (layout.m_nPaperKind == pPaper->nKind && layout.m_nOrientation == nOrientation)
            texts << layout.Describe().ToQString();
    {
        const QSignalBlocker blocker(pForm->listWidget);
        pForm->listWidget->addItems(texts);
        pForm->listWidget->setCurrentRow(-1);
    }
    for (const TPresetChoice& choice : kPresetChoices) {
        QComboBox* pCombo = Combo(choice.comboName);
        SetPageSetupComboTexts(pCombo, texts);
        const QSignalBlocker blocker(pCombo);
        pCombo->setCurrentIndex(
            choice.nFirstEntry < texts.size() ? choice.nFirstEntry : (texts.isEmpty() ? -1 : 0));
    }
}

void CDialogDocumentPageSetup::SelectCurrentLayouts()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    if (m_pageList.GetLayout() != PAGE_LAYOUT_CENTER_ON_PAGE)
        SelectPageSetupComboText(pForm->comboBoxMargins, TextOfPageLayout(m_pageList.GetLayout()));
    OnLayoutChanged();
    OnPaperChanged();
    for (const TPresetChoice& choice : kPresetChoices)
        SelectPageSetupComboText(
            Combo(choice.comboName), m_pageList.GetPreset(choice.nSlot).Describe().ToQString());
}

void CDialogDocumentPageSetup::OnLayoutChanged()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    if (LayoutText() == PageSetupText(kIdsCustomSeparator)) {
        const QSignalBlocker blocker(pForm->comboBoxMargins);
        pForm->comboBoxMargins->setCurrentIndex(0);
    }
    FillPageTypeCombo();
    FillOrientationCombo();
    SelectPaperKind(m_pageList.GetPaperKind());
    SelectOrientation(m_pageList.GetOrientation());
    UpdateLayoutControls();
    RefreshAvailableLayouts();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::OnPaperChanged()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenInt(kPaperTypeIndexSetting, pForm->comboBoxTypes->currentIndex());
    RefreshAvailableLayouts();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::UpdateEditButtons()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    const int nRow = pForm->listWidget->currentItem() ? pForm->listWidget->currentRow() : -1;
    const bool bEditable
        = nRow >= 0 && (nRow >= 4 || pForm->comboBoxTypes->currentText() == PageSetupQText(kIdsCustom));
    pForm->btnEdit->setEnabled(bEditable);
    pForm->btnRemove->setEnabled(bEditable);
    // The file counts its layouts in one byte.
    pForm->btnAdd->setEnabled(pForm->listWidget->isEnabled()
        && m_availableLayouts.size() < std::size_t(CPagePresetsFile::MAX_LAYOUTS));
}

void CDialogDocumentPageSetup::LoadAvailableLayouts()
{
    m_availableLayouts = CPagePresetsFile(m_strPresetsFile).Load();
}

void CDialogDocumentPageSetup::SetDefaultLayouts()
{
    m_availableLayouts = CPagePresetsFile::DefaultLayouts();
}

bool CDialogDocumentPageSetup::SavePresetsFile()
{
    // A layout the user added would be gone at the next opening without a word, so a failed save
    // is said (the old file stays as it was).
    if (CPagePresetsFile(m_strPresetsFile).Save(m_availableLayouts))
        return true;
    const QString message
        = QCoreApplication::translate("QObject", "The page layouts could not be saved to %1.")
              .arg(m_strPresetsFile.ToQString());
    MessageBox(CString(message), PageSetupText(kIdsTitle), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

int CDialogDocumentPageSetup::FindAvailableLayout(const CString& strText) const
{
    for (std::size_t i = 0; i < m_availableLayouts.size(); ++i)
        if (m_availableLayouts[i].Describe() == strText)
            return int(i);
    return -1;
}

bool CDialogDocumentPageSetup::EditLayout(CPageTemplate& layout)
{
    CPageTemplateSettings dialog(this);
    dialog.m_pageTemplate = layout;
    dialog.m_strName = layout.m_strName;
    if (dialog.DoModal() != IDOK)
        return false;
    layout = dialog.m_pageTemplate;
    layout.m_strName = dialog.m_strName;
    return true;
}

void CDialogDocumentPageSetup::OnAdd()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm || m_availableLayouts.size() >= std::size_t(CPagePresetsFile::MAX_LAYOUTS))
        return;
    CPageTemplate layout;
    const TPaperText* pPaper = PaperKindOfText(pForm->comboBoxTypes->currentText());
    const int nOrientation = PageOrientationOfText(pForm->comboBoxOrientation->currentText());
    layout.m_nPaperKind = pPaper ? pPaper->nKind : layout.m_nPaperKind;
    layout.m_nOrientation = nOrientation >= 0 ? nOrientation : layout.m_nOrientation;
    layout.SetPaper(layout.m_nPaperKind, layout.m_nOrientation);
    layout.m_strName = PageSetupText(kIdsNewLayout);
    if (EditLayout(layout)) {
        m_availableLayouts.push_back(layout);
        SelectPaperKind(layout.m_nPaperKind);
        SelectOrientation(layout.m_nOrientation);
    }
    RefreshAvailableLayouts();
    UpdateEditButtons();
}

int CDialogDocumentPageSetup::FindSelectedLayout(CString* pText) const
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    QListWidgetItem* pItem = pForm ? pForm->listWidget->currentItem() : nullptr;
    if (!pItem)
        return -1;
    const CString strText(pItem->text());
    if (pText)
        *pText = strText;
    return FindAvailableLayout(strText);
}

void CDialogDocumentPageSetup::OnEdit()
{
    const int nFound = FindSelectedLayout(nullptr);
    if (nFound < 0)
        return;
    CPageTemplate copy = m_availableLayouts[std::size_t(nFound)];
    if (EditLayout(copy)) {
        SelectPaperKind(copy.m_nPaperKind);
        SelectOrientation(copy.m_nOrientation);
        m_availableLayouts[std::size_t(nFound)] = copy;
    }
    RefreshAvailableLayouts();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::OnRemove()
{
    CString strSelected;
    const int nFound = FindSelectedLayout(&strSelected);
    if (nFound < 0)
        return;
    CString strQuestion;
    strQuestion.Format(PageSetupText(kIdsRemoveQuestion), strSelected.GetString());
    if (MessageBox(strQuestion, PageSetupText(kIdsTitle), MB_OKCANCEL) == IDOK) {
        const CPageTemplate found = m_availableLayouts[std::size_t(nFound)];
        m_availableLayouts.erase(std::remove(m_availableLayouts.begin(), m_availableLayouts.end(), found),
            m_availableLayouts.end());
    }
    RefreshAvailableLayouts();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::ApplyChoices()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return;
    for (const TPresetChoice& choice : kPresetChoices) {
        QComboBox* pCombo = Combo(choice.comboName);
        if (pCombo->isHidden() || pCombo->currentIndex() < 0)
            continue;
        // A choice no layout answers to keeps its preset; the other choices still apply, rather
        // than stopping here with the earlier presets taken and the layout not.
        const int nFound = FindAvailableLayout(CString(pCombo->currentText()));
        if (nFound >= 0)
            m_pageList.SetPreset(choice.nSlot, m_availableLayouts[std::size_t(nFound)]);
    }
    const int nLayout = PageLayoutOfText(pForm->comboBoxMargins->currentText());
    if (nLayout >= 0)
        m_pageList.SetLayout(nLayout);
    if (const TPaperText* pPaper = PaperKindOfText(pForm->comboBoxTypes->currentText()))
        m_pageList.SetPaperKind(pPaper->nKind);
    const int nOrientation = PageOrientationOfText(pForm->comboBoxOrientation->currentText());
    if (nOrientation >= 0)
        m_pageList.SetOrientation(nOrientation);
}

void CDialogDocumentPageSetup::OnOK()
{
    ApplyChoices();
    SavePresetsFile();
    CDialog::OnOK();
}

void CDialogDocumentPageSetup::OnApply()
{
    ApplyChoices();
    SavePresetsFile();
    if (UpdateData(TRUE))
        EndDialog(kResultApply);
}

void CDialogDocumentPageSetup::OnFormatScore()
{
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, kFormatScoreCommand, 0);
    EndDialog(IDCANCEL);
}

int CDialogDocumentPageSetup::CenterOnPage()
{
    DocumentPageSetupForm* pForm = PageSetupFormOf(*this);
    if (!pForm)
        return 1;
    const CPageTemplate page = m_pageList.GetPageTemplate(0);
    SelectPageSetupComboText(pForm->comboBoxMargins, PageSetupQText(kIdsCenterOnPage));
    OnLayoutChanged();
    bool bPortrait = false;
    if (page.m_nOrientation == ORIENTATION_PORTRAIT)
        bPortrait = true;
    else if (page.m_nOrientation == ORIENTATION_UNSET)
        bPortrait = page.m_nHeight > page.m_nWidth;
    SelectPageSetupComboText(
        pForm->comboBoxOrientation, PageSetupQText(bPortrait ? kIdsPortrait : kIdsLandscape));
    OnPaperChanged();
    OnOK();
    return 1;
}

} // namespace qm
