/*
 * Turns a page or a rectangle of it into text symbols, working on a 1-bit ink image made from
 * whichever page form is given. The page path lays text bands around the staves, cuts them into
 * blobs, lets the recogniser put its readings into m_results, and then changes that list in place:
 * net merge, dot removal, umlaut check, assembly. Each of these stages relies on the one before,
 * and the merge and the dot scan also rely on symbols ordered by left edge. Rectangle readings
 * share m_regions, m_results and m_regionImage with the page path, so the page's own lists are set
 * aside by BeginRectReading and put back by EndRectReading.
 */
#include "recognition/ocr/qmocr.h"

#include "framework/progress/progressinterface.h"
#include "imaging/imageops.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/learnednet.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/ocr/blobextractor.h"
#include "recognition/ocr/ocrtextassembler.h"
#include "recognition/ocr/tesseractocr.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// The net-merge thresholds by the net's best code; codes without an entry take the default.
struct TQmOcrThreshold
{
    // The net's symbol code; the character is the code plus 31, so 70 is 'e' and 25 is '8'.
    int code;
    // The net's best score has to lie strictly above this.
    double score;
    // The second candidate's score has to lie strictly below this; the agree table leaves it at 0
    // because the merge doesn't read it there.
    double runnerUp;
};

// For a symbol in group -1 or -2 whose Alternative names the same code as the net. Two weak
// readings that agree support each other, so the limits are low: 'e' (70) needs more than 0.12, a
// code without an entry more than 0.8.
constexpr TQmOcrThreshold kQmOcrAgree[]
    = { { 19, 0.38, 0 }, { 25, 0.19, 0 }, { 66, 0.31, 0 }, { 68, 0.19, 0 }, { 70, 0.12, 0 }, { 79, 0.17, 0 },
          { 83, 0.1, 0 }, { 84, 0.15, 0 }, { 85, 0.21, 0 }, { 88, 0.63, 0 } };
// For the same groups when the net stands alone, so both limits count. For 'a' (66), 0.2 with a
// runner-up of 0.05 is enough, while 0.2 with 0.12 is not.
constexpr TQmOcrThreshold kQmOcrRejected[]
    = { { 13, 0.87, 0.18 }, { 15, 0.87, 0.07 }, { 36, 0.57, 0.02 }, { 39, 0.5, 0.02 }, { 49, 0.64, 0.02 },
          { 64, 0.76, 0.3 }, { 66, 0.14, 0.1 }, { 70, 0.82, 0.02 }, { 71, 0.25, 0.07 }, { 72, 0.87, 0.24 },
          { 79, 0.14, 0.06 }, { 83, 0.4, 0.19 }, { 84, 0.79, 0.1 }, { 85, 0.25, 0.13 } };
// For a symbol in group 1, which the net may overrule only when it is clear. Codes without an
// entry need more than 0.9999, so there the existing reading nearly always stays.
constexpr TQmOcrThreshold kQmOcrAccepted[] = { { 18, 0.9975, 0.0037 }, { 25, 0.7051, 0.0539 },
    { 35, 0.3845, 0.066 }, { 42, 0.9983, 0.0019 }, { 47, 0.5785, 0.0302 }, { 68, 0.7588, 0.3105 },
    { 70, 0.752, 0.0206 }, { 71, 0.1259, 0.0444 }, { 73, 0.639, 0.0209 }, { 74, 0.2529, 0.2792 },
    { 79, 0.6882, 0.3657 }, { 83, 0.8729, 0.0063 }, { 84, 0.3453, 0.0279 }, { 85, 0.1459, 0.043 } };
// The score above which a net reading with no symbol inside its box becomes a new symbol.
constexpr double kQmOcrAdd = 0.44;

// Falls back to the limits passed by the caller, because each table has its own defaults.
template <std::size_t N>
TQmOcrThreshold QmOcrLookup(const TQmOcrThreshold (&table)[N], int code, double score, double runnerUp)
{
    for (const TQmOcrThreshold& t : table)
        if (t.code == code)
            return t;
    return { code, score, runnerUp };
}

// A best score below this counts as the net speaking against the symbol it covers, not as a weak
// vote for its code.
double QmOcrDrop(int code)
{
    return code == 70 ? 0.03 : 0.01;
}

