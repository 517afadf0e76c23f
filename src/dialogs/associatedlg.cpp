/*
 * Pairs pages of loaded image files with pages of the score and writes the pairs into the parts.
 * AssociateImagesWithDialog fills m_scorePages and m_nParts before the dialog runs, and
 * OnInitDialog makes one table row of each score page. Loaded pages are separate heap items in the
 * image list; associating copies one into the selected row's item and uses it up. Up to that point
 * only the items in m_scorePages change. The parts are written after the dialog has returned IDOK,
 * so Cancel leaves them as they were.
 */
#include "dialogs/associatedlg.h"

#include "framework/core/controlnotify.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/gdi/dc.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/pdfconversion.h"
#include "imaging/gear.h"
#include "resources/resourcestrings.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace qm {

namespace {

// The kAssociate values are control ids, tied to the widgets by SetControlId; the kIds values are
// resource strings.
enum : UINT {
    kAssociatePreviewCheckId = 1040,
    kAssociateImagesId = 1120,
    kAssociatePreviewId = 1119,
    kAssociateLoadId = 1024,
    kAssociateTableId = 1121,
    kAssociateAssociateId = 1025,
    kAssociateDisassociateId = 1026,
    kIdsPartPage = 24731,
    kIdsPage = 24732,
    // "Associated Image": the name of the step that writes the associations.
    kIdsAssociatedImage = 68,
};
// Remembers the preview check box between runs: read in OnInitDialog and stored by OnOK alone.
constexpr DWORD kAssociatePreviewSetting = 96;

// The dialog passed to setupUi owns all the widgets; the pointers are only for the factory, which
// gives them ids and connects them.
struct AssociateForm
{
    QCheckBox* checkBoxPreview = nullptr;
    QListWidget* listWidget = nullptr;
    QMQtPaintFrame* framePreview = nullptr;
    QPushButton* btnLoadImage = nullptr;
    QTableWidget* tableWidget = nullptr;
    QPushButton* btnAssociate = nullptr;
    QPushButton* btnDisassociate = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CAssociateDlg"));
        pDialog->setWindowTitle(QStringLiteral("Associate Image Files"));
        auto* pGrid = new QGridLayout(pDialog);
        const auto button = [pDialog](const char* pName, const char* pText) {
            auto* pButton = new QPushButton(QString::fromLatin1(pText), pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            // Push buttons in a QDialog are auto-default, so Enter could press one of them instead
            // of OK.
            pButton->setAutoDefault(false);
            return pButton;
        };
        pGrid->addWidget(new QLabel(QStringLiteral("Select image page to associate:"), pDialog), 0, 0);
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        pGrid->addWidget(listWidget, 1, 0);
        checkBoxPreview = new QCheckBox(QStringLiteral("Preview"), pDialog);
        checkBoxPreview->setObjectName(QStringLiteral("checkBoxPreview"));
        pGrid->addWidget(checkBoxPreview, 2, 0);
        framePreview = new QMQtPaintFrame(pDialog);
        framePreview->setObjectName(QStringLiteral("framePreview"));
        framePreview->setMinimumSize(160, 200);
        pGrid->addWidget(framePreview, 3, 0);
        btnLoadImage = button("btnLoadImage", "Load Image ->");
        pGrid->addWidget(btnLoadImage, 4, 0);
        pGrid->addWidget(new QLabel(QStringLiteral("Select ZAV page to associate:"), pDialog), 0, 1);
        tableWidget = new QTableWidget(0, 2, pDialog);
        tableWidget->setObjectName(QStringLiteral("tableWidget"));
        tableWidget->setHorizontalHeaderLabels({ QStringLiteral("ZAV"), QStringLiteral("Associated Image") });
        tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        tableWidget->horizontalHeader()->setStretchLastSection(true);
        pGrid->addWidget(tableWidget, 1, 1, 3, 1);
        // Made without a parent; addLayout below hands it to the grid, which then owns it.
        auto* pButtons = new QHBoxLayout();
        btnAssociate = button("btnAssociate", "Associate");
        btnDisassociate = button("btnDisassociate", "Disassociate image to ZAV");
        pButtons->addWidget(btnAssociate);
        pButtons->addWidget(btnDisassociate);
        pGrid->addLayout(pButtons, 4, 1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 5, 0, 1, 2);
    }
};

// "/scans/a.tif" gives "a.tif"; a path without a slash comes back whole.
CString AssociateFileName(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    return nSlash >= 0 ? strPath.Mid(nSlash + 1) : strPath;
}

} // namespace

