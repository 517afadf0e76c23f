/*
 * Builds the image information dialog in code and fills it along two paths: the file fields and
 * the unit choice travel through the data exchange, while the figures are computed from the bitmap
 * header by UpdateValues. ShowImageFileInfo leads from a file to the dialog: it measures the file,
 * decodes it, copies one page, reduces the copy to bilevel and runs the dialog modally. The dialog
 * only borrows its image or gear, so the caller keeps that alive while the dialog runs. It has to
 * be set before the dialog opens, because OnInitDialog chooses the preview from it.
 */
#include "imageeditor/imageinfodlg.h"

#include "framework/controls/radiobuttong.h"
#include "framework/core/globals.h"
#include "framework/gdi/dc.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"
#include "imageeditor/imagedoc.h"
#include "imaging/gear.h"
#include "imaging/imagebudget.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "resources/resourcestrings.h"
#include "settings/propertiesowner.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>

namespace qm {

namespace {

// The class name is the translation context, so these free functions find the same strings as the
// dialog class would.
QString ImageInfoTr(const char* lpszText)
{
    return QCoreApplication::translate("CImageInfoDlg", lpszText);
}

QLabel* ImageInfoLabel(QWidget* pParent, const char* lpszName, const QString& text)
{
    auto* pLabel = new QLabel(text, pParent);
    pLabel->setObjectName(QString::fromLatin1(lpszName));
    return pLabel;
}

QFrame* ImageInfoPanel(QWidget* pParent, const char* lpszName)
{
    auto* pFrame = new QFrame(pParent);
    pFrame->setObjectName(QString::fromLatin1(lpszName));
    pFrame->setFrameShape(QFrame::Panel);
    pFrame->setFrameShadow(QFrame::Sunken);
    return pFrame;
}

// Holds pointers to the widgets that are needed after construction. The widgets themselves have Qt
// parents below the dialog and are deleted with it, so this struct frees nothing.
struct ImageInfoForm
{
    QMQtPaintFrame* framePreview = nullptr;
    // Ids 1088 to 1101 give 14 slots. No label has id 1092, so slot 4 stays null and users of the
    // array must test for that.
    QLabel* values[14] {}; // by control id - 1088
    QButtonGroup* buttonGroup = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CImageInfoDlg"));
        pDialog->resize(582, 418);
        pDialog->setWindowTitle(ImageInfoTr("Image Info"));
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        framePreview = new QMQtPaintFrame(pDialog);
        framePreview->setObjectName(QStringLiteral("framePreview"));
        framePreview->setMinimumSize(300, 400);
        framePreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        framePreview->setFrameShape(QFrame::Panel);
        framePreview->setFrameShadow(QFrame::Sunken);
        // The preview spans rows 0 to 5 of the first column, beside everything that is stacked in
        // the second.
        pGrid->addWidget(framePreview, 0, 0, 6, 1);

        QFrame* pFile = ImageInfoPanel(pDialog, "frame");
        auto* pForm = new QFormLayout(pFile);
        pForm->setObjectName(QStringLiteral("formLayout"));
        const struct
        {
            const char* lpszLabel;
            const char* lpszLabelName;
            const char* lpszValueName;
        } fileRows[] = { { "Title:", "label", "labelTitle" }, { "Page:", "label_7", "labelPage" },
            { "Type:", "label_8", "labelType" }, { "Folder:", "label_9", "labelFolder" } };
        // The row index is also the slot, so the order of fileRows has to follow the ids: title
        // 1088, page 1089, type 1090, folder 1091.
        for (int i = 0; i < 4; ++i) {
            values[i] = ImageInfoLabel(pFile, fileRows[i].lpszValueName, QString());
            pForm->addRow(
                ImageInfoLabel(pFile, fileRows[i].lpszLabelName, ImageInfoTr(fileRows[i].lpszLabel)),
                values[i]);
        }
        pGrid->addWidget(pFile, 0, 1);

