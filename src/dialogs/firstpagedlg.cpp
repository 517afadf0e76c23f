/*
 * Edits a score's title and composer, a part's name, and the fonts and colours of the first two.
 * ChangeHeaderWithDialog copies the current values into the dialog's members, runs it, and on OK
 * writes them back through the transaction. Until then the font and colour buttons change only the
 * dialog's members, so cancelling leaves the score's styles alone. Two tables supply the ids,
 * object names and grid places, which the form, the factory and the data exchange share, so their
 * order matters.
 */
#include "dialogs/firstpagedlg.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/textstylemgr.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace qm {

namespace {

constexpr UINT kIdsChangeHeader = 44103;
constexpr DWORD kHeaderFontFlags = 0x40101;
// This and the next constant are positions in the score's text style table; HeaderStyleIndex
// replaces one that the table is too short for.
constexpr int kTitleStyle = 2;
constexpr int kComposerStyle = 3;
// A row's check box id is its edit's id less this.
constexpr UINT kCheckOffset = 112;

// One line of the form: a check box and its edit field. The object names are how the factory and
// OnTextChanged find the widgets again after setupUi has made them.
struct THeaderRow
{
    UINT checkId;
    const char* checkName;
    const char* checkText;
    UINT editId;
    const char* editName;
};
// The position is both the grid row and the index DoDataExchange uses: 0 title, 1 composer, 2 part
// name. Reordering the entries would tie the members to the wrong controls.
constexpr THeaderRow kHeaderRows[] = {
    { 1040, "checkBoxTitle", "Title", 1152, "lineEditTitle" },
    { 1041, "checkBoxComposer", "Composer", 1153, "lineEditComposer" },
    { 1042, "checkBoxPartName", "Part Name", 1154, "lineEditPartName" },
};
struct THeaderButton
{
    UINT id;
    const char* name;
    const char* text;
    int row;
    int column;
};
// The order must match the handlers array in the factory, which pairs buttons and handlers by
// index alone.
constexpr THeaderButton kHeaderButtons[] = {
    { 2012, "btnTitleFont", "Set Font...", 0, 2 },
    { 2013, "btnTitleColor", "Set Color...", 0, 3 },
    { 2016, "btnComposerFont", "Set Font...", 1, 2 },
    { 2017, "btnComposerColor", "Set Color...", 1, 3 },
};

struct HeaderForm
{
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CFirstPageDlg"));
        pDialog->setWindowTitle(QStringLiteral("Header"));
        auto* pGrid = new QGridLayout(pDialog);
        for (int i = 0; i < int(std::size(kHeaderRows)); ++i) {
            auto* pCheck = new QCheckBox(QString::fromLatin1(kHeaderRows[i].checkText), pDialog);
            pCheck->setObjectName(QString::fromLatin1(kHeaderRows[i].checkName));
            auto* pEdit = new QLineEdit(pDialog);
            pEdit->setObjectName(QString::fromLatin1(kHeaderRows[i].editName));
            pGrid->addWidget(pCheck, i, 0);
            pGrid->addWidget(pEdit, i, 1);
        }
        for (const THeaderButton& button : kHeaderButtons) {
            auto* pButton = new QPushButton(QString::fromLatin1(button.text), pDialog);
            pButton->setObjectName(QString::fromLatin1(button.name));
            pGrid->addWidget(pButton, button.row, button.column);
        }
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        // Grid row 3 is the first one below the three header rows, and the box spans columns 1 to
        // 3. A fourth entry in kHeaderRows would land in the same grid row.
        pGrid->addWidget(buttonBox, 3, 1, 1, 3);
    }
};

// The font dialog on a row's font, its colour preset to the row's colour.
void ChooseHeaderFont(CWnd* pParent, LOGFONT& font, COLORREF& colour)
{
    // The dialog works on a copy, so the caller's font and colour stay as they were unless it ends
    // with OK.
    LOGFONT chosen = font;
    CFontDialog dialog(&chosen, kHeaderFontFlags, nullptr, pParent);
    dialog.m_cf.rgbColors = colour;
    if (dialog.DoModal() != IDOK)
        return;
    font = chosen;
    // The font dialog offers a colour too, so this choice replaces one made earlier with the row's
    // colour button.
    colour = dialog.m_cf.rgbColors;
}