// The painter is built on m_preview, which is declared before it in the class and so is
// constructed earlier and destroyed later.
CAssociateDlg::CAssociateDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pPreviewPainter(std::make_unique<CPreviewWndPaintTarget>(m_preview))
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<AssociateForm>(this);
        AssociateForm* pForm = pWindow->GetFormUi<AssociateForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->checkBoxPreview, kAssociatePreviewCheckId, kind::Button);
        SetControlId(pForm->listWidget, kAssociateImagesId, kind::ListBox);
        SetControlId(pForm->framePreview, kAssociatePreviewId, kind::Static);
        SetControlId(pForm->tableWidget, kAssociateTableId, kind::ListCtrl);
        SetControlId(pForm->btnLoadImage, kAssociateLoadId, kind::Button);
        SetControlId(pForm->btnAssociate, kAssociateAssociateId, kind::Button);
        SetControlId(pForm->btnDisassociate, kAssociateDisassociateId, kind::Button);
        // The frame gets a bare pointer; the dialog keeps ownership of the painter.
        pForm->framePreview->SetDrawTarget(m_pPreviewPainter.get());
        // The new state of the box is ignored, since UpdatePreview reads the box and the list
        // selection afresh each time.
        QObject::connect(pForm->checkBoxPreview, &QCheckBox::toggled, this,
            GuardedSlot("UpdatePreview", [this](bool) { UpdatePreview(); }));
        QObject::connect(pForm->listWidget, &QListWidget::itemSelectionChanged, this,
            GuardedSlot("UpdatePreview", [this] { UpdatePreview(); }));
        QObject::connect(pForm->btnLoadImage, &QPushButton::clicked, this,
            GuardedSlot("OnLoadImage", [this] { OnLoadImage(); }));
        QObject::connect(pForm->btnAssociate, &QPushButton::clicked, this,
            GuardedSlot("OnAssociate", [this] { OnAssociate(); }));
        QObject::connect(pForm->btnDisassociate, &QPushButton::clicked, this,
            GuardedSlot("OnDisassociate", [this] { OnDisassociate(); }));
        return pWindow;
    });
}

CAssociateDlg::~CAssociateDlg()
{
    // The items are reachable only through the image list, so they are deleted before the window
    // goes. After OnOK or OnCancel the list is already empty and nothing is deleted twice.
    FreeImageItems();
    DestroyOnDelete();
}

// Ties the three members to their controls by id, which is why OnInitDialog calls the base class
// before it touches the table.
void CAssociateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kAssociateTableId), m_table);
    DDX_Control(pDX, int(kAssociateImagesId), m_images);
    DDX_Control(pDX, int(kAssociatePreviewId), m_preview);
}

// A dot counts only after the last slash: "/x/scan.pdf" gives "/x/scan.tif", while "/a.b/scan" has
// its dot in a folder name and becomes "/a.b/scan.tif".
CString CAssociateDlg::PdfTiffTarget(const CString& strPdf)
{
    const int nSlash = strPdf.ReverseFind('/');
    const int nDot = strPdf.ReverseFind('.');
    const CString strStem = nDot > nSlash ? strPdf.Left(nDot) : strPdf;
    return strStem + ".tif";
}

