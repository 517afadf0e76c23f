/*
 * Reads page text through Tesseract and turns it into words and symbols in page coordinates. For a
 * whole page, PageTextRegions cuts strips above, between and below the staves; ReadRegion finds
 * the text lines of a strip, recognises each in its own crop and appends the tidied result to
 * m_results. SetImage must come before any recognition or layout search, because it stores the
 * region, source and offset by which the collecting methods shift and filter boxes. Segmentation
 * mode, whitelist and clipping stay set on the one m_api object, so each path sets or restores
 * what it needs.
 */
#include "recognition/ocr/tesseractocr.h"

#include "framework/core/logging.h"
#include "platform/openmplimit.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/qmpix.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/capi.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qm {

namespace {

// Both languages must be there because the engine is started with "eng+deu". The test for an empty
// name keeps the lookup from falling on the root folder.
bool HoldsLanguageData(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(folder + "/eng.traineddata")
        && QFileInfo::exists(folder + "/deu.traineddata");
}

} // namespace

// Tries the preferred folder, then the environment, then the system folders, and takes the first
// that holds both languages.
CString ResolveTesseractDataPath(const CString& strPreferred)
{
    const QString preferred = QString::fromUtf8(strPreferred.GetString());
    if (HoldsLanguageData(preferred))
        return strPreferred;
    const QString prefix = QString::fromLocal8Bit(qgetenv("TESSDATA_PREFIX"));
    if (HoldsLanguageData(prefix))
        return CString(prefix.toUtf8().constData());
    for (const char* pszSystem :
        { "/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata" }) {
        if (HoldsLanguageData(QString::fromUtf8(pszSystem)))
            return CString(pszSystem);
    }
    // With no match the preferred path goes back unchanged, so the start of the engine fails on it
    // and the warning names it.
    return strPreferred;
}

} // namespace qm

