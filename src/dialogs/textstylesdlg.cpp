/*
 * Lets the user edit a score's text styles on a private copy and hands the result back on OK.
 * CTextStylesCommand::Run copies the score's style table, opens CTextStylesDlg on it and turns the
 * outcome into one group of edits. Inside the dialog, m_nCurStyle names the style being edited;
 * the handlers change m_styles and then refresh the controls and the CTextCtrl preview, which
 * draws from that same table. Styles from the document come first in m_styles and new ones follow,
 * with m_nLastDocStyle as the border. m_styleMap leads from a working index back to the document
 * index, because deletions shift the former.
 */
#include "dialogs/textstylesdlg.h"

#include "framework/core/controlnotify.h"

#include "dialogs/textstyleslibdialog.h"
#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "layout/textdatadrawer.h"
#include "resources/resourcestrings.h"
#include "score/model/score.h"
#include "score/model/textstylelib.h"
#include "score/symbols/textdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace qm {

namespace {

// Control ids that SetControlId attaches to the Qt widgets. GetDlgItem, the DDX calls and the
// message map find the controls by these numbers, so an id must agree in every one of those
// places.
enum : UINT {
    kTextStylesListId = 1120,
    kTextStylesPreviewId = 1076,
    kTextStylesAddId = 1024,
    kTextStylesFontId = 1025,
    kTextStylesDeleteId = 1026,
    kTextStylesColorId = 1027,
    kTextStylesSaveId = 2012,
    kTextStylesLoadId = 2016,
    kTextStylesNameEditId = 1152,
};
// String resource ids. The texts that go through TextStylesFormat take the style name as their one
// argument; the caption and the sample text are used as they are.
enum : UINT {
    kIdsCannotDeleteStandardStyle = 34000,
    kIdsStyleTextsToDefault = 34001,
    kIdsSampleText = 45000,
    kIdsStyleExistsCaption = 63061,
    kIdsStyleExistsQuestion = 63062,
    kIdsStyleAddedToLibrary = 63063,
    kIdsChangeTextStyles = 44128,
};
// Screen fonts, effects, TrueType fonts only.
constexpr DWORD kTextStylesFontFlags = 0x40101;

// Holds the widgets of the main dialog. The pointers are null until setupUi runs and own nothing:
// each widget ends up as a child of the dialog, directly or through a group box, and is deleted
// with it.
struct TextStylesForm
{
    QListWidget* listWidget = nullptr;
    QMQtPaintFrame* frameTextStyle = nullptr;
    QPushButton* btnAddStyle = nullptr;
    QPushButton* btnModifyStyle = nullptr;
    QPushButton* btnSelectColor = nullptr;
    QPushButton* btnDeleteStyle = nullptr;
    QPushButton* btnSaveStyle = nullptr;
    QPushButton* btnLoadStyles = nullptr;
    QCheckBox* checkBoxFrame = nullptr;
    QComboBox* cbFrameType = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTextStylesDlg"));
        pDialog->setWindowTitle(QStringLiteral("Text style"));
        auto* pRow = new QHBoxLayout(pDialog);
        auto* pLeft = new QVBoxLayout();
        const auto button = [pDialog](const char* pName, const char* pText) {
            auto* pButton = new QPushButton(QString::fromLatin1(pText), pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            // Push buttons in a QDialog are auto-default unless told otherwise, so without this
            // Enter could press one of them instead of OK.
            pButton->setAutoDefault(false);
            return pButton;
        };
        pLeft->addWidget(new QLabel(QStringLiteral("Current style:"), pDialog));
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pLeft->addWidget(listWidget);
        pLeft->addWidget(new QLabel(QStringLiteral("Example:"), pDialog));
        frameTextStyle = new QMQtPaintFrame(pDialog);
        // RepaintPreview looks the frame up by this object name, so the two strings must stay the
        // same.
        frameTextStyle->setObjectName(QStringLiteral("frameTextStyle"));
        frameTextStyle->setFrameShape(QFrame::Panel);
        frameTextStyle->setFrameShadow(QFrame::Sunken);
        frameTextStyle->setMinimumSize(300, 100);
        pLeft->addWidget(frameTextStyle);
        pRow->addLayout(pLeft, 1);

        auto* pMiddle = new QVBoxLayout();
        btnAddStyle = button("btnAddStyle", "Add style...");
        pMiddle->addWidget(btnAddStyle);
        auto* pModify = new QGroupBox(QStringLiteral("Modify style"), pDialog);
        auto* pModifyLayout = new QVBoxLayout(pModify);
        btnModifyStyle = button("btnModifyStyle", "Select font...");
        btnSelectColor = button("btnSelectColor", "Select color...");
        pModifyLayout->addWidget(btnModifyStyle);
        pModifyLayout->addWidget(btnSelectColor);
        pMiddle->addWidget(pModify);
        auto* pAttributes = new QGroupBox(QStringLiteral("Attributes"), pDialog);
        auto* pAttributesLayout = new QVBoxLayout(pAttributes);
        checkBoxFrame = new QCheckBox(QStringLiteral("Frame"), pAttributes);
        checkBoxFrame->setObjectName(QStringLiteral("checkBoxFrame"));
        cbFrameType = new QComboBox(pAttributes);
        cbFrameType->setObjectName(QStringLiteral("cbFrameType"));
        // The position of an entry is the frame type stored in nFrame: Ellipse is 0 and Rectangle
        // is 1. Reordering the entries would change the meaning of styles already stored.
        cbFrameType->addItems({ QStringLiteral("Ellipse"), QStringLiteral("Rectangle") });
        pAttributesLayout->addWidget(checkBoxFrame);
        pAttributesLayout->addWidget(cbFrameType);
        pMiddle->addWidget(pAttributes);
        btnDeleteStyle = button("btnDeleteStyle", "Delete style");
        btnSaveStyle = button("btnSaveStyle", "Save Style...");
        btnLoadStyles = button("btnLoadStyles", "Load Styles...");
        pMiddle->addWidget(btnDeleteStyle);
        pMiddle->addWidget(btnSaveStyle);
        pMiddle->addWidget(btnLoadStyles);
        pMiddle->addStretch();
        pRow->addLayout(pMiddle);

        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pRow->addWidget(buttonBox, 0, Qt::AlignTop);
    }
};

// Widgets of the small name prompt. As in TextStylesForm, the dialog owns them through Qt
// parenting.
struct TextStylesNewForm
{
    QLineEdit* lineEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CTextStylesNewDlg"));
        pDialog->setWindowTitle(QStringLiteral("Dialog"));
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->addWidget(new QLabel(QStringLiteral("Please enter the name of the new style:"), pDialog));
        lineEdit = new QLineEdit(pDialog);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        pLayout->addWidget(lineEdit);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pLayout->addWidget(buttonBox);
    }
};

