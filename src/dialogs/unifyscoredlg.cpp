/*
 * Collects the options for unifying a score and keeps the dependent controls enabled only while
 * their main option is checked. The factory in the constructor builds the form, assigns the
 * control ids and connects the clicks. A click on a main option runs the data exchange into
 * m_options first and then UpdateEnabling, which decides from m_options and not from the controls.
 * The choice not to launch after recognition goes its own way: it is read at the click into
 * m_bDoNotLaunch and is not part of the exchange.
 */
#include "dialogs/unifyscoredlg.h"

#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The dialog's form, named as a Designer form's class would be.
namespace Ui {

struct CUnifyScoreDlg
{
    QCheckBox* unifyKeySignaturesCheckBox = nullptr;
    QRadioButton* topMostStaffLineRadioButton = nullptr;
    QRadioButton* firstMeasureRadioButton = nullptr;
    QCheckBox* unifyTimeSignaturesCheckBox = nullptr;
    QCheckBox* unifyClefSignsCheckBox = nullptr;
    QCheckBox* parseForChangesCheckBox = nullptr;
    QCheckBox* unifySystemCheckBox = nullptr;
    QRadioButton* activeSystemRadioButton = nullptr;
    QRadioButton* firstSystemRadioButton = nullptr;
    QCheckBox* doNotLaunchCheckBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CUnifyScoreDlg"));
        pDialog->setWindowTitle(QStringLiteral("Zerav Urevu"));
        auto* pGrid = new QGridLayout(pDialog);
        auto check = [pDialog](const char* name, const char* label) {
            auto* pBox = new QCheckBox(QString::fromLatin1(label), pDialog);
            pBox->setObjectName(QString::fromLatin1(name));
            return pBox;
        };
        // All four radio buttons have the dialog as their parent, and Qt makes radio buttons with
        // one parent exclude each other. The two button groups split them into independent pairs,
        // so choosing a key basis does not clear the spacing basis.
        auto radio = [pDialog](const char* name, const char* label, QButtonGroup* pGroup) {
            auto* pButton = new QRadioButton(QString::fromLatin1(label), pDialog);
            pButton->setObjectName(QString::fromLatin1(name));
            pGroup->addButton(pButton);
            return pButton;
        };
        auto* pKeyGroup = new QButtonGroup(pDialog);
        pKeyGroup->setObjectName(QStringLiteral("buttonGroup"));
        auto* pSpacingGroup = new QButtonGroup(pDialog);
        pSpacingGroup->setObjectName(QStringLiteral("buttonGroup_2"));
        unifyKeySignaturesCheckBox = check("unifyKeySignaturesCheckBox", "Unify Key Signatures");
        topMostStaffLineRadioButton
            = radio("topMostStaffLineRadioButton", "Based on Topmost Staffline", pKeyGroup);
        firstMeasureRadioButton = radio("firstMeasureRadioButton", "Based on First Measure", pKeyGroup);
        unifyTimeSignaturesCheckBox = check("unifyTimeSignaturesCheckBox", "Unify Time Signatures");
        unifyClefSignsCheckBox = check("unifyClefSignsCheckBox", "Unify Clef Signs");
        parseForChangesCheckBox = check("parseForChangesCheckBox", "Parse for changes");
        unifySystemCheckBox = check("unifySystemCheckBox", "Unify System, Staff and Line Spacing");
        activeSystemRadioButton = radio("activeSystemRadioButton", "Based on active System", pSpacingGroup);
        firstSystemRadioButton = radio("firstSystemRadioButton", "Based on 1st System", pSpacingGroup);
        doNotLaunchCheckBox = check("doNotLaunchCheckBox", "Do not launch Zerav Urevu after Recognition");
        // One entry per grid row, with a null second cell where the row has a single control. The
        // widgets must exist before this table copies their pointers. The seven entries fill rows
        // 0 to 6, which puts the note in row 7 and the buttons in row 8, both across two columns.
        QWidget* rows[][2] = {
            { unifyKeySignaturesCheckBox, nullptr },
            { topMostStaffLineRadioButton, firstMeasureRadioButton },
            { unifyTimeSignaturesCheckBox, nullptr },
            { unifyClefSignsCheckBox, parseForChangesCheckBox },
            { unifySystemCheckBox, nullptr },
            { activeSystemRadioButton, firstSystemRadioButton },
            { doNotLaunchCheckBox, nullptr },
        };
        int nRow = 0;
        for (auto& row : rows) {
            pGrid->addWidget(row[0], nRow, 0);
            if (row[1])
                pGrid->addWidget(row[1], nRow, 1);
            ++nRow;
        }
        auto* pNote
            = new QLabel(QStringLiteral("Note: Uncheck Unify Key Signatures if this is an orchestral score "
                                        "with transposed instruments"),
                pDialog);
        pNote->setWordWrap(true);
        pGrid->addWidget(pNote, nRow++, 0, 1, 2);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, nRow, 0, 1, 2);
    }
};

} // namespace Ui