CString CAssociateDlg::ImageText(const CImgItem& item)
{
    // The path is tested as well as the count, because OnDisassociate empties the path but leaves
    // the count standing.
    if (item.m_nPageCount <= 0 || item.m_strPath.IsEmpty())
        return CString();
    const CString strName = AssociateFileName(item.m_strPath);
    if (item.m_nPageCount == 1)
        return strName;
    CString strText;
    // The %hd format takes a short, hence the cast. Page 2 of a three-page "scan.tif" reads
    // "scan.tif, p. 2".
    strText.Format("%s, p. %hd", strName.GetString(), short(item.m_nImagePage));
    return strText;
}

// Part and page are stored from 0 and shown from 1. The part is named only when there are at least
// two: part 1, page 0 is shown with the numbers 2 and 1, or in a single-part score with the page
// number alone.
CString CAssociateDlg::RowText(const CImgItem& item) const
{
    CString strText;
    if (m_nParts < 2)
        strText.Format(GetResourceString(kIdsPage).GetString(), item.m_nPage + 1);
    else
        strText.Format(GetResourceString(kIdsPartPage).GetString(), item.m_nPart + 1, item.m_nPage + 1);
    return strText;
}

BOOL CAssociateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const IPropertiesOwner* pSettings = GetSettingsApp();
    CheckDlgButton(int(kAssociatePreviewCheckId),
        pSettings && pSettings->GetHiddenBool(kAssociatePreviewSetting) ? 1 : 0);
    for (int i = 0; i < m_scorePages.GetCount(); ++i) {
        CImgItem* pItem = m_scorePages.GetAt(i);
        const int nRow = m_table.InsertItem(i, RowText(*pItem));
        // The row only points at the item in m_scorePages, so that list must keep its items while
        // the dialog is open. FreeImageItems does not touch them.
        m_table.SetItemData(nRow, DWORD_PTR(pItem));
        m_table.SetItemText(nRow, 1, ImageText(*pItem));
    }
    // Selecting the first row lets the user load images and associate them from the top without
    // clicking in the table.
    if (m_table.GetItemCount() > 0)
        m_table.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    UpdatePreview();
    return TRUE;
}

void CAssociateDlg::OnLoadImage()
{
    const QStringList files = GetOpenFileNamesDlg(kFileTypeAll | kFileTypeImage, kFileTypeImage, QString());
    if (files.isEmpty())
        return;
    // The count before loading is the index of the first page added: with 3 pages listed, the new
    // ones start at index 3. If no file gave a page, the count has not grown and the selection
    // stays.
    const int nFirstNew = m_images.GetCount();
    for (const QString& file : files)
        AddImageFile(CString(file.toUtf8().constData()));
    if (nFirstNew < m_images.GetCount())
        m_images.SetCurSel(nFirstNew);
    UpdatePreview();
}

// Returns 0 when the PDF conversion does not succeed or the file has no readable pages;
// OnLoadImage then simply goes on with the next file.
int CAssociateDlg::AddImageFile(const CString& strPath)
{
    CString strFile = strPath;
    const int nDot = strFile.ReverseFind('.');
    // The extension is compared without regard to case, and a dot inside a folder name does not
    // count as one.
    if (nDot > strFile.ReverseFind('/') && strFile.Mid(nDot + 1).CompareNoCase("pdf") == 0) {
        const CString strTiff = PdfTiffTarget(strFile);
        // Converting into the source itself would replace the user's PDF.
        if (QFileInfo(strTiff.ToQString()).absoluteFilePath()
            == QFileInfo(strFile.ToQString()).absoluteFilePath())
            return 0;
        if (!ConvertPdfToTiff(strFile, strTiff, DefaultPdfConversionPrompts()))
            return 0;
        strFile = strTiff;
    }
    int nCount = 0;
    if (GetImageFilePageCount(strFile.GetString(), &nCount) != 0 || nCount <= 0)
        return 0;
    // Image pages are numbered from 1, unlike score pages. Each page gets its own item, so the
    // pages of one file can go to different score pages.
    for (int nPage = 1; nPage <= nCount; ++nPage) {
        auto* pItem = new CImgItem;
        pItem->m_strPath = strFile;
        pItem->m_nImagePage = nPage;
        pItem->m_nPageCount = nCount;
        const int nRow = m_images.AddString(ImageText(*pItem));
        // From here the list holds the only pointer to the item; OnAssociate or FreeImageItems
        // deletes it.
        m_images.SetItemDataPtr(nRow, pItem);
    }
    return nCount;
}

