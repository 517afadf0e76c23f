// PDF pages into a multi-page TIFF: the program's converter ("pdf2img64" in the application's
// folder) runs as a child process behind a progress dialog, writing a temporary file beside the
// target that replaces it only when it holds pages the image library can count.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <QString>

#include <functional>
#include <utility>

namespace qm {

class CProgressInterface;

constexpr UINT IDS_PDF_CONVERSION_FAILED = 63044; // "PDF to Tiff conversion failed."

// What the conversion asks of the user: whether to use an existing TIFF (-1 cancel, 0 delete it
// and convert again, 1 use it), the notice shown while converting, and the failure message.
struct TPdfConversionPrompts
{
    std::function<int(const CString& strTiff)> askExistingFile;
    // Shows the notice; the returned function hides it again.
    std::function<std::function<void()>(const CString& strPdf, const CString& strTiff)> showNotice;
    std::function<void(UINT nMessageId)> showError;
};

// The dialogs of the shell; the defaults of every prompt not given.
TPdfConversionPrompts DefaultPdfConversionPrompts();

// The folder the converter is looked for in: the application's folder unless set (tests).
QString PdfConverterFolder();
void SetPdfConverterFolder(const QString& folder);

// The last "Processing page <n> of <count>..." of the text as (page, count); (0, 1) without one.
// A number that is missing keeps the value given.
std::pair<int, int> ParseConverterProgress(const QByteArray& text, std::pair<int, int> previous = { 0, 1 });

// Runs the converter to its end (the progress task): true when the TIFF was written.
bool RunPdfConverter(const CString& strPdf, const CString& strTiff, CProgressInterface* pProgress);

// True when a usable TIFF exists at strTiff afterwards (converted now or kept from before).
bool ConvertPdfToTiff(
    const CString& strPdf, const CString& strTiff, const TPdfConversionPrompts& prompts = {});

} // namespace qm