// Uses the resource string itself as the format, with the name as its single string argument. A
// translated text must therefore keep the same placeholder.
CString TextStylesFormat(UINT nId, const char* lpszName)
{
    CString strText;
    strText.Format(GetResourceString(nId).GetString(), lpszName);
    return strText;
}

} // namespace

// --- CTextCtrl --------------------------------------------------------------------------------------

void CTextCtrl::PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*)
{
    // Until the dialog has set m_pStyles there is no table to draw from, so nothing is painted.
    if (!pSurface || !m_pStyles)
        return;
    const tagETextStyle& style = m_pStyles->GetAt(m_nStyle);
    CLentPainterDC dc(&painter);
    const QRect client = pSurface->rect();
    // QRect::right() and bottom() name the last pixel inside, while a CRect ends one past it. For
    // a surface 300 wide, right() is 299 and the CRect edge becomes 300; without the +1 a strip at
    // the right and bottom would stay unfilled.
    const CRect rect(client.left(), client.top(), client.right() + 1, client.bottom() + 1);
    CFont font;
    font.CreateFontIndirect(&style.lf);
    CFont* pOldFont = dc.SelectObject(&font);
    dc.SetTextColor(style.crColor);
    dc.SetBkMode(1);
    dc.FillSolidRect(&rect, 0x00FFFFFF);
    // With no sample text, the style shows its own name.
    const CString strText = m_strText.IsEmpty() ? CString(style.szName) : m_strText;
    const QString text = strText.ToQString();
    const CTextData data(text.toStdU32String(), m_nStyle);
    CTextDataDrawer drawer(&dc, &data, m_pStyles, 1.0, CTextDataDrawer::ALIGN_LEFT);
    drawer.Draw(8, 8);
    // The font is declared after the DC and so is destroyed before it. Putting the old font back
    // keeps the DC from holding a font that is already gone.
    dc.SelectObject(pOldFont);
}

