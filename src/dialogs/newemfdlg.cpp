/*
 * Builds the window for a new score or a new part and turns the user's choices into the settings
 * record and staff layout the caller reads afterwards. The factory creates and connects the form;
 * RunInMode fixes the mode, then OnInitDialog reads the stored choice, trims the type list for
 * parts and applies the first type. Each later change of type reads the form, applies the type and
 * shows the result, and OnOK completes the layout. The type list, the "+" flags and the
 * numeric-field switch depend on one another and must stay in step.
 */
#include "dialogs/newemfdlg.h"

#include "framework/core/controlnotify.h"

#include "dialogs/dialogdocumentpagesetup.h"
#include "dialogs/spinedit.h"
#include "dialogs/tempodlg.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"
#include "resources/resourcestrings.h"
#include "score/model/score.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

constexpr UINT kShowTitleId = 1050;
constexpr UINT kShowComposerId = 1051;
constexpr UINT kTitleId = 1162;
constexpr UINT kComposerId = 1163;
constexpr UINT kPartNameId = 1164;
constexpr UINT kTypeLabelId = 1088;
constexpr UINT kTypeListId = 1136;
constexpr UINT kPageSetupId = 1024;
constexpr UINT kTempoId = 1025;
constexpr UINT kInsertClefsId = 1040;
// Added to the edit ids 1152 to 1157 this gives spin ids 1168 to 1173, clear of the text fields at
// 1162 to 1164; a new numeric field must keep both of its ids free.
constexpr UINT kSpinOffset = 16;
constexpr UINT kIdsPartTitle = 43;
constexpr UINT kIdsPartTypeLabel = 42;
// Entries from this position on are never offered for new parts.
constexpr int kCoreTypeCount = 14;
// Length of the marker in front of each type's name: "+02--Piano" loses five characters and shows
// as "Piano".
constexpr int kPrefixLength = 5;

// The six numeric fields, in the order of the form: edit id (its spin is 16 higher), label,
// range and the record's field.
struct TNumericField
{
    UINT editId;
    const char* label;
    int minimum;
    int maximum;
    // A pointer to member, so that one loop can move all six values between the edits and the
    // record.
    int CNewScoreSettings::*value;
};
// A row's index is also the index into the form's edits and spins and the row in the grid. The
// staves row must stay first, because OnInitDialog takes the staff limit from index 0.
constexpr TNumericField kNumericFields[] = {
    { 1152, "Staves per System", 1, 4, &CNewScoreSettings::stavesPerSystem },
    { 1153, "Number of Systems", 1, 32, &CNewScoreSettings::systems },
    { 1157, "Measures in System", 1, 16, &CNewScoreSettings::measuresPerSystem },
    { 1154, "Staff Spacing", 72, 720, &CNewScoreSettings::staffSpacing },
    { 1155, "System Spacing", 120, 1200, &CNewScoreSettings::systemSpacing },
    { 1156, "Line Spacing", 18, 180, &CNewScoreSettings::lineSpacing },
};
constexpr int kNumericFieldCount = int(std::size(kNumericFields));

// The score types in template order; the prefix: "+" offered for new parts, staff count,
// tablature and percussion markers.
constexpr const char* kTypeItems[CNewEmfDlg::TYPE_COUNT] = {
    "+01--Solo / Part",
    "+02--Piano",
    "-03--Vocal, Piano",
    "-03--Solo, Piano",
    "-01T-TAB",
    "-02T-Guitar and TAB",
    "-02--SA, TB",
    "-04--SA, TB, Piano",
    "-04--S, A, T, B",
    "-06--S, A, T, B, Piano",
    "+02--Duet",
    "+03--Organ",
    "-04--Quartet",
    "-05--Quintet",
    "-11--Small Orchestra",
    "-16--Orchestra",
    "+01-PDrum",
    "-01--Custom",
};

