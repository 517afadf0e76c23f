/*
 * Keeps the state one page is analysed with and the helpers that the analysis passes share.
 * SetPageBitmap checks a page's header and derives the resolution, from which SetResolution sets
 * the units that the run-length image reads through pointers. EstimateSkew and PairStaves then
 * work on the staff table, and the two Record methods copy findings into the first-pass result.
 * That result outlives FreePageBlocks, which must run before the context takes another page.
 */
#include "recognition/run/recogpage.h"

#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

// Members are initialised in declaration order, so m_locPage receives the addresses of m_rle and
// m_pStaffParams before either is initialised. Several members point at others in the same object,
// so the context must stay at one address.
CRecogPage::CRecogPage(CRecogThread* pThread)
    : m_pThread(pThread)
    , m_locPage(&m_rle, &m_pStaffParams, this)
    , m_pBitmapInfo(&m_bitmapInfo)
    , m_rle(&m_bitmapInfo, &m_nUnit6, &m_nUnit)
    , m_ppStaffParams(&m_pStaffParams)
{
    m_bitmapInfo = TBilevelBitmapInfo();
    m_rle.m_pMessages = &m_messages;
}

CRecogPage::~CRecogPage()
{
    FreePageBlocks();
    ReleaseOcr(0);
}

void CRecogPage::SetResolution(int nDpi)
{
    if (nDpi <= 0)
        nDpi = 300;
    nDpi = std::min(nDpi, 32767);
    m_nDpi = std::int16_t(nDpi);
    // At 300 dpi the unit is 300 >> 6 = 4 and m_nUnit6 is 50. The floor of 1 matters below 64 dpi,
    // where the shift gives 0.
    m_nUnit = std::int16_t(std::max(nDpi >> 6, 1));
    m_nUnit6 = std::int16_t(nDpi / 6);
}

int CRecogPage::SetPageBitmap(const BITMAPINFOHEADER* pHeader)
{
    if (!pHeader || pHeader->biBitCount != 1 || pHeader->biWidth <= 0 || pHeader->biHeight <= 0)
        return 0;
    TBilevelBitmapInfo info;
    info.SetSize(pHeader->biWidth, pHeader->biHeight);
    if (pHeader->biWidth > kRecogMaxPageSide || pHeader->biHeight > kRecogMaxPageSide
        || !info.IsEncodable()) {
        CString text;
        text.Format("The page is too large to recognise: %d x %d pixels.", int(pHeader->biWidth),
            int(pHeader->biHeight));
        ShowMessageText(text, IDS_PA_ERROR, 16);
        return 0;
    }
    // Averages the two resolutions, summing in 64 bits so that large header values cannot
    // overflow.
    const std::int64_t pels = (std::int64_t(pHeader->biXPelsPerMeter) + pHeader->biYPelsPerMeter) >> 1;
    // The factor is slightly above 254, so 11811 per metre gives 300.03 and truncates to 300, not
    // 299.
    const double dpi = double(pels) * 254.023 / 10000;
    // A missing or out-of-range resolution is passed as 0, which SetResolution turns into 300 dpi.
    SetResolution(dpi > 0 && dpi < 32768 ? int(dpi) : 0);
    info.bZeroIsInk = 1;
    // Assigned only once every check has passed, so a refused page leaves the earlier description
    // in place.
    m_bitmapInfo = info;
    return 1;
}

void CRecogPage::FreePageBlocks()
{
    // Clears handle and pointer even when nothing was allocated, so freeing twice does no harm.
    auto release = [](HGLOBAL& h, auto*& p) {
        if (h) {
            GlobalUnlock(h);
            GlobalFree(h);
        }
        h = nullptr;
        p = nullptr;
    };
    release(m_hStaffParams, m_pStaffParams);
    release(m_hSystemTable, m_pSystemTable);
    m_rle.FreeEncodings();
    release(m_hLineTable, m_pLineTable);
    release(m_hBarTable, m_pBarTable);
    m_pBarBlock = nullptr;
    release(m_hBarTable2, m_pBarTable2);
    if (m_hWorkBuf)
        GlobalFree(m_hWorkBuf);
    m_hWorkBuf = nullptr;
    m_nWorkBufSize = 0;
}

