// The symbol pipeline of a page: every symbol pass of a page in one fixed order, over one set of
// work memory, with the progress and cancellation protocol, handing the located symbols to the
// page score.
//
// The stages (a Step advances the progress line, a Check ends the run with 0 when it was
// cancelled):
//   set-up   nets holder and page images; no staves: 0; the page's text engine (none: 0); the page
//            text read when setting 515 is on; Step; the measure grid ((B + 3) × 7800 bytes, B the
//            largest entry count of any staff's barline block) and the ten work blocks
//    1       Step; FindStaffClef per staff (grid row 0, the clef manager)
//    2       FindKeySignature per staff
//    3       FindTimeSignatures for column 0 (the header column of every barline is a grid column);
//            Step; Check
//    4       FirstMeasureStart per system: an opening barline widened over the system's widest
//            header
//    5       per staff: an opening barline left narrow widened over the staff's own header;
//            SetupMeasureWindow and ProfileMeasure per measure (with the staff and measure bands,
//            measure strokes and tall columns of the detectors); the first measure (2 after an
//            opening barline, else 1); then the columns: clef inheritance, FindClefChange,
//            FindKeyChange; Step; Check
//    6       FindTimeSignatures for columns 1 .. B - 1, the barline before a signature widened over
//            it; Step; Check
//    7       per staff: SampleSystemLines, TraceSystemStrokes; Check
//    8       Step; RunComponentPass (its work is the free-symbol locator's clean-up of stage 14);
//            Step; Check
//    —       (LocateDynamics runs in stage 14: before the stems are known its marks hid note heads)
//    9       per staff, late-found staves sharing the block of the staff after them: head sizes,
//            the closing barline of a staff without barlines, SetupMeasureWindow and
//            RunStaffDetectors per measure, the start area, the multi-measure rests, FindJumpSigns,
//            SetupStave, SetStaveParams, LocateStaveStems
//   10       FinishStaves (stem widths), CheckStems (stems shared across staves), the key- and
//            time-signature managers, DropStartAreaStems (stems left of the opening line's right
//            edge), KeySignatureStems (stems on accidentals), RunStavePassA (stem notes)/B/C, the
//            beam manager; Step; Check
//   11       RunStaveFinishers, DecideStemMode (the thin-stem flag), RunStavePassD, ResolveStems,
//            KeySignatureStems (weak signatures beside stems), the barline manager, DropOverlaps
//            (accidentals on clefs, clefs a note's accidental explains);
//            Step; Check
//   12       the grace notes; Step; Check
//   13       the octave lines; Step; Check
//   14       RunSymbolPassA: LocateDynamics, BuildSymbolMask (located symbols and stems hidden from
//            a copy of the page) and LocateStemMarks (the free-symbol locator's two runs on the
//            masked page, then the stem mark checks on the untouched one); Step;
//            Check
//   15       RunSymbolPassB: the barline manager's arpeggio removal; Step; Check
//   16       the barline manager's stem pass, RunArcDetector, PlaceFingerings (collected, then kept
//            only when fingers recur), RunSegmentPass; Step; Check
//   17       PlaceText (dynamics that are letters of words dropped), the net symbol sorter over
//            the free-symbol locator's leftover candidates, the result collector, TransferToScore,
//            then the words read on the page as directions (the transfer makes the bar columns
//            they are placed by); Step
// The services of the detectors and managers not built yet answer in their least form; each call
// is reported to the pipeline observer under the name above.
#include "recognition/run/recogpage.h"

#include "recognition/analysis/accidentals.h"
#include "recognition/analysis/clefmeasure.h"
#include "recognition/analysis/multirestreader.h"
#include "recognition/analysis/pagemessages.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemstage.h"
#include "recognition/detect/takenrects.h"
#include "recognition/locate/freesymbollocator.h"
#include "recognition/locate/netsymbolsorter.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"