// Holds plain pointers only: the widgets belong to the dialog window through their Qt parents and
// are deleted with it.
struct NewEmfForm
{
    QCheckBox* showTitle = nullptr;
    QLineEdit* title = nullptr;
    QCheckBox* showComposer = nullptr;
    QLineEdit* composer = nullptr;
    QLineEdit* partName = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* typeList = nullptr;
    QLineEdit* edits[kNumericFieldCount] = {};
    // The spin buttons: the form's arrow-only spin boxes, each paired with its edit. The dialog only
    // sets their ranges and enables them, so they need no spin-control wrappers of their own.
    QSpinBox* spins[kNumericFieldCount] = {};
    QPushButton* pageSetup = nullptr;
    QPushButton* tempo = nullptr;
    QCheckBox* insertClefs = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CNewEmfDlg"));
        pDialog->setWindowTitle(QStringLiteral("New Quavermont Document"));
        auto* pRow = new QHBoxLayout(pDialog);
        auto* pGrid = new QGridLayout();
        showTitle = new QCheckBox(QStringLiteral("Title"), pDialog);
        showTitle->setObjectName(QStringLiteral("checkBoxTitle"));
        title = new QLineEdit(pDialog);
        title->setObjectName(QStringLiteral("lineEditTitle"));
        showComposer = new QCheckBox(QStringLiteral("Composer"), pDialog);
        showComposer->setObjectName(QStringLiteral("checkBoxComposer"));
        composer = new QLineEdit(pDialog);
        composer->setObjectName(QStringLiteral("lineEditComposer"));
        partName = new QLineEdit(pDialog);
        partName->setObjectName(QStringLiteral("lineEditPartName"));
        typeLabel = new QLabel(QStringLiteral("System Type in Score"), pDialog);
        typeLabel->setObjectName(QStringLiteral("labelSystemType"));
        typeList = new QComboBox(pDialog);
        typeList->setObjectName(QStringLiteral("comboBoxType"));
        // The items go in with their markers still on; OnInitDialog reads the "+" and then cuts
        // the marker off.
        for (const char* pszItem : kTypeItems)
            typeList->addItem(QString::fromLatin1(pszItem));
        pGrid->addWidget(showTitle, 0, 0);
        pGrid->addWidget(title, 0, 1);
        pGrid->addWidget(showComposer, 1, 0);
        pGrid->addWidget(composer, 1, 1);
        pGrid->addWidget(new QLabel(QStringLiteral("Part name"), pDialog), 2, 0);
        pGrid->addWidget(partName, 2, 1);
        pGrid->addWidget(typeLabel, 3, 0);
        pGrid->addWidget(typeList, 3, 1);

        auto* pGroup = new QGroupBox(QStringLiteral("Settings"), pDialog);
        auto* pFields = new QGridLayout(pGroup);
        for (int i = 0; i < kNumericFieldCount; ++i) {
            edits[i] = new QLineEdit(pGroup);
            edits[i]->setObjectName(QStringLiteral("lineEdit%1").arg(kNumericFields[i].editId));
            spins[i] = NewArrowSpinBox(pGroup);
            spins[i]->setObjectName(QStringLiteral("spinBox%1").arg(kNumericFields[i].editId + kSpinOffset));
            pFields->addWidget(new QLabel(QString::fromLatin1(kNumericFields[i].label), pGroup), i, 0);
            pFields->addWidget(edits[i], i, 1);
            pFields->addWidget(spins[i], i, 2);
            // Starts disabled to match m_bNumericFieldsEnabled, which is false until a type is
            // applied; DoDataExchange goes by that flag, not by the widgets.
            edits[i]->setEnabled(false);
            spins[i]->setEnabled(false);
        }
        pGrid->addWidget(pGroup, 4, 0, 1, 2);
        insertClefs = new QCheckBox(QStringLiteral("Insert Clef Signs Automatically"), pDialog);
        insertClefs->setObjectName(QStringLiteral("checkBoxInsertClefs"));
        insertClefs->setEnabled(false);
        pGrid->addWidget(insertClefs, 5, 0, 1, 2);
        pRow->addLayout(pGrid, 1);

        auto* pButtons = new QVBoxLayout();
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pButtons->addWidget(buttonBox);
        pageSetup = new QPushButton(QStringLiteral("Page Setup..."), pDialog);
        pageSetup->setObjectName(QStringLiteral("btnPageSetup"));
        tempo = new QPushButton(QStringLiteral("Tempo..."), pDialog);
        tempo->setObjectName(QStringLiteral("btnTempo"));
        pButtons->addWidget(pageSetup);
        pButtons->addWidget(tempo);
        pButtons->addStretch(1);
        pRow->addLayout(pButtons);
    }
};

// Answers null when the dialog has no window, so callers test the result before they touch a
// widget.
NewEmfForm* FormOf(const CDialog& dialog)
{
    QMQtDialog* pWindow = dialog.GetDialogWidget();
    return pWindow ? pWindow->GetFormUi<NewEmfForm>() : nullptr;
}