int CRecogPage::ReleaseOcr(int nValue)
{
    delete m_pOcr;
    m_pOcr = nullptr;
    return nValue;
}

int CRecogPage::ShowMessage(UINT nTextId, UINT nCaptionId, UINT nStyle) const
{
    return ShowPageMessage(&m_messages, nTextId, nCaptionId, nStyle);
}

int CRecogPage::ShowMessageText(const CString& text, UINT nCaptionId, UINT nStyle) const
{
    return ShowPageMessageText(&m_messages, text, nCaptionId, nStyle);
}

std::int16_t* CRecogPage::WorkBuffer(int& nCapacity) const
{
    auto* p = static_cast<std::int16_t*>(m_hWorkBuf ? GlobalLock(m_hWorkBuf) : nullptr);
    // The capacity is in 16-bit counts: the smaller of the block's real size and the recorded byte
    // size, halved. A missing block gives null and 0.
    nCapacity
        = p ? int(std::min<SIZE_T>(GlobalSize(m_hWorkBuf), SIZE_T(std::max<int>(m_nWorkBufSize, 0))) / 2) : 0;
    return p;
}

int CRecogPage::RowInk(int y) const
{
    const std::int16_t* rec = m_rle.FindRowRecord(y, m_rle.m_pRows);
    return rec ? std::uint16_t(rec[RLE_REC_INK]) : 0;
}

// Sorts the staves by how far their first line moves vertically from end to end, lets them vote on
// a direction, then averages the slopes of the staves that lean that way. The result is the
// columns run per row of rise, so a larger number means a gentler slope and 0 means no skew.
int CRecogPage::EstimateSkew()
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table)
        return 0;
    const int count = table->StaffCount();
    for (int i = 0; i < count; ++i) {
        TStaffTrace& s = table->aStaff[i];
        // Only staves wider than 16 units are measured, 800 pixels at 300 dpi; a narrower one
        // keeps the nRise it already has.
        if (s.nLastX - s.nFirstX > 16 * m_nUnit6)
            s.nRise = s.LastSample().anY[0] - s.aSample[0].anY[0];
    }
    int level = 0, positive = 0, largePositive = 0, negative = 0, largeNegative = 0;
    for (int i = 0; i < count; ++i) {
        const int r = table->aStaff[i].nRise;
        if (r > 40)
            ++largePositive;
        else if (r >= 16)
            ++positive;
        else if (r >= -15)
            ++level;
        else if (r >= -40)
            ++negative;
        else
            ++largeNegative;
    }
    // p and q count the staves that speak against a negative and a positive skew, and n and r
    // those in favour. One level staff and four positive ones give q = 1 and r = 4, hence a
    // positive skew; with only three positive ones the page counts as straight.
    const int p = level + positive + largePositive;
    const int n = negative + largeNegative;
    const int q = level + negative + largeNegative;
    const int r = positive + largePositive;
    int sign = 0;
    if (p == 0 && n > 0)
        sign = -1;
    else if (q == 0 && r > 0)
        sign = 1;
    else if ((p <= 1 && n > 3) || (p <= 2 && n > 6))
        sign = -1;
    else if ((q <= 1 && r > 3) || (q <= 2 && r > 6))
        sign = 1;
    table->nSkew = 0;
    if (sign == 0)
        return 0;
    std::int32_t sum = 0;
    int e = 0;
    for (int i = 0; i < count; ++i) {
        const TStaffTrace& s = table->aStaff[i];
        const int rise = s.nRise;
        if ((sign > 0 && rise > 15) || (sign < 0 && rise < -15)) {
            // Half the rise is added to round the quotient: a width of 2000 with a rise of 20
            // gives 2010 / 20 = 100, and a rise of -20 gives -100.
            sum += (std::abs(rise >> 1) + (s.nLastX - s.nFirstX)) / rise;
            ++e;
        }
    }
    if (e > 0)
        table->nSkew = sign > 0 ? (sum + (e >> 1)) / e : (sum - (e >> 1)) / e;
    return table->nSkew;
}

