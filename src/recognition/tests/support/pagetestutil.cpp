/*
 * Builds, damages and runs test pages for the recogniser. Pages drawn in memory live as one byte
 * per pixel and are packed into bottom-up one-bit rows on demand; loaded pages stay packed in a
 * bitmap that records which bit value is ink. Packing, inversion and the ink accessors all have to
 * agree on that polarity. The run helpers keep the bits beside the page that reads them, and each
 * takes the page a different distance: first pass, bar pass, header stage or the whole
 * recognition.
 */
#include "pagetestutil.h"

#include "recognition/run/recogmanager.h"

#include "framework/gdi/symbolchars.h"
#include "imaging/gear.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"

#include "resources/musicfont.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace qm::test {

void DrawWord(TestPage& page, const char* word, int x, int baseline, int pixelSize)
{
    QFont font("FreeSerif");
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(pixelSize);
    QImage image(page.Width(), page.Height(), QImage::Format_Grayscale8);
    // Text is drawn on a white canvas of the page's own size, and only pixels darker than 128 are
    // copied. Drawing therefore adds ink and never erases what the page already has.
    image.fill(255);
    {
        // The inner scope destroys the painter, which ends painting before the pixels are read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, baseline), QString::fromLatin1(word));
    }
    for (int y = 0; y < page.Height(); ++y)
        for (int xx = 0; xx < page.Width(); ++xx)
            if (qGray(image.pixel(xx, y)) < 128)
                page.Set(xx, y);
}

void DrawMusicGlyph(TestPage& page, int code, int x, int baseline, int spacing)
{
    LoadMusicFont();
    QFont font(MusicFontFamily());
    // The font size follows the staff spacing: a spacing of 15 gives 88 pixels, and 20 gives
    // 117.33, rounded to 117.
    font.setPixelSize(int(std::lround(spacing * 440.0 / 75.0)));
    // The canvas leaves room for 2.5 spacings left of the glyph's origin, 7.5 to the right and 5
    // above and below; anything beyond is cut off. With a spacing of 20 it is 200 pixels square
    // with the origin at (50, 100), and the copy below shifts that point to (x, baseline).
    const int size = 10 * spacing;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(size / 4, size / 2), QString(SymbolByteToChar(BYTE(code))));
    }
    for (int y = 0; y < size; ++y)
        for (int xx = 0; xx < size; ++xx)
            if (qGray(image.pixel(xx, y)) < 128)
                page.Set(xx - size / 4 + x, y - size / 2 + baseline);
}

EncodedPage::EncodedPage(const TestPage& page, bool zeroIsInk, bool paddingInk, std::size_t initialBytes)
{
    info = page.Info(zeroIsInk);
    bits = page.Pack(zeroIsInk, paddingInk);
    rle = std::make_unique<CRleImage>(&info, &unit6, &unit);
    // Without a given size each buffer starts at half the image size plus 16 bytes, so 1000 image
    // bytes give 516. Rows and columns start equal but are encoded into separate blocks.
    std::size_t rowBytes = initialBytes ? initialBytes : info.nImageSize / 2 + 16;
    std::size_t columnBytes = rowBytes;
    rle->m_hRows = GlobalAlloc(GMEM_MOVEABLE, rowBytes);
    // A movable block yields a handle, not an address, so it has to be locked before the encoder
    // can write to it.
    rle->m_pRows = static_cast<std::int16_t*>(GlobalLock(rle->m_hRows));
    rle->m_hColumns = GlobalAlloc(GMEM_MOVEABLE, columnBytes);
    rle->m_pColumns = static_cast<std::int16_t*>(GlobalLock(rle->m_hColumns));
    rowWords = info.EncodeRows(bits.data(), rle->m_hRows, rle->m_pRows, rowBytes);
    columnWords = info.EncodeColumns(bits.data(), rle->m_hColumns, rle->m_pColumns, columnBytes);
}

TestPage::TestPage(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_pixels(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), 0)
{
}

bool TestPage::Ink(int x, int y) const
{
    // Everything outside the page reads as paper. Set ignores the same coordinates, so shapes may
    // hang over an edge.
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
    // Right and bottom are exclusive. Clipping the loop bounds replaces the per-pixel check, so
    // the array can be written directly.
    for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, m_width); ++x)
            m_pixels[std::size_t(y) * m_width + x] = ink ? 1 : 0;
    }
}

void TestPage::HLine(int x0, int x1, double y, int thickness, double slope)
{
    for (int x = x0; x < x1; ++x) {
        // y is the line's top row at x0, and thickness grows downwards from it. Each column rounds
        // by itself: y 100 with slope 0.01 gives 102.4, so row 102, 240 columns further on.
        const int top = int(std::lround(y + slope * (x - x0)));
        for (int k = 0; k < thickness; ++k)
            Set(x, top + k);
    }
}

