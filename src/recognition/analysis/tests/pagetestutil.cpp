/*
 * Draws synthetic pages as one byte per pixel, packs them into the one-bit rows the encoders take,
 * and starts page preparation on them. The drawing calls change only the pixel array, so a page
 * must be fully drawn before it is packed. Packing and its bitmap description have to be given the
 * same ink polarity, or ink and paper swap.
 */
#include "recognition/analysis/tests/pagetestutil.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qm::test {

TestPage::TestPage(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_pixels(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), 0)
{
}

bool TestPage::Ink(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return m_pixels[std::size_t(y) * m_width + x] != 0;
}

void TestPage::Set(int x, int y, bool ink)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[std::size_t(y) * m_width + x] = ink ? 1 : 0;
}

void TestPage::FillRect(int left, int top, int right, int bottom, bool ink)
{
    // Right and bottom are exclusive, and the rectangle is clipped to the page, so a shape may
    // hang over an edge.
    for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, m_width); ++x)
            m_pixels[std::size_t(y) * m_width + x] = ink ? 1 : 0;
    }
}

void TestPage::HLine(int x0, int x1, double y, int thickness, double slope)
{
    for (int x = x0; x < x1; ++x) {
        // Each column is rounded by itself, so a sloped line is a staircase: with slope 0.1 from y
        // 100 it drops to 101 at the fifth column after x0.
        const int top = int(std::lround(y + slope * (x - x0)));
        for (int k = 0; k < thickness; ++k)
            Set(x, top + k);
    }
}

double TestPage::StaffLineTop(double yTop, int spacing, int k, double slope, int x0, int x)
{
    return yTop + k * spacing + slope * (x - x0);
}

void TestPage::DrawStaff(int x0, int x1, int yTop, int spacing, int thickness, int lines, double slope)
{
    for (int k = 0; k < lines; ++k)
        HLine(x0, x1, yTop + k * spacing, thickness, slope);
}

void TestPage::VLine(int x, int y0, int y1, int width)
{
    FillRect(x, y0, x + width, y1);
}

void TestPage::Noise(unsigned seed, double density)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution dot(density);
    // Noise only adds ink; one draw per pixel in row order makes a seed repeatable for a given
    // page size.
    for (std::uint8_t& p : m_pixels) {
        if (dot(rng))
            p = 1;
    }
}

std::vector<BYTE> TestPage::Pack(bool zeroIsInk, bool paddingInk) const
{
    const TBilevelBitmapInfo info = Info(zeroIsInk);
    const int bpr = info.nBytesPerRow;
    std::vector<BYTE> bits(std::size_t(bpr) * m_height, 0);
    for (int y = 0; y < m_height; ++y) {
        // Rows are stored bottom-up: page row 0 goes into the last row of the buffer.
        BYTE* row = bits.data() + std::size_t(m_height - 1 - y) * bpr;
        // The loop covers the padding bits too: a 40-pixel row of 8 bytes has positions 40 to 63
        // filled from paddingInk.
        for (int x = 0; x < 8 * bpr; ++x) {
            const bool ink = x < m_width ? Ink(x, y) : paddingInk;
            const bool bit = zeroIsInk ? !ink : ink;
            if (bit)
                row[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
    }
    return bits;
}

TBilevelBitmapInfo TestPage::Info(bool zeroIsInk) const
{
    TBilevelBitmapInfo info;
    info.SetSize(m_width, m_height);
    info.bZeroIsInk = zeroIsInk ? 1 : 0;
    return info;
}

RecordingPage::RecordingPage()
    : page(std::make_unique<CRecogPage>())
    , messages(std::make_shared<std::vector<Message>>())
{
    // The callback holds its own share of the list, so the list outlives this object if the page's
    // callback does.
    auto list = messages;
    page->SetMessageFunction([list](const CString& text, const CString& caption, UINT style) {
        list->push_back(Message { std::string(text), std::string(caption), style });
        return 1;
    });
}

std::unique_ptr<FirstPassRun> RunFirstPass(const TestPage& page, int dpi)
{
    auto run = std::make_unique<FirstPassRun>();
    run->bits = page.Pack(true);
    CRecogPage& context = run->Page();
    context.SetResolution(dpi);
    context.m_bitmapInfo = page.Info(true);
    run->result = context.PreparePage(run->bits.data());
    return run;
}

double DrawnLineMiddle(double yTop, int spacing, int thickness, int k, double slope, int x0, int x)
{
    // Rounds the top as HLine does, so the middle matches the drawn pixels: a top of 120 and
    // thickness 2 give 120.5.
    return std::lround(TestPage::StaffLineTop(yTop, spacing, k, slope, x0, x)) + (thickness - 1) / 2.0;
}

} // namespace qm::test
