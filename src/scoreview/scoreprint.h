// Printing the laid-out pages of a score: one printed page per laid-out page, each page drawn at
// the printed page's origin at the device's resolution, and the same drawing into a PDF file.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

class QPagedPaintDevice;

namespace qm {

class CDC;
class CScoreContext;

// Page units per inch.
constexpr int kPrintPageUnitsPerInch = 9144;

// Lays the score out at the zoom that maps page units to the device's dots for the guard's
// lifetime, and marks the drawing as device output; the old zoom comes back afterwards.
class CScorePrintScale
{
public:
    CScorePrintScale(CScoreContext& context, int nDotsPerInch);
    ~CScorePrintScale();
    CScorePrintScale(const CScorePrintScale&) = delete;
    CScorePrintScale& operator=(const CScorePrintScale&) = delete;

private:
    CScoreContext& m_context;
    double m_fOldZoom;
};

// The number of laid-out pages of every part together.
int GetScorePrintPageCount(CScoreContext& context);
// A laid-out page's paper size in page units; empty for a page that does not exist.
CSize GetScorePrintPageSize(CScoreContext& context, int nPage);
// Sets the device's next page to the laid-out page's paper, without margins.
void SetScorePrintPageLayout(CScoreContext& context, int nPage, QPagedPaintDevice& device);
// Draws the 0-based laid-out page with its top left corner at the device origin; the context must
// be under a CScorePrintScale.
void DrawScorePrintPage(CScoreContext& context, CDC* pDC, int nPage);
// Writes the pages from nFrom to nTo (1-based, reversed when nFrom > nTo; 0 means the first or the
// last page) into a PDF file, each page on paper of its own size. The file is replaced only when
// the whole document was written. False when there is no page or the file could not be written.
bool ExportScorePdf(
    CScoreContext& context, const CString& strPath, int nFrom = 0, int nTo = 0, int nDotsPerInch = 600);

} // namespace qm