void ChooseHeaderColor(COLORREF& colour)
{
    CColorDialog dialog(colour);
    if (dialog.DoModal() == IDOK)
        colour = dialog.GetColor();
}

int HeaderStyleIndex(const CETextStyleMgr& styles, int nIndex)
{
    // Falls back to style 0 when the table has no entry at the index. With three styles the title
    // keeps index 2 while the composer's 3 becomes 0; with two styles both become 0.
    return styles.GetSize() > nIndex ? nIndex : 0;
}

} // namespace

// Builds the form's window, gives each control its id and connects the signals. The dialog is the
// context object of the connections, so Qt drops them when it is destroyed.
template <> QMQtDialog* CFirstPageDlgQtDialogFactory::operator()() const
{
    CFirstPageDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<HeaderForm>(pDialog);
    for (const THeaderRow& row : kHeaderRows) {
        CWnd::SetControlId(pWindow->findChild<QWidget*>(QString::fromLatin1(row.checkName)), row.checkId);
        auto* pEdit = pWindow->findChild<QLineEdit*>(QString::fromLatin1(row.editName));
        CWnd::SetControlId(pEdit, row.editId);
        // Copied into the lambda so that the one handler, OnTextChanged, can tell which of the
        // three edits has changed.
        const UINT nId = row.editId;
        QObject::connect(pEdit, &QLineEdit::textChanged, pDialog,
            GuardedSlot("OnTextChanged", [pDialog, nId](const QString&) { pDialog->OnTextChanged(nId); }));
    }
    // Handler i belongs to kHeaderButtons[i]: title font, title colour, composer font, composer
    // colour.
    const std::function<void()> handlers[] = {
        [pDialog] { pDialog->OnTitleFont(); },
        [pDialog] { pDialog->OnTitleColor(); },
        [pDialog] { pDialog->OnComposerFont(); },
        [pDialog] { pDialog->OnComposerColor(); },
    };
    for (int i = 0; i < int(std::size(kHeaderButtons)); ++i) {
        auto* pButton = pWindow->findChild<QPushButton*>(QString::fromLatin1(kHeaderButtons[i].name));
        CWnd::SetControlId(pButton, kHeaderButtons[i].id);
        QObject::connect(pButton, &QPushButton::clicked, pDialog, GuardedSlot("OnHeaderButton", handlers[i]));
    }
    return pWindow;
}

CFirstPageDlg::CFirstPageDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, CFirstPageDlgQtDialogFactory(this));
}

CFirstPageDlg::~CFirstPageDlg()
{
    // Called here, while the members that the window's handlers use still exist; they are gone
    // once this destructor has finished.
    DestroyOnDelete();
}

void CFirstPageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, int(kHeaderRows[0].checkId), m_bShowTitle);
    DDX_Text(pDX, int(kHeaderRows[0].editId), m_strTitle);
    DDX_Check(pDX, int(kHeaderRows[1].checkId), m_bShowComposer);
    DDX_Text(pDX, int(kHeaderRows[1].editId), m_strComposer);
    DDX_Check(pDX, int(kHeaderRows[2].checkId), m_bShowPartName);
    DDX_Text(pDX, int(kHeaderRows[2].editId), m_strPartName);
}