void CTextCtrl::OnPaint()
{
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

BEGIN_MESSAGE_MAP(CTextCtrl, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

// --- CTextStylesNewDlg ----------------------------------------------------------------------------

CTextStylesNewDlg::CTextStylesNewDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // The factory builds the window when it is needed, not here. The edit must get its id at that
    // point, since DoDataExchange finds it by that id.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TextStylesNewForm>(this);
        if (auto* pForm = pWindow->GetFormUi<TextStylesNewForm>())
            SetControlId(pForm->lineEdit, kTextStylesNameEditId, kind::Edit);
        return pWindow;
    });
}

CTextStylesNewDlg::~CTextStylesNewDlg()
{
    DestroyOnDelete();
}

void CTextStylesNewDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Runs in both directions: m_strName fills the edit when the dialog opens and takes its text
    // on OK. That is why OnAddStyle sees the previous entry again when it reopens the prompt.
    DDX_Text(pDX, int(kTextStylesNameEditId), m_strName);
}

// --- CTextStylesDlg -------------------------------------------------------------------------------

CTextStylesDlg::CTextStylesDlg(CETextStyleMgr* pDocStyles, const CString& strSample, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pDocStyles(pDocStyles)
    , m_strSample(strSample)
{
    // Works on a copy, so Cancel leaves the caller's table untouched. With a null table the set
    // starts empty and OnOK has nothing to write back.
    if (m_pDocStyles)
        m_styles = *m_pDocStyles;
    else
        m_styles.SetSize(0);
    m_nDocSize = m_styles.GetSize();
    m_nStyles = m_nDocSize;
    m_nLastDocStyle = m_nDocSize - 1;
    // Before any deletion, working and document indexes are equal, so the map starts as 0, 1, 2
    // and so on.
    for (int i = 0; i < m_nDocSize; ++i)
        m_styleMap.push_back(i);
    m_preview.m_pStyles = &m_styles;
    m_preview.m_strText = m_strSample;
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<TextStylesForm>(this);
        TextStylesForm* pForm = pWindow->GetFormUi<TextStylesForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->listWidget, kTextStylesListId, kind::ListBox);
        SetControlId(pForm->frameTextStyle, kTextStylesPreviewId);
        // Makes m_preview the painter of the frame, so an update() of the frame ends in
        // CTextCtrl::PaintWidget.
        pForm->frameTextStyle->SetDrawTarget(&m_preview);
        const std::pair<QPushButton*, UINT> buttons[] = {
            { pForm->btnAddStyle, kTextStylesAddId },
            { pForm->btnModifyStyle, kTextStylesFontId },
            { pForm->btnSelectColor, kTextStylesColorId },
            { pForm->btnDeleteStyle, kTextStylesDeleteId },
            { pForm->btnSaveStyle, kTextStylesSaveId },
            { pForm->btnLoadStyles, kTextStylesLoadId },
        };
        // Runs parallel to the buttons array: entry i handles button i. Add or move entries in
        // both arrays together.
        const std::function<void()> handlers[] = {
            [this] { OnAddStyle(); },
            [this] { OnSelectFont(); },
            [this] { OnSelectColor(); },
            [this] { OnDeleteStyle(); },
            [this] { OnSaveStyle(); },
            [this] { OnLoadStyles(); },
        };
        for (int i = 0; i < int(std::size(buttons)); ++i) {
            SetControlId(buttons[i].first, buttons[i].second, kind::Button);
            QObject::connect(
                buttons[i].first, &QPushButton::clicked, this, GuardedSlot("TextStylesButton", handlers[i]));
        }
        QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, this,
            GuardedSlot("OnSelChangeStyle", [this](int) { OnSelChangeStyle(); }));
        // Uses clicked, and activated for the combo box, because these fire on user action only.
        // OnSelChangeStyle can then set both controls from code without triggering OnFrameChanged
        // and writing the style back.
        QObject::connect(pForm->checkBoxFrame, &QCheckBox::clicked, this,
            GuardedSlot("OnFrameChanged", [this](bool) { OnFrameChanged(); }));
        QObject::connect(pForm->cbFrameType, QOverload<int>::of(&QComboBox::activated), this,
            GuardedSlot("OnFrameChanged", [this](int) { OnFrameChanged(); }));
        return pWindow;
    });
}