// With 31 added, these codes are the characters ! " ( ) , - . : ; ? and _.
bool QmOcrIsPunctuationCode(int code)
{
    switch (code) {
    case 2:
    case 3:
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 27:
    case 28:
    case 32:
    case 64:
        return true;
    default:
        return false;
    }
}

// Looks at every candidate, not just the best. A net symbol whose best code is no text can
// therefore still reach the merge, where ApplyNetReading refuses it.
bool QmOcrTakesPart(const prodigy::ComplexSymbolData& net)
{
    return std::any_of(net.candidates.begin(), net.candidates.end(), [](const prodigy::TSymbolCandidate& c) {
        return prodigy::IsAlphanumericCode(c.code) || QmOcrIsPunctuationCode(c.code);
    });
}

CRect QmOcrNetBox(const prodigy::ComplexSymbolData& net)
{
    return CRect(net.x, net.y, net.x + net.width, net.y + net.height);
}

// Strict comparisons: boxes that only share an edge, such as one ending at x = 10 and one starting
// there, don't overlap.
bool QmOcrOverlaps(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

CString CharacterFromCode(int nCode)
{
    if (nCode == 0)
        return CString("X");
    // The range covers printable ASCII: 1 gives the space (32) and 95 gives '~' (126).
    if (nCode >= 1 && nCode <= 95)
        return CString(char(nCode + 31));
    return CString();
}

// Goes the opposite way to CharacterFromCode for letters, digits and a few signs, so that the
// merge can compare a symbol's Alternative with the net's code.
int CodeFromLabel(const CString& label)
{
    const int n = label.GetLength();
    if (n == 1) {
        const char c = label[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return c - 31;
        // The two arrays run in parallel, so a sign and its code must be added at the same
        // position in both.
        static const char kSigns[] = "\"*,-.:;?_";
        static const int kCodes[] = { 3, 11, 13, 14, 15, 27, 28, 32, 64 };
        // strchr also finds the terminating zero, which would index one past the end of kCodes; a
        // zero character is therefore sorted out first.
        const char* p = c ? std::strchr(kSigns, c) : nullptr;
        return p ? kCodes[p - kSigns] : 0;
    }
    // The underscore is a prefix here: "_a" gives the code of "a", 66. The rest has one character,
    // so the recursion ends after one step.
    if (n == 2 && label[0] == '_')
        return CodeFromLabel(label.Mid(1));
    if (n == 2 && label[0] == 's') {
        // Also parallel arrays: "sc" gives 13, the comma, and "sd" gives 15, the full stop. "sh"
        // gives 120, which is outside the range CharacterFromCode can turn into text.
        static const char kLetters[] = "acdefhijlmnqrst";
        static const int kCodes[] = { 8, 13, 15, 2, 6, 120, 27, 28, 9, 14, 7, 32, 10, 16, 30 };
        const char* p = label[1] ? std::strchr(kLetters, label[1]) : nullptr;
        return p ? kCodes[p - kLetters] : 0;
    }
    return 0;
}

CImage OcrPageInkImage(const TOcrPageImages& page)
{
    const TImage* pSource = page.pImage;
    // Declared out here because pSource points into it until the end of the function.
    CImage fromDib;
    if (!pSource && page.pDib) {
        fromDib = CImage(static_cast<const BITMAPINFOHEADER*>(page.pDib));
        pSource = fromDib.GetImage();
    }
    if (!pSource || !ImgGetHeader(pSource))
        return CImage();
    const int width = ImgGetWidth(pSource);
    const int height = ImgGetHeight(pSource);
    const int bits = ImgGetBitCount(pSource);
    // Other depths give an empty image, which the callers treat as nothing to read.
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 8))
        return CImage();
    // A 1-bit page's paper is the majority of its pixels: the program's pages keep ink as clear
    // bits (whatever their palette says), images made for reading keep it set.
    bool inkOf[256];
    if (bits == 1) {
        long long set = 0;
        // For a width of 10 there are two bytes, and 0xFF00 >> 2 leaves 0xC0 in the low byte: only
        // the top two bits of the last byte are pixels, the rest is padding.
        const int bytes = (width + 7) / 8;
        // The row's last byte counts only the bits within the width.
        const BYTE lastMask = BYTE(width % 8 == 0 ? 0xFF : 0xFF00 >> (width % 8));
        for (int y = 0; y < height; ++y) {
            const BYTE* pRow = ImgGetRow(pSource, y);
            set += ImgCountSetBits(pRow, std::size_t(bytes - 1));
            const BYTE last = BYTE(pRow[bytes - 1] & lastMask);
            set += ImgCountSetBits(&last, 1);
        }
        // The product is taken in long long so that large pages don't overflow. With 9000 of 10000
        // bits set, 18000 exceeds 10000 and the clear bits are ink; on a tie the set bits are.
        const bool bSetIsInk = 2 * set <= (long long)width * height;
        inkOf[0] = !bSetIsInk;
        inkOf[1] = bSetIsInk;
    } else {
        // Without a palette the index itself is the grey value. With one, pure red comes to 76 and
        // is ink, while pure yellow comes to 225 and is paper.
        const RGBQUAD* pPalette = ImgGetPalette(pSource);
        for (int i = 0; i < 256; ++i) {
            const int grey = pPalette
                ? (pPalette[i].rgbRed * 299 + pPalette[i].rgbGreen * 587 + pPalette[i].rgbBlue * 114) / 1000
                : i;
            inkOf[i] = grey < 128;
        }
    }
    CImage ink(width, height);
    ink.Fill(0);
    // Eight pixels of paper at a time are skipped: most of a page.
    const BYTE paperByte = inkOf[1] ? 0x00 : 0xFF;
    for (int y = 0; y < height; ++y) {
        const BYTE* pRow = ImgGetRow(pSource, y);
        for (int x = 0; x < width; ++x) {
            // Adding 7 and then the loop's own increment lands on the next byte. In a partly used
            // last byte this runs past the width, which just ends the row.
            if (bits == 1 && (x & 7) == 0 && pRow[x >> 3] == paperByte) {
                x += 7;
                continue;
            }
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
            const int index = bits == 1 ? (pRow[x >> 3] >> (7 - (x & 7))) & 1 : pRow[x];
            if (inkOf[index])
                ink.SetPixel(x, y, 1);
        }
    }
    return ink;
}