// The fallback counts only when there is no settings owner at all; with one, its answer is taken
// as it is, even for a value that was never stored.
int HiddenInt(DWORD nId, int nFallback)
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetHiddenInt(nId) : nFallback;
}

void SetHiddenInt(DWORD nId, int nValue)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenInt(nId, nValue);
}

} // namespace

// Stamps the control ids that DoDataExchange uses to find its fields, so a widget added to the
// form needs its id here before it can be exchanged. The dialog is the context object of the
// connections, which lets Qt drop them when it is destroyed.
template <> QMQtDialog* CNewEmfDlgQtDialogFactory::operator()() const
{
    CNewEmfDlg* pDialog = GetDialog();
    pDialog->SetHeightPolicy(kDialogSizeFixed);
    QMQtDialog* pWindow = MakeFormDialog<NewEmfForm>(pDialog);
    NewEmfForm* pForm = pWindow->GetFormUi<NewEmfForm>();
    if (!pForm)
        return pWindow;
    CWnd::SetControlId(pForm->showTitle, kShowTitleId);
    CWnd::SetControlId(pForm->title, kTitleId);
    CWnd::SetControlId(pForm->showComposer, kShowComposerId);
    CWnd::SetControlId(pForm->composer, kComposerId);
    CWnd::SetControlId(pForm->partName, kPartNameId);
    CWnd::SetControlId(pForm->typeLabel, kTypeLabelId);
    CWnd::SetControlId(pForm->typeList, kTypeListId);
    CWnd::SetControlId(pForm->pageSetup, kPageSetupId);
    CWnd::SetControlId(pForm->tempo, kTempoId);
    CWnd::SetControlId(pForm->insertClefs, kInsertClefsId);
    for (int i = 0; i < kNumericFieldCount; ++i) {
        CWnd::SetControlId(pForm->edits[i], kNumericFields[i].editId);
        CWnd::SetControlId(pForm->spins[i], kNumericFields[i].editId + kSpinOffset);
        PairSpinWithEdit(pForm->spins[i], pForm->edits[i]);
    }
    // This signal also fires when code changes the selection, not just the user, which is why
    // OnInitDialog blocks it while it rearranges the list.
    QObject::connect(pForm->typeList, QOverload<int>::of(&QComboBox::currentIndexChanged), pDialog,
        GuardedSlot("OnSelChangeScoreType", [pDialog](int) { pDialog->OnSelChangeScoreType(); }));
    QObject::connect(pForm->pageSetup, &QPushButton::clicked, pDialog,
        GuardedSlot("OnPageSetup", [pDialog] { pDialog->OnPageSetup(); }));
    QObject::connect(pForm->tempo, &QPushButton::clicked, pDialog,
        GuardedSlot("OnTempo", [pDialog] { pDialog->OnTempo(); }));
    return pWindow;
}

// The numeric values start at the lower end of their ranges in kNumericFields; a template or the
// stored user values replace them once the dialog opens.
CNewEmfDlg::CNewEmfDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    InitStaffListHeader(m_layout);
    m_settings.lineSpacing = 18;
    m_settings.stavesPerSystem = 1;
    m_settings.systems = 1;
    m_settings.measuresPerSystem = 1;
    m_settings.staffSpacing = 72;
    m_settings.systemSpacing = 120;
    RegisterUiFactory(this, CNewEmfDlgQtDialogFactory(this));
}

CNewEmfDlg::~CNewEmfDlg()
{
    // Called here rather than left to the base destructor, where virtual calls would no longer
    // reach this class.
    DestroyOnDelete();
}

QComboBox* CNewEmfDlg::TypeList() const
{
    NewEmfForm* pForm = FormOf(*this);
    return pForm ? pForm->typeList : nullptr;
}

INT_PTR CNewEmfDlg::DoModal()
{
    return RunInMode(1);
}

INT_PTR CNewEmfDlg::DoModalForNewPart(const CScore* pScore)
{
    // Without a score the record keeps the title and composer it already has. Both fields are
    // shown disabled in this mode.
    if (pScore) {
        m_settings.title = pScore->GetTitle();
        m_settings.composer = pScore->GetComposer();
    }
    return RunInMode(0);
}