void CAssociateDlg::OnAssociate()
{
    const int nImage = m_images.GetCurSel();
    auto* pImage = nImage >= 0 ? static_cast<CImgItem*>(m_images.GetItemDataPtr(nImage)) : nullptr;
    POSITION pos = m_table.GetFirstSelectedItemPosition();
    const int nRow = pos ? m_table.GetNextSelectedItem(pos) : -1;
    // Needs both a selected image and a selected row; with either missing, the click does nothing.
    if (!pImage || nRow < 0)
        return;
    auto* pPage = reinterpret_cast<CImgItem*>(m_table.GetItemData(nRow));
    if (!pPage)
        return;
    // The three values are copied before the image item is deleted below, and they replace any
    // image the row had.
    pPage->m_strPath = pImage->m_strPath;
    pPage->m_nImagePage = pImage->m_nImagePage;
    pPage->m_nPageCount = pImage->m_nPageCount;
    m_table.SetItemText(nRow, 1, ImageText(*pPage));
    // A used page leaves the list, so it cannot be assigned twice. Of 4 pages, using index 1
    // leaves 3 and selects index 1 again; using index 3 leaves 3 and selects nothing.
    m_images.DeleteString(UINT(nImage));
    delete pImage;
    // The item that moved up into the used one's place is the next page to assign; after the
    // last item nothing is selected, so another click cannot hand an earlier page on.
    m_images.SetCurSel(nImage < m_images.GetCount() ? nImage : -1);
    // The selection moves down with the images, so repeated clicks assign pages in order. After
    // the last row nothing is selected, and the next click stops at the check above.
    m_table.SetItemState(nRow, 0, LVIS_SELECTED);
    if (nRow + 1 < m_table.GetItemCount())
        m_table.SetItemState(nRow + 1, LVIS_SELECTED, LVIS_SELECTED);
    UpdatePreview();
}

// Clears every row, whatever is selected.
void CAssociateDlg::OnDisassociate()
{
    for (int nRow = 0; nRow < m_table.GetItemCount(); ++nRow) {
        if (auto* pPage = reinterpret_cast<CImgItem*>(m_table.GetItemData(nRow))) {
            // m_nPageCount is left as it is on purpose of the later write:
            // AssociateImagesWithDialog skips items with a count below 1, so a cleared page must
            // keep its count for the empty path to reach the score.
            pPage->m_nImagePage = 0;
            pPage->m_strPath.Empty();
        }
        m_table.SetItemText(nRow, 1, "");
    }
    UpdatePreview();
}

void CAssociateDlg::UpdatePreview()
{
    const CImgItem* pShown = nullptr;
    // Shows a page only with the box checked and exactly one image selected; in all other cases
    // the preview is asked to load no file.
    if (IsDlgButtonChecked(int(kAssociatePreviewCheckId)) && m_images.GetSelCount() == 1) {
        const int nRow = m_images.GetCurSel();
        auto* pItem = nRow >= 0 ? static_cast<CImgItem*>(m_images.GetItemDataPtr(nRow)) : nullptr;
        if (pItem && pItem->m_nPageCount != 0)
            pShown = pItem;
    }
    if (pShown)
        m_preview.LoadImageFile(pShown->m_strPath.GetString(), pShown->m_nImagePage);
    else
        m_preview.LoadImageFile(nullptr, 0);
    // Loading changes m_preview, while the drawing happens in the frame widget, so that has to be
    // told to repaint.
    if (CWnd* pFrame = GetDlgItem(int(kAssociatePreviewId)))
        pFrame->Invalidate();
}

