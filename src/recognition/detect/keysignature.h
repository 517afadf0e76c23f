// The page-wide key-signature recognisers' common ground: the located key-signature record, the
// expected line positions of the accidentals, the stroke measurements that sharps and naturals are
// traced with, the stave band ink the whole family shares, and the base recogniser with its search
// loop. Line positions count half staff spaces down from the top line (0 the top line, -1 the
// space above it, 8 the bottom line of a five-line staff).
#pragma once

#include "recognition/analysis/stafftables.h"

#include "framework/core/shortrect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CLocPage;
class CLocStave;
class CRleImage;

// Records each recogniser run may write.
constexpr int kKeySignBlockSize = 128;

enum : int {
    KEYSIGN_SHARPS = 0,
    KEYSIGN_FLATS = 1,
    KEYSIGN_NATURALS = 2,
};

// The clef a signature is written for.
enum : int {
    SIGCLEF_TREBLE = 0,
    SIGCLEF_BASS = 1,
    SIGCLEF_TENOR = 2,
    SIGCLEF_ALTO = 3,
    SIGCLEF_NONE = 4,
    SIGCLEF_SOPRANO = 5,
};

// Class codes of the symbol net that confirm an accidental's box.
enum : int {
    SYMBOL_CODE_SHARP = 120,
    SYMBOL_CODE_FLAT = 121,
    SYMBOL_CODE_NATURAL = 122,
};

// One located key signature: the boxes of its accidentals in reading order.
struct TLocKeySign
{
    static constexpr int kMaxBoxes = 7;

    int stave = 0;
    int kind = 0;
    TRectXYWH boxes[kMaxBoxes] = {};
    int count = 0;

    void Init(int nStave, int nKind);
    // The smallest rectangle holding the boxes in use; all zero without any.
    TRectXYWH GetBounds() const;
    // Appends a box unless the record is full (the count grows either way, at most to 7).
    void Append(const TRectXYWH& box);
};

