/*
 * Provides the user prompts of the PDF to TIFF conversion: a modal question about an existing
 * TIFF, a modeless progress notice and an error box. Each dialog registers a factory that builds
 * its Qt form and gives the controls numeric ids; DoDataExchange then moves text and choice
 * between those controls and the members by id. DefaultPdfConversionPrompts wraps the dialogs in
 * callbacks, so the conversion code needs to know neither class.
 */
#include "shell/pdftotiffdlgs.h"

#include "framework/core/globals.h"
#include "framework/windows/dataexchange.h"
#include "imageeditor/pdfconversion.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Used in both dialogs: it shows the existing TIFF in the question and the source PDF in the
// notice.
constexpr UINT kPathEditId = 1185;
constexpr UINT kTiffEditId = 1186;
constexpr UINT kConvertAgainRadioId = 1179;
constexpr UINT kUseFileRadioId = 1180;

QString Tr(const char* text)
{
    return QCoreApplication::translate("qm", text);
}

QLabel* FormLabel(const char* pszText, const char* pszName, QWidget* pParent)
{
    auto* pLabel = new QLabel(Tr(pszText), pParent);
    pLabel->setObjectName(QLatin1String(pszName));
    return pLabel;
}

QLineEdit* ReadOnlyEdit(const char* pszName, QWidget* pParent)
{
    auto* pEdit = new QLineEdit(pParent);
    pEdit->setObjectName(QLatin1String(pszName));
    pEdit->setReadOnly(true);
    return pEdit;
}

struct PdfToTiffFileExistForm
{
    QLineEdit* edit1 = nullptr;
    QRadioButton* radio1 = nullptr;
    QRadioButton* radio2 = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPdfToTiffFileExistDlg"));
        pDialog->resize(388, 178);
        pDialog->setWindowTitle(Tr("PDF to Tiff conversion"));
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->addWidget(FormLabel("File already exists:", "static0", pDialog), 0, 0);
        edit1 = ReadOnlyEdit("edit1", pDialog);
        pGrid->addWidget(edit1, 1, 0);
        pGrid->addWidget(
            FormLabel("It seems to be previously converted version of this pdf.", "static1", pDialog), 2, 0);
        radio1 = new QRadioButton(Tr("Delete this file and convert PDF again."), pDialog);
        radio1->setObjectName(QStringLiteral("radio1"));
        // Only a starting state; the exchange of m_nChoice sets the radio buttons again when data
        // is loaded into the dialog.
        radio1->setChecked(true);
        pGrid->addWidget(radio1, 3, 0);
        radio2 = new QRadioButton(Tr("Don't convert PDF, just use this file."), pDialog);
        radio2->setObjectName(QStringLiteral("radio2"));
        pGrid->addWidget(radio2, 4, 0);
        buttonGroup = new QButtonGroup(pDialog);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        buttonGroup->addButton(radio1);
        buttonGroup->addButton(radio2);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(buttonBox, 5, 0);
    }
};

struct PdfToTiffNoticeForm
{
    QLineEdit* edit1 = nullptr;
    QLineEdit* edit4 = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CPDFtoTIFFDlg"));
        pDialog->resize(394, 143);
        pDialog->setWindowTitle(Tr("PDF to Tiff conversion"));
        auto* pLayout = new QVBoxLayout(pDialog);
        pLayout->addWidget(FormLabel("Quavermont is converting the PDF file to TIF:", "static0", pDialog));
        edit1 = ReadOnlyEdit("edit1", pDialog);
        pLayout->addWidget(edit1);
        pLayout->addWidget(FormLabel("Converted file will be saved as ", "static1", pDialog));
        edit4 = ReadOnlyEdit("edit4", pDialog);
        pLayout->addWidget(edit4);
        pLayout->addWidget(FormLabel("Please wait...", "static2", pDialog));
    }
};

} // namespace

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    // The factory captures this, so it must not run once the dialog object is gone. The ids set
    // here have to match those in DoDataExchange, which knows the controls by nothing else.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<PdfToTiffFileExistForm>(this);
        if (auto* pForm = pWindow->GetFormUi<PdfToTiffFileExistForm>()) {
            SetControlId(pForm->edit1, kPathEditId);
            SetControlId(pForm->radio1, kConvertAgainRadioId, kind::GroupedRadioButton);
            SetControlId(pForm->radio2, kUseFileRadioId, kind::GroupedRadioButton);
        }
        return pWindow;
    });
}

CPdfToTiffFileExistDlg::~CPdfToTiffFileExistDlg()
{
    DestroyOnDelete();
}

void CPdfToTiffFileExistDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(kPathEditId), m_strPath);
    // Takes the id of the first radio button and exchanges the zero-based position in the group: 0
    // deletes the file and converts again, 1 uses the existing file.
    DDX_Radio(pDX, int(kConvertAgainRadioId), m_nChoice);
}

CPDFtoTIFFDlg::CPDFtoTIFFDlg()
    : CDialog(IDD, nullptr)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<PdfToTiffNoticeForm>(this);
        if (auto* pForm = pWindow->GetFormUi<PdfToTiffNoticeForm>()) {
            SetControlId(pForm->edit1, kPathEditId);
            SetControlId(pForm->edit4, kTiffEditId);
        }
        return pWindow;
    });
}

CPDFtoTIFFDlg::~CPDFtoTIFFDlg()
{
    DestroyOnDelete();
}

void CPDFtoTIFFDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, int(kPathEditId), m_strPdf);
    DDX_Text(pDX, int(kTiffEditId), m_strTiff);
}

// Can be called repeatedly: the window is created on the first call and later calls just replace
// the two paths. If creation fails, nothing is shown and the members stay unchanged.
void CPDFtoTIFFDlg::Show(const CString& strPdf, const CString& strTiff)
{
    if (!GetDialogWidget() && !Create(IDD))
        return;
    m_strPdf = strPdf;
    m_strTiff = strTiff;
    // Copies the members into the edits, so it has to follow both the creation of the window and
    // the two assignments.
    UpdateData(FALSE);
    if (QMQtDialog* pWindow = GetDialogWidget()) {
        pWindow->show();
        // Paints at once instead of waiting for the event loop; a caller that goes straight on to
        // long work would otherwise leave the notice undrawn.
        pWindow->repaint();
    }
}

TPdfConversionPrompts DefaultPdfConversionPrompts()
{
    TPdfConversionPrompts prompts;
    // Answers 0 or 1 from the radio buttons, or -1 when the dialog ends with anything but OK.
    // Choosing the second button and pressing Cancel therefore gives -1, not 1.
    prompts.askExistingFile = [](const CString& strTiff) {
        CPdfToTiffFileExistDlg dialog;
        dialog.m_strPath = strTiff;
        return dialog.DoModal() == IDOK ? dialog.m_nChoice : -1;
    };
    prompts.showNotice = [](const CString& strPdf, const CString& strTiff) -> std::function<void()> {
        // Shared ownership because std::function needs a copyable callable, which a captured
        // unique_ptr would prevent.
        auto pNotice = std::make_shared<CPDFtoTIFFDlg>();
        pNotice->Show(strPdf, strTiff);
        // The returned function keeps the notice alive, and calling it closes the notice by
        // dropping that reference. Each copy of the function holds its own reference, so the
        // dialog goes when the last one is called or destroyed. It is mutable because reset
        // changes the captured pointer.
        return [pNotice]() mutable { pNotice.reset(); };
    };
    prompts.showError = [](UINT nMessageId) { AfxMessageBox(nMessageId, MB_ICONERROR); };
    return prompts;
}

} // namespace qm