void CAssociateDlg::FreeImageItems()
{
    for (int i = 0; i < m_images.GetCount(); ++i)
        delete static_cast<CImgItem*>(m_images.GetItemDataPtr(i));
    // Emptying the list drops the pointers just deleted, so a later call, such as the one in the
    // destructor, finds none.
    m_images.ResetContent();
}

// Freeing the loaded pages does not harm the result: the items in m_scorePages hold their own path
// and page numbers, which the caller reads after the dialog has closed. The check box is read
// before the base class ends the dialog.
void CAssociateDlg::OnOK()
{
    FreeImageItems();
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenBool(
            kAssociatePreviewSetting, IsDlgButtonChecked(int(kAssociatePreviewCheckId)) != 0);
    CDialog::OnOK();
}

// Leaves the stored preview setting unchanged, unlike OnOK.
void CAssociateDlg::OnCancel()
{
    FreeImageItems();
    CDialog::OnCancel();
}

INT_PTR AssociateImagesWithDialog(CScore& score, CEditTransaction& transaction, CAssociateDlg& dialog)
{
    // Both values must be set before DoModal, because OnInitDialog builds the rows and their texts
    // from them.
    score.ListPageImages(dialog.m_scorePages);
    dialog.m_nParts = score.GetPartCount();
    const INT_PTR nResult = dialog.DoModal();
    if (nResult != IDOK)
        return nResult;
    // Stays open until the function returns, so the changes of all parts fall into the same group.
    CEditGroup group(&transaction, kIdsAssociatedImage);
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        if (!pPart)
            continue;
        // A copy, taken before SetPageImage changes the part's list; it serves for the comparison
        // and as the state to return to.
        const CPageImageList before = pPart->GetPageImages();
        bool bWritten = false;
        for (int i = 0; i < dialog.m_scorePages.GetCount(); ++i) {
            const CImgItem* pItem = dialog.m_scorePages.GetAt(i);
            // A count below 1 marks a page that has no image and was given none. A disassociated
            // page keeps its count, passes this test and is written with an empty path.
            if (pItem->m_nPart != p || pItem->m_nPageCount < 1)
                continue;
            score.SetPageImage(p, pItem->m_nPage, pItem->m_strPath, pItem->m_nImagePage);
            bWritten = true;
        }
        if (!bWritten)
            continue;
        // A reference to the part's own list, so Clear and the assignment below act on the part
        // itself.
        CPageImageList& images = pPart->GetPageImages();
        bool bAnySet = false;
        for (int nSlot = 0; nSlot < images.GetCount() && !bAnySet; ++nSlot)
            bAnySet = images.GetEntry(nSlot) != nullptr;
        // A part left without any image has no list at all, as one that never had images.
        if (!bAnySet)
            images.Clear();
        // OK without a real change to a part records nothing for it.
        if (images == before)
            continue;
        // The associations are written directly; OK stays one undo step by recording each changed
        // part's list as one change from the list it had.
        const CPageImageList after = images;
        // Puts the old list back into the part, so the new one has to be copied out first; the
        // operation then sets it again when executed.
        images = before;
        transaction.Execute(std::make_unique<COpPartPageImages>(pPart, after));
    }
    return nResult;
}

// The numbers repeat the control ids from the enum at the top and must change with them. The
// handlers are the same ones the factory connects to the widgets' signals.
BEGIN_MESSAGE_MAP(CAssociateDlg, CDialog)
ON_CONTROL(LBN_SELCHANGE, 1120, UpdatePreview)
ON_COMMAND(1040, UpdatePreview)
ON_COMMAND(1024, OnLoadImage)
ON_COMMAND(1025, OnAssociate)
ON_COMMAND(1026, OnDisassociate)
END_MESSAGE_MAP()

} // namespace qm