double TestPage::StaffLineTop(double yTop, int spacing, int k, double slope, int x0, int x)
{
    // Left unrounded; HLine rounds the same sum when it draws, so both must keep the same formula
    // for expected positions to match the ink.
    return yTop + k * spacing + slope * (x - x0);
}

void TestPage::DrawStaff(int x0, int x1, int yTop, int spacing, int thickness, int lines, double slope)
{
    for (int k = 0; k < lines; ++k)
        HLine(x0, x1, yTop + k * spacing, thickness, slope);
}

void TestPage::FillEllipse(int cx, int cy, int w, int h, int ring)
{
    const double a = w / 2.0;
    const double b = h / 2.0;
    for (int y = cy - h / 2 - 1; y <= cy + h / 2 + 1; ++y)
        for (int x = cx - w / 2 - 1; x <= cx + w / 2 + 1; ++x) {
            // Tests pixel centres, hence the half; the loops reach one pixel beyond the box so
            // that rounding loses no edge.
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const bool outer = (dx * dx) / (a * a) + (dy * dy) / (b * b) <= 1.0;
            const double ai = a - ring;
            // The wall is thinner at top and bottom than at the sides: w 20, h 12 and ring 3 give
            // outer half-axes 10 and 6 and inner ones 7 and 4.2. A ring of 0 fills the ellipse.
            const double bi = b - ring * 0.6;
            const bool inner = ring > 0 && (dx * dx) / (ai * ai) + (dy * dy) / (bi * bi) <= 1.0;
            if (outer && !inner)
                Set(x, y);
        }
}

void TestPage::VLine(int x, int y0, int y1, int width)
{
    FillRect(x, y0, x + width, y1);
}