// The recogniser keeps writing to m_results, a base class member, so it exists before the
// recogniser is made and outlives it. The nets are not owned and may be null.
CQMOcr::CQMOcr(prodigy::Prodigy* pNets, CPageScoreBuilder* pBuilder)
    : CTextOcr(pBuilder)
    , m_pNets(pNets)
    , m_pRecognizer(std::make_unique<COcrRecognizer>(&m_results))
    , m_interpreter(this)
{
    // ApplyNetReading and CheckUmlauts write umlauts as single Mac OS Roman bytes, so this flag
    // has to match them.
    m_results.bMacRoman = true;
}

CQMOcr::~CQMOcr() = default;

// n staves give n + 1 bands: above the first, between each pair of neighbours, and below the last.
// Without staves the list stays empty and RecognizePage reads the whole page.
void CQMOcr::BuildRegions(int nPageWidth, int nPageHeight, const TStaffTrace* pStaves, int nStaves)
{
    m_regions.clear();
    if (!pStaves || nStaves < 1)
        return;
    // Clipping does not repair a band whose top lies below its bottom, as with staves that
    // overlap; RecognizePage passes over those when it forms its box.
    const auto clip = [&](CRect r) {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, nPageWidth);
        r.bottom = std::min<LONG>(r.bottom, nPageHeight);
        return r;
    };
    // A staff may slope, so the band reaches down to the lower of the two ends of its top line.
    const TStaffTrace& first = pStaves[0];
    m_regions.emplace_back(0, 0, nPageWidth,
        std::max(TStaffTrace::TopLineY(first.aSample[0]), TStaffTrace::TopLineY(first.LastSample())));
    for (int i = 0; i + 1 < nStaves; ++i) {
        // Starts at the higher end of the upper staff's bottom line, so that text beside a sloping
        // staff is kept, and spans from the leftmost start to the rightmost end of the two staves.
        const TStaffTrace& a = pStaves[i];
        const TStaffTrace& b = pStaves[i + 1];
        m_regions.push_back(clip(CRect(std::min(a.aSample[0].nX, b.aSample[0].nX),
            std::min(TStaffTrace::BottomLineY(a.aSample[0]), TStaffTrace::BottomLineY(a.LastSample())),
            std::max(a.LastSample().nX, b.LastSample().nX), TStaffTrace::TopLineY(b.aSample[0]))));
    }
    const TStaffTrace& last = pStaves[nStaves - 1];
    m_regions.push_back(clip(CRect(0,
        std::max(TStaffTrace::BottomLineY(last.aSample[0]), TStaffTrace::BottomLineY(last.LastSample())),
        nPageWidth, nPageHeight)));
}