namespace tesseract_ocr {

using qm::CRect;
using qm::CString;
using qm::TOcrResults;
using qm::TOcrSymbol;
using tesseract::PageIteratorLevel;

namespace {

constexpr PageIteratorLevel kLine = tesseract::RIL_TEXTLINE;
constexpr PageIteratorLevel kWord = tesseract::RIL_WORD;
constexpr PageIteratorLevel kSymbol = tesseract::RIL_SYMBOL;
// The fixed white border every crop gets, on top of the margins.
constexpr int kBorder = 5;

// Gives the caller ownership of a started engine, or null; an engine that fails to start is freed
// here.
tesseract::TessBaseAPI* InitLibrary(const CString& strDataPath, tesseract::OcrEngineMode mode)
{
    auto pApi = std::make_unique<tesseract::TessBaseAPI>();
    if (pApi->Init(strDataPath.GetString(), "eng+deu", mode, nullptr, 0, nullptr, nullptr, false) != 0)
        return nullptr;
    return pApi.release();
}

// Shifts a box from crop to page coordinates by the offsets SetImage stored. An element without a
// box gives an empty one with no shift, which callers can tell by its zero size.
TBox IteratorBox(const tesseract::PageIterator* pIt, PageIteratorLevel level, int dx, int dy)
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (!pIt->BoundingBox(level, &left, &top, &right, &bottom))
        return TBox {};
    return TBox { left + dx, top + dy, right - left, bottom - top };
}

CRect ToRect(const TBox& b)
{
    return CRect(b.x, b.y, b.x + b.width, b.y + b.height);
}

// The library hands over the text buffer, so it is freed here once the string is built; a null
// text becomes an empty string.
CString TakeText(const tesseract::ResultIterator* pIt, PageIteratorLevel level)
{
    char* pszText = pIt->GetUTF8Text(level);
    CString text(pszText ? pszText : "");
    TessDeleteText(pszText);
    return text;
}

// Some dark pixel of the page lies in the box.
bool HasInk(Pix* pPage, const TBox& b)
{
    if (!pPage || b.width <= 0 || b.height <= 0)
        return false;
    const int width = int(pixGetWidth(pPage));
    const int height = int(pixGetHeight(pPage));
    const int depth = int(pixGetDepth(pPage));
    for (int y = std::max(b.y, 0); y < std::min(b.y + b.height, height); ++y) {
        for (int x = std::max(b.x, 0); x < std::min(b.x + b.width, width); ++x) {
            l_uint32 value = 0;
            pixGetPixel(pPage, x, y, &value);
            // In a 1-bit image ink is 1, in grey up to 8 bits it is any value below 128.
            if (depth == 1 ? value != 0 : depth <= 8 && value < 128)
                return true;
        }
    }
    return false;
}

// Tests whether the middle row of a falls into the rows of b. A box at y 10 with height 5 has its
// middle at (20 + 5 - 1) / 2 = 12. The test is one-sided: a tall box's middle can miss a small box
// that lies well inside it, so callers ask both ways round.
bool CentreInside(const TBox& a, const TBox& b)
{
    const int centre = (2 * a.y + a.height - 1) / 2;
    return centre >= b.y && centre < b.y + b.height;
}

// An empty box would still stretch the result to its own position, so callers replace an empty
// running line instead of joining it.
TBox Union(const TBox& a, const TBox& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return TBox { left, top, right - left, bottom - top };
}

// Asks about the word the iterator stands on, so it must run before the word's symbols are walked.
// Without font data the library returns null, which counts as upright.
bool IsItalic(const tesseract::ResultIterator* pIt)
{
    bool bBold = false;
    bool bItalic = false;
    bool bUnderlined = false;
    bool bMonospace = false;
    bool bSerif = false;
    bool bSmallCaps = false;
    int nPointSize = 0;
    int nFontId = 0;
    return pIt->WordFontAttributes(
               &bBold, &bItalic, &bUnderlined, &bMonospace, &bSerif, &bSmallCaps, &nPointSize, &nFontId)
        && bItalic;
}

// Copies a 1-bit source pixel by pixel; other depths are blended in by the destination's depth.
void Paste(Pix* pDest, Pix* pSource, int x, int y)
{
    if (pixGetDepth(pSource) == 1) {
        const int w = int(pixGetWidth(pSource));
        const int h = int(pixGetHeight(pSource));
        const int dw = int(pixGetWidth(pDest));
        const int dh = int(pixGetHeight(pDest));
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                // Pixels that would land outside the destination are left out, so the source may
                // overhang on any side.
                if (x + col < 0 || y + row < 0 || x + col >= dw || y + row >= dh)
                    continue;
                l_uint32 value = 0;
                pixGetPixel(pSource, col, row, &value);
                pixSetPixel(pDest, x + col, y + row, value);
            }
        }
        return;
    }
    switch (pixGetDepth(pDest)) {
    case 1:
        pixBlendMask(pDest, pDest, pSource, x, y, 1.0f, L_BLEND_WITH_INVERSE);
        break;
    case 8:
        pixBlendGray(pDest, pDest, pSource, x, y, 1.0f, L_BLEND_GRAY, 0, 0);
        break;
    default:
        pixBlendColor(pDest, pDest, pSource, x, y, 1.0f, 0, 0);
        break;
    }
}

// Appends the symbols of the word at the iterator; the iterator ends on the next word.
void CollectWordSymbols(
    tesseract::ResultIterator* pIt, TOcrResults& results, int nLine, bool bItalic, int dx, int dy)
{
    // The iterator must stand on the word's first symbol. The end test comes after the step, since
    // before it the iterator is still at the beginning of this word and the loop would stop at
    // once.
    do {
        TOcrSymbol symbol;
        symbol.Rect = ToRect(IteratorBox(pIt, kSymbol, dx, dy));
        symbol.Recognized = TakeText(pIt, kSymbol);
        symbol.Alternative = "";
        symbol.Group = 1;
        symbol.Line = nLine;
        symbol.sLine = 0;
        symbol.iItalic = bItalic ? 1 : 0;
        symbol.countBlack = 0;
        results.symbols.push_back(symbol);
        pIt->Next(kSymbol);
    } while (!pIt->Empty(kLine) && !pIt->IsAtBeginningOf(kWord));
}

} // namespace

// Unless the default engine is asked for, the legacy one is tried first and the default one is the
// fallback. If both fail m_pApi stays null, and the methods that use the library test for that.
BaseAPI::BaseAPI(const CString& strDataPath, bool bDefaultEngine)
{
    const CString& strData = strDataPath;
    m_pApi = InitLibrary(strData, bDefaultEngine ? tesseract::OEM_DEFAULT : tesseract::OEM_TESSERACT_ONLY);
    if (!m_pApi && !bDefaultEngine) {
        // The language data Debian ships has no legacy model.
        QM_LOG(WARNING) << "Tesseract legacy engine unavailable in " << strData.GetString()
                        << ", using the default engine";
        m_pApi = InitLibrary(strData, tesseract::OEM_DEFAULT);
    }
    if (!m_pApi)
        QM_LOG(WARNING) << "Tesseract could not be initialised from " << strData.GetString();
}