INT_PTR CNewEmfDlg::RunInMode(int nMode)
{
    // Must be set before the dialog runs, because OnInitDialog picks its branch by the mode. The
    // call below names CDialog explicitly: a plain DoModal() would come back here through the
    // override and recurse without end.
    m_nMode = nMode;
    return CDialog::DoModal();
}

// Overwrites the record's six numeric values, so it has to run after any template that is applied
// to the same record. The figures given here matter only when there is no settings owner.
void CNewEmfDlg::LoadUserDefinedValues()
{
    m_settings.stavesPerSystem = HiddenInt(SETTING_STAVES, 2);
    m_settings.systems = HiddenInt(SETTING_SYSTEMS, 3);
    m_settings.measuresPerSystem = HiddenInt(SETTING_MEASURES, 4);
    m_settings.staffSpacing = HiddenInt(SETTING_STAFF_SPACING, 317);
    m_settings.systemSpacing = HiddenInt(SETTING_SYSTEM_SPACING, 400);
    m_settings.lineSpacing = HiddenInt(SETTING_LINE_SPACING, 50);
}

void CNewEmfDlg::EnableNumericFields(bool bEnable)
{
    // Set before the form is looked up, so that the flag is right even without a window.
    // DoDataExchange reads the numeric edits only while it is true.
    m_bNumericFieldsEnabled = bEnable;
    NewEmfForm* pForm = FormOf(*this);
    if (!pForm)
        return;
    for (int i = 0; i < kNumericFieldCount; ++i) {
        pForm->edits[i]->setEnabled(bEnable);
        pForm->spins[i]->setEnabled(bEnable);
    }
    pForm->insertClefs->setEnabled(bEnable);
}

void CNewEmfDlg::ApplyScoreType(int nType, BOOL bForce)
{
    // A change to the user-defined type passes FALSE and skips the template, since the stored
    // values are loaded right after it. For the other types bForce makes no difference.
    if (nType != USER_DEFINED_TYPE || bForce) {
        ApplySystemTemplate(
            m_settings, m_layout, m_templates, nType, m_pageTemplate.GetPaperKind() == PAPER_A4 ? 1 : 0);
    }
    EnableNumericFields(nType == USER_DEFINED_TYPE);
}

// Counts the offered types until the wanted position is reached. With the present markers types 0,
// 1, 10 and 11 are offered, so position 2 gives type 10 and position 3 gives type 11; a position
// outside the list, such as -1, gives 0.
int CNewEmfDlg::PartTypeOfPosition(int nPosition) const
{
    int nSeen = 0;
    for (int nType = 0; nType < kCoreTypeCount; ++nType) {
        if (!m_offeredForParts[std::size_t(nType)])
            continue;
        if (nSeen == nPosition)
            return nType;
        ++nSeen;
    }
    return 0;
}