void CQMOcr::RecognizePage(
    const TOcrPageImages& page, const TStaffTrace* pStaves, int nStaves, CProgressInterface* pProgress)
{
    // The page's size from its header; the page itself is converted once, by ReadPage.
    const BITMAPINFOHEADER* pHeader
        = page.pImage ? ImgGetHeader(page.pImage) : static_cast<const BITMAPINFOHEADER*>(page.pDib);
    // The height of a DIB is negative when its rows are stored top down, so only zero is refused
    // and the absolute value is used below.
    if (!pHeader || pHeader->biWidth <= 0 || pHeader->biHeight == 0)
        return;
    BuildRegions(int(pHeader->biWidth), std::abs(int(pHeader->biHeight)), pStaves, nStaves);
    // Starts inside out, so the first usable band sets all four sides; a left side still at
    // INT_MAX afterwards means there was none.
    CRect box(INT_MAX, INT_MAX, 0, 0);
    for (const CRect& r : m_regions) {
        if (r.top >= r.bottom)
            continue;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    // No region with text room: the whole page.
    if (box.left == INT_MAX)
        box = CRect();
    ReadPage(page, box, pProgress);
}

// The reference is to a member: it holds until the page images change or, for any other page,
// until the next such call overwrites m_otherInk.
const CImage& CQMOcr::PageInk(const TOcrPageImages& page)
{
    // The page set for rectangle readings is converted once; the detectors read it many times.
    if (HasPageImages() && page.pDib == m_page.pDib && page.pImage == m_page.pImage
        && page.pPix == m_page.pPix) {
        // A flag rather than a test for an empty image, so that a page that cannot be converted
        // isn't tried again at every call.
        if (!m_bPageInkMade) {
            m_pageInk = OcrPageInkImage(page);
            m_bPageInkMade = true;
        }
        return m_pageInk;
    }
    m_otherInk = OcrPageInkImage(page);
    return m_otherInk;
}

// PageInk compares only pointers and could not tell new content at the same addresses, so the
// stored ink has to go here.
void CQMOcr::PageImagesChanged()
{
    m_pageInk = CImage();
    m_bPageInkMade = false;
}

// Gives a rectangle reading empty lists to work with. There is one place to keep the page's lists,
// so each call needs its EndRectReading before the next. The clear calls matter because a
// moved-from vector has no guaranteed content.
void CQMOcr::BeginRectReading()
{
    m_keptRegions = std::move(m_regions);
    m_regions.clear();
    m_keptNetSymbols = std::move(m_netSymbols);
    m_netSymbols.clear();
}

// Drops what the rectangle reading gathered and restores the page's lists.
void CQMOcr::EndRectReading()
{
    m_regions = std::move(m_keptRegions);
    m_keptRegions.clear();
    m_netSymbols = std::move(m_keptNetSymbols);
    m_keptNetSymbols.clear();
}

// Runs all the stages for a page; m_regions must already be built. The order matters: the merge
// does nothing without symbols from ReadBlobs, and the assembler should see only the final
// readings.
void CQMOcr::ReadPage(const TOcrPageImages& page, const CRect& boxIn, CProgressInterface* pProgress)
{
    const CImage& ink = PageInk(page);
    if (ink.IsEmpty())
        return;
    CRect box = boxIn;
    if (box.IsRectEmpty())
        box = CRect(0, 0, ink.GetWidth(), ink.GetHeight());
    // The corner is also the offset between crop and page coordinates, so it must not be negative.
    box.left = std::max<LONG>(box.left, 0);
    box.top = std::max<LONG>(box.top, 0);
    CImage crop = ink.Crop(box);
    if (crop.IsEmpty())
        return;
    // The recogniser is given this image's address, so it has to be a member; the local crop ends
    // with this function.
    m_regionImage = crop.Crop(CRect());
    m_pRecognizer->SetRegion(&m_regionImage, box.left, box.top);
    ReadBlobs(crop, box, ink.GetWidth(), pProgress);
    const auto step = [pProgress] {
        if (pProgress)
            pProgress->StepBy(1);
    };
    for (const CRect& r : m_regions) {
        if (m_pNets)
            m_pNets->RecognizeText({ r.left, r.top, r.Width(), r.Height() }, m_netSymbols, 4);
        step();
    }
    step();
    // Left to right, so that the cursor in MergeNetSymbols moves mostly forward and has little to
    // walk back.
    std::stable_sort(m_netSymbols.begin(), m_netSymbols.end(),
        [](const std::shared_ptr<prodigy::ComplexSymbolData>& a,
            const std::shared_ptr<prodigy::ComplexSymbolData>& b) {
            return a->x != b->x ? a->x < b->x : a->y < b->y;
        });
    step();
    MergeNetSymbols();
    step();
    // Comes after the merge, which can add full stops and enlarge boxes.
    DropStrayDots();
    step();
    // Has to follow the merge too, since ApplyNetReading writes some of the umlauts checked here.
    CheckUmlauts(page);
    COcrTextAssembler assembler(m_pRecognizer.get());
    assembler.SetRect(box);
    assembler.Assemble();
    step();
    if (pProgress)
        pProgress->EndSteps();
}

void CQMOcr::ReadBlobs(const CImage& crop, const CRect& box, int nPageWidth, CProgressInterface* pProgress)
{
    // The extractor takes ownership of its image, so it gets a copy and the caller's crop stays
    // untouched.
    CBlobExtractor extractor;
    extractor.SetImage(std::make_unique<CImage>(crop.Crop(CRect())));
    // The bands in the crop's coordinates.
    std::vector<CRect> bands = m_regions;
    for (CRect& band : bands)
        band.OffsetRect(-box.left, -box.top);
    extractor.SetBands(std::move(bands));
    extractor.Extract();
    // One step per line here, then in ReadPage one per region and five for the later stages. A
    // step added or removed there must change this sum.
    if (pProgress)
        pProgress->BeginSteps(int(extractor.GetLines().size() + m_regions.size()) + 5);
    // One record serves all blobs, so the values that belong to a blob are set again before each
    // reading.
    TOcrSymbol working;
    for (const TBlobLine& line : extractor.GetLines()) {
        for (const CBlob& blob : line.blobs) {
            // On a page 2000 wide, anything 1000 or wider is not taken for a character.
            if (blob.width >= nPageWidth / 2 || !blob.image)
                continue;
            const CImage glyph = blob.InkGlyph();
            working.countBlack = blob.inkCount;
            working.Umlaut = blob.umlautMark;
            m_pRecognizer->ReadBlob(glyph, blob.GetRect(), working, true);
        }
        if (pProgress)
            pProgress->StepBy(1);
    }
}

// Expects the symbols in order of their left edges, since the walk ends at the first one that
// starts beyond the box. The cursor may be out of date after removals and is clamped to the list.
bool CQMOcr::FindOcrSymbol(std::size_t& nCursor, const prodigy::ComplexSymbolData& net)
{
    std::vector<TOcrSymbol>& symbols = m_results.symbols;
    if (symbols.empty())
        return false;
    const int x = net.x;
    const int y = net.y;
    const int w = net.width;
    const int h = net.height;
    // Back to the last symbol left of the box; the walk starts at the first symbol when every
    // symbol before the cursor reaches into it. Reaching the start is no reason to give up: the
    // first symbols of the page may lie inside the box, and a net reading that found none of them
    // would be added as a second copy of what is already there.
    std::size_t i = std::min(nCursor, symbols.size() - 1);
    while (i > 0 && symbols[i].Rect.left >= x - 1)
        --i;
    const float score = net.Score();
    const int code = net.Code();
    bool bFound = false;
    for (; i < symbols.size() && symbols[i].Rect.left <= x + w + 1;) {
        const CRect& r = symbols[i].Rect;
        // One pixel of play on each side: a net box from 100 to 120 takes in symbols from 99 to
        // 121.
        const bool bInside
            = r.left >= x - 1 && r.top >= y - 1 && r.right <= x + w + 1 && r.bottom <= y + h + 1;
        if (!bInside) {
            ++i;
            continue;
        }
        if (!bFound) {
            bFound = true;
            nCursor = i;
            // Such a weak net symbol may still be judged against the first piece, but it must not
            // swallow others.
            if (score < 0.18f)
                return true;
            ++i;
            continue;
        }
        // Further pieces go only if the net is sure of a letter or digit, or of a colon (27) whose
        // second dot was read as ".". Group 4 on the remaining symbol makes MergeNetSymbols apply
        // the net reading without a threshold. After the erase the next symbol has moved to i, so
        // i stays.
        if (score > 0.9f
            && (prodigy::IsAlphanumericCode(code) || (code == 27 && symbols[i].Recognized == "."))) {
            symbols.erase(symbols.begin() + std::ptrdiff_t(i));
            symbols[nCursor].Group = 4;
        } else {
            ++i;
        }
    }
    return bFound;
}

// Returns false and leaves the symbol unchanged when the code is neither alphanumeric nor
// punctuation; callers change the box only on true.
bool CQMOcr::ApplyNetReading(TOcrSymbol& symbol, const prodigy::ComplexSymbolData& net)
{
    const int c = net.Code();
    if (prodigy::IsAlphanumericCode(c)) {
        const CString t = CharacterFromCode(c);
        // A difference in case alone keeps the existing text: a net 'S' over "s" leaves "s". The
        // length tests come first so that an empty text is never indexed.
        const bool bSame = symbol.Recognized.GetLength() == t.GetLength() && !t.IsEmpty()
            && std::tolower(static_cast<unsigned char>(symbol.Recognized[0]))
                == std::tolower(static_cast<unsigned char>(t[0]));
        if (!bSame)
            symbol.Recognized = t;
        symbol.Alternative = "";
        symbol.Group = 1;
        if (!net.candidates.empty() && (net.candidates.front().flags & prodigy::kSymbolFlagUmlaut)) {
            symbol.Umlaut = 1;
            // A, O, U, a, o and u in code form, paired by position with their Mac OS Roman
            // umlauts: 66 ('a') becomes 0x8A. Here the net decides the case as well. Other letters
            // keep their plain text.
            static const int kCodes[] = { 34, 48, 54, 66, 80, 86 };
            static const unsigned char kBytes[] = { 0x80, 0x85, 0x86, 0x8A, 0x9A, 0x9F };
            for (int k = 0; k < 6; ++k)
                if (c == kCodes[k])
                    symbol.Recognized = CString(char(kBytes[k]));
        }
        return true;
    }
    if (QmOcrIsPunctuationCode(c)) {
        // An underscore (64) is written as a hyphen (14).
        symbol.Recognized = CharacterFromCode(c == 64 ? 14 : c);
        symbol.Alternative = "";
        symbol.Group = 1;
        return true;
    }
    return false;
}

// Judges every net symbol against the classifier's symbol inside its box: it can mark that symbol
// doubtful, replace it, leave it, or add a new one where there is none.
void CQMOcr::MergeNetSymbols()
{
    std::vector<TOcrSymbol>& symbols = m_results.symbols;
    if (symbols.empty())
        return;
    std::size_t nCursor = 0;
    // A new symbol starts as a copy of the one handled last, so that fields the net doesn't set
    // have values from a neighbour.
    TOcrSymbol working = symbols.front();
    bool bInserted = false;
    for (const std::shared_ptr<prodigy::ComplexSymbolData>& pNet : m_netSymbols) {
        if (!pNet || !QmOcrTakesPart(*pNet))
            continue;
        const prodigy::ComplexSymbolData& net = *pNet;
        const int c = net.Code();
        const double s = net.Score();
        // With a single candidate the runner-up counts as 0 and passes every limit.
        const double s2 = net.candidates.size() > 1 ? net.candidates[1].score : 0.0;
        if (!symbols.empty() && FindOcrSymbol(nCursor, net)) {
            TOcrSymbol& S = symbols[nCursor];
            // The old reading moves to Alternative, so a later net symbol over the same place can
            // win it back: an "e" turned into "*" by a score of 0.02 returns if another 'e' scores
            // above 0.12.
            if (s < QmOcrDrop(c)) {
                if (S.Group == 1) {
                    S.Alternative = S.Recognized;
                    S.Recognized = "*";
                }
                S.Group = -1;
            } else {
                bool bApply = false;
                if (S.Group == 4) {
                    bApply = true;
                } else if (S.Group == -1 || S.Group == -2) {
                    const TQmOcrThreshold agree = QmOcrLookup(kQmOcrAgree, c, 0.8, 0);
                    const TQmOcrThreshold rejected = QmOcrLookup(kQmOcrRejected, c, 0.87, 0.02);
                    bApply = (CodeFromLabel(S.Alternative) == c && s > agree.score)
                        || (s > rejected.score && s2 < rejected.runnerUp);
                } else if (S.Group == 1) {
                    const TQmOcrThreshold accepted = QmOcrLookup(kQmOcrAccepted, c, 0.9999, 0.0007);
                    bApply = s > accepted.score && s2 < accepted.runnerUp;
                }
                // The box follows the reading, so that it also covers the pieces FindOcrSymbol
                // removed.
                if (bApply && ApplyNetReading(S, net))
                    S.Rect = QmOcrNetBox(net);
            }
            working = S;
        } else if (s > kQmOcrAdd) {
            working.Rect = QmOcrNetBox(net);
            if (ApplyNetReading(working, net)) {
                // The cursor is only near the right place, which is why the list is sorted once
                // after the loop.
                nCursor = std::min(nCursor, symbols.size());
                symbols.insert(symbols.begin() + std::ptrdiff_t(nCursor), working);
                bInserted = true;
            }
        }
    }
    if (bInserted)
        std::sort(symbols.begin(), symbols.end(), [](const TOcrSymbol& a, const TOcrSymbol& b) {
            if (a.Rect.left != b.Rect.left)
                return a.Rect.left < b.Rect.left;
            if (a.Rect.top != b.Rect.top)
                return a.Rect.top < b.Rect.top;
            if (a.Rect.right != b.Rect.right)
                return a.Rect.right < b.Rect.right;
            return a.Rect.bottom < b.Rect.bottom;
        });
}

// Removes a full stop or comma in group 1 whose box overlaps any neighbour's, since it is then
// taken as part of that symbol.
void CQMOcr::DropStrayDots()
{
    std::vector<TOcrSymbol>& symbols = m_results.symbols;
    for (std::size_t i = 0; i < symbols.size();) {
        const TOcrSymbol& dot = symbols[i];
        bool bDrop = false;
        if (dot.Group == 1 && (dot.Recognized == "." || dot.Recognized == ",")) {
            // Left edges are in order but right edges are not. The slack of 100 pixels lets the
            // scan pass narrow symbols and still reach a wider one that starts further back.
            for (std::size_t j = i; j-- > 0 && symbols[j].Rect.right + 100 >= dot.Rect.left;)
                bDrop = bDrop || QmOcrOverlaps(symbols[j].Rect, dot.Rect);
            for (std::size_t j = i + 1; j < symbols.size() && symbols[j].Rect.left <= dot.Rect.right; ++j)
                bDrop = bDrop || QmOcrOverlaps(symbols[j].Rect, dot.Rect);
        }
        if (bDrop)
            symbols.erase(symbols.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void CQMOcr::CheckUmlauts(const TOcrPageImages& page)
{
    if (!page.pPix)
        return;
    // These bytes are ä, ö, ü and ß in Mac OS Roman; capital umlauts are not checked again.
    const auto isChecked = [](const TOcrSymbol& s) {
        if (s.Recognized.GetLength() != 1)
            return false;
        const unsigned char b = static_cast<unsigned char>(s.Recognized[0]);
        return b == 0x8A || b == 0x9A || b == 0x9F || b == 0xA7;
    };
    std::vector<TOcrSymbol>& symbols = m_results.symbols;
    // The library is loaded only for a page that has a letter to check.
    if (std::none_of(symbols.begin(), symbols.end(), isChecked))
        return;
    tesseract_ocr::RecognitionAPI api(ResolveTesseractDataPath(GetTesseractDataPath()), true);
    if (!api.IsReady())
        return;
    api.SetMargins(0, 0);
    // Mode 10 makes Tesseract treat the image as a single character.
    api.SetPageSegMode(10);
    for (TOcrSymbol& S : symbols) {
        if (!isChecked(S))
            continue;
        api.SetImage(page.pPix, S.Rect);
        TOcrResults local;
        api.Recognize(local);
        if (local.symbols.size() != 1)
            continue;
        const TOcrSymbol& T = local.symbols.front();
        const CString utf8 = T.Recognized;
        const CString text = Utf8ToMacRoman(utf8);
        // Tesseract agrees, apart from case at most, so the symbol keeps its text, group and
        // alternative.
        if (text.CompareNoCase(S.Recognized) == 0)
            continue;
        // The symbols' texts are Mac OS Roman (the results say so, and the net's umlauts are
        // written that way) and are turned into UTF-8 once, when read (OcrTextToUtf8): the letters
        // go in as Mac OS Roman bytes, since UTF-8 bytes here would be converted a second time.
        unsigned char b = 0;
        // Tesseract often gives the plain look-alike of an umlaut. These answers are taken as
        // support for the special letter: "0" becomes ö, "B" becomes ß, and the pound sign becomes
        // ü. Any other answer replaces the text as it is.
        if (utf8 == "a" || utf8 == "&")
            b = 0x8A;
        else if (utf8 == "0" || utf8 == "O" || utf8 == "Q")
            b = 0x9A;
        else if (utf8 == "U")
            b = 0x86;
        else if (utf8 == "u" || utf8 == "m" || utf8 == "\xC2\xA3")
            b = 0x9F;
        else if (utf8 == "B")
            b = 0xA7;
        S.Recognized = b ? CString(char(b)) : text;
        S.Group = T.Group;
        S.Alternative = T.Alternative;
    }
}

// Reads a rectangle with the classifier alone: no nets, dot removal or umlaut check. Unlike
// ReadPage it refuses a negative corner instead of clipping it.
void CQMOcr::RecognizeRegion(const TOcrPageImages& page, const CRect& rect)
{
    const CImage& ink = PageInk(page);
    if (ink.IsEmpty() || rect.IsRectEmpty() || rect.left < 0 || rect.top < 0)
        return;
    CImage crop = ink.Crop(rect);
    if (crop.IsEmpty())
        return;
    // The band is in crop coordinates and is appended, so m_regions must be empty before;
    // BeginRectReading sees to that.
    m_regions.emplace_back(0, 0, crop.GetWidth(), crop.GetHeight());
    CBlobExtractor extractor;
    extractor.SetImage(std::make_unique<CImage>(crop.Crop(CRect())));
    extractor.SetBands(m_regions);
    extractor.Extract();
    // The crop is given away only now, after the band and the extractor's copy have been taken
    // from it.
    m_regionImage = std::move(crop);
    m_pRecognizer->SetRegion(&m_regionImage, rect.left, rect.top);
    TOcrSymbol working;
    for (const TBlobLine& line : extractor.GetLines()) {
        for (const CBlob& blob : line.blobs) {
            if (!blob.image)
                continue;
            const CImage glyph = blob.InkGlyph();
            working.countBlack = blob.inkCount;
            m_pRecognizer->ReadBlob(glyph, blob.GetRect(), working, true);
        }
    }
    COcrTextAssembler assembler(m_pRecognizer.get());
    assembler.SetRect(rect);
    assembler.Assemble();
}

// Reads the whole rectangle as one glyph, without looking for blobs, and then lets the net correct
// it, but only to a digit.
void CQMOcr::RecognizeWord(const TOcrPageImages& page, const CRect& rect)
{
    const CImage& ink = PageInk(page);
    if (ink.IsEmpty() || rect.IsRectEmpty() || rect.left < 0 || rect.top < 0)
        return;
    CImage crop = ink.Crop(rect);
    if (crop.IsEmpty())
        return;
    m_regionImage = crop.Crop(CRect());
    m_pRecognizer->SetRegion(&m_regionImage, rect.left, rect.top);
    TOcrSymbol symbol;
    m_pRecognizer->ReadBlob(crop, CRect(0, 0, crop.GetWidth(), crop.GetHeight()), symbol, false);
    if (!m_pNets || m_results.symbols.empty())
        return;
    const prodigy::SharedSymbolData pNet
        = m_pNets->ClassifyCharacter({ rect.left, rect.top, rect.Width(), rect.Height() });
    // The net wins if it is above 0.9 or the classifier's reading isn't in group 1. At 0.5 a digit
    // replaces a group -1 reading but not a group 1 reading.
    if (pNet && (pNet->confidence > 0.9f || m_results.symbols.front().Group != 1)
        && prodigy::IsDigitCode(pNet->code))
        m_results.symbols.front().Recognized = CharacterFromCode(pNet->code);
}

int CQMOcr::RecognizeNumber(const TOcrPageImages& /*page*/, const CRect& rect)
{
    TOcrSymbol symbol;
    m_pRecognizer->AddUnreadSymbol(rect, symbol);
    return -1;
}

} // namespace qm