#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "imaging/imagelib.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {
namespace {

constexpr DWORD kPageTextSetting = 515;

// A byte-for-byte copy of the 1-bit page (header, two palette entries, bits) for the symbol mask
// to edit; null for another depth or layout. The image library's own loaders would bring the
// bits to its polarity, but the mask's run-length rebuild reads them as the page gives them.
TImage* CopyPageBitmap(const BITMAPINFOHEADER* pDib)
{
    if (!pDib || pDib->biBitCount != 1 || pDib->biWidth <= 0 || pDib->biHeight <= 0
        || pDib->biSize < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const std::size_t stride = ((std::size_t(pDib->biWidth) + 31) / 32) * 4;
    const std::size_t bytes = pDib->biSize + 8 + stride * std::size_t(pDib->biHeight);
    auto* pBlock = static_cast<BITMAPINFOHEADER*>(std::malloc(bytes));
    TImage* pImage = pBlock ? ImgNew() : nullptr;
    if (!pImage) {
        std::free(pBlock);
        return nullptr;
    }
    std::memcpy(pBlock, pDib, bytes);
    pImage->pHeader = pBlock;
    pImage->pBits = reinterpret_cast<BYTE*>(pBlock) + pDib->biSize + 8;
    pImage->nStride = int(stride);
    pImage->pTopRow = pImage->pBits + std::ptrdiff_t(pDib->biHeight - 1) * std::ptrdiff_t(stride);
    return pImage;
}
constexpr DWORD kPipelineTupletsSetting = 517;
constexpr int kPipelineSteps = 15;
constexpr int kGridColumnBytes = 7800;
constexpr int kGridRowWords = 3900;
constexpr int kGridStaves = 100;
constexpr int kGridClefs = 0;
constexpr int kWorkBlocks = 10;

// nCount blocks cleared, both header words of each 4.
void ResetTracerBlocks(std::int16_t* const* pBlocks, const std::size_t* pSizes, int nCount = 4)
{
    for (int k = 0; k < nCount; ++k) {
        std::memset(pBlocks[k], 0, pSizes[k]);
        pBlocks[k][0] = pBlocks[k][1] = 4;
    }
}

// The eight grey pixels of every byte of a 1-bit row, its high bit first.
struct TGreyBytes
{
    BYTE p[256][8];
};

constexpr TGreyBytes MakeGreyBytes()
{
    TGreyBytes t {};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            t.p[b][k] = (b & (0x80 >> k)) ? 255 : 0;
    return t;
}

constexpr TGreyBytes kGreyBytes = MakeGreyBytes();

// The page's width and height when it is a 1-bit DIB with an area, else false.
bool GreySize(const BITMAPINFOHEADER* pHeader, int& width, int& height)
{
    if (!pHeader || pHeader->biBitCount != 1 || pHeader->biWidth <= 0 || pHeader->biHeight <= 0)
        return false;
    width = int(pHeader->biWidth & 0xFFFF);
    height = int(pHeader->biHeight & 0xFFFF);
    return width > 0 && height > 0;
}

// The grey rows of a 1-bit DIB of that size into pOut (width x height bytes), top row first.
void PageToGreyInto(const BITMAPINFOHEADER* pHeader, int width, int height, BYTE* pOut)
{
    const std::size_t rowBytes = ((std::size_t(width) + 31) >> 3) & ~std::size_t(3);
    const BYTE* pBits = reinterpret_cast<const BYTE*>(pHeader) + pHeader->biSize + 8;
    const int whole = width >> 3;
    for (int i = 0; i < height; ++i) {
        const BYTE* pRow = pBits + std::size_t(height - 1 - i) * rowBytes;
        BYTE* pLine = pOut + std::size_t(i) * std::size_t(width);
        for (int j = 0; j < whole; ++j)
            std::memcpy(pLine + 8 * j, kGreyBytes.p[pRow[j]], 8);
        for (int x = whole << 3; x < width; ++x)
            pLine[x] = (pRow[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
}

// A key of one accidental of the other kind than the key in force, refused on its staff alone.
struct TLoneKey
{
    int staff;
    int column; // header column: the barline's index in the staff's bar block
    int key;
};

// The barline of staff j within two spaces of x: its header column, 0 for none.
int ColumnNear(const CRecogPage& page, int j, int x, int columns)
{
    const TBarEntry* pBlock = page.BarBlockA(j);
    if (!pBlock)
        return 0;
    const int reach = 2 * std::max(int(page.m_pStaffParams->aStaff[j].nSpacing & 0xFFFF), 1);
    const int n = std::min<int>(std::clamp<int>(pBlock[0].nLeft, 1, kBarEntriesPerStaff), columns);
    for (int c = 1; c < n; ++c)
        if (std::abs(pBlock[c].nRight - x) <= reach)
            return c;
    return 0;
}

// Takes each lone key that another staff of its system confirms: the same new key, taken or
// lone, at the same barline. A change of key in mid-piece reaches every staff of the system, a
// note's accidental after the barline seldom the same on two; a staff reading more accidentals
// there shows that one of the two readings missed some.
void ConfirmLoneKeys(CRecogPage& page, const std::vector<TLoneKey>& lone, std::vector<THeaderColumn>& headers)
{
    const int columns = int(headers.size());
    std::vector<int> systemOf; // per staff
    int system = 0;
    for (const int size : page.HeaderSystemSizes())
        systemOf.insert(systemOf.end(), std::size_t(std::max(size, 0)), system++);
    // Taking one changes no other's confirmation: the other's lone key confirms it all the same.
    for (const TLoneKey& key : lone) {
        const TBarEntry* pBlock = page.BarBlockA(key.staff);
        if (!pBlock || std::size_t(key.staff) >= systemOf.size())
            continue;
        const int x = pBlock[key.column].nRight;
        bool confirmed = false;
        for (int j = 0; j < int(systemOf.size()) && !confirmed; ++j) {
            if (j == key.staff || systemOf[std::size_t(j)] != systemOf[std::size_t(key.staff)])
                continue;
            const int c = ColumnNear(page, j, x, columns);
            if (c == 0)
                continue;
            confirmed = headers[std::size_t(c)].keys[std::size_t(j)] == key.key;
            for (const TLoneKey& other : lone)
                confirmed = confirmed || (other.staff == j && other.column == c && other.key == key.key);
        }
        if (confirmed) {
            THeaderColumn& col = headers[std::size_t(key.column)];
            page.AcceptLoneKey(key.staff, key.key, col.keys.data(), col.rects.data());
        }
    }
}

} // namespace

std::vector<BYTE> PageToGrey(const BITMAPINFOHEADER* pHeader)
{
    int width = 0;
    int height = 0;
    if (!GreySize(pHeader, width, height))
        return {};
    std::vector<BYTE> grey(std::size_t(width) * std::size_t(height));
    PageToGreyInto(pHeader, width, height, grey.data());
    return grey;
}

bool PrepareNetsForPage(prodigy::Prodigy& nets, const TImage* pImageNets, const BITMAPINFOHEADER* pDib,
    const std::function<void(const char*, int)>& observer)
{
    if (observer)
        observer("NetsPageImage", 0);
    const int width = pDib ? int(pDib->biWidth & 0xFFFF) : 0;
    const int height = pDib ? int(pDib->biHeight & 0xFFFF) : 0;
    prodigy::ImagePtr image;
    // A turned retry may leave the classifiers' image behind the page: its size must match.
    if (pImageNets && ImgGetBitCount(pImageNets) == 8 && ImgGetWidth(pImageNets) == width
        && ImgGetHeight(pImageNets) == height && width > 0 && height > 0) {
        image = prodigy::CreateImage(width, height, prodigy::kImageGrey);
        unsigned char* pPixels = prodigy::ImagePixels(*image);
        for (int y = 0; y < height; ++y)
            std::memcpy(
                pPixels + std::size_t(y) * std::size_t(width), ImgGetRow(pImageNets, y), std::size_t(width));
    } else {
        int greyWidth = 0;
        int greyHeight = 0;
        if (!GreySize(pDib, greyWidth, greyHeight))
            return false;
        image = prodigy::CreateImage(greyWidth, greyHeight, prodigy::kImageGrey);
        PageToGreyInto(pDib, greyWidth, greyHeight, prodigy::ImagePixels(*image));
    }
    if (observer)
        observer("LoadNets", 0);
    prodigy::Prodigy::PrepareImage(*image);
    nets.SetImage(prodigy::ToShared(std::move(image)));
    try {
        nets.LoadAll();
    } catch (const prodigy::FileReadException&) {
        // The nets loaded before the damaged one keep answering; the others answer no symbol.
        QM_LOG(WARNING) << "a symbol net's weight data is damaged; the nets after it stay unloaded";
    }
    return true;
}

// The measure windows of a staff: from the previous barline (or the staff start) to barline k, two
// spaces above and below the staff; 0 when narrower than a space.
int CRecogPage::SetupMeasureWindow(
    int k, const TBarEntry* pBlock, const TStaffTrace& trace, TShortRect& window) const
{
    const int n = pBlock[0].nLeft;
    if (k < 1 || k >= kBarEntriesPerStaff)
        return 0;
    const int left = k == 1 ? trace.nFirstX : pBlock[k - 1].nRight + m_nUnit;
    const int right = k < n ? pBlock[k].nLeft - m_nUnit : trace.nLastX;
    const int sp = trace.nSpacing;
    if (right - left < sp)
        return 0;
    const TStaffLineSample& s = trace.aSample[0];
    const int top = std::max(0, TStaffTrace::TopLineY(s) - 2 * sp);
    const int bottom = std::min(PageHeight(), TStaffTrace::BottomLineY(s) + 2 * sp);
    window.Set(left, top, right, bottom);
    return 1;
}

int CRecogPage::ProfileMeasure(int k, const TBarEntry* pBarBlock, const TNeighbourStaves& staves,
    const TShortRect& header, TMeasureStrokeWork& work)
{
    TMeasureBands bands;
    bands.header = header;
    TStaffLineSample L {};
    TStaffLineSample R {};
    if (!staves.pCurrent || !GetMeasureBands(k, staves, L, R, bands, pBarBlock))
        return 0;
    FindMeasureStrokes(*staves.pCurrent, work, bands);
    return 1;
}

int CRecogPage::SampleSystemLines(
    const TNeighbourStaves& staves, TStaffLineSample& L, TStaffLineSample& R, TMeasureBands& bands)
{
    return GetStaffBands(staves, L, R, bands);
}

int CRecogPage::TraceSystemStrokes(
    const TNeighbourStaves& staves, TColumnRunList& list, const TMeasureBands& bands)
{
    list.a[1] = list.a[0];
    return FindTallColumnsAboveStaff(staves, list, bands);
}

int CRecogPage::FindKeyChange(int b, int x, const THeaderColumn& previous, THeaderColumn& column,
    const TStaffTrace& trace, const std::vector<TShortRect>& strokes, int keyInForce, int* pLoneKey)
{
    const std::size_t i = std::size_t(b);
    column.clefs[i] = previous.clefs[i];
    column.keys[i] = previous.keys[i];
    column.times[i] = previous.times[i];
    column.rects[i] = previous.rects[i];
    if (DetectHeaderChange(b, x, column.clefs.data(), column.keys.data(), column.times.data(),
            column.rects.data(), trace, strokes, keyInForce, pLoneKey))
        return 1;
    column.keys[i] = 0;
    column.times[i] = 0;
    return 0;
}

int CRecogPage::FindTimeSignatures(THeaderColumn& column, const TShortRect* pOpeningClefs)
{
    const int staves = int(column.rects.size());
    if (!pOpeningClefs)
        return DetectTimeSignatures(0, column.rects.data(), column.keys.data(), column.times.data(), staves);
    std::vector<TStaffHeaderRects> rects = column.rects;
    std::vector<bool> opening(rects.size(), false);
    for (std::size_t i = 0; i < opening.size(); ++i) {
        opening[i] = rects[i].a[0].right <= pOpeningClefs[i].right;
        if (opening[i])
            rects[i] = TStaffHeaderRects {};
    }
    const int found
        = DetectTimeSignatures(0, rects.data(), column.keys.data(), column.times.data(), staves, true);
    for (std::size_t i = 0; i < opening.size(); ++i)
        if (!opening[i])
            column.rects[i] = rects[i];
    return found;
}

void CRecogPage::RunComponentPass(TRecogPageItem*, TStaffParamTable*, CProgressInterface* pLine)
{
    if (!pLine)
        return;
    pLine->BeginSteps(2);
    pLine->StepBy(1);
    pLine->StepBy(1);
    pLine->EndSteps();
}

int CRecogPage::RecognizeSymbols(
    TStaffParamTable* pStaffParams, TBarEntry* pBarTable, TRecogPageItem* pItem, CProgressInterface* pLine)
{
    const auto trace = [this](const char* name, int value = 0) {
        if (m_pipelineObserver)
            m_pipelineObserver(name, value);
    };
    const auto cancelled = [&]() {
        return (pLine && pLine->IsCancelled())
            || (m_pThread && m_pThread->m_pManager && m_pThread->m_pManager->IsCancelled());
    };
    const auto step = [&]() {
        if (pLine)
            pLine->StepBy(1);
    };

    // Set-up 1-3: the nets holder with the classifiers' page image and its nets loaded, kept by
    // the location set for the call.
    prodigy::Prodigy nets;
    if (pItem)
        PrepareNetsForPage(nets, pItem->pImageNets, pItem->pDib, m_pipelineObserver);
    // 4. No staves.
    if (!pStaffParams || pStaffParams->StaffCount() == 0 || !pBarTable)
        return ReleaseOcr(0);
    // The page copy the symbol mask edits (the page's own bitmap stays untouched); declared before
    // the location set's release so that a run ended with the mask shown swaps back into live
    // memory.
    struct TMaskImage
    {
        TImage* pImage = nullptr;
        ~TMaskImage() { ImgFree(pImage); }
    } maskImage;
    m_locPage.SetNets(&nets);
    // The page job's systems tell the location passes which staves form a system.
    m_locPage.SetScoreBuilder(GetPageJob());
    struct TNetsRelease
    {
        CLocPage& page;
        ~TNetsRelease() { page.Clear(); }
    } netsRelease { m_locPage };

    // 5-6. The page's text engine; the page text when the user asked for it.
    if (pLine)
        pLine->BeginSteps(kPipelineSteps);
    struct TStepsEnd
    {
        CProgressInterface* pLine;
        ~TStepsEnd()
        {
            if (pLine)
                pLine->EndSteps();
        }
    } stepsEnd { pLine };
    CTextOcr* pOcr = m_locPage.GetTextOcr();
    if (!pOcr)
        return ReleaseOcr(0);
    if (pItem) {
        TOcrPageImages images;
        images.pDib = pItem->pDib;
        images.pImage = pItem->pItem ? pItem->pItem->m_gearBits.m_pPage : nullptr;
        images.pPix = pItem->pPix;
        pOcr->SetPageImages(images);
    }
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings && pSettings->GetHiddenBool(kPageTextSetting)) {
        trace("ReadPageText");
        pOcr->RecognizePage(pOcr->GetPageImages(), pStaffParams->aStaff, pStaffParams->StaffCount(), pLine);
    }
    step();

    // 7. The measure grid and the work blocks.
    const int staves = pStaffParams->StaffCount();
    int B = 1;
    for (int i = 0; i < staves; ++i)
        if (const TBarEntry* a = BarBlockA(i))
            B = std::max<int>(B, std::clamp<int>(a[0].nLeft, 1, kBarEntriesPerStaff));
    const std::size_t gridBytes = std::size_t(B + 3) * kGridColumnBytes;
    CGlobalBlock gridBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, gridBytes);
    std::int16_t* pGrid = gridBlock.Data<std::int16_t>();
    if (!pGrid) {
        ShowMessageText(CString("RecognizeSigns: Not enough memory."), IDS_PA_ERROR, 16);
        return ReleaseOcr(0);
    }
    trace("MeasureGrid", int(gridBytes));
    // The grid carries only the clefs, which the clef searches inherit column by column; the
    // columns' keys, third values and signature records live in typed header columns instead of
    // its word rows, where every reader finds them by name.
    const std::size_t side = std::size_t(std::max(PageWidth(), PageHeight()));
    const std::size_t blockSizes[kWorkBlocks]
        = { 2008, 2008, 2008, 2008, 8 * side, 8 * side, 2008, 2008, 204800, 206848 };
    CGlobalBlock blocks[kWorkBlocks];
    std::int16_t* pBlocks[kWorkBlocks] = {};
    // The passes keep their work in typed buffers of their own (the stroke work, bands and column
    // lists, the stave buffers); the blocks stay allocated at their sizes so a page too large for
    // the memory fails here with its message, and their header words are set as each stage
    // begins, though no pass reads them.
    for (int k = 0; k < kWorkBlocks; ++k) {
        blocks[k] = CGlobalBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, blockSizes[k]);
        pBlocks[k] = blocks[k].Data<std::int16_t>();
        if (!pBlocks[k]) {
            ShowMessageText(CString("RecognizeChords: Not enough memory."), IDS_PA_ERROR, 16);
            return ReleaseOcr(0);
        }
    }
    for (int i = 0; i < staves; ++i)
        pBlocks[8][i * 1024] = 4;
    for (int i = 0; i <= staves; ++i)
        pBlocks[9][i * 1024] = 4;

    // Stage 1: the clef at every staff start.
    step();
    std::vector<std::int16_t> projection(std::size_t(PageWidth()) + 16);
    std::vector<std::int16_t> clefWork;
    std::vector<TShortRect> clefBoxes(std::size_t(staves), TShortRect {});
    for (int i = 0; i < staves; ++i) {
        trace("FindStaffClef");
        const TStaffTrace& staff = pStaffParams->aStaff[i];
        const TStaffLineSample& s = staff.aSample[0];
        const int H = TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s);
        // Room for a clef box of up to twice the staff's height and four times its width.
        TShortRect clefBox;
        clefBox.Set(0, 0, 4 * H, 2 * H);
        clefWork.assign(std::size_t(ClefWorkSize(clefBox)), 0);
        TShortRect box {};
        const int clef = FindStaffClef(
            box, projection.data(), int(projection.size()), clefWork.data(), int(clefWork.size()), staff, i);
        if (i < kGridStaves)
            pGrid[kGridClefs + i] = std::int16_t(clef);
        clefBoxes[std::size_t(i)] = box;
        if (clef > 0)
            m_locPage.m_mgrClef.Add(i, CRect(box.left, box.top, box.right, box.bottom), clef);
    }
    // Stages 2-3: key and time signatures at the staff starts. Header column 0 is the staff
    // starts, column j the header after barline j.
    std::vector<THeaderColumn> headers(std::size_t(B + 1), THeaderColumn(staves));
    for (int i = 0; i < staves; ++i) {
        const TStaffTrace& staff = pStaffParams->aStaff[i];
        const TStaffLineSample& s = staff.aSample[0];
        THeaderColumn& h0 = headers[0];
        h0.clefs[std::size_t(i)] = std::int16_t(i < kGridStaves ? pGrid[kGridClefs + i] : 0);
        TShortRect start = clefBoxes[std::size_t(i)];
        if (start.right <= 0)
            start.Set(staff.nFirstX, TStaffTrace::TopLineY(s), staff.nFirstX, TStaffTrace::BottomLineY(s));
        // The observer sees where the search starts: after the clef, or at the staff's start.
        trace("FindKeySignature", start.right);
        TShortRect* a = h0.rects[std::size_t(i)].a;
        a[0] = a[1] = start;
        pStaffParams->SetCurrentWithNeighbours(i);
        const int key = FindKeySignature(1, h0.clefs[std::size_t(i)], a + 1, staff);
        h0.keys[std::size_t(i)] = std::int16_t(key);
        // The key manager keeps records of its own layout: one box per accidental.
        if (key & 0xFF)
            m_locPage.m_mgrKeySign.AddSignature(i, (key & KEY_FLATS) ? 1 : 0, key & 0xFF, a + 1);
    }
    trace("FindTimeSignatures");
    FindTimeSignatures(headers[0], nullptr);
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 4: where the first measure starts in each system: past the widest opening header of
    // its staves. A staff's header ends after its time signature, else after its key's last
    // accidental, else after its clef (or at the staff's start without one).
    const auto headerEnd = [&](const THeaderColumn& column, int i) {
        const TShortRect* a = column.rects[std::size_t(i)].a;
        if (a[8].right >= 1)
            return int(a[8].right);
        const int accidentals = column.keys[std::size_t(i)] > 0 ? column.keys[std::size_t(i)] & 0xFF : 0;
        if (accidentals > 0 && accidentals < 8)
            return int(a[accidentals].right);
        return int(a[0].right);
    };
    // Widens entry e of a barline block to end at x, when the measure after it keeps a window of
    // at least a staff space: a measure of stage 9 that gives no window ends its staff's search,
    // so a signature read in a narrow measure, or a stroke just past the header taken for a
    // barline, would cost the staff every measure after it.
    const auto widen = [&](TBarEntry* pBlock, int e, int x, const TStaffTrace& staff) {
        const int next = e + 1 < pBlock[0].nLeft ? pBlock[e + 1].nLeft - m_nUnit : staff.nLastX;
        if (x > pBlock[e].nRight && next - (x + m_nUnit) >= staff.nSpacing)
            pBlock[e].nRight = std::int16_t(x);
    };
    int systemFirst = 0;
    for (const int size : HeaderSystemSizes()) {
        const int first = systemFirst;
        const int end = std::min(first + size, staves);
        int start = 0;
        for (int i = first; i < end; ++i)
            start = std::max(start, headerEnd(headers[0], i));
        trace("FirstMeasureStart", start);
        // The opening barline spans the start area; a first barline beyond the header closes the
        // first measure and stays as it is. Header word 7 of the block is entry 1's right edge, so
        // widening entry 1 is what sets it; only when the measure after keeps its window, since a
        // staff detector's search ends at the first measure without one.
        for (int i = first; i < end; ++i) {
            TBarEntry* pBlock = BarBlockA(i);
            if (pBlock && pBlock[0].nLeft >= 2 && pBlock[1].nLeft < start)
                widen(pBlock, 1, start, pStaffParams->aStaff[i]);
        }
        systemFirst = end;
    }