        QFrame* pFigures = ImageInfoPanel(pDialog, "frame_2");
        auto* pFigureGrid = new QGridLayout(pFigures);
        pFigureGrid->setObjectName(QStringLiteral("gridLayout_2"));
        pFigureGrid->addWidget(ImageInfoLabel(pFigures, "label_2", ImageInfoTr("Bits Per Pixel:")), 0, 0);
        values[1093 - 1088] = ImageInfoLabel(pFigures, "labelBitsPerPixel", QString());
        pFigureGrid->addWidget(values[1093 - 1088], 0, 1);
        const struct
        {
            const char* lpszLabel;
            const char* lpszLabelName;
            const char* lpszValueName;
            const char* lpszUnitName;
            const char* lpszUnit;
        } figureRows[] = {
            { "Width:", "label_3", "labelWidth", "labelWidthUnit", "pixels" },
            { "Height:", "label_4", "labelHeight", "labelHeightUnit", "pixels" },
            { "Horizontal Resolution:", "label_5", "labelHorizontalResolution",
                "labelHorizontalResolutionUnit", "dpi" },
            { "Vertical Resolution:", "label_6", "labelVerticalResolution", "labelVerticalResolutionUnit",
                "dpi" },
        };
        for (int i = 0; i < 4; ++i) {
            // Value and unit ids alternate from 1094: row 0 fills slots 6 and 7, and row 3 fills
            // slots 12 and 13 (ids 1100 and 1101). A new row must keep this pairing.
            const int nValue = 1094 + 2 * i - 1088;
            pFigureGrid->addWidget(
                ImageInfoLabel(pFigures, figureRows[i].lpszLabelName, ImageInfoTr(figureRows[i].lpszLabel)),
                i + 1, 0);
            values[nValue] = ImageInfoLabel(pFigures, figureRows[i].lpszValueName, QString());
            values[nValue + 1]
                = ImageInfoLabel(pFigures, figureRows[i].lpszUnitName, ImageInfoTr(figureRows[i].lpszUnit));
            pFigureGrid->addWidget(values[nValue], i + 1, 1);
            pFigureGrid->addWidget(values[nValue + 1], i + 1, 2);
        }
        pGrid->addWidget(pFigures, 1, 1);

        auto* pUnits = new QGroupBox(ImageInfoTr("Unit"), pDialog);
        pUnits->setObjectName(QStringLiteral("groupBox"));
        pUnits->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* pUnitRow = new QHBoxLayout(pUnits);
        pUnitRow->setObjectName(QStringLiteral("horizontalLayout"));
        buttonGroup = new QButtonGroup(pDialog);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        // The order pixel, inch, millimetre must match kUnitPixels, kUnitInches and
        // kUnitMillimetres, because the data exchange turns the position of the checked button
        // into m_nUnit.
        QRadioButton* buttons[]
            = { new QMQtRadioButtonG(pUnits), new QRadioButton(pUnits), new QRadioButton(pUnits) };
        const char* const names[] = { "radioButtonPixel", "radioButtonInch", "radioButtonMilimeter" };
        const char* const texts[] = { "Pixel", "Inch", "Milimeter" };
        for (int i = 0; i < 3; ++i) {
            buttons[i]->setObjectName(QString::fromLatin1(names[i]));
            buttons[i]->setText(ImageInfoTr(texts[i]));
            buttonGroup->addButton(buttons[i]);
            pUnitRow->addWidget(buttons[i]);
        }
        pGrid->addWidget(pUnits, 3, 1);
        // The expanding spacer takes the spare height, which keeps the button box at the bottom
        // when the dialog grows.
        pGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 5, 1);
    }
};

// A gear takes precedence over a plain image, as in OnInitDialog, so the figures describe the page
// that the preview shows. The result is null when neither supplies a page.
const TImage* ImageInfoPage(const CImageInfoDlg& dialog)
{
    if (dialog.m_pGear)
        return dialog.m_pGear->m_pPage;
    return dialog.m_pImage;
}

} // namespace

// The painter is built on m_wndPreview, which is declared before it and therefore exists first and
// is destroyed last. The factory lambda captures this, so it may only run while the dialog object
// lives.
CImageInfoDlg::CImageInfoDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
    , m_pPreviewPainter(std::make_unique<CPreviewWndPaintTarget>(m_wndPreview))
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<ImageInfoForm>(this);
        auto* pForm = pWindow->GetFormUi<ImageInfoForm>();
        if (!pForm)
            return pWindow;
        SetControlId(pForm->framePreview, IDC_PREVIEW);
        // Walks the whole id range 1088 to 1101; the null test skips the unused id 1092.
        for (UINT nId = IDC_TITLE; nId <= IDC_YRES_UNIT; ++nId)
            if (QLabel* pLabel = pForm->values[nId - IDC_TITLE])
                SetControlId(pLabel, nId);
        // Only the first button carries the id; DDX_Radio addresses the whole group through it.
        SetControlId(pForm->buttonGroup->buttons().front(), IDC_UNIT);
        pForm->framePreview->SetDrawTarget(m_pPreviewPainter.get());
        // One handler serves all three buttons. It is not told which one was clicked, since OnUnit
        // reads the choice back through the data exchange.
        QObject::connect(pForm->buttonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked),
            pWindow, GuardedSlot("CImageInfoDlg::OnUnit", [this] { OnUnit(IDC_UNIT); }));
        return pWindow;
    });
}