CTextStylesDlg::~CTextStylesDlg()
{
    DestroyOnDelete();
}

void CTextStylesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kTextStylesListId), m_list);
    DDX_Control(pDX, int(kTextStylesPreviewId), m_preview);
}

void CTextStylesDlg::OnPaint()
{
    // Deferred: a paint of the dialog must not paint another widget inside it.
    m_preview.m_nStyle = m_nCurStyle;
    m_preview.Invalidate(FALSE);
}

// The check box and the combo box have no control id, so they are reached through the form. The
// result is null while there is no window or form, and callers test for that.
QCheckBox* CTextStylesDlg::FrameBox() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TextStylesForm* pForm = pWindow ? pWindow->GetFormUi<TextStylesForm>() : nullptr;
    return pForm ? pForm->checkBoxFrame : nullptr;
}

QComboBox* CTextStylesDlg::FrameTypes() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    TextStylesForm* pForm = pWindow ? pWindow->GetFormUi<TextStylesForm>() : nullptr;
    return pForm ? pForm->cbFrameType : nullptr;
}

// Does nothing when no control has this id.
void CTextStylesDlg::EnableControl(UINT nId, bool bEnable)
{
    if (CWnd* pControl = GetDlgItem(int(nId)))
        pControl->EnableWindow(bEnable ? TRUE : FALSE);
}

// Passes the current index to the preview first, then asks Qt for a repaint. update() only
// schedules the paint, so several calls in a row can merge into one.
void CTextStylesDlg::RepaintPreview()
{
    m_preview.m_nStyle = m_nCurStyle;
    if (QMQtDialog* pWindow = GetDialogWidget())
        if (auto* pFrame = pWindow->findChild<QMQtPaintFrame*>(QStringLiteral("frameTextStyle")))
            pFrame->update();
}

// Keeps the working index as item data, because row and index differ: the lyrics style has no row,
// so styles after it sit one row higher than their index. Code must go through the item data, not
// the row number.
void CTextStylesDlg::AddStyleRow(int nIndex)
{
    const int nRow = m_list.AddString(m_styles.GetAt(nIndex).szName);
    m_list.SetItemData(nRow, DWORD_PTR(nIndex));
}

// The reverse of AddStyleRow's link: searches the item data for a working index. Gives -1 when the
// style has no row, as for lyrics.
int CTextStylesDlg::RowOfStyle(int nIndex) const
{
    for (int nRow = 0; nRow < m_list.GetCount(); ++nRow) {
        if (int(m_list.GetItemData(nRow)) == nIndex)
            return nRow;
    }
    return -1;
}

BOOL CTextStylesDlg::OnInitDialog()
{
    // Must come first: the base call runs DoDataExchange, which attaches m_list and m_preview to
    // their widgets.
    CDialog::OnInitDialog();
    m_nStyles = m_styles.GetSize();
    m_nLastDocStyle = m_nStyles - 1;
    m_list.ResetContent();
    for (int i = 0; i < m_nStyles; ++i) {
        if (i != CETextStyleMgr::STYLE_LYRIC)
            AddStyleRow(i);
    }
    // The lyrics style has no row: it stays current with no row selected.
    const int nRow = RowOfStyle(m_nCurStyle);
    m_preview.m_nStyle = m_nCurStyle;
    UpdateButtons();
    m_list.SetCurSel(nRow);
    // When locked, the user stays on the style the dialog was opened with: no other can be picked,
    // added or deleted, but the current one can still be edited.
    if (m_bLocked) {
        EnableControl(kTextStylesListId, false);
        EnableControl(kTextStylesAddId, false);
        EnableControl(kTextStylesDeleteId, false);
    }
    // Called directly so that the frame controls are also filled when no row is selected and there
    // is no selection change to react to.
    OnSelChangeStyle();
    return TRUE;
}