    // Stage 5: the measure columns, staff by staff.
    ResetTracerBlocks(pBlocks, blockSizes);
    std::memset(pBlocks[6], 0, blockSizes[6]);
    pBlocks[6][0] = pBlocks[6][1] = 4;
    for (int i = 0; i < staves; ++i) {
        TBarEntry* pBlock = BarBlockA(i);
        if (!pBlock)
            continue;
        pBlock[0].nBottom = std::int16_t(pBlock[0].nRight + 1);
    }
    TMeasureStrokeWork strokeWork;
    std::vector<TLoneKey> loneKeys;
    for (int i = 0; i < staves; ++i) {
        TBarEntry* pBlock = BarBlockA(i);
        if (!pBlock)
            continue;
        pStaffParams->SetCurrentWithNeighbours(i);
        ResetTracerBlocks(pBlocks, blockSizes);
        strokeWork.Reset();
        TNeighbourStaves neighbours;
        neighbours.pCurrent = &pStaffParams->aStaff[i];
        if (pStaffParams->nPrevious >= 0)
            neighbours.pPrevious = &pStaffParams->aStaff[pStaffParams->nPrevious];
        if (pStaffParams->nNext >= 0)
            neighbours.pNext = &pStaffParams->aStaff[pStaffParams->nNext];
        const TStaffTrace& staff = pStaffParams->aStaff[i];
        const TStaffLineSample& s = staff.aSample[0];
        const int h = TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s);
        const int n = std::clamp<int>(pBlock[0].nLeft, 1, kBarEntriesPerStaff);
        // (a) An opening barline the system's header did not widen spans the staff's own start
        // area: its clef, its key and its time signature.
        if (const int e = pBlock[0].nBottom; e >= 1 && e < n && pBlock[e].nRight - staff.nFirstX < (h >> 3)) {
            const TShortRect* a = headers[0].rects[std::size_t(i)].a;
            widen(pBlock, e, std::max({ int(a[0].right), int(a[7].right), int(a[8].right) }), staff);
        }
        for (int k = std::max(1, int(pBlock[0].nBottom)); k < n; ++k) {
            TShortRect window;
            trace("SetupMeasureWindow");
            if (!SetupMeasureWindow(k, pBlock, staff, window))
                break;
            trace("ProfileMeasure");
            ProfileMeasure(k, pBlock, neighbours,
                headers[std::size_t(std::min(k - 1, B))].rects[std::size_t(i)].a[8], strokeWork);
        }
        // (c) The first measure: the one after an opening barline.
        pBlock[0].nBottom = std::int16_t(std::abs(pBlock[1].nLeft - staff.nFirstX) <= staff.nSpacing ? 2 : 1);
        // The vertical strokes of the staff's measures, candidates for cancelling naturals.
        std::vector<TShortRect> strokes;
        for (int e = 4; e < strokeWork.measure.End(); e += 4) {
            const std::int16_t* m = strokeWork.measure.Entry(e);
            TShortRect box;
            box.Set(m[0], m[3] - m[2] / 2, m[0] + m[1], m[3] - m[2] / 2 + m[2]);
            strokes.push_back(box);
        }
        std::sort(strokes.begin(), strokes.end(),
            [](const TShortRect& x, const TShortRect& y) { return x.left < y.left; });
        // The columns: clef changes inside the measures wide enough to hold one.
        const int clefStart
            = clefBoxes[std::size_t(i)].right > 0 ? clefBoxes[std::size_t(i)].right : staff.nFirstX;
        // The key of the staff's last header: a column without a change holds none of its own.
        std::int16_t keyInForce = headers[0].keys[std::size_t(i)];
        for (int m = 1; m <= n && m < B + 3; ++m) {
            if (i < kGridStaves)
                pGrid[m * kGridRowWords + kGridClefs + i] = pGrid[(m - 1) * kGridRowWords + kGridClefs + i];
            // The first measure starts after the staff's clef: a time signature's music-start x stays
            // in its header column and is not carried into this search, whose window every
            // first-measure clef search on a page is measured with.
            int start = m == 1 ? std::max(clefStart, 0) : pBlock[m - 1].nRight;
            const int close = m < n ? pBlock[m].nRight : staff.nLastX;
            if (m == n && std::abs(staff.nLastX - pBlock[n - 1].nRight) < h / 4)
                break; // nothing after the last barline
            if (close - start > (h >> 1) + (h >> 2) && s.nLines == 5) {
                trace("FindClefChange");
                TShortRect range;
                range.Set(staff.bFoundLate ? std::max(start, int(staff.nFirstX)) : start, 0,
                    staff.bFoundLate ? std::min(close, int(staff.nLastX)) : close, 0);
                std::vector<std::int16_t> taken(std::size_t(kTakenRectListSize), 0);
                // The search projects the whole measure, wider than the staff-start window the
                // work was sized for.
                TShortRect measureBox;
                measureBox.Set(0, 0, 2 * (close - start + h), 2 * h);
                if (int(clefWork.size()) < ClefWorkSize(measureBox))
                    clefWork.assign(std::size_t(ClefWorkSize(measureBox)), 0);
                FindClefChange(range, projection.data(), int(projection.size()), clefWork.data(),
                    int(clefWork.size()), taken.data(), i);
            }
            // No barline strip is stored for the column: the later stages read the barline entries
            // themselves. A column closing before its start keeps its key search, which is anchored
            // at the barline's right edge rather than at the start.
            if (m >= 2 && m - 1 <= B) {
                trace("FindKeyChange");
                THeaderColumn& col = headers[std::size_t(m - 1)];
                const std::size_t b = std::size_t(i);
                int loneKey = 0;
                FindKeyChange(i, pBlock[m - 1].nRight, headers[std::size_t(m - 2)], col, staff, strokes,
                    keyInForce, &loneKey);
                if (loneKey != 0)
                    loneKeys.push_back({ i, m - 1, loneKey });
                // Naturals alone (a negative code) leave no accidentals in force.
                if (col.keys[b] != 0)
                    keyInForce = std::int16_t(std::max<int>(col.keys[b], 0));
            }
            start = close;
        }
    }
    ConfirmLoneKeys(*this, loneKeys, headers);
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 6: time signatures in the measure columns.
    for (int m = 1; m < B; ++m) {
        trace("FindTimeSignatures");
        THeaderColumn& col = headers[std::size_t(m)];
        // The barline at a staff's start opens no header of its own: the staff's opening header,
        // its clef first, was read at the staff starts.
        FindTimeSignatures(col, clefBoxes.data());
        // The barline before a signature spans it: the next measure starts after the signature.
        // Column m is the header after barline m (header word 2 counts the system pass's bars
        // that the gaps did not bear out, no offset of the columns). Only a signature every staff
        // of a system shows there: one read on a single staff is often a note's head and stem,
        // which the signature checks against the stems drop later, and the widened barline would
        // hide those notes from the staff detectors.
        int timeFirst = 0;
        for (const int size : HeaderSystemSizes()) {
            const int first = timeFirst;
            const int end = std::min(first + size, staves);
            timeFirst = end;
            bool all = end - first >= 2;
            for (int i = first; i < end && all; ++i)
                all = BarBlockA(i) && col.times[std::size_t(i)] != 0
                    && col.rects[std::size_t(i)].a[8].right > 0 && m < BarBlockA(i)[0].nLeft;
            for (int i = first; i < end && all; ++i)
                widen(BarBlockA(i), m, col.rects[std::size_t(i)].a[8].right, pStaffParams->aStaff[i]);
        }
    }
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 7: the staff bands and the tall columns above each staff; the systems' line samples
    // and strokes. Run per staff with the staves beside it, not per system with the split-staff
    // rule for its first staff: no later stage reads these samples and strokes (the staff
    // detectors of stage 9 split their own windows), so the stage keeps its trace and its
    // cancellation point, and neither the work blocks' resets nor their per-staff words would
    // reach a result.
    TColumnRunList tallColumns;
    for (int i = 0; i < staves; ++i) {
        pStaffParams->SetCurrentWithNeighbours(i);
        TNeighbourStaves neighbours;
        neighbours.pCurrent = &pStaffParams->aStaff[i];
        if (i > 0)
            neighbours.pPrevious = &pStaffParams->aStaff[i - 1];
        if (i + 1 < staves)
            neighbours.pNext = &pStaffParams->aStaff[i + 1];
        TMeasureBands bands;
        TStaffLineSample L {};
        TStaffLineSample R {};
        SampleSystemLines(neighbours, L, R, bands);
        TraceSystemStrokes(neighbours, tallColumns, bands);
    }
    trace("SampleSystemLines");
    trace("TraceSystemStrokes");
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 8: the component pass. The small objects no other manager took (rests, trills,
    // fingerings) are read by the free-symbol locator's clean-up in stage 14, once the stems, the
    // notes and the marks have claimed theirs: here every note head would still be one of them.
    step();
    trace("RunComponentPass");
    RunComponentPass(pItem, pStaffParams, pLine);
    step();
    if (cancelled())
        return ReleaseOcr(0);

    // Stage 9: every staff's measures with the staff detectors; a late-found staff shares the block
    // of the staff after it. The staves' work buffers last until the stems are analysed again.
    std::vector<std::int16_t> staveBufferStorage(
        std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength, 0);
    std::int16_t* staveBuffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
        staveBuffers[k] = staveBufferStorage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
    // Where each staff's first measure begins; stems left of it go at stage 10. A staff without
    // measures keeps its stems (0: no limit).
    std::vector<int> firstMeasureX(std::size_t(std::max(staves, 0)), 0);
    int notLate = 0;
    for (int d = 0; d < staves; ++d) {
        const TStaffTrace& staff = pStaffParams->aStaff[d];
        const int b = std::min(notLate, staves - 1);
        if (!staff.bFoundLate)
            ++notLate;
        TBarEntry* pBlock = BarBlockA(b);
        if (!pBlock)
            continue;
        pStaffParams->SetCurrentWithNeighbours(d);
        trace("StaffBlock", b);
        // (a) Head sizes from the first sample.
        const TStaffLineSample& s = staff.aSample[0];
        int v = 0;
        if (s.nLines >= 3) {
            const int h = std::int16_t(TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s));
            v = ((h + 2) >> 2) + ((h + 16) >> 5) + 256 * (((h + 2) >> 2) + ((h + 8) >> 4));
        } else {
            const int sp = staff.nSpacing;
            v = sp + (sp + 1) / 2 + 256 * (sp + (sp + 2) / 4);
        }
        ResetTracerBlocks(pBlocks, blockSizes);
        // (b) A staff without barlines closes at its end.
        int n = pBlock[0].nLeft;
        if (n <= 1) {
            pBlock[2] = pBlock[1];
            pBlock[2].nLeft = std::int16_t(staff.nLastX - 2 * m_nUnit);
            pBlock[2].nRight = std::int16_t(staff.nLastX);
            n = 2;
        }
        pBlock[0].nKind = std::int16_t(n);
        const int k0 = std::abs(pBlock[1].nLeft - staff.nFirstX) <= staff.nSpacing ? 2 : 1;
        // (c) The measures.
        const TStaffTrace* pAbove
            = pStaffParams->nPrevious >= 0 ? &pStaffParams->aStaff[pStaffParams->nPrevious] : nullptr;
        const TStaffTrace* pBelow
            = pStaffParams->nNext >= 0 ? &pStaffParams->aStaff[pStaffParams->nNext] : nullptr;
        const bool bDetect = d < CLocPage::kMaxStaves;
        CRect regions[CVerticalBarFinder::kRegions];
        int firstX = 100000;
        for (int k = k0; k <= n; ++k) {
            TShortRect window;
            trace("SetupMeasureWindow");
            if (!SetupMeasureWindow(k, pBlock, staff, window))
                break;
            trace("RunStaffDetectors");
            if (bDetect) {
                // The stem finders reach past the window's two spacings to the stems of heads
                // beyond the first ledger lines.
                const TStemSearchRows rows = StemSearchRows(staff, pAbove, pBelow, PageHeight());
                TShortRect reach = window;
                reach.top = std::int16_t(std::min<int>(window.top, rows.upper));
                reach.bottom = std::int16_t(std::max<int>(window.bottom, rows.lower));
                m_locPage.SplitStaffWindow(staff, reach, regions);
                m_locPage.RunStaffDetectors(d, pAbove, staff, pBelow, regions);
            }
            firstX = std::min<int>(firstX, window.left);
        }
        // Half a space past the first measure's start takes in the system's opening line, which the
        // stem finders read as a stem with the brace's curls for heads.
        if (firstX < 100000)
            firstMeasureX[std::size_t(d)] = firstX + staff.nSpacing / 2;
        // (d) The start area, two spaces above and below the staff at its middle.
        if (firstX < 100000 && staff.nFirstX + 5 < firstX) {
            trace("RunStaffDetectors");
            TStaffLineSample middle {};
            middle.nX = (staff.nFirstX + 5 + firstX) / 2;
            InterpolateStaffLines(middle, staff);
            if (bDetect && middle.nLines > 0) {
                const int sp = std::int16_t(staff.nSpacing);
                TShortRect area;
                area.Set(staff.nFirstX + 5, std::max(0, TStaffTrace::TopLineY(middle) - 2 * sp), firstX,
                    std::min(PageHeight(), TStaffTrace::BottomLineY(middle) + 2 * sp));
                m_locPage.SplitStaffWindow(staff, area, regions);
                m_locPage.RunStaffDetectors(d, pAbove, staff, pBelow, regions);
            }
        }
        // (e) Multi-measure rests, read with the page's text engine.
        CMultiRestReader reader(&m_rle, &staff, pOcr);
        for (int k = k0; k <= n; ++k) {
            TShortRect window;
            if (!SetupMeasureWindow(k, pBlock, staff, window))
                break;
            trace("ReadMultiRest");
            if (reader.Read(CRect(window.left, window.top, window.right, window.bottom)))
                m_locPage.m_mgrMultiRest.Add(d, reader.rect, reader.nNumber);
        }
        // (f) Jump signs; (g) the stave's location.
        ResetTracerBlocks(pBlocks + 1, blockSizes + 1, 3);
        int jumpLimitX = 0;
        for (int k = 1; k <= n && bDetect; ++k) {
            TShortRect window;
            if (!SetupMeasureWindow(k, pBlock, staff, window))
                break;
            trace("FindJumpSigns");
            m_locPage.FindJumpSigns(staff, window, jumpLimitX, d);
        }
        pBlocks[2][0] = pBlocks[2][1] = 4;
        trace("SetupStave");
        const int profile = m_locPage.SetupStave(d, staff);
        trace("SetStaveParams", v);
        m_locPage.SetStaveParams(d, staff, &m_bitmapInfo, v & 0xFF, v >> 8, profile);
        trace("LocateStaveStems");
        m_locPage.LocateStaveStems(d, staveBuffers);
    }
    // Stage 10.
    trace("FinishStaves");
    m_locPage.FinishStaves();
    trace("CheckStems");
    m_locPage.CheckStems();
    trace("KeySignatureManager");
    m_locPage.m_mgrKeySign.Locate();
    trace("TimeSignatureManager");
    m_locPage.m_mgrTimeSign.Locate();
    trace("TimeSignatureManager");
    m_locPage.m_mgrTimeSign.RemoveStemsInParts();
    trace("DropStartAreaStems");
    m_locPage.DropStartAreaStems(firstMeasureX.data(), int(firstMeasureX.size()));
    trace("KeySignatureStems");
    m_locPage.m_mgrKeySign.RemoveStemsOnAccidentals();
    trace("RunStavePassA");
    m_locPage.RunStavePassA();
    trace("RunStavePassB");
    m_locPage.RunStavePassB();
    trace("RunStavePassC");
    m_locPage.RunStavePassC();
    trace("BeamManager");
    m_locPage.m_mgrBeam.Process();
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 11.
    trace("RunStaveFinishers");
    m_locPage.RunStaveFinishers();
    trace("DecideStemMode");
    m_locPage.DecideStemMode();
    trace("RunStavePassD");
    m_locPage.RunStavePassD();
    trace("ResolveStems");
    m_locPage.ResolveStems();
    trace("KeySignatureStems");
    m_locPage.m_mgrKeySign.RemoveStemsNearSignatures();
    trace("BarlineManager");
    m_locPage.m_mgrBarline.Process();
    trace("DropOverlaps");
    m_locPage.DropOverlaps();
    // A stem found twice holds its heads twice; they are settled here, before the grace notes and
    // the marks are placed by the heads, so no head is counted for two stems.
    trace("DropHeadsReadTwice");
    m_locPage.DropHeadsReadTwice();
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 12: grace notes. Read here, where the stems are final: a small head left on a stem
    // would otherwise stay a note of full value.
    trace("FindGraceNotes");
    m_locPage.FindGraceNotes();
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 13: octave lines.
    trace("LocateText");
    m_locPage.LocateText(std::min(staves, CLocPage::kMaxStaves), pLine);
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 14, then the arpeggios the barline manager drops.
    trace("RunSymbolPassA");
    if (pItem && pItem->pDib)
        maskImage.pImage = CopyPageBitmap(pItem->pDib);
    // The candidates no pass explained wait for the net symbol sorter.
    std::vector<TRectXYWH> leftovers;
    m_locPage.RunSymbolPassA(
        &m_bitmapInfo, maskImage.pImage, *pStaffParams, &leftovers, [&](const char* name) { trace(name); });
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 15: the arpeggios the barline manager drops.
    trace("RunSymbolPassB");
    trace("RemoveArpeggioGroups");
    m_locPage.RunSymbolPassB();
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 16.
    trace("BarlineStemPass");
    trace("RunArcDetector");
    {
        // The tuplet option as the page item carries it, read once for the run.
        const bool bTuplets
            = pItem ? pItem->bTuplets != 0 : (pSettings && pSettings->GetHiddenBool(kPipelineTupletsSetting));
        m_locPage.RunArcDetector(*pStaffParams, bTuplets);
    }
    trace("PlaceFingerings");
    m_locPage.PlaceFingerings();
    trace("RunSegmentPass");
    step();
    if (cancelled())
        return ReleaseOcr(0);
    // Stage 17: the page text and the transfer to the page score.
    trace("PlaceText");
    m_locPage.PlaceText(m_pOcr);
    trace("NetSymbolSorter");
    CNetSymbolSorter::SortPageLeftovers(nets, m_locPage, leftovers);
    trace("ResultCollector");
    trace("TransferToScore");
    if (CPageScoreBuilder* pJob = GetPageJob())
        m_locPage.TransferToScore(*pJob, 0);
    // The words read on the page become directions (none when the page text was not read), placed
    // by the bar columns the transfer has just made.
    trace("InterpretTexts");
    if (m_pOcr)
        m_pOcr->InterpretTexts(m_locPage);
    step();
    return ReleaseOcr(1);
}

} // namespace qm