// The preview frame holds a raw pointer to the painter, so it is detached here, before the members
// are destroyed and the painter goes with them.
CImageInfoDlg::~CImageInfoDlg()
{
    if (auto* pWindow = GetDialogWidget())
        if (auto* pForm = pWindow->GetFormUi<ImageInfoForm>())
            pForm->framePreview->SetDrawTarget(nullptr);
    DestroyOnDelete();
}

// Splits at the last slash and then at the last dot: "/scans/a/page.tiff" gives folder "/scans/a",
// title "page" and type "TIFF". A bare file name leaves the folder empty, and a null path is taken
// as an empty one.
void CImageInfoDlg::SetFile(const char* lpszPath, int nPage)
{
    const CString path(lpszPath ? lpszPath : "");
    m_strFolder = path;
    const int nSlash = path.ReverseFind('/');
    if (nSlash > 0) {
        m_strTitle = path.Mid(nSlash + 1);
        m_strFolder = path.Left(nSlash);
    } else {
        m_strFolder.Empty();
        m_strTitle = path;
    }
    // A dot in first place does not start an extension: ".profile" stays whole as the title, with
    // an empty type. Of "a.tar.gz" only "GZ" becomes the type.
    const int nDot = m_strTitle.ReverseFind('.');
    if (nDot > 0) {
        m_strType = m_strTitle.Mid(nDot + 1);
        m_strType.MakeUpper();
        m_strTitle = m_strTitle.Left(nDot);
    } else {
        m_strType.Empty();
    }
    m_nPage = nPage;
}

// Size, depth and resolution are absent here because their text depends on the chosen unit;
// UpdateValues writes them directly.
void CImageInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_PREVIEW), m_wndPreview);
    DDX_Text(pDX, int(IDC_TITLE), m_strTitle);
    DDX_Text(pDX, int(IDC_PAGE), m_nPage);
    DDX_Text(pDX, int(IDC_TYPE), m_strType);
    DDX_Text(pDX, int(IDC_FOLDER), m_strFolder);
    DDX_Radio(pDX, int(IDC_UNIT), m_nUnit);
}

// Without a gear or an image it stops early and the figures stay blank. Otherwise the remembered
// unit must be loaded before UpdateData(FALSE) checks its button and UpdateValues formats with it.
BOOL CImageInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pGear)
        m_wndPreview.SetGear(m_pGear, false);
    else if (m_pImage)
        m_wndPreview.ShowImageRaw(m_pImage);
    else
        return TRUE;
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        m_nUnit = pSettings->GetHiddenInt(kImageInfoUnitSetting);
    UpdateData(FALSE);
    UpdateValues();
    return TRUE;
}

// The transfer comes first, since UpdateValues formats by m_nUnit and would otherwise use the
// previous choice.
void CImageInfoDlg::OnUnit(UINT)
{
    UpdateData(TRUE);
    UpdateValues();
}

// OnUnit keeps m_nUnit current after each click, so it can be stored without another transfer.
// Closing the dialog without OK leaves the stored unit as it was.
void CImageInfoDlg::OnOK()
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetHiddenInt(kImageInfoUnitSetting, m_nUnit);
    CDialog::OnOK();
}