inline bool IsEmptyBox(const TRectXYWH& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The line positions of accidentals 1 to 7 of a flat or sharp signature in the clef. The treble and
// bass sharps are left untouched: their recognisers hold them.
void GetKeyPositions(int nKind, int nSignatureClef, int* pPositions);

// One vertical test of a stroke pattern: the strip's coverage of the band one position either side
// of the line position, at least (black) or at most (white) the threshold in per mille.
struct TStrokeItem
{
    int position = 0;
    int threshold = 0;
    bool black = false;
};

struct TStrokePattern
{
    static constexpr int kMaxItems = 20;

    TStrokeItem items[kMaxItems];
    int count = 0;
    int centre = 0;

    void Clear()
    {
        count = 0;
        centre = 0;
    }
};

void AddPatternItem(TStrokePattern& pattern, const TStrokeItem& item);
void BuildSharpStrokePattern(int v, TStrokePattern& pattern);
// nSide 1 for the left stroke, 0 for the right one; one-sided leaves out the white tests on the
// side the stroke reaches further (above for the right stroke, below for the left one).
void BuildNaturalStrokePattern(int v, int nSide, bool bOneSided, TStrokePattern& pattern);

// The ink of rectangles near the staves, read for every recogniser of a page. Cached, the ink of each
// stave's band is read once, column by column, into running row sums that answer any rectangle
// inside the band; rectangles outside it (and every rectangle when uncached) are read from the image.
class CKeySignatureInk
{
public:
    CKeySignatureInk(const CRleImage* pRle, bool bCached);
    ~CKeySignatureInk();
    CKeySignatureInk(const CKeySignatureInk&) = delete;
    CKeySignatureInk& operator=(const CKeySignatureInk&) = delete;

    // Ink of columns [left, right) and rows [top, bottom); 0 unless the rectangle is not empty and
    // lies wholly inside the image.
    int BlackCount(const CLocStave& stave, int left, int top, int right, int bottom);
    // The ink of each of count columns from left in rows [top, bottom), into pCounts; false (nothing
    // written) unless cached and the columns lie wholly inside the stave's band.
    bool ColumnCounts(const CLocStave& stave, int left, int count, int top, int bottom, int* pCounts);
    // The stave's lines at column x (sampled once per column of a cached band).
    TStaffLineSample LinesAt(const CLocStave& stave, int x);
    // Rectangles read from the image, and image columns read into a band.
    long long ImageReads() const { return m_nImageReads; }
    long long ColumnReads() const { return m_nColumnReads; }

private:
    struct TBand;
    TBand* BandOf(const CLocStave& stave);
    // The band last asked for, and its stave.
    TBand* m_pLastBand = nullptr;
    int m_nLastStave = -1;

    const CRleImage* m_pRle;
    bool m_bCached;
    std::vector<std::unique_ptr<TBand>> m_bands;
    long long m_nImageReads = 0;
    long long m_nColumnReads = 0;
};

// The base of the key-signature recognisers: every stave of the page is searched from left to
// right, each signature found filling the next record of the caller's block.
class KeySignatureRecognizer
{
public:
    // Without an ink reader of the page's, the recogniser reads the image directly.
    explicit KeySignatureRecognizer(CLocPage* pPage, CKeySignatureInk* pInk = nullptr);
    virtual ~KeySignatureRecognizer();
    KeySignatureRecognizer(const KeySignatureRecognizer&) = delete;
    KeySignatureRecognizer& operator=(const KeySignatureRecognizer&) = delete;

    // Records written into the block of kKeySignBlockSize, from index 0.
    virtual int RecognizeAll(TLocKeySign* pBlock);
    // The index after the last record written, at most kKeySignBlockSize.
    virtual int RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex);
    virtual void InitResult(TLocKeySign& record);
    // Boxes 0 and 1 of the next signature at or right of the column; -1 when there is none.
    virtual int FindNext(CLocStave& stave, int nStart, TLocKeySign& record);
    // Appends accidentals 3 to 7.
    virtual void Accept(CLocStave& stave, TLocKeySign& record);

    // ---- Stroke measurements ----
    int BlackCount(const CLocStave& stave, int left, int top, int right, int bottom);
    int BlackCount(const CLocStave& stave, const TRectXYWH& r)
    {
        return BlackCount(stave, r.x, r.y, r.x + r.width, r.y + r.height);
    }
    // The first column of the window whose strip matches the pattern, moved by the offset most items
    // matched at; -1 when none does or the moved column leaves the window.
    int FindStroke(const CLocStave& stave, int x0, int w, const TStrokePattern& pattern);
    // The middle of the densest run of two-column strips within seven columns of x.
    int RefineStrokeX(const CLocStave& stave, int x, int nCentre);
    // Left and right strokes of one accidental; the right one, or both, empty when not found.
    void FindStrokePair(const CLocStave& stave, int x0, int w, const TStrokePattern& left,
        const TStrokePattern& right, TRectXYWH& leftStroke, TRectXYWH& rightStroke);
    // Ink of the two strokes within a quarter of each other (false when neither holds any).
    bool StrokesBalanced(const CLocStave& stave, const TRectXYWH& p, const TRectXYWH& q);
    // Every strip from a.x + m to the right stroke's end, less m, holds at most t per mille of the
    // band of position p.
    bool IsBandClear(
        const CLocStave& stave, const TRectXYWH& a, const TRectXYWH& b, int p, int nThreshold, int nMargin);

    // The page net's class code of the box (0 without nets).
    int ClassifyBox(const TRectXYWH& box) const;
    // The stave's lines at column x.
    static TStaffLineSample LinesAt(const CLocStave& stave, int x);
    TStaffLineSample Lines(const CLocStave& stave, int x) { return m_pInk->LinesAt(stave, x); }
    static int LineSpacing(const CLocStave& stave);
    // First and last sample columns of the stave's trace (false without a trace).
    static bool TraceColumns(const CLocStave& stave, int& first, int& last);

protected:
    CLocPage* m_pPage;
    CKeySignatureInk* m_pInk;
    std::unique_ptr<CKeySignatureInk> m_pOwnInk;
};

} // namespace qm