// Save and Delete are open only to styles from FIRST_ADDED_STYLE on. The lock is tested again here
// because this runs after each edit and would otherwise re-enable Delete.
void CTextStylesDlg::UpdateButtons()
{
    const bool bUserStyle = m_nCurStyle >= CETextStyleMgr::FIRST_ADDED_STYLE;
    EnableControl(kTextStylesSaveId, bUserStyle);
    EnableControl(kTextStylesDeleteId, bUserStyle && !m_bLocked);
    RepaintPreview();
}

void CTextStylesDlg::OnSelChangeStyle()
{
    const int nRow = m_list.GetCurSel();
    // With no row selected, m_nCurStyle keeps its value, which is how the lyrics style stays
    // current.
    if (nRow >= 0)
        m_nCurStyle = int(m_list.GetItemData(nRow));
    const LONG nFrame = m_styles.GetAt(m_nCurStyle).nFrame;
    if (QCheckBox* pBox = FrameBox())
        pBox->setChecked((nFrame & tagETextStyle::FRAMED) != 0);
    if (QComboBox* pTypes = FrameTypes()) {
        // The type sits in the two bits above the lowest one. A stored 2 in those bits gives type
        // 1, Rectangle; a stored 4 gives type 2, which has no entry, so the combo box shows no
        // selection.
        const int nType = int((nFrame >> 1) & 3);
        pTypes->setCurrentIndex(nType < pTypes->count() ? nType : -1);
        pTypes->setEnabled((nFrame & tagETextStyle::FRAMED) != 0);
    }
    UpdateButtons();
}

void CTextStylesDlg::OnFrameChanged()
{
    QCheckBox* pBox = FrameBox();
    QComboBox* pTypes = FrameTypes();
    if (!pBox || !pTypes)
        return;
    tagETextStyle style = m_styles.GetAt(m_nCurStyle);
    const LONG nType = pTypes->currentIndex() < 0 ? 0 : LONG(pTypes->currentIndex());
    // Clears the lowest three bits and rebuilds them, leaving the higher ones as they were.
    // Rectangle, index 1, is stored as 2. The type is written even when the frame is off, so
    // ticking the box again brings back the same shape.
    style.nFrame = (style.nFrame & ~LONG(7)) | (pBox->isChecked() ? tagETextStyle::FRAMED : 0) | (nType << 1);
    pTypes->setEnabled(pBox->isChecked());
    m_styles.SetAt(m_nCurStyle, style);
    RepaintPreview();
}

void CTextStylesDlg::OnSelectFont()
{
    tagETextStyle style = m_styles.GetAt(m_nCurStyle);
    // The font dialog works on this copy, so Cancel leaves the style unchanged.
    LOGFONT chosen = style.lf;
    CFontDialog dialog(&chosen, kTextStylesFontFlags, nullptr, this);
    if (dialog.DoModal() == IDOK) {
        style.lf = chosen;
        m_styles.SetAt(m_nCurStyle, style);
    }
    UpdateButtons();
}

void CTextStylesDlg::OnSelectColor()
{
    tagETextStyle style = m_styles.GetAt(m_nCurStyle);
    CColorDialog dialog(style.crColor);
    if (dialog.DoModal() == IDOK) {
        style.crColor = dialog.GetColor();
        m_styles.SetAt(m_nCurStyle, style);
    }
    UpdateButtons();
}

