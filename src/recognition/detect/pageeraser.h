// The page eraser: edits the page's 1-bit bitmap between location cycles. Located symbols are
// erased (set to background) while the staff lines, cut into short pieces that follow the
// traced lines, are kept or painted back as clean bars; rectangles can be restored from a
// snapshot of the unedited image, and the image block can be swapped for another so that a pass
// runs on the edited or the unedited page. The bitmap is bottom-up, bit 7 the leftmost pixel, a
// set bit background.
#pragma once

#include "recognition/analysis/rleimage.h"

#include "framework/core/rect.h"
#include "imaging/dib.h"

#include <cstdint>
#include <vector>

namespace qm {

struct TImage;
struct TStaffParamTable;

class CPageEraser
{
public:
    explicit CPageEraser(CRleImage* pRle);
    ~CPageEraser();
    CPageEraser(const CPageEraser&) = delete;
    CPageEraser& operator=(const CPageEraser&) = delete;

    // Binds the page image and cuts every line of every staff into 2^n pieces per pair of
    // neighbouring samples. False, leaving the eraser unprepared and the image untouched, without
    // an image or when the pieces cannot be allocated.
    bool Prepare(TImage* pImage, const TStaffParamTable& staves, int n);
    void Clear();
    bool IsPrepared() const { return m_bPrepared; }

    // A new block (std::malloc) holding the whole image block; the caller frees it with
    // std::free. Null when unprepared or out of memory.
    BITMAPINFOHEADER* CopyImage() const;
    // Puts the block into the page image and answers the block that was there.
    BITMAPINFOHEADER* SwapImage(BITMAPINFOHEADER* pBlock);
    void SetEraseLines(bool bEraseLines) { m_bEraseLines = bEraseLines; }
    bool GetEraseLines() const { return m_bEraseLines; }

    void EraseRect(const CRect& rect);
    // Columns x0 .. x1 - 1 of row y.
    void EraseRow(int y, int x0, int x1);
    // The quadrilateral with left side x0 (rows top0 .. bottom0) and right side x1 (top1 .. bottom1).
    void EraseBand(int x0, int top0, int bottom0, int x1, int top1, int bottom1);
    // Rows top .. bottom - 1, columns left .. right - 1 (clipped to the image) from the snapshot.
    void RestoreRect(const CRect& rect, const BITMAPINFOHEADER* pSnapshot);
    // Paints every staff-line piece as ink.
    void DrawStaffLines();
    // Re-encodes the run-length image from the bits: false when the encoding fails. Bits equal to
    // those of one of the last few encodings get that encoding back, as the encoder would write it.
    bool RebuildRuns();

    // The staff-line pieces: columns left .. right - 1, rows top .. bottom inclusive.
    const std::vector<CRect>& GetPieces() const { return m_pieces; }
    int GetStepWidth() const { return m_nStep; }
    const TBilevelBitmapInfo& GetBuildInfo() const { return m_build; }
    // The page image being edited; null before Prepare.
    TImage* GetImage() const { return m_pImage; }

private:
    BYTE* RowBytes(BYTE* pBits, int y) const
    {
        return pBits + std::ptrdiff_t(m_nHeight - y - 1) * m_nBytesPerRow;
    }
    // An encoding RebuildRuns made and the bits it was made from.
    struct TKeptEncoding
    {
        std::vector<BYTE> bits;
        std::vector<std::int16_t> rows;
        std::vector<std::int16_t> columns;
    };
    void SetBackground(int y, int x0, int x1);
    void IndexPieces();
    void KeepEncoding(std::int64_t nRowWords, std::int64_t nColumnWords);
    bool RestoreEncoding(const TKeptEncoding& kept);

    bool m_bPrepared = false;
    TImage* m_pImage = nullptr;
    CRleImage* m_pRle;
    BYTE* m_pBits = nullptr;
    int m_nBytesPerRow = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;
    std::vector<CRect> m_pieces;
    // Pieces by bands of rows, each list in piece order.
    std::vector<std::vector<int>> m_bands;
    int m_nStep = 1;
    bool m_bEraseLines = false;
    TBilevelBitmapInfo m_build;
    // Oldest first. A page swaps between its unedited image, its edited one and a working copy.
    std::vector<TKeptEncoding> m_kept;
};

} // namespace qm