BaseAPI::~BaseAPI()
{
    delete m_pApi;
}

RecognitionAPI::RecognitionAPI(const CString& strDataPath, bool bDefaultEngine)
    : LayoutAnalysisAPI(strDataPath, bDefaultEngine)
{
    if (m_pApi)
        m_pApi->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

// Takes effect with the next SetImage; a crop already handed over keeps its size.
void RecognitionAPI::SetMargins(int mx, int my)
{
    m_marginX = mx;
    m_marginY = my;
}

void RecognitionAPI::SetPageSegMode(int nMode)
{
    if (m_pApi)
        m_pApi->SetPageSegMode(tesseract::PageSegMode(nMode));
}

void RecognitionAPI::SetCharWhitelist(const char* pszChars)
{
    if (m_pApi)
        m_pApi->SetVariable("tessedit_char_whitelist", pszChars);
}

// Hands the library a white-framed crop around the rectangle. With no margins, a rectangle at 3,
// 20 of size 40 x 10 asks for a crop at -2, 15 of size 50 x 20; the 48 columns on the page are
// pasted at column 2 of a white image, and the offset -2, 15 maps crop column 2 back to page
// column 0.
void RecognitionAPI::SetImage(Pix* pPage, const CRect& rect)
{
    m_region = TBox { rect.left, rect.top, rect.Width(), rect.Height() };
    // The page is only pointed to, and CollectWords looks for ink in it when clipping, so it must
    // live until the words are collected.
    m_pSource = pPage;
    m_offsetX = 0;
    m_offsetY = 0;
    if (!m_pApi || !pPage)
        return;
    const int e = m_marginX + kBorder;
    const int f = m_marginY + kBorder;
    const int x = rect.left - e;
    const int y = rect.top - f;
    const int w = rect.Width() + 2 * e;
    const int h = rect.Height() + 2 * f;

    qm::QMPix crop;
    if (w > 0 && h > 0) {
        int cx = x;
        int cy = y;
        int cw = w;
        int ch = h;
        if (cx < 0) {
            cw += cx;
            cx = 0;
        }
        if (cy < 0) {
            ch += cy;
            cy = 0;
        }
        qm::QMPix clip;
        if (cw > 0 && ch > 0)
            qm::QMPix(pPage, cx, cy, cw, ch).Swap(clip);
        // Only an overhang at the left or top needs padding, because there the clip no longer
        // starts at x, y and the offsets would be wrong. At the right or bottom the crop just gets
        // smaller.
        if (clip.IsValid() && (x < 0 || y < 0)) {
            qm::QMPix padded(pPage, w, h);
            if (padded.IsValid()) {
                pixSetBlackOrWhite(padded.Get(), L_SET_WHITE);
                Paste(padded.Get(), clip.Get(), std::max(0, -x), std::max(0, -y));
                crop.Swap(padded);
            }
        } else {
            crop.Swap(clip);
        }
    }
    qm::QMPix framed;
    if (crop.IsValid()) {
        const int cw = int(pixGetWidth(crop.Get()));
        const int ch = int(pixGetHeight(crop.Get()));
        // Whitens the outer kBorder pixels of the crop. Where the crop lies inside the page this
        // is the strip added around the margins, so the margins and the rectangle keep their
        // pixels.
        Boxa* pBoxes = boxaCreate(4);
        // L_INSERT gives each box to the array, so destroying the array frees them too.
        boxaAddBox(pBoxes, boxCreate(0, 0, kBorder, ch), L_INSERT);
        boxaAddBox(pBoxes, boxCreate(0, 0, cw, kBorder), L_INSERT);
        boxaAddBox(pBoxes, boxCreate(cw - kBorder, 0, kBorder, ch), L_INSERT);
        boxaAddBox(pBoxes, boxCreate(0, ch - kBorder, cw, kBorder), L_INSERT);
        framed.Reset(pixSetBlackOrWhiteBoxa(crop.Get(), pBoxes, L_SET_WHITE));
        boxaDestroy(&pBoxes);
    }
    if (framed.IsValid()) {
        m_offsetX = x;
        m_offsetY = y;
        m_pApi->SetImage(framed.Get());
    } else {
        // With no usable crop the whole page is read. The offsets are still 0, so the boxes are
        // page coordinates already, and m_region still filters them.
        m_pApi->SetImage(pPage);
    }
}

int RecognitionAPI::MeanConfidence()
{
    return m_pApi ? m_pApi->MeanTextConf() : 0;
}

bool RecognitionAPI::RecognizeImage()
{
    qm::SerialiseOpenMpOnThisThread();
    return m_pApi && m_pApi->Recognize(nullptr) == 0;
}

void RecognitionAPI::Recognize(TOcrResults& results)
{
    if (RecognizeImage())
        CollectWords(results);
}

// Adds the words inside the region, with their symbols, to the results. Lines are numbered from 1
// by the words' vertical position and not by the library's own lines, so pieces side by side that
// the library split share a number.
void RecognitionAPI::CollectWords(TOcrResults& results)
{
    if (!m_pApi)
        return;
    std::unique_ptr<tesseract::ResultIterator> pIt(m_pApi->GetIterator());
    if (!pIt)
        return;
    int n = 1;
    TBox line;
    while (!pIt->Empty(kLine)) {
        do {
            TBox b = IteratorBox(pIt.get(), kWord, m_offsetX, m_offsetY);
            // A word box may reach into the margins around the region, and the test below would
            // then drop the whole word. Clipping keeps the inner part: with a region from 100 to
            // 140, a word from 95 to 115 becomes 100 to 115. If no ink is left in it, the word is
            // dropped.
            if (m_bClipWords) {
                const int left = std::max(b.x, m_region.x);
                const int top = std::max(b.y, m_region.y);
                const int right = std::min(b.x + b.width, m_region.x + m_region.width);
                const int bottom = std::min(b.y + b.height, m_region.y + m_region.height);
                b = right > left && bottom > top ? TBox { left, top, right - left, bottom - top } : TBox {};
                if (!HasInk(m_pSource, b))
                    b = TBox {};
            }
            if (b.width == 0 || b.height == 0 || b.x < m_region.x
                || b.x + b.width > m_region.x + m_region.width || b.y < m_region.y
                || b.y + b.height > m_region.y + m_region.height) {
                TakeText(pIt.get(), kWord);
                // The step has to come before the continue, which jumps to the loop's end test;
                // without it the same word would come round again. The symbols of a dropped word
                // are skipped with it.
                pIt->Next(kWord);
                continue;
            }
            // A line from y 10 to 30 takes in a word at y 14 with height 10, whose middle is row
            // 18, and grows to hold both. The first word finds an empty line and keeps number 1.
            if (line.width != 0 && line.height != 0 && (CentreInside(b, line) || CentreInside(line, b))) {
                line = Union(line, b);
            } else {
                if (line.width != 0 || line.height != 0)
                    ++n;
                line = b;
            }
            const bool bItalic = IsItalic(pIt.get());
            TOcrSymbol word;
            word.Rect = ToRect(b);
            word.Recognized = TakeText(pIt.get(), kWord);
            word.Alternative = "";
            word.Group = 1;
            word.Line = n;
            word.sLine = 0;
            word.countBlack = 0;
            word.Recognized.TrimLeft();
            word.Recognized.TrimRight();
            // The word carries its count of italic characters, while a symbol carries 0 or 1.
            // Counting in QString avoids counting bytes: "für" is 3, though it takes 4 bytes in
            // UTF-8.
            if (bItalic)
                word.iItalic = QString::fromUtf8(word.Recognized.GetString()).size();
            if (!word.Recognized.IsEmpty())
                results.words.push_back(word);
            // Also moves the iterator to the next word, so everything read from this word must be
            // taken before it.
            CollectWordSymbols(pIt.get(), results, n, bItalic, m_offsetX, m_offsetY);
        } while (!pIt->Empty(kLine) && !pIt->IsAtBeginningOf(kLine));
    }
}

// Collects symbols only, with the library's own lines numbered from 1 and no test against the
// region, so symbols from the margins come along too.
void RecognitionAPI::CollectAll(TOcrResults& results)
{
    if (!m_pApi)
        return;
    std::unique_ptr<tesseract::ResultIterator> pIt(m_pApi->GetIterator());
    if (!pIt)
        return;
    int n = 0;
    while (!pIt->Empty(kLine)) {
        ++n;
        do
            CollectWordSymbols(pIt.get(), results, n, IsItalic(pIt.get()), m_offsetX, m_offsetY);
        while (!pIt->Empty(kLine) && !pIt->IsAtBeginningOf(kLine));
    }
}

CString RecognitionAPI::FirstWordText()
{
    if (!m_pApi)
        return CString();
    // A fresh iterator starts at the first word again, so this works after CollectAll has run
    // through the same result.
    std::unique_ptr<tesseract::ResultIterator> pIt(m_pApi->GetIterator());
    if (!pIt || pIt->Empty(kWord))
        return CString();
    CString text = TakeText(pIt.get(), kWord);
    text.TrimLeft();
    text.TrimRight();
    return text;
}

// Needs SetImage first, but no recognition. A line that sticks out of the region on any side is
// left out whole, since the crop also shows the margins around it.
std::vector<TBox> RecognitionAPI::FindTextLines()
{
    std::vector<TBox> lines;
    if (!m_pApi)
        return lines;
    qm::SerialiseOpenMpOnThisThread();
    std::unique_ptr<tesseract::PageIterator> pIt(m_pApi->AnalyseLayout());
    if (!pIt)
        return lines;
    do {
        const TBox b = IteratorBox(pIt.get(), kLine, m_offsetX, m_offsetY);
        if (b.x >= m_region.x && b.x + b.width <= m_region.x + m_region.width && b.y >= m_region.y
            && b.y + b.height <= m_region.y + m_region.height)
            lines.push_back(b);
    } while (pIt->Next(kLine));
    return lines;
}

// Joins line pieces that lie at the same height. Boxes at y 10, 12 and 40 with heights 20, 16 and
// 20 give two lines: the second has its middle at 19, inside the first, while the third has its
// middle at 49 and starts a new one.
std::vector<TBox> MergeTextLines(std::vector<TBox> lines)
{
    std::vector<TBox> merged;
    if (lines.empty())
        return merged;
    // Sorting by top edge puts pieces of one line next to each other, so comparing with the last
    // merged line is enough.
    std::stable_sort(lines.begin(), lines.end(), [](const TBox& a, const TBox& b) { return a.y < b.y; });
    // The empty first entry is replaced by the first line in the loop, so back() is valid from the
    // start.
    merged.emplace_back();
    for (const TBox& l : lines) {
        TBox& last = merged.back();
        if (last.width == 0 || last.height == 0)
            last = l;
        else if (CentreInside(l, last) || CentreInside(last, l))
            last = Union(last, l);
        else
            merged.push_back(l);
    }
    return merged;
}

std::vector<TBox> RecognitionAPI::FindMergedTextLines()
{
    return MergeTextLines(FindTextLines());
}

void RecognitionAPI::Clear()
{
    if (m_pApi)
        m_pApi->Clear();
}

} // namespace tesseract_ocr