// Asks for a font, then a name, and appends a copy of the current style with both replaced; colour
// and frame carry over. Cancelling either dialog adds nothing.
void CTextStylesDlg::OnAddStyle()
{
    const tagETextStyle current = m_styles.GetAt(m_nCurStyle);
    LOGFONT chosen = current.lf;
    CFontDialog fontDialog(&chosen, kTextStylesFontFlags, nullptr, this);
    if (fontDialog.DoModal() != IDOK)
        return;
    CTextStylesNewDlg nameDialog(this);
    // Asks again until the name is non-empty and unused. The comparison ignores case and covers
    // the whole working table, including the lyrics style that the list doesn't show.
    for (;;) {
        if (nameDialog.DoModal() != IDOK)
            return;
        if (nameDialog.m_strName.IsEmpty())
            continue;
        bool bTaken = false;
        for (int i = 0; i < m_nStyles && !bTaken; ++i)
            bTaken = nameDialog.m_strName.CompareNoCase(m_styles.GetAt(i).szName) == 0;
        if (!bTaken)
            break;
    }
    tagETextStyle added = current;
    added.lf = chosen;
    added.SetName(nameDialog.m_strName.GetString());
    const int nIndex = m_styles.Add(added);
    m_nStyles = m_styles.GetSize();
    AddStyleRow(nIndex);
    // Under the lock the selection stays put, so the new style joins the list without becoming
    // current.
    if (!m_bLocked)
        m_list.SetCurSel(m_list.GetCount() - 1);
    OnSelChangeStyle();
}

void CTextStylesDlg::OnDeleteStyle()
{
    const CString strName = m_styles.GetAt(m_nCurStyle).szName;
    if (m_nCurStyle < CETextStyleMgr::FIRST_ADDED_STYLE) {
        MessageBox(TextStylesFormat(kIdsCannotDeleteStandardStyle, strName).GetString(), nullptr,
            MB_ICONWARNING | MB_OK);
        return;
    }
    MessageBox(
        TextStylesFormat(kIdsStyleTextsToDefault, strName).GetString(), nullptr, MB_ICONWARNING | MB_OK);
    const int nDeleted = m_nCurStyle;
    // Only a style that came from the document is recorded, by its document index, so that Run can
    // change the texts using it. One added in this session is unknown to the score and just
    // disappears. Moving m_nLastDocStyle down keeps the border right after the removal.
    if (nDeleted <= m_nLastDocStyle) {
        m_deleted.push_back(m_styleMap[std::size_t(nDeleted)]);
        m_styleMap.erase(m_styleMap.begin() + nDeleted);
        --m_nLastDocStyle;
    }
    m_styles.RemoveAt(nDeleted);
    m_nStyles = m_styles.GetSize();
    // The rows still carry the old indexes here, so the deleted style can be found by its old
    // number. Its row must go before the renumbering below.
    const int nRow = RowOfStyle(nDeleted);
    if (nRow >= 0)
        m_list.DeleteString(UINT(nRow));
    // Closes the gap in the item data: after deleting index 7, the row holding 8 now holds 7, in
    // step with m_styles.
    for (int r = 0; r < m_list.GetCount(); ++r) {
        const int nData = int(m_list.GetItemData(r));
        if (nData > nDeleted)
            m_list.SetItemData(r, DWORD_PTR(nData - 1));
    }
    // Selects the row that moved into the deleted one's place, or the last row if there is none.
    // OnSelChangeStyle then takes m_nCurStyle from it.
    if (m_list.GetCount() > 0)
        m_list.SetCurSel(nRow >= 0 && nRow < m_list.GetCount() ? nRow : m_list.GetCount() - 1);
    OnSelChangeStyle();
}

