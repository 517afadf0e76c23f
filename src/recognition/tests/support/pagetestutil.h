// Helpers of the page-analysis tests: a drawable 1-bit test page (staves, bars, braces, skew),
// its packing into bottom-up bitmap rows, and a page context that records its messages.
#pragma once

#include "recognition/analysis/rleimage.h"
#include "recognition/run/recogpage.h"

#include "framework/winapi/memoryfunctions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// Refuses the global blocks of one size while it lives, as a full memory would; the first block
// asked for when the size is 0.
class RefusedBlocks
{
public:
    explicit RefusedBlocks(SIZE_T nBytes)
        : m_pPrevious(SetGlobalAllocHook(&Refuse))
    {
        s_nBytes = nBytes;
        s_bFirst = true;
        s_bUsed = false;
    }
    bool WasRefused() const { return s_bUsed; }
    ~RefusedBlocks() { SetGlobalAllocHook(m_pPrevious); }
    RefusedBlocks(const RefusedBlocks&) = delete;
    RefusedBlocks& operator=(const RefusedBlocks&) = delete;

private:
    static bool Refuse(UINT, SIZE_T nBytes)
    {
        const bool bRefused = s_nBytes == 0 ? s_bFirst : nBytes == s_nBytes;
        s_bFirst = false;
        s_bUsed = s_bUsed || bRefused;
        return !bRefused;
    }
    static inline SIZE_T s_nBytes = 0;
    static inline bool s_bFirst = true;
    static inline bool s_bUsed = false;
    TGlobalAllocHook m_pPrevious;
};

// One pixel per byte, 1 for ink; y from the top.
class TestPage
{
public:
    TestPage(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Ink(int x, int y) const;
    void Set(int x, int y, bool ink = true);
    // Columns left .. right - 1, rows top .. bottom - 1, clipped to the page.
    void FillRect(int left, int top, int right, int bottom, bool ink = true);
    // A horizontal line of the given thickness whose top row is y at x0 and rises by slope per
    // column (y grows downwards).
    void HLine(int x0, int x1, double y, int thickness, double slope = 0.0);
    // The top row of staff line k at column x for a staff drawn by DrawStaff.
    static double StaffLineTop(double yTop, int spacing, int k, double slope, int x0, int x);
    // Lines k = 0 .. lines - 1 at yTop + k × spacing (tops), from x0 to x1.
    void DrawStaff(int x0, int x1, int yTop, int spacing, int thickness, int lines = 5, double slope = 0.0);
    void VLine(int x, int y0, int y1, int width);
    // A filled ellipse of the given size centred at (cx, cy); with a ring thickness, only its ring.
    void FillEllipse(int cx, int cy, int w, int h, int ring = 0);
    // A random sprinkle of ink dots of one pixel.
    void Noise(unsigned seed, double density);

    // Bottom-up rows padded to 4 bytes. zeroIsInk: a 0 bit is ink. The padding bits are ink when
    // paddingInk is set.
    std::vector<BYTE> Pack(bool zeroIsInk = true, bool paddingInk = false) const;
    TBilevelBitmapInfo Info(bool zeroIsInk = true) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

// The music-font glyph of the symbol byte drawn with its origin at (x, baseline), the font sized
// for the staff space. Needs a QGuiApplication.
void DrawMusicGlyph(TestPage& page, int code, int x, int baseline, int spacing);
// A word in bold italic FreeSerif (the look of dynamics marks) with its origin at (x, baseline).
// Needs a QGuiApplication.
void DrawWord(TestPage& page, const char* word, int x, int baseline, int pixelSize);

// A test page encoded by rows and by columns into blocks of a chosen first size (the page's image
// size halved when 0), as run-length queries read it.
struct EncodedPage
{
    TBilevelBitmapInfo info;
    std::int16_t unit6 = 50;
    std::int16_t unit = 4;
    std::unique_ptr<CRleImage> rle;
    std::vector<BYTE> bits;
    std::int64_t rowWords = 0;
    std::int64_t columnWords = 0;

    explicit EncodedPage(
        const TestPage& page, bool zeroIsInk = true, bool paddingInk = false, std::size_t initialBytes = 0);
};

// A page context whose messages are recorded instead of shown.
struct RecordingPage
{
    struct Message
    {
        std::string text;
        std::string caption;
        UINT style;
    };

    RecordingPage();
    std::unique_ptr<CRecogPage> page;
    std::shared_ptr<std::vector<Message>> messages;
};

// Runs the first page pass over the page at the resolution: the context keeps the result (and
// the encodings and tables until it is freed).
struct FirstPassRun
{
    RecordingPage context;
    std::vector<BYTE> bits;
    int result = 0;

    CRecogPage& Page() { return *context.page; }
    const TStaffParamTable& Table() { return *context.page->m_pStaffParams; }
};
std::unique_ptr<FirstPassRun> RunFirstPass(const TestPage& page, int dpi);

// A 1-bit page as recognition reads it: the DIB header, bottom-up rows padded to 4 bytes, and
// which bit value is ink.
struct TestBitmap
{
    BITMAPINFOHEADER header {};
    std::vector<BYTE> bits;
    bool zeroIsInk = true;

    bool Ink(int x, int y) const;
    void SetInk(int x, int y, bool ink);
};

// The page as the page recogniser takes it: the header, two palette entries and the bits, a 0 bit
// ink.
std::vector<BYTE> RecognitionDib(const TestBitmap& bitmap);

// The first page of a 1-bit TIFF file (an empty bitmap when it cannot be read).
TestBitmap LoadTestBitmap(const std::string& path);

// Has the page, when it hands its symbols to the score, show visit each located stem with the
// index of its stave.
void VisitStemsAtTransfer(
    CRecogPage& page, const std::function<void(int stave, const CLocStem& stem)>& visit);

// The page recogniser over a whole page, turned as it was scanned; an observer of its pipeline
// is set on Page() before Run().
struct WholePageRun
{
    explicit WholePageRun(const TestBitmap& bitmap);
    ~WholePageRun();
    CRecogPage& Page() { return *context.page; }
    // CRecogPage::RecognizePage's result.
    int Run();

    std::vector<BYTE> dib;
    std::unique_ptr<TRecogPageItem> item;
    RecordingPage context;
};

// Degraded copies of a page, the same on every run: turned about the centre by the page holder
// with the size kept, seeded salt-and-pepper noise, blurred and thresholded again, or strokes
// thinned or thickened by a pixel (eroded or dilated by a 2 x 2 square, as a light or dark scan).
enum class PageDegradation {
    None,
    Rotate05,
    Rotate1,
    Rotate2,
    SaltAndPepper,
    BlurThreshold,
    Thin,
    Thick,
};
const char* DegradationName(PageDegradation d);
TestBitmap DegradePage(const TestBitmap& page, PageDegradation d, unsigned seed = 1u);

// The first pass and the bar pass over a bitmap: the context keeps both results.
struct BarPassRun
{
    RecordingPage context;
    TestBitmap bitmap;
    int firstPass = 0;
    int barPass = 0;

    CRecogPage& Page() { return *context.page; }
};
std::unique_ptr<BarPassRun> RunBarPass(const TestBitmap& bitmap);
// The header stage of a bar-pass page: the bar table restored from `bars`, the systems' barline
// columns aligned, then the keys, measure strokes and tall columns of every staff and the time
// signatures.
void RunHeaderStage(CRecogPage& page, const std::vector<TBarEntry>& bars);

// The expected ys of a staff: the row in the middle of each drawn line's thickness.
double DrawnLineMiddle(double yTop, int spacing, int thickness, int k, double slope, int x0, int x);

} // namespace qm::test