namespace qm {

CTesseractOcr::CTesseractOcr(const CString& strDataPath, CPageScoreBuilder* pBuilder, bool bDefaultEngine)
    : CTextOcr(pBuilder)
    , m_api(strDataPath, bDefaultEngine)
    , m_bDefaultEngine(bDefaultEngine)
    , m_interpreter(this)
{
}

CTesseractOcr::~CTesseractOcr() = default;

// Gives one rectangle more than there are staves: two staves give the strip above, one between and
// one below. Without staves the list is empty and RecognizePage reads nothing.
std::vector<CRect> CTesseractOcr::PageTextRegions(
    const TStaffTrace* pStaves, int nStaves, int nWidth, int nHeight)
{
    std::vector<CRect> rects;
    if (!pStaves || nStaves < 1)
        return rects;
    // Takes the lower end of a sloping top line, so the strip above reaches down to the staff over
    // its whole width.
    const auto topY = [](const TStaffTrace& s) {
        return std::max(TStaffTrace::TopLineY(s.aSample[0]), TStaffTrace::TopLineY(s.LastSample()));
    };
    rects.emplace_back(0, 0, nWidth, topY(pStaves[0]));
    for (int i = 0; i + 1 < nStaves; ++i) {
        const TStaffTrace& a = pStaves[i];
        const TStaffTrace& b = pStaves[i + 1];
        // The strip starts at the higher end of the upper staff's bottom line and stops at the
        // lower end of the next top line. With bottom ends 200 and 206 and top ends 300 and 304 it
        // runs from 200 to 304, so a slope cuts no text off.
        rects.emplace_back(std::min(a.aSample[0].nX, b.aSample[0].nX),
            std::min(TStaffTrace::BottomLineY(a.aSample[0]), TStaffTrace::BottomLineY(a.LastSample())),
            std::max(a.LastSample().nX, b.LastSample().nX), topY(b));
    }
    const TStaffTrace& last = pStaves[nStaves - 1];
    rects.emplace_back(0,
        std::max(TStaffTrace::BottomLineY(last.aSample[0]), TStaffTrace::BottomLineY(last.LastSample())),
        nWidth, nHeight);
    return rects;
}

void CTesseractOcr::RecognizePage(
    const TOcrPageImages& page, const TStaffTrace* pStaves, int nStaves, CProgressInterface* /*pProgress*/)
{
    // Emptied before the test for a picture, so Dump does not list the rectangles of an earlier
    // page.
    m_rects.clear();
    if (!page.pPix)
        return;
    m_rects = PageTextRegions(pStaves, nStaves, int(pixGetWidth(page.pPix)), int(pixGetHeight(page.pPix)));
    for (const CRect& rect : m_rects)
        ReadRegion(page.pPix, rect);
    m_api.Clear();
}

namespace {
// Serves both as the library's whitelist and as the filter on the second reader's words, so both
// readings keep to the same characters.
constexpr const char* kTessNumberFieldChars = "0123456789.,";
} // namespace

void CTesseractOcr::BeginRectReading()
{
    m_bRectReading = true;
    m_bNumberField = RectField() == TRectField::Number;
    // Starts at the top because ReadRegion only ever lowers it, to the weakest line read.
    m_nFieldConfidence = 100;
    // A number field read with the whole alphabet gives a bold "1." as "A." and "2." as "[2".
    if (m_bNumberField)
        m_api.SetCharWhitelist(kTessNumberFieldChars);
}

// The whitelist stays with the library object, so leaving it set would restrict the page text read
// later as well.
void CTesseractOcr::EndRectReading()
{
    if (m_bNumberField)
        m_api.SetCharWhitelist("");
    m_bNumberField = false;
    m_bRectReading = false;
}

// The digit reader holds page images of its own and must follow a change; before it exists nothing
// is needed, as ReadRect passes the images on when it creates it.
void CTesseractOcr::PageImagesChanged()
{
    if (m_pDigitReader)
        m_pDigitReader->SetPageImages(m_page);
}

// Reads with the library first. For a number field that gave no words, or a confidence below
// kSureNumberConfidence, the digit reader has a second go at the same rectangle.
void CTesseractOcr::ReadRect(const CRect& rect)
{
    const bool bNumber = RectField() == TRectField::Number;
    CTextOcr::ReadRect(rect);
    if (!bNumber || !m_api.IsReady() || !HasPageImages()
        || (!m_results.words.empty() && m_nFieldConfidence >= kSureNumberConfidence))
        return;
    if (!m_pDigitReader) {
        m_pDigitReader = std::make_unique<CQMOcr>(nullptr, nullptr);
        m_pDigitReader->SetPageImages(m_page);
    }
    // The field's alphabet, as the library is given it: a hook's remnant read as "!" goes.
    std::vector<TOcrSymbol> own;
    // The second reading replaces the first only if it holds a digit. "1!." is cut to "1." and
    // counts, "!" is cut to nothing and dropped, and a lone "." leaves the library's words in
    // place.
    bool bDigit = false;
    for (TOcrSymbol& w : m_pDigitReader->ReadWordsIn(rect, TRectField::Number)) {
        std::string text;
        for (const char c : std::string(w.Recognized.GetString()))
            if (std::strchr(kTessNumberFieldChars, c))
                text += c;
        if (text.empty())
            continue;
        bDigit = bDigit || text.find_first_of("0123456789") != std::string::npos;
        w.Recognized = text.c_str();
        own.push_back(std::move(w));
    }
    if (bDigit)
        m_results.words = std::move(own);
}

void CTesseractOcr::RecognizeRegion(const TOcrPageImages& page, const CRect& rect)
{
    ReadRegion(page.pPix, rect);
}

void CTesseractOcr::ReadRegion(Pix* pPage, const CRect& rect)
{
    if (rect.IsRectEmpty() || !pPage || !m_api.IsReady())
        return;
    std::vector<tesseract_ocr::TBox> lines;
    // In rectangle reading, 60 x 10 is read as one line since 60 <= 80, while 90 x 10 goes through
    // the layout search.
    const bool bLine = m_bRectReading && rect.Width() <= 8 * rect.Height();
    // Wider rectangles (a whole ending strip) keep the layout analysis: one line over the width
    // of a staff costs the library seconds and reads the notes below as letters.
    if (bLine) {
        // A detector's small rectangle holds a few characters on one line, where the sparse-text
        // layout finds no line at all: the rectangle itself is read as a single line.
        m_api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        lines.push_back({ rect.left, rect.top, rect.Width(), rect.Height() });
    } else {
        // The layout search needs the sparse mode set first; each line found is then recognised as
        // a single block.
        m_api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        m_api.SetImage(pPage, rect);
        lines = m_api.FindMergedTextLines();
        m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    }
    // In line mode the rectangle itself is the region, and characters often touch its edge, so
    // words are clipped instead of dropped. Found lines get room from the inflation below.
    m_api.SetClipWordsToRegion(bLine);
    for (const tesseract_ocr::TBox& box : lines) {
        if (box.width == 0 || box.height == 0)
            continue;
        CRect block(box.x, box.y, box.x + box.width, box.y + box.height);
        // A line at 100, 50 of size 80 x 12 becomes 100 x 32 at 90, 40, so words slightly larger
        // than the found line still pass the region test.
        if (!bLine)
            block.InflateRect(10, 10);
        m_api.SetImage(pPage, block);
        if (!m_api.RecognizeImage())
            continue;
        if (m_bNumberField)
            m_nFieldConfidence = std::min(m_nFieldConfidence, m_api.MeanConfidence());
        // Each line is collected and tidied on its own, so the clean-up does not touch results
        // already in m_results.
        TOcrResults local;
        m_api.CollectWords(local);
        TOcrResults::DropEmptySymbols(local.symbols);
        local.DropOrphanWords();
        local.SortSymbols();
        local.SortWords();
        local.RebuildLineInfos();
        local.DropOverlapped();
        local.BuildLineListsUnsorted();
        // Line numbers restart at 1 for every box, so they are moved past the highest one in use
        // before appending; otherwise separate lines would share a number.
        const int h = m_results.MaxLine();
        if (h > 0)
            local.ShiftLines(h);
        m_results.Append(local);
    }
    m_api.SetClipWordsToRegion(false);
}

// Adds the symbols straight to m_results, without the words and the clean-up that ReadRegion
// gives.
void CTesseractOcr::RecognizeWord(const TOcrPageImages& page, const CRect& rect)
{
    if (rect.IsRectEmpty() || !page.pPix || !m_api.IsReady())
        return;
    m_api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    m_api.SetImage(page.pPix, rect);
    if (m_api.RecognizeImage())
        m_api.CollectAll(m_results);
}

// Returns the number at the start of the first word, or -1 when nothing could be read. The symbols
// stay in m_results even when the text is no number.
int CTesseractOcr::RecognizeNumber(const TOcrPageImages& page, const CRect& rect)
{
    if (rect.IsRectEmpty() || !page.pPix || !m_api.IsReady())
        return -1;
    m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    m_api.SetImage(page.pPix, rect);
    if (!m_api.RecognizeImage())
        return -1;
    m_api.CollectAll(m_results);
    // The whole first word read, not only its first character: "12" is twelve.
    const CString text = m_api.FirstWordText();
    if (text.IsEmpty())
        return -1;
    const int v = std::atoi(text.GetString());
    // atoi gives 0 for text without a number, so a 0 counts only if the text starts with "0": "12"
    // gives 12, "0" gives 0 and "x3" gives -1.
    return v != 0 || text[0] == '0' ? v : -1;
}

void CTesseractOcr::InterpretTexts(CLocPage& page)
{
    m_interpreter.Interpret(page);
}

CString CTesseractOcr::Dump() const
{
    CString text;
    CString line;
    line.Format("Rectognition rectangles[%d]:\n", int(m_rects.size()));
    text += line;
    for (const CRect& r : m_rects) {
        // The last two numbers are width and height, not the right and bottom edges.
        line.Format("rect: [%d %d %d %d]\n", r.left, r.top, r.Width(), r.Height());
        text += line;
    }
    return text + CTextOcr::Dump();
}

} // namespace qm