void CImageInfoDlg::UpdateValues()
{
    const TImage* pPage = ImageInfoPage(*this);
    const BITMAPINFOHEADER* pHeader = pPage ? ImgGetHeader(pPage) : nullptr;
    if (!pHeader)
        return;
    const int w = pHeader->biWidth;
    // A bitmap header marks top-down rows with a negative height; only the magnitude is a size.
    const int h = pHeader->biHeight < 0 ? -pHeader->biHeight : pHeader->biHeight;
    const int xppm = pHeader->biXPelsPerMeter;
    const int yppm = pHeader->biYPelsPerMeter;
    // Pixels per metre times 0.0254 metres per inch, rounded: 11811 gives 299.9994 and so 300 dpi.
    // A header without a resolution gives 0.
    const int dpiX = int(xppm * 0.0254 + 0.5);
    const int dpiY = int(yppm * 0.0254 + 0.5);
    CString text;
    // ShowImageFileInfo previews a bilevel copy, so it passes the depth of the file's page here;
    // otherwise an 8-bit page would be reported as 1.
    text.Format("%u", m_nBitsPerPixel ? m_nBitsPerPixel : UINT(pHeader->biBitCount));
    SetDlgItemText(int(IDC_BITS), text);

    CString width;
    CString height;
    CString xres;
    CString yres;
    UINT nSizeUnit = 24712; // "pixels"
    UINT nResolutionUnit = 24713; // "dpi"
    switch (m_nUnit) {
    case kUnitInches:
        // 2550 pixels at 300 dpi give 8.5 inches. A resolution of 0 shows 0.0 instead of dividing
        // by zero.
        width.Format("%.1f", dpiX ? double(w) / dpiX : 0.0);
        height.Format("%.1f", dpiY ? double(h) / dpiY : 0.0);
        xres.Format("%d", dpiX);
        yres.Format("%d", dpiY);
        nSizeUnit = 24714; // "inches"
        break;
    case kUnitMillimetres:
        // Pixels divided by pixels per metre are metres, so 2480 at 11811 gives 209.97 and is
        // shown as 210 mm. This works from the unrounded resolution, not from the dpi.
        width.Format("%d", xppm ? int(double(w) / xppm * 1000 + 0.5) : 0);
        height.Format("%d", yppm ? int(double(h) / yppm * 1000 + 0.5) : 0);
        // Adding half the divisor rounds the integer division: 11811 per metre becomes 12 per
        // millimetre.
        xres.Format("%d", (xppm + 500) / 1000);
        yres.Format("%d", (yppm + 500) / 1000);
        nSizeUnit = 24715; // "mm"
        nResolutionUnit = 24716; // "dpmm"
        break;
    // Also catches a stored unit outside the known values, which then shows pixels and dpi.
    default:
        width.Format("%d", w);
        height.Format("%d", h);
        xres.Format("%d", dpiX);
        yres.Format("%d", dpiY);
        break;
    }
    SetDlgItemText(int(IDC_WIDTH), width);
    SetDlgItemText(int(IDC_HEIGHT), height);
    SetDlgItemText(int(IDC_XRES), xres);
    SetDlgItemText(int(IDC_YRES), yres);
    const CString sizeUnit = GetResourceString(nSizeUnit);
    const CString resolutionUnit = GetResourceString(nResolutionUnit);
    SetDlgItemText(int(IDC_WIDTH_UNIT), sizeUnit);
    SetDlgItemText(int(IDC_HEIGHT_UNIT), sizeUnit);
    SetDlgItemText(int(IDC_XRES_UNIT), resolutionUnit);
    SetDlgItemText(int(IDC_YRES_UNIT), resolutionUnit);
}

void ShowImageFileInfo(const char* lpszPath, int nPage)
{
    if (!lpszPath || !*lpszPath || nPage < 0)
        return;
    // Only the pages up to the one shown are decoded, and only when they fit the memory an opened
    // image file may take: the headers of a small file may describe pages of gigabytes.
    const TImgFileMeasure measure = ImgMeasureFile(lpszPath, nPage + 1);
    // Pages count from 0, so a file of 3 pages ends at nPage 2. This test precedes the budget test
    // so that a page that does not exist ends silently, without the memory message.
    if (measure.nStatus == TImgFileMeasure::kReadable && nPage >= measure.nPages)
        return;
    const std::int64_t nBudget = ImgMemoryBudgetBytes();
    if (measure.nStatus == TImgFileMeasure::kReadable && !ImgMeasureFitsBudget(measure, nBudget)) {
        AfxMessageBox(ImageOpenProblemText(lpszPath, measure, nBudget), MB_ICONEXCLAMATION);
        return;
    }
    int nKind = 0;
    TImageList* pList = ImgLoadFilePages(lpszPath, &nKind, nPage + 1);
    if (!pList)
        return;
    TImage* pPage = nullptr;
    if (nPage >= 0 && nPage < ImgListCount(pList)) {
        const TImage* pStored = ImgListGet(pList, nPage);
        // A copy of the single page lets the whole decoded list be freed now instead of being held
        // while the dialog is open.
        pPage = ImgCopyRect(pStored, 0, 0, ImgGetWidth(pStored), ImgGetHeight(pStored));
    }
    ImgListFree(pList);
    if (!pPage)
        return;
    CImageInfoDlg dialog;
    // Has to be read before the conversion below replaces the page with a 1-bit one.
    dialog.m_nBitsPerPixel = UINT(ImgGetBitCount(pPage));
    if (ImgGetBitCount(pPage) > 1) {
        TImage* pBilevel = ImgNew();
        const int nThreshold = ImgAutoThreshold(pPage);
        const bool bMade = pBilevel && nThreshold >= 0 && ImgThreshold(pBilevel, pPage, nThreshold) == IMG_OK;
        // The deeper copy is finished with whether or not the conversion worked, so on failure
        // only pBilevel is left to free.
        ImgFree(pPage);
        if (!bMade) {
            if (pBilevel)
                ImgFree(pBilevel);
            return;
        }
        pPage = pBilevel;
    }
    dialog.SetImage(pPage);
    // The dialog shows pages counted from 1, so page index 0 appears as 1.
    dialog.SetFile(lpszPath, nPage + 1);
    dialog.DoModal();
    // SetImage only stored the pointer and DoModal blocks until the dialog closes, so the page can
    // be freed only after it.
    ImgFree(pPage);
}

} // namespace qm