// Ticks a row's check box when its text becomes one character long, as it does when the user
// starts typing in an empty field. A longer text put in at once, such as a stored title on
// opening, leaves the box alone. Emptying the field does not untick it, and a box the user unticks
// stays so while the text grows further.
void CFirstPageDlg::OnTextChanged(UINT nId)
{
    QMQtDialog* pWindow = GetDialogWidget();
    if (!pWindow)
        return;
    for (const THeaderRow& row : kHeaderRows) {
        if (row.editId != nId)
            continue;
        auto* pEdit = pWindow->findChild<QLineEdit*>(QString::fromLatin1(row.editName));
        if (pEdit && pEdit->text().size() == 1) {
            if (auto* pCheck = pWindow->findChild<QCheckBox*>(QString::fromLatin1(row.checkName)))
                pCheck->setChecked(true);
        }
    }
    // Compile-time check on the first row's ids: 1152 - 1040 = 112.
    static_assert(kHeaderRows[0].editId - kHeaderRows[0].checkId == kCheckOffset);
}

void CFirstPageDlg::OnTitleFont()
{
    // Both members are passed because the font dialog can change the colour as well as the font.
    ChooseHeaderFont(this, m_titleFont, m_titleColor);
}

void CFirstPageDlg::OnComposerFont()
{
    ChooseHeaderFont(this, m_composerFont, m_composerColor);
}

void CFirstPageDlg::OnTitleColor()
{
    ChooseHeaderColor(m_titleColor);
}

void CFirstPageDlg::OnComposerColor()
{
    ChooseHeaderColor(m_composerColor);
}

// Returns the dialog's result, so the caller can tell OK from cancel. The dialog comes from the
// caller, and its members still hold the user's entries afterwards.
INT_PTR ChangeHeaderWithDialog(
    CScore& score, CPart& part, CEditTransaction& transaction, CFirstPageDlg& dialog)
{
    const CETextStyleMgr& styles = score.GetTextStyles();
    // Both indices are worked out once, before the dialog runs, so the styles written back are the
    // ones that were read.
    const int nTitle = HeaderStyleIndex(styles, kTitleStyle);
    const int nComposer = HeaderStyleIndex(styles, kComposerStyle);
    dialog.m_strTitle = score.GetTitle();
    dialog.m_strComposer = score.GetComposer();
    dialog.m_strPartName = part.GetName();
    // Part parameter 0 is the title's show flag and 1 the composer's; the write-back below uses
    // the same numbers.
    dialog.m_bShowTitle = part.GetParam(0) ? 1 : 0;
    dialog.m_bShowComposer = part.GetParam(1) ? 1 : 0;
    dialog.m_titleFont = styles.GetAt(nTitle).lf;
    dialog.m_titleColor = styles.GetAt(nTitle).crColor;
    dialog.m_composerFont = styles.GetAt(nComposer).lf;
    dialog.m_composerColor = styles.GetAt(nComposer).crColor;
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        // Opened ahead of the first change and alive to the end of the block, so the texts, the
        // part name, the show flags and the styles all fall inside this one group.
        CEditGroup group(&transaction, kIdsChangeHeader);
        transaction.Execute(
            std::make_unique<COpScoreTitleComposer>(&score, dialog.m_strTitle, dialog.m_strComposer));
        part.ChangeName(&transaction, dialog.m_strPartName);
        part.ChangeParam(&transaction, 1, dialog.m_bShowComposer ? 1 : 0);
        part.ChangeParam(&transaction, 0, dialog.m_bShowTitle ? 1 : 0);
        // The styles are changed in a copy of the whole table, which the operation then receives;
        // the score's own table is not written to directly.
        CETextStyleMgr changed = styles;
        // Starts from the existing style and replaces only font and colour, so its other settings
        // are kept.
        tagETextStyle title = changed.GetAt(nTitle);
        title.lf = dialog.m_titleFont;
        title.crColor = dialog.m_titleColor;
        changed.SetAt(nTitle, title);
        // With fewer styles both rows share style 0: the composer's is written last.
        tagETextStyle composer = changed.GetAt(nComposer);
        composer.lf = dialog.m_composerFont;
        composer.crColor = dialog.m_composerColor;
        changed.SetAt(nComposer, composer);
        transaction.Execute(std::make_unique<COpScoreTextStylesChange>(&score, changed));
    }
    // Runs after cancel as well as after OK, and once the group has closed.
    part.BreakIntoLines();
    return nResult;
}

} // namespace qm