void TestPage::Noise(unsigned seed, double density)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution dot(density);
    for (std::uint8_t& p : m_pixels) {
        // Each pixel takes a draw, inked or not, so the dots depend on seed, density and page size
        // but not on the drawing. Noise only adds ink.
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
        // Rows are stored bottom-up, so the page's last row comes first in memory.
        BYTE* row = bits.data() + std::size_t(m_height - 1 - y) * bpr;
        // Runs past the width to the end of the padded row, so the padding bits get a chosen value
        // too. With zeroIsInk, paper padding means set bits.
        for (int x = 0; x < 8 * bpr; ++x) {
            const bool ink = x < m_width ? Ink(x, y) : paddingInk;
            const bool bit = zeroIsInk ? !ink : ink;
            // The leftmost pixel is the highest bit: x 10 lands in byte 1 with mask 0x20.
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
    // The callback holds its own reference to the list, so the messages stay valid for as long as
    // either side needs them.
    auto list = messages;
    page->SetMessageFunction([list](const CString& text, const CString& caption, UINT style) {
        list->push_back(Message { std::string(text), std::string(caption), style });
        return 1;
    });
}

std::unique_ptr<FirstPassRun> RunFirstPass(const TestPage& page, int dpi)
{
    auto run = std::make_unique<FirstPassRun>();
    // Bits and bitmap info must use the same polarity, and both the info and the resolution are
    // set before the page is prepared. The bits are stored in the run so that they last as long as
    // the page.
    run->bits = page.Pack(true);
    CRecogPage& context = run->Page();
    context.SetResolution(dpi);
    context.m_bitmapInfo = page.Info(true);
    run->result = context.PreparePage(run->bits.data());
    return run;
}

bool TestBitmap::Ink(int x, int y) const
{
    const int width = header.biWidth;
    const int height = header.biHeight;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Rows are padded to four bytes: a width of 32 takes 4 bytes, a width of 33 takes 8.
    const int stride = ((width + 31) >> 3) & ~3;
    const bool set
        = (bits[std::size_t(height - 1 - y) * std::size_t(stride) + std::size_t(x >> 3)] >> (7 - (x & 7)))
        & 1;
    // Comparing with the polarity flag inverts the bit exactly when a zero bit stands for ink.
    return set != zeroIsInk;
}

void TestBitmap::SetInk(int x, int y, bool ink)
{
    const int width = header.biWidth;
    const int height = header.biHeight;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    const int stride = ((width + 31) >> 3) & ~3;
    BYTE& b = bits[std::size_t(height - 1 - y) * std::size_t(stride) + std::size_t(x >> 3)];
    const BYTE mask = BYTE(0x80 >> (x & 7));
    if (ink != zeroIsInk)
        b = BYTE(b | mask);
    else
        b = BYTE(b & ~mask);
}

namespace {

TestBitmap BitmapFromImage(const TImage* image, bool zeroIsInk)
{
    TestBitmap out;
    const BITMAPINFOHEADER* h = ImgGetHeader(image);
    if (!h)
        return out;
    out.header = *h;
    const int stride = ((h->biWidth + 31) >> 3) & ~3;
    const BYTE* p = ImgGetBits(image);
    // Copies the bits out, so the result stays valid after the image is freed. An image without a
    // header gives an empty bitmap instead.
    out.bits.assign(p, p + std::size_t(stride) * std::size_t(h->biHeight));
    out.zeroIsInk = zeroIsInk;
    return out;
}

} // namespace

WholePageRun::WholePageRun(const TestBitmap& bitmap)
    : dib(RecognitionDib(bitmap))
    , item(std::make_unique<TRecogPageItem>())
{
    // Points into the dib member's storage, so that vector must not be resized or replaced while
    // the item is in use.
    item->pDib = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    item->bAllowRotate = 0;
}

WholePageRun::~WholePageRun() = default;

void VisitStemsAtTransfer(CRecogPage& page, const std::function<void(int stave, const CLocStem& stem)>& visit)
{
    // Has to be installed before the page runs. The observer is told of pipeline calls by name and
    // ignores all but the transfer; it keeps a copy of the visitor but only a reference to the
    // page.
    page.SetPipelineObserver([&page, visit](const char* call, int) {
        if (std::strcmp(call, "TransferToScore") != 0)
            return;
        for (int n = 0; n < page.m_locPage.GetStaveCount(); ++n) {
            CLocStave& stave = *page.m_locPage.GetStave(n);
            for (int k = 0; k < stave.GetStemCount(); ++k)
                visit(n, stave.GetStem(k));
        }
    });
}

int WholePageRun::Run()
{
    return Page().RecognizePage(item.get(), nullptr);
}

std::vector<BYTE> RecognitionDib(const TestBitmap& bitmap)
{
    // The header is followed by a two-entry palette of four bytes each, then the bits. Entry 0
    // stays black from the zero fill.
    const std::size_t offset = sizeof(BITMAPINFOHEADER) + 8;
    std::vector<BYTE> dib(offset + bitmap.bits.size(), 0);
    std::memcpy(dib.data(), &bitmap.header, sizeof(BITMAPINFOHEADER));
    std::memset(dib.data() + sizeof(BITMAPINFOHEADER) + 4, 0xFF, 3); // entry 1 white
    std::memcpy(dib.data() + offset, bitmap.bits.data(), bitmap.bits.size());
    // The palette makes zero bits black, so a bitmap whose ink is set bits is inverted, padding
    // included.
    if (!bitmap.zeroIsInk)
        for (std::size_t k = offset; k < dib.size(); ++k)
            dib[k] = BYTE(~dib[k]);
    return dib;
}

TestBitmap LoadTestBitmap(const std::string& path)
{
    int kind = 0;
    TImageList* list = ImgLoadFileBilevel(path.c_str(), 0, &kind);
    TestBitmap out;
    // Only the first image of the file is used, and it is copied before the list is freed. A file
    // that gives no image returns an empty bitmap.
    if (list && ImgListCount(list) > 0)
        out = BitmapFromImage(ImgListGet(list, 0), false); // the library holds ink as set bits
    if (list)
        ImgListFree(list);
    return out;
}

const char* DegradationName(PageDegradation d)
{
    switch (d) {
    case PageDegradation::None:
        return "clean";
    case PageDegradation::Rotate05:
        return "rotated05";
    case PageDegradation::Rotate1:
        return "rotated1";
    case PageDegradation::Rotate2:
        return "rotated2";
    case PageDegradation::SaltAndPepper:
        return "noise";
    case PageDegradation::BlurThreshold:
        return "blur";
    case PageDegradation::Thin:
        return "thin";
    case PageDegradation::Thick:
        return "thick";
    }
    return "";
}

TestBitmap DegradePage(const TestBitmap& page, PageDegradation d, unsigned seed)
{
    // Starts as a copy, so a clean page, or a rotation that fails, returns the input unchanged.
    // The seed matters only to the noise case.
    TestBitmap out = page;
    const int width = page.header.biWidth;
    const int height = page.header.biHeight;
    switch (d) {
    case PageDegradation::None:
        break;
    case PageDegradation::Rotate05:
    case PageDegradation::Rotate1:
    case PageDegradation::Rotate2: {
        const double angle
            = d == PageDegradation::Rotate05 ? 0.5 : (d == PageDegradation::Rotate1 ? 1.0 : 2.0);
        // The page holder keeps paper as set bits.
        TestBitmap paperSet = page;
        if (!page.zeroIsInk) {
            for (BYTE& b : paperSet.bits)
                b = BYTE(~b);
            paperSet.zeroIsInk = true;
        }
        RGBQUAD palette[2] = { { 0, 0, 0, 0 }, { 255, 255, 255, 0 } };
        TImage* image = ImgFromDib(&paperSet.header, palette, paperSet.bits.data());
        CGear gear;
        if (image && gear.SetImage(image) == 0 && gear.Rotate(angle, 0) == 0) {
            // Paper is the majority of the bits, whichever value the holder left it.
            out = BitmapFromImage(gear.m_pPage, true);
            std::int64_t set = 0;
            for (const BYTE b : out.bits)
                set += __builtin_popcount(b);
            // Decided by majority over all bits, padding included: of 1000 bytes, more than 4000
            // set bits mean that paper is set and ink is zero.
            out.zeroIsInk = 2 * set > std::int64_t(out.bits.size()) * 8;
        }
        ImgFree(image);
        break;
    }
    case PageDegradation::Thin:
    case PageDegradation::Thick: {
        // Each pixel takes the ink of the 2 x 2 square it starts: all of it to stay ink when
        // thinning, any of it to become ink when thickening.
        const bool thin = d == PageDegradation::Thin;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bool ink = thin;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // Reads the input, not the output, so a change can't spread from pixel to
                        // pixel. Pixels beyond the page count as paper. A bar 3 pixels wide
                        // becomes 2 when thinned, losing its right column, and 4 when thickened,
                        // gaining one on the left.
                        const bool here = x + dx < width && y + dy < height && page.Ink(x + dx, y + dy);
                        ink = thin ? ink && here : ink || here;
                    }
                out.SetInk(x, y, ink);
            }
        }
        break;
    }
    case PageDegradation::SaltAndPepper: {
        std::mt19937 rng(seed);
        // Needs a page of at least one pixel each way, or the ranges are invalid.
        std::uniform_int_distribution<int> xs(0, width - 1), ys(0, height - 1);
        const std::int64_t flips = std::int64_t(width) * height / 1000; // 0.1 % of the pixels
        for (std::int64_t i = 0; i < flips; ++i) {
            const int x = xs(rng), y = ys(rng);
            // Even turns set ink and odd turns set paper. A 2000 x 3000 page gets 6000 such
            // writes, though some may land on pixels that already have that value.
            out.SetInk(x, y, (i & 1) == 0);
        }
        break;
    }
    case PageDegradation::BlurThreshold: {
        // Weights 1-2-1 in both directions (16 in all): ink where at least half the weight is;
        // nothing outside the page. Separable, over an unpacked copy with a blank border, and
        // written back byte by byte (padding bits kept), since whole pages go through it.
        const int paddedWidth = width + 2;
        std::vector<std::uint8_t> ink(std::size_t(paddedWidth) * std::size_t(height + 2), 0);
        std::vector<std::uint8_t> across(ink.size(), 0);
        const int stride = ((width + 31) >> 3) & ~3;
        const auto rowStart = [&](int y) { return std::size_t(height - 1 - y) * std::size_t(stride); };
        for (int y = 0; y < height; ++y) {
            const BYTE* pRow = &page.bits[rowStart(y)];
            std::uint8_t* pInk = &ink[std::size_t(y + 1) * std::size_t(paddedWidth) + 1];
            for (int x = 0; x < width; ++x)
                pInk[x] = std::uint8_t((((pRow[x >> 3] >> (7 - (x & 7))) & 1) != 0) != page.zeroIsInk);
        }
        // Runs through the whole array without minding row ends: the blank border keeps
        // neighbouring rows from mixing in the columns that are read later.
        for (std::size_t i = 1; i + 1 < ink.size(); ++i)
            across[i] = std::uint8_t(ink[i - 1] + 2 * ink[i] + ink[i + 1]);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* pAbove = &across[std::size_t(y) * std::size_t(paddedWidth) + 1];
            const std::uint8_t* pHere = pAbove + paddedWidth;
            const std::uint8_t* pBelow = pHere + paddedWidth;
            BYTE* pOut = &out.bits[rowStart(y)];
            for (int x0 = 0; x0 < width; x0 += 8) {
                BYTE value = 0;
                BYTE used = 0;
                for (int x = x0; x < std::min(x0 + 8, width); ++x) {
                    // A lone dot weighs 4 and vanishes, a vertical line one pixel wide weighs 2 *
                    // 4 = 8 and stays, and a one-pixel hole in solid ink weighs 12 and fills.
                    const bool isInk = pAbove[x] + 2 * pHere[x] + pBelow[x] >= 8;
                    const BYTE mask = BYTE(0x80 >> (x & 7));
                    used = BYTE(used | mask);
                    if (isInk != out.zeroIsInk)
                        value = BYTE(value | mask);
                }
                // Replaces only the bits of real pixels. With a width of 13 the last byte has used
                // = 0xF8, so its low three bits keep their copied value.
                pOut[x0 >> 3] = BYTE((pOut[x0 >> 3] & ~used) | value);
            }
        }
        break;
    }
    }
    return out;
}