namespace qm {

CUnifyScoreDlg::CUnifyScoreDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CUnifyScoreDlg>(this);
        Ui::CUnifyScoreDlg* pForm = pWindow->GetFormUi<Ui::CUnifyScoreDlg>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->unifyKeySignaturesCheckBox, kKeySignaturesId);
        SetControlId(pForm->unifyTimeSignaturesCheckBox, kTimeSignaturesId);
        SetControlId(pForm->unifyClefSignsCheckBox, kClefsId);
        SetControlId(pForm->unifySystemCheckBox, kSpacingId);
        // Only the first button of each pair gets an id, because DDX_Radio addresses a whole group
        // through its first button and exchanges the index of the checked one: for the key basis 0
        // is the topmost staff line and 1 the first measure.
        SetControlId(pForm->topMostStaffLineRadioButton, kKeyBasisId, kind::GroupedRadioButton);
        SetControlId(pForm->activeSystemRadioButton, kSpacingBasisId, kind::GroupedRadioButton);
        SetControlId(pForm->parseForChangesCheckBox, kParseForChangesId);
        SetControlId(pForm->doNotLaunchCheckBox, kDoNotLaunchId);
        // These three options have a dependent control; the time signatures have none and need no
        // handler. The signal is clicked, which Qt sends for user actions but not for setChecked,
        // so filling the controls from m_options does not come back here.
        for (QCheckBox* pOption :
            { pForm->unifyKeySignaturesCheckBox, pForm->unifyClefSignsCheckBox, pForm->unifySystemCheckBox })
            QObject::connect(pOption, &QCheckBox::clicked, this,
                GuardedSlot("OnOptionClicked", [this](bool) { OnOptionClicked(); }));
        QObject::connect(pForm->doNotLaunchCheckBox, &QCheckBox::clicked, this,
            GuardedSlot("OnDoNotLaunchClicked", [this](bool) { OnDoNotLaunchClicked(); }));
        return pWindow;
    });
}

CUnifyScoreDlg::~CUnifyScoreDlg()
{
    DestroyOnDelete();
}

void CUnifyScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kKeySignaturesId), m_options.bKeySignatures);
    DDX_Check(pDX, int(kTimeSignaturesId), m_options.bTimeSignatures);
    DDX_Check(pDX, int(kClefsId), m_options.bClefs);
    DDX_Check(pDX, int(kSpacingId), m_options.bSpacing);
    DDX_Radio(pDX, int(kSpacingBasisId), m_options.nSpacingBasis);
    DDX_Radio(pDX, int(kKeyBasisId), m_options.nKeyBasis);
    DDX_Check(pDX, int(kParseForChangesId), m_options.bParseForChanges);
}

BOOL CUnifyScoreDlg::OnInitDialog()
{
    // The base call fills the controls from m_options; the enabling is then derived from the same
    // values.
    CDialog::OnInitDialog();
    UpdateEnabling();
    return TRUE;
}

void CUnifyScoreDlg::UpdateEnabling()
{
    // Only the first button of each radio group follows its option.
    const std::pair<UINT, int> rules[] = {
        { kKeyBasisId, m_options.bKeySignatures },
        { kParseForChangesId, m_options.bClefs },
        { kSpacingBasisId, m_options.bSpacing },
    };
    for (const auto& [nId, bEnabled] : rules)
        if (CWnd* pControl = GetDlgItem(int(nId)))
            pControl->EnableWindow(bEnabled != 0);
}

void CUnifyScoreDlg::OnOptionClicked()
{
    // The exchange has to come first, since UpdateEnabling reads m_options and would otherwise
    // follow the state before the click. It also means that m_options changes with the click and
    // not only at OK.
    UpdateData(TRUE);
    UpdateEnabling();
}

void CUnifyScoreDlg::OnDoNotLaunchClicked()
{
    // Stored at the click, so the member keeps the new state however the dialog is closed
    // afterwards.
    m_bDoNotLaunch = IsDlgButtonChecked(int(kDoNotLaunchId)) ? 1 : 0;
}

// The numbers repeat the ids in the header: 1040 key signatures, 1042 clefs, 1043 spacing and 1182
// the launch option. A changed id has to be changed here too.
BEGIN_MESSAGE_MAP(CUnifyScoreDlg, CDialog)
ON_COMMAND(1040, OnOptionClicked)
ON_COMMAND(1042, OnOptionClicked)
ON_COMMAND(1043, OnOptionClicked)
ON_COMMAND(1182, OnDoNotLaunchClicked)
END_MESSAGE_MAP()

} // namespace qm
