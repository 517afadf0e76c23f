#include "shell/pdftotiffdlgs.h"

#include "imageeditor/pdfconversion.h"

#include "framework/core/globals.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("qm", text);
}

QLineEdit* ReadOnlyEdit(const CString& text, const char* name, QWidget* pParent)
{
    auto* pEdit = new QLineEdit(QString::fromUtf8(text.GetString()), pParent);
    pEdit->setObjectName(name);
    pEdit->setReadOnly(true);
    return pEdit;
}

} // namespace

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(QWidget* pParent)
    : m_pParent(pParent)
{
}

INT_PTR CPdfToTiffFileExistDlg::DoModal()
{
    QDialog dialog(m_pParent);
    dialog.setWindowTitle(Tr("PDF to Tiff conversion"));
    auto* pLayout = new QVBoxLayout(&dialog);
    pLayout->addWidget(new QLabel(Tr("File already exists:"), &dialog));
    pLayout->addWidget(ReadOnlyEdit(m_strPath, "edit1", &dialog));
    pLayout->addWidget(new QLabel(Tr("It seems to be previously converted version of this pdf."), &dialog));
    auto* pAgain = new QRadioButton(Tr("Delete this file and convert PDF again."), &dialog);
    pAgain->setObjectName("radio1");
    auto* pUse = new QRadioButton(Tr("Don't convert PDF, just use this file."), &dialog);
    pUse->setObjectName("radio2");
    auto* pGroup = new QButtonGroup(&dialog);
    pGroup->addButton(pAgain, CONVERT_AGAIN);
    pGroup->addButton(pUse, USE_FILE);
    (m_nChoice == USE_FILE ? pUse : pAgain)->setChecked(true);
    pLayout->addWidget(pAgain);
    pLayout->addWidget(pUse);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    pButtons->setObjectName("buttonBox");
    QObject::connect(pButtons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    m_pWindow = &dialog;
    const int result = dialog.exec();
    m_pWindow = nullptr;
    if (result != QDialog::Accepted)
        return IDCANCEL;
    m_nChoice = pGroup->checkedId() == USE_FILE ? USE_FILE : CONVERT_AGAIN;
    return IDOK;
}

CPDFtoTIFFDlg::CPDFtoTIFFDlg() = default;

CPDFtoTIFFDlg::~CPDFtoTIFFDlg() = default;

void CPDFtoTIFFDlg::Show(const CString& strPdf, const CString& strTiff)
{
    m_pWindow = std::make_unique<QDialog>();
    m_pWindow->setWindowTitle(Tr("PDF to Tiff conversion"));
    auto* pLayout = new QVBoxLayout(m_pWindow.get());
    pLayout->addWidget(new QLabel(Tr("Quavermont is converting the PDF file to TIF:"), m_pWindow.get()));
    pLayout->addWidget(ReadOnlyEdit(strPdf, "edit1", m_pWindow.get()));
    pLayout->addWidget(new QLabel(Tr("Converted file will be saved as "), m_pWindow.get()));
    pLayout->addWidget(ReadOnlyEdit(strTiff, "edit4", m_pWindow.get()));
    pLayout->addWidget(new QLabel(Tr("Please wait..."), m_pWindow.get()));
    m_pWindow->show();
    m_pWindow->repaint();
}

TPdfConversionPrompts DefaultPdfConversionPrompts()
{
    TPdfConversionPrompts prompts;
    prompts.askExistingFile = [](const CString& strTiff) {
        CPdfToTiffFileExistDlg dialog;
        dialog.m_strPath = strTiff;
        return dialog.DoModal() == IDOK ? dialog.m_nChoice : -1;
    };
    prompts.showNotice = [](const CString& strPdf, const CString& strTiff) -> std::function<void()> {
        auto pNotice = std::make_shared<CPDFtoTIFFDlg>();
        pNotice->Show(strPdf, strTiff);
        return [pNotice]() mutable { pNotice.reset(); };
    };
    prompts.showError = [](UINT nMessageId) { AfxMessageBox(nMessageId, MB_ICONERROR); };
    return prompts;
}

} // namespace qm