// Takes the staves two by two from the top and gives up at the first pair not joined at the left.
// An odd last staff is neither checked nor changed.
void CRecogPage::PairStaves()
{
    TStaffParamTable* table = m_pStaffParams;
    if (!table)
        return;
    const int count = table->StaffCount();
    int l = 0;
    int r = 0;
    bool allJoined = true;
    int pairs = 0;
    for (int upper = 0; upper + 1 < count; upper += 2) {
        const TStaffTrace& a = table->aStaff[upper];
        const TStaffTrace& b = table->aStaff[upper + 1];
        table->SetCurrent(upper + 1);
        l += ((a.nLeftFlags & 0xC) == STAFF_JOINED_NEXT) + ((b.nLeftFlags & 0xC) == STAFF_JOINED_PREVIOUS);
        r += ((a.nRightFlags & 0xC) == STAFF_JOINED_NEXT) + ((b.nRightFlags & 0xC) == STAFF_JOINED_PREVIOUS);
        if ((a.nLeftFlags & 0xC) != STAFF_JOINED_NEXT || (b.nLeftFlags & 0xC) != STAFF_JOINED_PREVIOUS) {
            allJoined = false;
            break;
        }
        ++pairs;
    }
    // More than half of the right-hand joins must already be there: with four staves l is 4, so r
    // must be at least 3.
    if (!allJoined || pairs == 0 || !(l - r < (l >> 1)))
        return;
    for (int upper = 0; upper + 1 < count; upper += 2) {
        table->aStaff[upper].nRightFlags |= STAFF_JOINED_NEXT;
        table->aStaff[upper + 1].nRightFlags |= STAFF_JOINED_PREVIOUS;
    }
}

int CRecogPage::ClipRectToPage(const CRect& rect, CRect& out) const
{
    // An empty input leaves out untouched, while a rectangle wholly off the page does overwrite it
    // with an empty one; both answer 0.
    if (rect.IsRectEmpty())
        return 0;
    out = CRect(std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
        std::min<LONG>(rect.right, PageWidth()), std::min<LONG>(rect.bottom, PageHeight()));
    return out.IsRectEmpty() ? 0 : 1;
}

// Answers 1 when nothing had to be cut and 0 when the page edge cut the rectangle. A negative dx
// or dy can empty it; it then stays unclipped and the answer is 1.
int CRecogPage::InflateAndClipRect(CRect& rect, int dx, int dy) const
{
    rect.InflateRect(dx, dy, dx, dy);
    if (rect.IsRectEmpty())
        return 1;
    const bool clipped
        = rect.left < 0 || rect.top < 0 || rect.right > PageWidth() || rect.bottom > PageHeight();
    CRect out;
    ClipRectToPage(rect, out);
    rect = out;
    return clipped ? 0 : 1;
}

void CRecogPage::RecordLineFindingResult()
{
    TLineFindingResult& result = m_firstPass.lines;
    // Reset first, so a page without a line table does not show the previous page's lines.
    result = TLineFindingResult();
    if (!m_pLineTable)
        return;
    result.nFound = m_pLineTable->nFound;
    result.nMeanLength = m_pLineTable->nMeanLength;
    result.nSpacing = m_pLineTable->nSpacing;
    result.nSpacing2 = m_pLineTable->nSpacing2;
    result.nMergeDist = m_pLineTable->nMergeDist;
    const int count = m_pLineTable->LineCount();
    result.lines.assign(m_pLineTable->aRecord, m_pLineTable->aRecord + count);
}

void CRecogPage::RecordSystemsResult(bool bSystemsFound)
{
    TStaffSystemsResult& result = m_firstPass.systems;
    result = TStaffSystemsResult();
    result.bSystemsFound = bSystemsFound;
    if (!m_pStaffParams)
        return;
    result.nSkew = m_pStaffParams->nSkew;
    // Copied out because FreePageBlocks releases the staff table at the end of the page.
    result.staves.assign(m_pStaffParams->aStaff, m_pStaffParams->aStaff + m_pStaffParams->StaffCount());
    result.systems = ListStaffSystems(*m_pStaffParams);
}

} // namespace qm
