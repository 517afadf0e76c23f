/*
 * Offers the terms of one language in an editable combo box and looks up the meaning of whatever
 * text stands in it. Opening loads the term list, chooses the language, fills the combo and then
 * shows the first definition, in that order, since each step uses the result of the one before.
 * Both change handlers first read the controls into the members, because the lookups and the list
 * work from those. The language is a static shared by all instances and is written as soon as a
 * button is clicked, so cancelling does not bring the earlier one back.
 */
#include "dialogs/expressiondlg.h"

#include "framework/core/controlnotify.h"

#include "framework/io/file.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares the registration function where it stands: not inside a namespace.
static void InitExpressionResources()
{
    // Makes the compiled-in file available under its ":/" path; the constructor calls this so that
    // OnInitDialog can open ":/expressions.mdt".
    Q_INIT_RESOURCE(expressions);
}

namespace qm {

namespace {

QString ExpressionTr(const char* lpszText)
{
    return QCoreApplication::translate("CExpressionDlg", lpszText);
}

struct ExpressionForm
{
    QComboBox* combo1 = nullptr;
    // The index equals the Language value and the offset from IDC_ITALIAN, so the order of the
    // names in setupUi, the enum and the ids must stay the same.
    QRadioButton* radios[4] = {};
    QLabel* definition = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CExpressionDlg"));
        pDialog->setWindowTitle(ExpressionTr("Expression"));
        auto* pLayout = new QVBoxLayout(pDialog);
        combo1 = new QComboBox(pDialog);
        combo1->setObjectName(QStringLiteral("combo1"));
        combo1->setEditable(true);
        // Pressing Enter on a typed text does not add it to the list, which holds dictionary terms
        // alone.
        combo1->setInsertPolicy(QComboBox::NoInsert);
        pLayout->addWidget(combo1);
        auto* pRow = new QHBoxLayout();
        const char* names[4] = { "Italian", "German", "French", "English" };
        auto* pGroup = new QButtonGroup(pDialog);
        for (int i = 0; i < 4; ++i) {
            radios[i] = new QRadioButton(ExpressionTr(names[i]), pDialog);
            radios[i]->setObjectName(QStringLiteral("radio%1").arg(i + 1));
            pGroup->addButton(radios[i], i);
            pRow->addWidget(radios[i]);
        }
        radios[0]->setChecked(true);
        pLayout->addLayout(pRow);
        auto* pBox = new QGroupBox(ExpressionTr("Definition"), pDialog);
        pBox->setObjectName(QStringLiteral("static0"));
        auto* pBoxLayout = new QVBoxLayout(pBox);
        definition = new QLabel(QStringLiteral("Static"), pBox);
        definition->setObjectName(QStringLiteral("definition"));
        definition->setWordWrap(true);
        pBoxLayout->addWidget(definition);
        pLayout->addWidget(pBox);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }
};

bool ExpressionSameText(const QByteArray& a, const QByteArray& b)
{
    // Only ASCII letters fold; other bytes compare as they are.
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), uint(a.size())) == 0;
}

} // namespace

int CExpressionDlg::s_nExpressionLanguage = CExpressionDlg::LANGUAGE_ITALIAN;

CExpressionDlg::CExpressionDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    InitExpressionResources();
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<ExpressionForm>(this);
        auto* pForm = pWindow->GetFormUi<ExpressionForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->combo1, IDC_TEXT);
        for (int i = 0; i < 4; ++i) {
            SetControlId(pForm->radios[i], IDC_ITALIAN + UINT(i));
            // Uses clicked, which setChecked does not emit, so marking a button from
            // DoDataExchange does not run OnLanguage.
            QObject::connect(pForm->radios[i], &QRadioButton::clicked, pWindow,
                GuardedSlot("CExpressionDlg::OnLanguage", [this] { OnLanguage(); }));
        }
        SetControlId(pForm->definition, IDC_DEFINITION);
        QObject::connect(pForm->combo1, &QComboBox::editTextChanged, pWindow,
            GuardedSlot("CExpressionDlg::OnTextChanged", [this] { OnTextChanged(); }));
        return pWindow;
    });
}

CExpressionDlg::~CExpressionDlg()
{
    DestroyOnDelete();
}

BOOL CExpressionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadExpressions(QStringLiteral(":/expressions.mdt"));
    // A preset text decides the language; one that is not in the list gives Italian, even if
    // German was shown last. Only an empty text keeps the remembered language.
    if (!m_strText.IsEmpty())
        s_nExpressionLanguage = FindLanguage(m_strText);
    FillWords(s_nExpressionLanguage);
    // The language may have changed since the base class call, so the buttons are set again from
    // it.
    UpdateData(FALSE);
    OnTextChanged();
    return TRUE;
}

void CExpressionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_TEXT), m_combo);
    DDX_CBString(pDX, int(IDC_TEXT), m_strText);
    // The four language buttons as one choice.
    for (int i = 0; i < 4; ++i) {
        CWnd* pItem = GetDlgItem(int(IDC_ITALIAN) + i);
        auto* pButton = pItem ? qobject_cast<QRadioButton*>(pItem->GetSafeHwnd()) : nullptr;
        if (!pButton)
            continue;
        if (!pDX->m_bSaveAndValidate) {
            const QSignalBlocker blocker(pButton);
            // The button group is exclusive, so Qt ignores unchecking the marked button; checking
            // another one clears it. Going from Italian to French, the pass for i = 0 changes
            // nothing and the pass for i = 2 moves the mark.
            pButton->setChecked(i == s_nExpressionLanguage);
        } else if (pButton->isChecked()) {
            s_nExpressionLanguage = i;
        }
    }
    DDX_Text(pDX, int(IDC_DEFINITION), m_strDefinition);
}

void CExpressionDlg::LoadExpressions(const QString& path)
{
    QByteArray bytes;
    // Replaces the earlier entries in every case. When the read does not succeed the list is
    // empty: the combo then offers no terms and each lookup finds nothing.
    m_entries = ReadWholeFile(CString(path), bytes, kMaxDataFileBytes) == EWholeFileRead::ok
        ? ParseExpressionList(bytes)
        : std::vector<TExpressionEntry>();
}

// The pointer leads into m_entries and is valid only until LoadExpressions replaces the list. The
// search ignores the language shown, so a term listed under two languages gives the one that comes
// first in the file.
const TExpressionEntry* CExpressionDlg::FindEntry(const CString& text) const
{
    const QByteArray wanted = text.ToQString().toUtf8();
    for (const TExpressionEntry& entry : m_entries)
        if (ExpressionSameText(entry.strWord.ToQString().toUtf8(), wanted))
            return &entry;
    return nullptr;
}

CString CExpressionDlg::FindDefinition(const CString& text) const
{
    const TExpressionEntry* pEntry = FindEntry(text);
    return pEntry ? pEntry->strDefinition : CString();
}

int CExpressionDlg::FindLanguage(const CString& text) const
{
    const TExpressionEntry* pEntry = FindEntry(text);
    return pEntry ? pEntry->nLanguage : LANGUAGE_ITALIAN;
}

void CExpressionDlg::FillWords(int nLanguage)
{
    QComboBox* pCombo = m_combo.GetComboBox();
    if (!pCombo)
        return;
    // Clearing and refilling changes the edit text several times; unblocked, each change would run
    // OnTextChanged on a passing value.
    const QSignalBlocker blocker(pCombo);
    // Saved because clear() also empties the edit field.
    const QString typed = pCombo->currentText();
    pCombo->clear();
    for (const TExpressionEntry& entry : m_entries)
        if (entry.nLanguage == nLanguage)
            pCombo->addItem(entry.strWord.ToQString());
    // Adding the first item to an empty combo box selects it and puts its word in the edit field.
    // Dropping the selection and restoring the saved text keeps what the user had typed.
    pCombo->setCurrentIndex(-1);
    pCombo->setEditText(typed);
}

void CExpressionDlg::OnLanguage()
{
    // This exchange stores the clicked button in s_nExpressionLanguage, which the next line reads,
    // so it has to come first.
    UpdateData(TRUE);
    FillWords(s_nExpressionLanguage);
    UpdateData(FALSE);
}

void CExpressionDlg::OnTextChanged()
{
    UpdateData(TRUE);
    m_strDefinition = FindDefinition(m_strText);
    // Writes the label alone; a full UpdateData(FALSE) would also set the combo's text again while
    // the user is typing in it. A text without an entry empties the label.
    SetDlgItemText(int(IDC_DEFINITION), m_strDefinition);
}

// The literals repeat IDC_ITALIAN to IDC_ITALIAN + 3 and IDC_TEXT, so a change to those ids has to
// be made here too.
BEGIN_MESSAGE_MAP(CExpressionDlg, CDialog)
ON_COMMAND(1179, OnLanguage)
ON_COMMAND(1180, OnLanguage)
ON_COMMAND(1181, OnLanguage)
ON_COMMAND(1182, OnLanguage)
ON_CONTROL(CBN_EDITCHANGE, 2036, OnTextChanged)
ON_CONTROL(CBN_SELCHANGE, 2036, OnTextChanged)
END_MESSAGE_MAP()

} // namespace qm