// Stores the current style in the style library under its name. An entry of the same name is
// replaced only after the user says Yes; any other answer leaves without the closing message.
void CTextStylesDlg::OnSaveStyle()
{
    const tagETextStyle style = m_styles.GetAt(m_nCurStyle);
    CETextStyleLib library;
    const int nFound = library.FindByName(style.szName);
    if (nFound < 0) {
        library.Add(style);
    } else {
        const CString strQuestion = TextStylesFormat(kIdsStyleExistsQuestion, style.szName);
        if (MessageBox(strQuestion.GetString(), GetResourceString(kIdsStyleExistsCaption).GetString(),
                MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return;
        library.SetAt(nFound, style);
    }
    MessageBox(TextStylesFormat(kIdsStyleAddedToLibrary, style.szName).GetString(), nullptr, MB_OK);
}

void CTextStylesDlg::OnLoadStyles()
{
    CETextStyleLib library;
    CTextStylesLibDialog dialog(&library, this);
    if (dialog.DoModal() != IDOK)
        return;
    const int nCurrentRow = m_list.GetCurSel();
    const CETextStyleMgr& chosen = dialog.GetChosenStyles();
    // Skips styles the working set already has. Each addition is visible to the next search, so a
    // repeat within the chosen styles is skipped too.
    for (int i = 0; i < chosen.GetSize(); ++i) {
        if (m_styles.FindIdentical(chosen.GetAt(i)) >= 0)
            continue;
        const int nIndex = m_styles.Add(chosen.GetAt(i));
        m_nStyles = m_styles.GetSize();
        AddStyleRow(nIndex);
    }
    // The saved row is still valid because new rows go in without removing old ones. It is -1 when
    // lyrics is current, and then no row is selected and m_nCurStyle stays.
    if (!m_bLocked)
        m_list.SetCurSel(nCurrentRow);
    OnSelChangeStyle();
}

// Writes the working copy back to the caller's table and translates m_nCurStyle to a document
// index. Say 10 document styles and index 7 deleted: m_nLastDocStyle is 8, working 7 maps to
// document 8, and a new style at working 9 becomes 10 + (9 - 8 - 1) = 10, the slot it gets when
// appended. Deleted entries stay in the caller's table, so the other document indexes don't move.
void CTextStylesDlg::OnOK()
{
    if (!m_pDocStyles) {
        CDialog::OnOK();
        return;
    }
    for (int r = 0; r < m_list.GetCount(); ++r) {
        const int w = int(m_list.GetItemData(r));
        if (w <= m_nLastDocStyle && w >= 0 && w < int(m_styleMap.size()))
            m_pDocStyles->SetAt(m_styleMap[std::size_t(w)], m_styles.GetAt(w));
    }
    // New styles lie together after the last document style, so appending them in order gives the
    // indexes that the translation below counts on.
    for (int w = m_nLastDocStyle + 1; w < m_nStyles; ++w)
        m_pDocStyles->Add(m_styles.GetAt(w));
    // Deletions shift the working indexes: the chosen style is answered by its document index.
    if (m_nCurStyle >= 0 && m_nCurStyle <= m_nLastDocStyle && m_nCurStyle < int(m_styleMap.size()))
        m_nCurStyle = m_styleMap[std::size_t(m_nCurStyle)];
    else if (m_nCurStyle > m_nLastDocStyle)
        m_nCurStyle = m_nDocSize + (m_nCurStyle - m_nLastDocStyle - 1);
    CDialog::OnOK();
}

// --- CTextStylesCommand ---------------------------------------------------------------------------

int CTextStylesCommand::Run(int nStyle, bool bLock)
{
    // The dialog writes into this copy; the score receives it through the transaction further
    // down.
    CETextStyleMgr styles = m_score.GetTextStyles();
    CTextStylesDlg dialog(&styles, GetResourceString(kIdsSampleText), nullptr);
    dialog.m_nCurStyle = nStyle;
    dialog.m_bLocked = bLock;
    if (dialog.DoModal() != IDOK)
        return -1;
    const int nChosen = dialog.m_nCurStyle;
    // Lives to the end of the function, so the edits below fall within one group.
    CEditGroup group(&m_transaction, kIdsChangeTextStyles);
    for (int nDeleted : dialog.GetDeletedStyles())
        m_score.ChangeTexts(&m_transaction, nDeleted);
    m_transaction.Execute(std::make_unique<COpScoreTextStylesChange>(&m_score, styles));
    // Must follow the table change, since nChosen may be a style that exists only in the new
    // table.
    m_score.ChangeSelectedTexts(&m_transaction, nChosen);
    return nChosen;
}

// The numbers repeat the control ids from the enum at the top; change both together.
BEGIN_MESSAGE_MAP(CTextStylesDlg, CDialog)
ON_CONTROL(LBN_SELCHANGE, 1120, OnSelChangeStyle)
ON_WM_PAINT()
ON_COMMAND(1024, OnAddStyle)
ON_COMMAND(1025, OnSelectFont)
ON_COMMAND(1027, OnSelectColor)
ON_COMMAND(1026, OnDeleteStyle)
ON_COMMAND(2012, OnSaveStyle)
ON_COMMAND(2016, OnLoadStyles)
END_MESSAGE_MAP()

} // namespace qm
