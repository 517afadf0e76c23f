/*
 * Shows the names in the caller's text-style library and edits that library in place through
 * m_pLibrary, which may be null and then leaves the list empty. The rows carry only names, so
 * OnRemove and OnOK go from a library style to its row by name and ask whether that row is
 * selected. OnRemove changes the library at once and keeps copies in m_removed. OnOK fills
 * m_chosen and lets the removals stand, while OnCancel adds the copies back.
 */
#include "dialogs/textstyleslibdialog.h"

#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qm {

namespace {

// The message map at the end spells the remove id as the number 2012, so the two must change
// together.
enum : UINT { kStyleLibListId = 2034, kStyleLibRemoveId = 2012 };

struct TextStylesLibForm
{
    QListWidget* listWidget = nullptr;
    QPushButton* btnRemove = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTextStylesLibDialog"));
        pDialog->setWindowTitle(QStringLiteral("Text Style Library"));
        auto* pGrid = new QGridLayout(pDialog);
        auto* pLabel = new QLabel(
            QStringLiteral("Select text styles, that you want to add to active ZAV document and click 'OK'."),
            pDialog);
        pLabel->setWordWrap(true);
        pGrid->addWidget(pLabel, 0, 0);
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
        pGrid->addWidget(listWidget, 1, 0, 2, 1);
        btnRemove = new QPushButton(QStringLiteral("Remove"), pDialog);
        btnRemove->setObjectName(QStringLiteral("btnRemove"));
        // A push button in a QDialog is auto-default, so without this Enter could end up pressing
        // Remove.
        btnRemove->setAutoDefault(false);
        pGrid->addWidget(btnRemove, 2, 1, Qt::AlignBottom);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pGrid->addWidget(buttonBox, 1, 1, Qt::AlignTop);
    }
};

} // namespace

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleMgr* pLibrary, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pLibrary(pLibrary)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TextStylesLibForm>(this);
        if (TextStylesLibForm* pForm = pWindow->GetFormUi<TextStylesLibForm>()) {
            SetControlId(pForm->listWidget, kStyleLibListId, kind::ListBox);
            SetControlId(pForm->btnRemove, kStyleLibRemoveId, kind::Button);
            QObject::connect(pForm->btnRemove, &QPushButton::clicked, this,
                GuardedSlot("OnRemove", [this] { OnRemove(); }));
        }
        return pWindow;
    });
}

CTextStylesLibDialog::~CTextStylesLibDialog()
{
    DestroyOnDelete();
}

void CTextStylesLibDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kStyleLibListId), m_list);
}

BOOL CTextStylesLibDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Both lists start empty so that a second run does not hand over or restore the styles of the
    // first.
    m_chosen.SetSize(0);
    m_removed.SetSize(0);
    FillList();
    return TRUE;
}

void CTextStylesLibDialog::FillList()
{
    m_list.ResetContent();
    if (!m_pLibrary)
        return;
    for (int i = 0; i < m_pLibrary->GetSize(); ++i)
        m_list.AddString(m_pLibrary->GetAt(i).szName);
}

void CTextStylesLibDialog::OnRemove()
{
    if (!m_pLibrary)
        return;
    int i = 0;
    // The rows stay as they are until FillList, so the selection can still be asked by name while
    // the library shrinks. After RemoveAt the next style stands at the same index, so i advances
    // only past a kept style: removing index 1 of 3 leaves i at 1 and the size at 2.
    while (i < m_pLibrary->GetSize()) {
        const tagETextStyle style = m_pLibrary->GetAt(i);
        const int nRow = m_list.FindStringExact(0, style.szName);
        if (nRow < 0)
            break;
        if (m_list.GetSel(nRow) > 0) {
            m_removed.Add(style);
            m_pLibrary->RemoveAt(i);
        } else {
            ++i;
        }
    }
    FillList();
}

void CTextStylesLibDialog::OnOK()
{
    if (m_pLibrary) {
        for (int i = 0; i < m_pLibrary->GetSize(); ++i) {
            const int nRow = m_list.FindStringExact(0, m_pLibrary->GetAt(i).szName);
            if (nRow < 0)
                break;
            if (m_list.GetSel(nRow) > 0)
                m_chosen.Add(m_pLibrary->GetAt(i));
        }
    }
    CDialog::OnOK();
}

void CTextStylesLibDialog::OnCancel()
{
    if (m_pLibrary) {
        for (int i = 0; i < m_removed.GetSize(); ++i)
            m_pLibrary->Add(m_removed.GetAt(i));
    }
    CDialog::OnCancel();
}

BEGIN_MESSAGE_MAP(CTextStylesLibDialog, CDialog)
ON_COMMAND(2012, OnRemove)
END_MESSAGE_MAP()

} // namespace qm
