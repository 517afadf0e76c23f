// Page preparation: what a scanned 1-bit page needs before its staves are searched. The staff
// lines give the page's own scale (line thickness and staff space), and every step is measured
// against it: specks far smaller than a staccato dot go, a crooked page is turned level, a page
// scanned at a low resolution is enlarged to a working resolution, strokes thinned by the scan
// are thickened back, and ink that bled a pixel all round loses it again.
#pragma once

struct Pix;

namespace qm {

struct TImage;

// The staff lines' scale as vertical runs show it, in pixels; 0 when the page shows no staff
// lines.
struct TStaffScale
{
    int nLineThickness = 0; // the most frequent ink run
    int nStaffSpace = 0; // line centre to line centre
};

struct TPagePreparation
{
    TStaffScale scale; // measured on the page as loaded (after the smallest specks went)
    double dSkewDegrees = 0; // the turn that levelled the page, clockwise positive; 0 when level
    int nBendPixels = 0; // the most a column was moved to straighten the lines of a bent page
    int nStaffLinesRestored = 0; // staff lines drawn back where a thinned or blurred scan lost them
    int nStemsRestored = 0; // stems drawn back between heads and beams where the scan lost them
    int nSharpsRestored = 0; // sharps given back the uprights the scan lost
    int nFlatsRestored = 0; // flats given back the stems the scan erased
    int nFlatStemPixelsBridged = 0; // paper filled between the stubs of flats' stems a blur broke
    int nSpecksRemoved = 0; // ink specks removed
    int nHolesFilled = 0; // paper specks inside ink filled
    double dScale = 1; // the enlargement applied
    bool bThickened = false;
    bool bThinnedBack = false; // an enlarged page's strokes, bolder than engraved, lost a pixel
    bool bBleedUndone = false; // a page whose ink bled a pixel wider all round lost that pixel
    bool bWorn = false; // a page whose strokes lost a pixel all round: what they left tells stems' ways
    int nWorkingDpi = 0; // the resolution the prepared page is recognised at
    bool bChanged = false; // whether any pixel changed
};

// The scale of a 1-bpp Leptonica page whose ink is 1; none on a page without staves.
TStaffScale MeasureStaffScale(Pix* pInk);

// Whether the ink of a 1-bpp Leptonica page whose ink is 1 bled a pixel wider all round: hardly
// one of its ink runs, across or down, is a single pixel long, where an engraving's thinnest
// strokes, curves' tips and slanted edges leave one in a thousand and more, and a blur one in two
// thousand. False on a page with too little ink to tell.
bool InkBledByAPixel(Pix* pInk);

// Whether every stroke of a 1-bpp Leptonica page whose ink is 1 lost a pixel all round: a 2x2
// closing hardly adds to its ink, where an engraving's curves, slants and the narrow gaps between
// its strokes leave notches a pixel wide for it to fill (ink worn away by a pixel keeps none). False
// on a page with too little ink to tell.
bool InkWornByAPixel(Pix* pInk);
// The paper pixels of a 1-bpp Leptonica page whose ink is 1 that a 2x2 closing fills, with paper
// past the page's edges (Leptonica's safe closing); -1 without a 1-bpp page.
long PaperFilledByClosing(Pix* pInk);

// The height in pixels most filled noteheads of a 1-bpp Leptonica page whose ink is 1 share (about
// a staff space); 0 when too few heads show one.
int MeasureHeadHeight(Pix* pInk);

// The skew of a 1-bpp Leptonica page whose ink is 1, in degrees, clockwise positive (turning the
// page by its negative levels it), measured from its longest horizontal strokes (the staff lines)
// within +/- dMaxDegrees; 0 when the page is level or no direction stands out. With bHalvesAgree, also 0 when
// the page's halves disagree (a bent page rather than a turned one).
double MeasurePageSkew(Pix* pInk, double dMaxDegrees, bool bHalvesAgree = true);

// Draws back the staff lines a thinned or blurred scan erased, on a level 1-bpp Leptonica page
// whose ink is 1: the barlines give each system's first and last staff, the surviving lines the
// staff space (near nKnownSpace when the page's complete staves measured one); each staff's lines
// reach as far as the pieces of its surviving lines. With bFitToFadedInk (a blurred page), a staff
// that lost most of its lines is moved, by a few pixels at most, and its space by a fraction of a
// pixel, to the rows where the ink its lines left lies most. The number of lines drawn.
int RestoreFadedStaffLines(Pix* pInk, int nKnownSpace = 0, bool bFitToFadedInk = false);

// Draws back the staff lines a blurred or thinned scan erased altogether, on a level 1-bpp
// Leptonica page whose ink is 1, from the ink they left on both sides of the stems and barlines
// that crossed them: rows crossed so by several strokes, five a space apart, are a staff (of the
// placings four such rows allow, the one barlines end at). The number of lines drawn.
int RestoreStaffLinesFromCrossings(Pix* pInk);

// Draws back the staves a blurred or thinned scan erased altogether, on a level 1-bpp Leptonica
// page whose ink is 1, from the stubs the lines left beside the barlines that crossed them: two
// barlines or more whose ends and stubs lie at the same five rows a space apart are a staff, its
// lines from the page's left margin to its last barline. The number of lines drawn.
int RestoreStavesAtBarlineStubs(Pix* pInk);

// Draws back the lone staves a thinned scan erased altogether, on a level 1-bpp Leptonica page
// whose ink is 1 with staff space nSpace, where their closing barline survived: a barline a staff
// high on the margin the other staves' lines end at, with no line beside it, gets five lines
// across the other staves' width. The number of lines drawn.
int RestoreStavesAtClosingBarlines(Pix* pInk, int nSpace);

// Draws back the lone staves a thinned or blurred scan erased with every barline, on a level 1-bpp
// Leptonica page whose ink is 1 with staff space nSpace whose other staves have their lines: a
// clef's blob at the staves' common start, clear of them, with ink further right on its rows, gets
// five lines placed by its height (a treble clef's top over the top line, an alto or bass clef's
// at it), or within half a space of there by the pieces of its lines that survived, from the
// common start to the last ink near the common end. The number of lines drawn.
int RestoreLoneStavesAtClefs(Pix* pInk, int nSpace);

// Draws back the stems a thinned or blurred scan erased between filled heads and their beams, on a
// 1-bpp Leptonica page whose ink is 1 with staff space nSpace: a head whose right edge has paper
// above it up to a beam, or whose left edge has paper below it down to one, gets its stem (a
// chord's stacked heads one through them all). A head with no beam so on either side looks a few
// pixels beside its edges (a scan rounds a beam's end off) and up to four spaces and a half away;
// a beam found so is not trusted over a blob strokes cross (a sharp's bar, a star). Staff
// lines, ledger lines and slurs on the way are crossed; any other ink stops the search. With
// bBlurred, heads a blur rounded out, filling their boxes more with the lines drawn across them,
// count as heads too. The number of stems drawn.
int RestoreStemsUnderBeams(Pix* pInk, int nSpace, bool bBlurred = false);

// Draws back the stems a thinned scan erased from filled heads no beam joins, on a 1-bpp Leptonica
// page whose ink is 1 with staff space nSpace: a head on a staff's line or space with no stem on
// either side gets one three and a half spaces long, pointing away from the middle line; a chord's
// heads stacked a third apart in one column get one through them all, reaching that far past the
// head furthest from the middle line, and a second's two heads side by side one between them. With
// bBlurred, a lone head's stem points the other way where its usual way crosses lines that kept no
// stub of it (a blur keeps a stem only where it crossed a line), and heads a blur rounded out
// count too. With pWorn, the same page as scanned before anything was drawn back on it, its strokes
// worn by a pixel all round: a lone head's stem points the other way where its usual way shows
// nothing of a stem there and the other way does (a stem a pixel wide that was worn away leaves the
// pixels where it crossed a line two pixels wide, and nothing where it did not stand). The number of
// stems drawn.
int RestoreLoneStems(Pix* pInk, int nSpace, bool bBlurred = false, Pix* pWorn = nullptr);

// Draws back the stems a thinned scan erased from half notes, on a 1-bpp Leptonica page whose ink
// is 1 with staff space nSpace: a hollow head on a staff's line or space, its ring (joined again
// where the scan broke it) at most a space and a half wide, gets a stem three and a half spaces
// long pointing away from the middle line, as a filled head does. A whole note's wider head, a
// flat's narrower bowl and a head that kept its stem get none. The number of stems drawn.
int RestoreHalfNoteStems(Pix* pInk, int nSpace);

// Bridges the thin stems of the flats in the staves' headers that a blur broke into stubs beside
// the staff lines, on a 1-bpp Leptonica page whose ink is 1 with staff space nSpace: in each
// column within twelve spaces of a staff's start, the paper (gaps shorter than about half a space
// each) between pieces a quarter of a space wide at most, one of them touching a staff line, and
// the left edge of a bowl below them is filled, and so is that edge down to the bowl's foot where
// it lost every column of the stem. The number of pixels filled.
int RestoreBrokenFlatStems(Pix* pInk, int nSpace);

// Draws back the uprights of sharps a thinned scan erased, on a 1-bpp Leptonica page whose ink is 1
// with staff space nSpace: two slanted bars alone, a space apart one above the other, with paper
// between them where the uprights stood (a bar a staff line drawn back runs through slants by its
// edges). With bBlurred, the uprights are drawn whatever pieces of
// them stand: a blur leaves them broken beyond the bars as well. The number of sharps given their
// uprights.
int RestoreSharpUprights(Pix* pInk, int nSpace, bool bBlurred = false);

// Draws back the stems of the flats in the staves' headers that a thinned scan erased, on a 1-bpp
// Leptonica page whose ink is 1 with staff space nSpace: hollow bowls about a space tall and
// narrower than one, right of the clef within twelve spaces of a staff's start, with their foot on
// the left and paper above their left edge, get a stem from their foot to a space and a half above
// them. The number of flats given their stems.
int RestoreErasedFlatStems(Pix* pInk, int nSpace);

// Straightens the lines of a 1-bpp Leptonica page whose ink is 1 that did not lie flat: each
// 32-pixel strip's rows are matched with its neighbour's, and each column moved up or down by
// how far its rows lie from the page's middle course. The most a column moved, in pixels; 0 when
// the lines rise and fall by less than a few pixels across the page, which is then unchanged.
int StraightenBentPage(Pix* pInk);

// Prepares a 1-bit page in place (a new block of the same record when the size changes), keeping
// its normalisation (paper as set bits) and palette. The report, when given, tells what was done.
// False only when the page is not a 1-bit page or memory ran out; the page is then unchanged.
bool PreparePageImage(TImage* pPage, TPagePreparation* pReport = nullptr);

// Turns a 1-bit page in place by the angle (degrees, clockwise positive) about its centre,
// keeping its size, its normalisation and its palette.
bool TurnPageImage(TImage* pPage, double dDegrees);

// A 1-bpp Leptonica page whose ink is 1 turned by the angle (degrees, clockwise positive) about
// its centre with its size kept, as its grey copy turned by area mapping (Leptonica's, paper
// beyond the page) and thresholded at half would be, pixel for pixel. Null when the page is not
// 1-bpp or memory ran out.
Pix* TurnInk(Pix* pInk, double dDegrees);

// A 1-bpp Leptonica page whose ink is 1 enlarged by dFactor (at least 1), as its grey copy scaled
// with bilinear interpolation and thresholded at half would be, pixel for pixel, at the cost of its
// ink only. Null when the page is not 1-bpp or memory ran out.
Pix* EnlargeInk(Pix* pInk, double dFactor);

// A 1-bpp Leptonica page whose ink is 1 without its ink components (8-connected with bDiagonal,
// else 4-connected) that fit in a size x size box, their number added to nRemoved. Null when the
// page is not 1-bpp or memory ran out.
Pix* WithoutSmallComponents(Pix* pInk, int nSize, bool bDiagonal, int& nRemoved);

// The Leptonica copy of a 1-bit page with ink as 1, whichever bit value the page uses for ink:
// the paper is the majority of a page's pixels. Null when the page is not 1-bit.
Pix* InkPixFromPage(const TImage* pPage);

} // namespace qm