std::unique_ptr<BarPassRun> RunBarPass(const TestBitmap& bitmap)
{
    auto run = std::make_unique<BarPassRun>();
    // The run owns a copy of the bitmap, because the page is given pointers into it.
    run->bitmap = bitmap;
    CRecogPage& page = run->Page();
    if (page.SetPageBitmap(&run->bitmap.header) != 1)
        return run;
    // SetPageBitmap receives only the header, which doesn't carry the polarity, so it is set
    // separately before the first pass reads the bits.
    page.m_bitmapInfo.bZeroIsInk = run->bitmap.zeroIsInk ? 1 : 0;
    run->firstPass = page.PreparePage(run->bitmap.bits.data());
    // The staves are analysed only after a first pass that returned 1; otherwise barPass keeps its
    // initial value.
    if (run->firstPass == 1)
        run->barPass = page.AnalyseStaves();
    return run;
}

double DrawnLineMiddle(double yTop, int spacing, int thickness, int k, double slope, int x0, int x)
{
    return std::lround(TestPage::StaffLineTop(yTop, spacing, k, slope, x0, x)) + (thickness - 1) / 2.0;
}

void RunHeaderStage(CRecogPage& page, const std::vector<TBarEntry>& bars)
{
    qm::TStaffParamTable& table = *page.m_pStaffParams;
    const int staves = table.StaffCount();
    // Overwrites the page's table from its start with no size check, so bars must fit in it. The
    // page needs its staff parameters by now.
    std::copy(bars.begin(), bars.end(), page.m_pBarTable);
    page.AlignSystemBarlines(&table, page.m_pBarTable);
    qm::THeaderColumn column(staves);
    qm::TColumnRunList tall;
    for (int g = 0; g < staves; ++g) {
        table.SetCurrentWithNeighbours(g);
        const qm::TStaffTrace& trace = table.aStaff[g];
        const int sp = trace.nSpacing;
        const int top = trace.aSample[0].anY[0];
        qm::TShortRect* a = column.rects[std::size_t(g)].a;
        // Reaches from one spacing above the top line to five below it, and three spacings across.
        // With spacing 20, top 100 and first x 50 this is (50, 80) to (110, 200).
        a[0].Set(trace.nFirstX, top - sp, trace.nFirstX + 3 * sp, top + 5 * sp);
        a[1] = a[0];
        column.keys[std::size_t(g)] = std::int16_t(page.FindKeySignature(1, 1, a + 1, trace));
        qm::TNeighbourStaves n;
        n.pCurrent = &table.aStaff[g];
        // The first staff has no previous neighbour and the last no next one; null marks that.
        n.pPrevious = g > 0 ? &table.aStaff[g - 1] : nullptr;
        n.pNext = g + 1 < staves ? &table.aStaff[g + 1] : nullptr;
        const qm::TBarEntry* block = page.m_pBarTable + g * qm::kBarEntriesPerStaff;
        qm::TMeasureStrokeWork work;
        // Entry 0 of the staff's block holds the highest measure number in nLeft. The second test
        // keeps k inside the block, and work is shared by the measures of one staff.
        for (int k = 1; k <= block[0].nLeft && k < qm::kBarEntriesPerStaff; ++k) {
            qm::TMeasureBands bands;
            qm::TStaffLineSample L {}, R {};
            if (page.GetMeasureBands(k, n, L, R, bands, block))
                page.FindMeasureStrokes(trace, work, bands);
        }
        qm::TMeasureBands bands;
        qm::TStaffLineSample L {}, R {};
        page.GetStaffBands(n, L, R, bands);
        tall.a[1] = tall.a[0];
        page.FindTallColumnsAboveStaff(n, tall, bands);
    }
    // Runs after the loop because it takes the rectangles and key results of all staves at once.
    page.DetectTimeSignatures(0, column.rects.data(), column.keys.data(), column.times.data(), staves);
}

} // namespace qm::test