BOOL CNewEmfDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    NewEmfForm* pForm = FormOf(*this);
    if (!pForm)
        return TRUE;
    m_settings.scoreType = HiddenInt(SETTING_LAST_TYPE, 0);
    if (m_settings.scoreType == USER_DEFINED_TYPE)
        LoadUserDefinedValues();

    QComboBox* pList = pForm->typeList;
    // Holds until the function returns. Otherwise the removals and setCurrentIndex below would run
    // OnSelChangeScoreType in the middle of the setup and overwrite the stored choice.
    CSignalBlocker blockList(pList);
    m_offeredForParts.fill(false);
    for (int i = pList->count() - 1; i >= 0; --i) {
        const QString text = pList->itemText(i);
        // The marker must be read before the next statement strips it. The test keeps the index
        // inside the flag array.
        if (i < TYPE_COUNT)
            m_offeredForParts[std::size_t(i)] = text.startsWith('+');
        pList->setItemText(i, text.mid(kPrefixLength));
    }

    // Portrait Letter by size and orientation; the paper kind stays unset, which selects the
    // templates' Letter columns.
    m_pageTemplate = CPageTemplate();
    m_pageTemplate.m_nWidth = CPageTemplate::LETTER_WIDTH;
    m_pageTemplate.m_nHeight = CPageTemplate::LETTER_HEIGHT;
    m_pageTemplate.m_nOrientation = ORIENTATION_PORTRAIT;

    // Only the upper end is limited here: a stored 6 becomes 4.
    m_settings.stavesPerSystem = std::min(m_settings.stavesPerSystem, kNumericFields[0].maximum);
    UpdateData(FALSE);
    // A stored 15 therefore opens as type 11. Negative values pass this test and are turned into 0
    // in new-document mode below.
    if (m_settings.scoreType > USER_DEFINED_TYPE)
        m_settings.scoreType = TYPE_FOR_STORED_BEYOND;

    if (IsNewDocumentMode()) {
        if (m_settings.scoreType < 0 || m_settings.scoreType >= pList->count())
            m_settings.scoreType = 0;
        pList->setCurrentIndex(m_settings.scoreType);
        // The user-defined type gets only its staff list from the template. ApplyScoreType with
        // TRUE would also run the template over the record and lose the values loaded above.
        if (m_settings.scoreType == USER_DEFINED_TYPE) {
            FillStaffListFromTemplate(
                m_layout, m_templates, USER_DEFINED_TYPE, m_pageTemplate.GetPaperKind() == PAPER_A4 ? 1 : 0);
            EnableNumericFields(true);
        } else {
            ApplyScoreType(m_settings.scoreType, TRUE);
        }
    } else {
        // A new part ignores the stored choice and starts at the first offered type. From here on
        // scoreType holds a position in the shortened list, not a type, until OnOK converts it.
        m_settings.scoreType = 0;
        while (pList->count() > kCoreTypeCount)
            pList->removeItem(pList->count() - 1);
        // Runs backwards so that a removal doesn't shift the entries still to be tested; i must
        // match the flag's index each time.
        for (int i = kCoreTypeCount - 1; i >= 0; --i) {
            if (!m_offeredForParts[std::size_t(i)])
                pList->removeItem(i);
        }
        pList->setCurrentIndex(0);
        ApplyScoreType(PartTypeOfPosition(0), TRUE);
    }

    for (int i = 0; i < kNumericFieldCount; ++i)
        pForm->spins[i]->setRange(kNumericFields[i].minimum, kNumericFields[i].maximum);

    if (!IsNewDocumentMode()) {
        pForm->title->setEnabled(false);
        pForm->composer->setEnabled(false);
        pForm->tempo->setEnabled(false);
        SetWindowText(GetResourceString(kIdsPartTitle));
        pForm->typeLabel->setText(GetResourceString(kIdsPartTypeLabel).ToQString());
    }
    // The transfer further up ran before the type was applied, so this second one is needed to
    // show the type's values.
    UpdateData(FALSE);
    return TRUE;
}

void CNewEmfDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kShowTitleId), m_settings.showTitle);
    DDX_Text(pDX, int(kTitleId), m_settings.title);
    DDX_Check(pDX, int(kShowComposerId), m_settings.showComposer);
    DDX_Text(pDX, int(kComposerId), m_settings.composer);
    DDX_Text(pDX, int(kPartNameId), m_settings.partName);
    DDX_Check(pDX, int(kInsertClefsId), m_settings.insertClefs);
    for (const TNumericField& field : kNumericFields) {
        if (!pDX->m_bSaveAndValidate) {
            DDX_Text(pDX, int(field.editId), m_settings.*field.value);
            continue;
        }
        // Only the user-defined type's values are read and checked: the template types show theirs
        // disabled, and some lie outside the user's ranges (the orchestra's 16 staves), which would
        // refuse OK and every later change of type.
        if (!m_bNumericFieldsEnabled)
            continue;
        // The range check directly follows the transfer of its own field, as MFC's exchange
        // expects, so that a refusal refers to the right edit.
        DDX_Text(pDX, int(field.editId), m_settings.*field.value);
        DDV_MinMaxInt(pDX, m_settings.*field.value, field.minimum, field.maximum);
    }
}

void CNewEmfDlg::OnSelChangeScoreType()
{
    // Has to come before the type changes: the numeric-field flag still belongs to the old type,
    // so values typed for the user-defined type are read and checked, and title, composer and part
    // name survive the UpdateData(FALSE) at the end.
    if (!UpdateData(TRUE))
        return;
    QComboBox* pList = TypeList();
    if (!pList)
        return;
    m_settings.scoreType = pList->currentIndex();
    SetHiddenInt(SETTING_LAST_TYPE, m_settings.scoreType);
    const int nType = IsNewDocumentMode() ? m_settings.scoreType : PartTypeOfPosition(m_settings.scoreType);
    ApplyScoreType(nType, FALSE);
    // Comes after ApplyScoreType, which left the previous type's numbers in the record, and before
    // the transfer that shows the stored ones.
    if (m_settings.scoreType == USER_DEFINED_TYPE)
        LoadUserDefinedValues();
    UpdateData(FALSE);
}

void CNewEmfDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Keeps the gap between systems at least as large as the gap between staves: 317 and 120
    // become 317 and 317. It applies to every type and comes before the layout and the settings
    // take the value.
    m_settings.systemSpacing = std::max(m_settings.systemSpacing, m_settings.staffSpacing);
    const bool bAnyOffered = std::any_of(
        m_offeredForParts.begin(), m_offeredForParts.begin() + kCoreTypeCount, [](bool b) { return b; });
    // In new-part mode the list position is translated first, so position 2 is handled as type 10.
    const int nType = IsNewDocumentMode() ? m_settings.scoreType : PartTypeOfPosition(m_settings.scoreType);
    if ((IsNewDocumentMode() || bAnyOffered) && nType == USER_DEFINED_TYPE) {
        // Keeps the loop inside the layout's fixed staff array, whatever the record holds.
        const int nStaves = std::clamp(m_settings.stavesPerSystem, 1, TNewScoreLayout::STAFF_ENTRIES);
        m_layout.staffCount = WORD(nStaves);
        m_layout.systems = WORD(m_settings.systems);
        for (int i = 0; i < nStaves; ++i) {
            TNewScoreLayoutStaff& staff = m_layout.staves[std::size_t(i)];
            // The last staff's spacing is the distance to the next system. Three staves with 317
            // and 400 get 317, 317 and 400, and a single staff gets 400.
            staff.spacing = WORD(i == nStaves - 1 ? m_settings.systemSpacing : m_settings.staffSpacing);
            staff.instrumentIndex = BYTE(i);
        }
        SetHiddenInt(SETTING_STAVES, m_settings.stavesPerSystem);
        SetHiddenInt(SETTING_SYSTEMS, m_settings.systems);
        SetHiddenInt(SETTING_MEASURES, m_settings.measuresPerSystem);
        SetHiddenInt(SETTING_STAFF_SPACING, m_settings.staffSpacing);
        SetHiddenInt(SETTING_SYSTEM_SPACING, m_settings.systemSpacing);
        SetHiddenInt(SETTING_LINE_SPACING, m_settings.lineSpacing);
    }
    // Done last, because the conversion isn't repeatable: position 2 becomes type 10, and a second
    // pass would take 10 for a position and give 0. The caller thus receives a template index in
    // both modes.
    if (!IsNewDocumentMode())
        m_settings.scoreType = nType;
    EndDialog(IDOK);
}

// Works on the dialog's own copy of the list and writes it back on IDOK only, so a cancelled page
// setup leaves the argument as it was.
INT_PTR CNewEmfDlg::RunPageSetup(CPageTemplateList& pageTemplates)
{
    // Owned by this dialog so it is modal over it and stays above it: a parentless dialog may open
    // behind the modal New dialog on Linux window managers.
    CDialogDocumentPageSetup dialog(this);
    dialog.m_pageList = pageTemplates;
    dialog.m_nPartCount = 1;
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK)
        pageTemplates = dialog.m_pageList;
    return nResult;
}

void CNewEmfDlg::OnPageSetup()
{
    // RunPageSetup is virtual, so the member is protected by a copy here too: an override that
    // changes its argument without answering IDOK has no effect on it.
    CPageTemplateList edited = m_pageTemplates;
    if (RunPageSetup(edited) == IDOK)
        m_pageTemplates = edited;
}

void CNewEmfDlg::OnTempo()
{
    CTempoDlg dialog;
    // Every result except IDCANCEL counts as accepted; the three tempo values are then taken over
    // together, so the record never mixes an old beat with a new speed.
    if (dialog.DoModal() == IDCANCEL)
        return;
    m_settings.tempoBeatValue = dialog.m_nBaseNote;
    m_settings.tempoBeatDots = dialog.m_nDots;
    m_settings.tempoBpm = dialog.m_nTempo;
}

// These entries name the same handlers as the factory's connections, so renaming a handler means
// changing both places. OnOK needs no entry, being a virtual override.
BEGIN_MESSAGE_MAP(CNewEmfDlg, CDialog)
ON_CONTROL(CBN_SELCHANGE, kTypeListId, OnSelChangeScoreType)
ON_COMMAND(kPageSetupId, OnPageSetup)
ON_COMMAND(kTempoId, OnTempo)
END_MESSAGE_MAP()

} // namespace qm
