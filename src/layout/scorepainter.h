// CScorePainter: the drawing context of a score view. It keeps the score fonts (cached per size
// key), the colour table and the rule that turns an object's state flags into a colour, the pen,
// brush, text-colour and raster-mode stacks through which every drawing operation changes the
// device context and restores it, and a compact copy of the page layout (pages and staves in
// device units) through which staff positions become device y and back. On top of that sit the
// glyph and text primitives, the curved band, and the symbol operations the chunks and the
// laid-out pages call. The symbol operations stay virtual so that tests can record them.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qm {

class CBitmap;
class CBrush;
class CChunkAnchor;
class CDC;
class CETextStyleMgr;
class CFont;
class CPen;
class CString;
class CTextData;
struct TGuitarChordData;
struct TGuitarChordLook;
class CZAVPage;
class CZAVStaff;
class IScoreDocument;
struct TArticulations;

// The character of a music-font glyph code.
unsigned short MusicFontChar(unsigned char code);

// One visible x range of a partial (ossia) staff, page units relative to the staff's x start.
struct TStaffRange
{
    int left;
    int right;
    int value;
};

// A laid-out staff in the painter's layout cache (device units but x).
struct CStaffLayout
{
    int y = 0; // top line
    int spacing = 2;
    double spacingReal = 0;
    int x = 0; // page units
    int spaceAbove = 0;
    int spaceBelow = 0;
    int staffCount = 0;
    int topPosition = 0x8008;
    int bottomPosition = 0x8000;
    int kind = 0;
    std::vector<TStaffRange> ranges;
    unsigned flags = 0; // 1 first of its line, 2 last, 4 joined above, 8 joined below
    int staffIndex = 0;
};

// A laid-out page in the painter's layout cache (page units).
struct CPageLayout
{
    std::vector<CStaffLayout> staves;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int topMargin = 0;
    int leftMargin = 0;
    int bottomMargin = 0;
    int rightMargin = 0;
};

class CScorePainter
{
public:
    static constexpr int kFontKinds = 21;
    static constexpr int kColourEntries = 18;
    // Text alignments of the primitives.
    static constexpr unsigned kAlignTopLeft = 0;
    static constexpr unsigned kAlignTopCentre = 6;
    static constexpr unsigned kAlignBottomLeft = 8;
    static constexpr unsigned kAlignBottomCentre = 14;
    static constexpr unsigned kAlignLeft = 24;
    static constexpr unsigned kAlignRight = 26;
    static constexpr unsigned kAlignCentre = 30;
    // The fine position of a five-line staff's middle line (current-staff selector).
    static constexpr int kFineMiddleLine = 0x8800400;

    CScorePainter();
    virtual ~CScorePainter();
    CScorePainter(const CScorePainter&) = delete;
    CScorePainter& operator=(const CScorePainter&) = delete;

    // --- Fonts -------------------------------------------------------------------------------------
    // The document whose properties give the text-symbol fonts (may be null).
    void SetDocument(IScoreDocument* pDocument) { m_pDocument = pDocument; }
    IScoreDocument* GetDocument() const { return m_pDocument; }
    void InitFonts();
    void DestroyFonts();
    // Forgets every cached font.
    void DropFonts();
    // Makes the fonts of the key (dc, s, t, scale) current; font sets of earlier keys stay cached,
    // so alternating sizes (tempo marks, tablature) select fonts made before.
    void BeginDraw(CDC* pDC, int s, int t, double scale);
    // Selects the font of the kind into the font context; false when nothing can be selected (no
    // context, or a height beyond any device).
    bool SelectFont(int nKind);
    bool IsFontCreated(int nKind) const;
    int GetFontHeight(int nKind) const;
    int GetStaffSpacingKey() const;
    int GetChordScale() const;
    // How many fonts were created since construction (each is a QFont the device has to resolve).
    long GetFontCreationCount() const { return m_nFontCreations; }

    // --- Painting pass -----------------------------------------------------------------------------
    void BeginPaint(CDC* pDC, bool bMonochrome, bool bDeviceOutput);
    void EndPaint();
    CDC* GetPaintDC() const { return m_pPaintDC; }
    void SetScale(double fScale) { m_fScale = fScale; }
    double GetScale() const { return m_fScale; }
    int GetThinLineWidth() const { return m_nThinLineWidth; }
    bool IsMonochrome() const { return m_bMonochrome; }
    bool IsDeviceOutput() const { return m_bDeviceOutput; }
    void SetColourByVoice(bool bColourByVoice) { m_bColourByVoice = bColourByVoice; }
    // trunc(v × scale / 100).
    int ToDevice(int v) const;
    // Device x of an x relative to the horizontal origin.
    int DeviceX(int x) const;

    // --- Colours and state stacks ------------------------------------------------------------------
    COLORREF GetDrawColor(int nVoice, int nFlags, COLORREF colour = 0) const;
    COLORREF GetColourTableEntry(int nIndex) const;
    COLORREF GetDefaultColour() const { return m_defaultColour; }
    // The program's colour setting behind a colour-table entry (0 to 3 are voices 1 to 4), or its
    // installation default when the settings do not hold it; black outside the table.
    static COLORREF ReadColourSetting(int nIndex);
    virtual void PushObjectColor(int nFlags, int nVoice, unsigned colour);
    void PushColor(COLORREF colour);
    void PushPen(COLORREF colour, int nWidth, int nStyle);
    void PushBrush(COLORREF colour);
    void PushTextColor(COLORREF colour);
    void PushRasterMode(int nMode);
    void PopPen(int n);
    void PopBrush(int n);
    void PopTextColor(int n);
    void PopRasterMode(int n);
    virtual void PopColors(int nCount);
    int GetPenDepth() const { return int(m_penStack.size()); }
    int GetBrushDepth() const { return int(m_brushStack.size()); }
    int GetTextColorDepth() const { return int(m_textColourStack.size()); }
    int GetRasterModeDepth() const { return int(m_rasterModeStack.size()); }
    void PushOrigin() { m_originStack.push_back(m_nOriginX); }
    void PopOrigin();
    int GetOriginX() const { return m_nOriginX; }
    void SetOriginX(int x) { m_nOriginX = x; }

    // --- Layout cache and staff coordinates --------------------------------------------------------
    void ResetLayout(int nMode);
    void AddPageToLayoutCache(const CZAVPage* pPage, int nWidth, int nHeight, int nLeft, int nTop, int nRight,
        int nBottom, int nTitleHeight, int nCreditHeight, bool bNewRow);
    void AddStaffToLayoutCache(int nStaffIndex, const CZAVStaff* pStaff, int nLeftIndent, int nSpaceAbove,
        int nSpacing, int nSpaceBelow, int nStaffCount, bool bJoinedAbove, bool bJoinedBelow, bool bFirst,
        bool bLast, bool bKind, const std::vector<TStaffRange>& ranges, int nTopPosition,
        int nBottomPosition);
    // Moves the y at which the next staff is registered down by the page units.
    void AdvanceRunningY(int nUnits) { m_nRunningY += nUnits; }
    int GetRunningY() const { return m_nRunningY; }
    void ComputeTypicalSpacing();
    int GetTypicalSpacing() const { return m_nTypicalSpacing; }
    // Makes a laid-out staff current for drawing; returns the previous one.
    virtual CZAVStaff* SetStaff(CZAVStaff* pStaff);
    CZAVStaff* GetStaff() const { return m_pStaff; }
    void SyncStaffOrigin();
    void SetOssiaRanges(const std::vector<TStaffRange>& ranges);
    int GetStaffHeight(CZAVStaff* pStaff);
    CPoint GetStaffTopLeft(CZAVStaff* pStaff);
    int GetCurrentPage() const { return m_nCurrentPage; }
    int GetCurrentStaff() const { return m_nCurrentStaff; }
    const std::vector<CPageLayout>& GetPages() const { return m_pages; }
    // The current staff entry; null without one.
    const CStaffLayout* GetCurrentStaffLayout() const;
    int GetExtentRight() const { return m_nExtentRight; }
    int GetExtentBottom() const { return m_nExtentBottom; }

    int StaffPositionToY(int nCode) const;
    int FinePositionToY(int nFine) const;
    double FinePositionToYExact(int nFine) const;
    // The baseline of a lyric line: the fine position, lowered by whole lines of text style 1 at
    // the painter's scale and raised by eighths of a line.
    int GetLyricLineY(int nFine, int nLine, int nEighths) const;
    int YToStaffPosition(int y, bool bAllowNeighbours, int nPreferredSelector) const;
    int YToFinePosition(int y, bool bAllowNeighbours, int nPreferredFineSelector) const;
    int YToStaffLine(int y) const;

    int PageAtPoint(const CPoint& point) const;
    CPoint GetPageOrigin(int nIndex) const;
    CPoint GetPageDeviceOrigin(int nIndex) const;
    CRect GetPageRect(int nIndex) const;
    CRect GetPageFrameRect(int nIndex) const;
    void BeginPage(const CZAVPage* pPage, bool bImageBackground);

    // Whether any of the horizontal span (page units, relative to the origin) lies within the clip
    // rectangle (device units); true without one.
    bool IsSpanVisible(int nLeft, int nRight, const CRect* pClip) const;
    void ClipToOssiaRanges(const std::vector<TStaffRange>& ranges);
    void ClearClip();

    // --- Music-glyph primitives (device coordinates) -----------------------------------------------
    void DrawAccidental(int x, int y, int nKind, bool bRightAligned);
    void DrawSmallAccidental(int x, int y, int nKind, bool bRightAligned);
    void DrawArticulation(int x, int y, int nKind, bool bAbove);
    void DrawBracketHook(bool bUpper, int x, int y);
    void DrawBreathMark(int x, int y);
    void DrawClef(int nKind, bool bSmall, int x, int y);
    void DrawCoda(int x, int y);
    void DrawSegno(int x, int y);
    void DrawDot(int x, int y);
    void DrawSmallHead(int x, int y, bool bRight, int nXOffset);
    void DrawMultiRestBar(int x, int y);
    void DrawFlags(int x, int y, int nCount, bool bVariant);
    void DrawFlagsStyle1(int x, int y, int nCount, bool bVariant);
    void DrawFlagsStyle2(int x, int y, int nCount, bool bVariant);
    void DrawGlyphFromList(int x, int y, int nIndex, const std::vector<BYTE>& codes);
    // One glyph of the music font, centred on x with its baseline at y.
    void DrawMusicGlyphCentred(int x, int y, BYTE code) { MusicGlyph(x, y, code, kAlignCentre); }
    void DrawNoteHead(int x, int y, int nHeadKind, bool bRight, bool bHollow, int nXOffset);
    void DrawStemlessHead(int x, int y, int nCode, bool bRight);
    void DrawPedalMark(int x, int y, int nKind);
    void DrawProgramChangeMark(int x, int y, bool bAbove);
    void DrawStaffMark(int x, int y);
    void DrawRest(int x, int y, int nKind);
    void DrawTremoloSlashes(int x, int y, int nStrokes, bool bVariant);
    void DrawTrillSign(int x, int y, int nAccidental);
    void DrawTrillWave(int x, int y, int nWidth);
    void DrawArpeggioLine(int x, int yTop, int yBottom, bool bArrow);
    void DrawTimeSignatureGlyphs(int x, int y, int nNumerator, int nDenominator);

    // --- Text primitives (device coordinates) ------------------------------------------------------
    void DrawTempoChangeWord(int x, int y, int nKind);
    void DrawTempoWord(int x, int y, int nKind);
    void DrawTempoText(int x, int y, const CString& text);
    void DrawOctavaWord(int x, int y, bool bUp);
    void DrawCrescendoWord(int x, int y, bool bCrescendo);
    void DrawDynamicText(int x, int y, const CString& text);
    void DrawExpressionText(int x, int y, const CString& text);
    void DrawDynamic(int x, int y, int nKind);
    void DrawTextLeft(int x, int y, int nFontKind, const CString& text);
    void DrawTextCentered(int x, int y, int nFontKind, const CString& text);
    void DrawTextRight(int x, int y, int nFontKind, const CString& text);
    void DrawTextCenteredTop(int x, int y, int nFontKind, const CString& text);
    void DrawToCoda(int x, int y);
    void DrawFretNumber(int x, int y, int nNumber, int nHalo);
    void DrawHaloText(int x, int y, const CString& text, int nHalo);
    void DrawTempoMark(int x, int y, int nNoteKind, int nDots, int nBpm);
    // The tempo dialog's name for the same mark.
    void DrawMetronomeMark(int x, int y, int nNoteKind, int nDots, int nBpm)
    {
        DrawTempoMark(x, y, nNoteKind, nDots, nBpm);
    }
    void DrawChordName(int x, int y, const CString& name, int nStyle);

    // --- Curved band -------------------------------------------------------------------------------
    // A cubic Bézier band from P0 to P3 (control points P1, P2), thin at the ends and nThickness
    // device units thick in the middle, drawn with the context's pen.
    static void DrawCurve(CDC* pDC, const CPoint& p0, const CPoint& p1, const CPoint& p2, const CPoint& p3,
        int nThickness, bool bFilled);
    // How many steps the screen band of a thickness is sampled in.
    static int CurveSampleCount(int nThickness) { return nThickness * 20 > 100 ? nThickness * 20 : 100; }

    // --- Notes, stems, rests and their marks (x in page units, positions as staff codes) ----------
    // Side 1 aligns the head by its right edge at the stem; head kind 1..5 the shaped heads.
    virtual void DrawNoteHeads(int x, int nDurationCode, int nCode, int nSide, int nShape);
    virtual void DrawSmallNote(int x, int nCode, int nSide);
    virtual void DrawNoteAccidental(int x, int nCode, int nFlags);
    virtual void DrawSmallNoteAccidental(int x, int nCode, int nFlags);
    virtual void DrawStemAndFlags(int x, int nDurationCode, int nLowestCode, int nHighestCode, int nHeight,
        int nGraceKind, int nTremoloStrokes);
    // nCount positions, each with nDots dots.
    virtual void DrawAugmentationDots(int x, int nDots, int nCount, const int* pPositions);
    // The names the symbols draw by; each is the operation above.
    void DrawGraceNoteHead(int x, int nCode, int nSide) { DrawSmallNote(x, nCode, nSide); }
    void DrawGraceAccidental(int x, int nCode, int nFlags) { DrawSmallNoteAccidental(x, nCode, nFlags); }
    void DrawStem(int x, int nDurationCode, int nLowestCode, int nHighestCode, int nHeight, int nGraceKind,
        int nTremoloStrokes)
    {
        DrawStemAndFlags(x, nDurationCode, nLowestCode, nHighestCode, nHeight, nGraceKind, nTremoloStrokes);
    }
    void DrawDots(int x, int nDots, int nCount, const int* pPositions)
    {
        DrawAugmentationDots(x, nDots, nCount, pPositions);
    }
    virtual void DrawArticulations(
        int x, int nTopCode, int nBottomCode, const TArticulations* pArticulations, int nFermata);
    // Ledger lines at x for the heads left and right of a stem (their lowest and highest codes
    // without staff bits; 0x7FFFFFFF and 0 when a side has none); head kind 0 ordinary, 1 grace,
    // 2 whole or double whole; the staff's bottom and top line codes.
    virtual void DrawLedgerLines(int x, int nLeftMin, int nLeftMax, int nRightMin, int nRightMax,
        int nHeadKind, int nBottomLine, int nTopLine);
    virtual void DrawEntryHead(int x, int nCode);
    virtual void DrawRestSign(int x, int nDurationCode, int nBaseCode);
    virtual void DrawTabRest(int x, int nDurationCode, int nDots, bool bUpperVoice);
    virtual void DrawTabStem(int x, int nDurationCode, int nDots, bool bAbove);
    virtual void DrawTabFret(int x, int nStringCode, int nFret);
    virtual void DrawTabNoteBox(int x0, int nFineY0, int x1, int nFineY1);
    // The tablature note's name for its frame: the same red box.
    void DrawTabNoteFrame(int nLeft, int nTop, int nRight, int nBottom)
    {
        DrawTabNoteBox(nLeft, nTop, nRight, nBottom);
    }
    // Whether tablature stems and rests are suppressed even with drawing flag 8 (output that is
    // not the screen).
    virtual bool IsSuppressingTablature() const { return m_bDeviceOutput; }
    // The dot unit of the current laid-out staff (page units).
    virtual int GetDotUnit() const;

    // --- Page, line and staff furniture ------------------------------------------------------------
    virtual void DrawPageFrame(const CZAVPage* pPage, int nTop, int nBottom, int nLeft, int nRight);
    // nAlignment -1 left, 0 centre, 1 right.
    virtual void DrawPageNumber(const CZAVPage* pPage, bool bTop, int nDistance, int nLeftMargin,
        int nRightMargin, int nAlignment, int nNumber);
    virtual void DrawPageTitle(int nOffset, const CString& text);
    virtual void DrawPageCredit(int nOffset, const CString& text);
    void DrawPageImage(const CZAVPage* pPage, CBitmap* pBitmap, const CRect& update);
    void DrawPageText(const CZAVPage* pPage, const CString& text, const CRect& update);
    virtual void DrawStaffBracket(CZAVStaff* pFirst, CZAVStaff* pLast);
    void DrawBracketShape(int x, int nTop, int nBottom);
    virtual void DrawStaffBrace(CZAVStaff* pFirst, CZAVStaff* pLast, bool bBracketInside);
    virtual void DrawStaffLabel(CZAVStaff* pStaff, const CString& text, int x, bool bSmall);
    virtual void DrawLineSelectionBars(CZAVStaff* pFirst, CZAVStaff* pLast);
    virtual void DrawLineSelectionFill(CZAVStaff* pFirst, CZAVStaff* pLast);
    virtual CRect DrawMarkerTriangle(int x, int nOffset);
    virtual void DrawAnchorHandle(CChunkAnchor& anchor);
    virtual void DrawAnchorLink(const CChunkAnchor& anchor);
    void DrawTimeBaseLine(int x0, int x1, int nFineY);
    void DrawOverlayStroke(int x, int nFineY0, int nFineY1, COLORREF colour);
    void DrawOverlayLabel(int x, int nFineY, const CString& text);
    void DrawDynamicsMarker(int x, int nFineY);
    void DrawSelectionRect(const CRect* pRect);

    // --- Symbol operations of the measure symbols (drawn by their own families) -------------------
    // The staff lines of one measure over its width, the hidden ones left out, with the
    // selection or warning background and the repeat-last-measure symbol when asked.
    // The staff lines of a measure from the bottom position up, lines of the mask's set bits left
    // out, over the selected, error or paper background, and the staff mark when asked.
    void DrawStaffLines(int nLineCount, int nBottomPosition, unsigned hiddenLines, int nWidth,
        bool bStaffMark, bool bSelectedFill, bool bErrorFill, bool bErase);
    void DrawMultiRest(int x, int nCount);
    virtual void DrawMeasureStaffLines(int nLineCount, int nBottomLineStep, unsigned hiddenLines, int nWidth,
        bool bRepeatLast, bool bSelectionBackground, bool bWarningBackground, int nExtra);
    // A bar count of a multi-measure rest centred at x above the staff.
    virtual void DrawMultiRestCount(int x, const char* pszText);
    // A lyric syllable centred at x on a verse's line below the lyric base (offset in eighths of a
    // line), and the text repeated from x1 to x2 on that line (snapped to whole repeats with bSnap).
    // Both in style 1's colour (black in monochrome output); an extension whose end lies left of
    // its start draws an empty string, and a text that measures 0 wide draws nothing.
    virtual void DrawLyric(int x, int nLyricBase, int nVerse, int nOffset, const CString& text);
    virtual void DrawLyricExtension(
        int x1, int x2, int nLyricBase, int nVerse, int nOffset, const CString& text, bool bSnap);
    // The vertical event's lyric drawing names them by what they draw: a syllable, an extender line.
    void DrawLyricText(int x, int nLyricBase, int nVerse, int nOffset, const CString& text)
    {
        DrawLyric(x, nLyricBase, nVerse, nOffset, text);
    }
    void DrawLyricLine(
        int x1, int x2, int nLyricBase, int nVerse, int nOffset, const CString& text, bool bSnap)
    {
        DrawLyricExtension(x1, x2, nLyricBase, nVerse, nOffset, text, bSnap);
    }

    // A barline of the kind (already resolved for a line start or end) at x.
    virtual void DrawBarline(int x, int nKind, bool bLineStart, bool bLineEnd);
    // One stroke nWidth wide at device x through every staff of the line from the current one
    // down, joined upward where the staves are (past hidden ones); returns the width.
    int DrawBarlineStroke(int x, int nWidth, bool bLineStart);
    // Two dots in the middle spaces of every staff of the line visible at the barline.
    void DrawRepeatDots(int x);
    // " 1." " 3." ... for the mask's bits above the current staff at device x, with the bracket.
    void DrawEndingNumbers(int x, unsigned endingMask, int nThickness);
    // The number of the bar starting at x; numbers below 1 draw nothing.
    virtual void DrawBarNumber(int x, int nNumber);
    // The opening bracket of the endings in the mask (none at a line end) and the closing hook
    // when bEndingCloses (none at a line start).
    virtual void DrawBarlineExtras(
        int x, bool bLineStart, bool bLineEnd, unsigned endingMask, bool bEndingCloses);
    // The glyph of the clef kind with its line at the staff position.
    virtual void DrawClefSign(int nKind, int x, int nPosition, bool bSmall);
    // A tablature string's pitch name at the staff position of its line.
    virtual void DrawClefTuning(int x, int nPosition, const char* pszName);
    // Naturals at their positions, then the signature's accidentals of the kind at theirs.
    virtual void DrawKeySignature(
        int x, int nKind, int nNaturalCount, const int* pNaturals, int nCount, const int* pPositions);
    // Denominator 0: the symbol form of the numerator.
    virtual void DrawTimeSignature(int x, int nNumerator, int nDenominator, bool bAbove);
    // A jump mark of the kind at x and the vertical position word.
    virtual void DrawJump(int x, int nFineY, int nKind);
    // An arpeggio line at x from the top position word on the end staff down to the bottom one on
    // the own staff (a chain runs across the staves between), with an arrowhead at its lower end
    // when asked. A null staff means the current one; the current staff is kept.
    virtual void DrawArpeggio(
        int x, CZAVStaff* pEndStaff, int nTopWord, CZAVStaff* pOwnStaff, int nBottomWord, bool bArrow);
    // The breath mark at x and the vertical position word.
    virtual void DrawBreath(int x, int nFineY);
    // The dynamics word of the kind in the dynamics text font (the chunk's glyph text is not
    // used), or a custom text in its place; kinds outside the table draw nothing.
    virtual void DrawDynamicSymbol(int x, int nFineY, int nKind, const char* pszGlyphs);
    virtual void DrawDynamicSymbolText(int x, int nFineY, const char* pszText);
    virtual void DrawExpression(int x, int nFineY, const char* pszText);
    // A metronome mark, three quarters of the staff size: the beat unit (note value, dots) = beats
    // per minute.
    virtual void DrawTempoMarkChunk(int x, int nFineY, int nNoteValue, int nDots, int nBpm);
    // A tempo word of the kind, or a custom text in its place.
    virtual void DrawTempoSymbol(int x, int nFineY, int nKind, const char* pszWord);
    virtual void DrawTempoSymbolText(int x, int nFineY, const char* pszText);
    // A text's lines in its style's font, hanging down from the vertical position word at x, in
    // the colour the chunk pushed (nStyle is the index the chunk resolved it to).
    virtual void DrawTextChunk(int x, int nFineY, const CTextData& text, int nStyle);
    // A chord symbol centred at x: name, diagram or both as the look says.
    // The chord's record is the chunk's own: the drawer makes its counts of 0 good in it.
    virtual void DrawGuitarChord(int x, int nFineY, TGuitarChordData& chord, const TGuitarChordLook& look);

    // --- Beams, tuplets, tablature chords and note lines ----------------------------------------------
    // Recorded by test painters. Heights are fine positions (staff position code x 256); each call
    // draws one segment clipped to [nClipStart, nClipEnd] (page units); a clip start not left of
    // the clip end draws nothing.
    // nCount beams of the beam line through (nLeftX, nFirstBar) rising nRise over nLength; stacked
    // upward from the line (its bottom edge) for stems down.
    virtual void DrawBeam(int nCount, int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd,
        int nFirstBar, bool bStackUpward, bool bSmall);
    // One bar with its top edge at nTopEdge: 187 thick (93 thin); a tremolo follower is 93 (46
    // thin) and shorter by half a staff space at both ends.
    virtual void DrawBeamBar(int nLength, int nRise, int nLeftX, int nClipStart, int nClipEnd, int nTopEdge,
        bool bThin, bool bTremoloFollower);
    // Shape 0 and 1 brackets, 2 a curve, other kinds only the number.
    virtual void DrawTuplet(int nStartX, int nStartY, int nClipStart, int nClipEnd, int nEndX, int nEndY,
        const char* pszText, int nShape, bool bSmall, bool bFlip);
    // A glissando between two notes (x0 the earlier note, x1 the later), dashed or solid, in the
    // voice's colour.
    virtual void DrawNoteLine(int x0, int nY0, int x1, int nY1, bool bDashed, int nVoice, int nHighlight);
    // The stem's name for the same line: a chord on another staff joined to its voice's neighbours.
    void DrawCrossStaffLine(int x0, int nY0, int x1, int nY1, bool bDashed, int nVoice, int nHighlight)
    {
        DrawNoteLine(x0, nY0, x1, nY1, bDashed, nVoice, nHighlight);
    }
    // Dashes of nStep device units with gaps of the same, stepped along the longer axis.
    void DrawDashedLine(int x0, int y0, int x1, int y1, int nStep);
    // --- end of beams, tuplets, tablature chords and note lines --------------------------------------
    // --- Spanners: arcs, glissandi, tremolo bars, line spanners -------------------------------------
    // x in page units from the staff's left edge, y fine positions; each piece of a spanner draws
    // its share of the whole, clipped to [nClipStart, nClipEnd].
    // A cubic curve through four points (x, y pairs: start, two control points, end).
    virtual void DrawArc(const int* pPoints, int nClipStart, int nClipEnd);
    // A straight glissando line.
    virtual void DrawGliss(int x0, int y0, int x1, int y1, int nClipStart, int nClipEnd);
    // Strokes between two tremolo stems: rise is the second end's y less the first's; the first
    // stroke is a full bar, further ones are thinner and shorter.
    virtual void DrawLongTremolo(int nStrokes, int nLength, int nRise, int nLeftX, int nClipStart,
        int nClipEnd, int nFirstY, bool bStackUpward);
    // A wedge from nStartX to nEndX; bOpening: open at the end; the open end's two legs at y1, y2.
    virtual void DrawHairpin(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bOpening, int y1, int y2);
    // The standard word of a crescendo (bCrescendo) or decrescendo, or a text in its place, with a
    // dashed continuation line when bLine.
    virtual void DrawCrescendo(int nTextX, int y, bool bCrescendo, int nFlags, bool bLine, int nStartX,
        int nClipStart, int nClipEnd, int nEndX);
    virtual void DrawCrescendoText(int nTextX, int y, const char* pszText, int nFlags, bool bLine,
        int nStartX, int nClipStart, int nClipEnd, int nEndX);
    // The word of a tempo change kind (3 accel., 4 decel., 9 rit.), or a text in its place.
    virtual void DrawAccelerando(int nTextX, int y, int nKind, int nFlags, bool bLine, int nStartX,
        int nClipStart, int nClipEnd, int nEndX);
    virtual void DrawAccelerandoText(int nTextX, int y, const char* pszText, int nFlags, bool bLine,
        int nStartX, int nClipStart, int nClipEnd, int nEndX);
    // "8va" (bAlto) or "8vb" on the first piece, a dashed line and the end hook.
    virtual void DrawOctavaLine(
        bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bAlto, int y);
    // The dashed continuation of a text spanner from nStartX to nEndX at y, with a hook at the end
    // reaching to nHookY.
    virtual void DrawDashedExtension(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nHookY, int nDashOffset);
    // The trill sign and accidental on the first piece, then the wavy line.
    virtual void DrawTrill(
        bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nAccidental);
    // "R=<value>‰" centred at x and the vertical position word, three quarters of the staff size.
    virtual void DrawTempoRubato(int x, int y, int nRubato);
    // --- End of the spanner block -------------------------------------------------------------------
    // --- Pedals and program changes ------------------------------------------------------------
    // A pedal mark: the glyph of the pedal kind at x and the vertical position word.
    virtual void DrawPedal(int x, int nFineY, int nKind);
    // A notched pedal bracket from start x to end x, drawn within the clip range: hooks from the
    // line's position word up to the hook tops' word, and one notch at each offset (x relative to
    // the clip start).
    virtual void DrawPedalBracket(int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY,
        int nHookY, const int* pNotchOffsets, int nNotchCount);
    // The straight pedal form: hook, sloped stroke to the far end, hook back to the line.
    virtual void DrawPedalSlope(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY, int nUpperY);
    // The program-change glyph at x and the vertical position word.
    virtual void DrawProgramChange(int x, int nFineY);

private:
    struct TFontSet;
    // A pen or brush the painter selected, with the one it replaced.
    struct TSavedPen
    {
        CPen* pPrevious;
        std::unique_ptr<CPen> pCreated;
    };
    struct TSavedBrush
    {
        CBrush* pPrevious;
        std::unique_ptr<CBrush> pCreated;
    };

    // Selects a device rectangle (the viewport origin added) as the clip region, and no region
    // again when it goes, on every path out of a spanner's drawing.
    class CSegmentClip
    {
    public:
        CSegmentClip(CScorePainter& painter, int nLeft, int nTop, int nRight, int nBottom);
        ~CSegmentClip();
        CSegmentClip(const CSegmentClip&) = delete;
        CSegmentClip& operator=(const CSegmentClip&) = delete;

    private:
        CScorePainter& m_painter;
    };
    // The dashed continuation of a text spanner in the hidden-state colour, and its word or text
    // when the spanner begins on this line.
    template <typename DrawWord>
    void DrawTextSpanner(int nTextX, int y, int nFlags, bool bLine, int nStartX, int nClipStart, int nClipEnd,
        int nEndX, int nDashSpaces, DrawWord drawWord);
    // One beam or tremolo bar as a parallelogram, clipped to device x [start, end).
    void DrawBarParallelogram(int nLength, int nRise, int nLeftX, int nDeviceClipStart, int nDeviceClipEnd,
        int nTopEdge, int nThickness);

    // Whether a staff has no visible ranges or one containing the page x.
    bool IsStaffVisibleAt(const CStaffLayout& staff, int nPageX) const;
    // The current page's staves while the current staff is one of them; null otherwise.
    const std::vector<CStaffLayout>* CurrentPageStaves() const;
    int BarlineStroke(int x, int nWidth, bool bLineStart, int nPageX);
    void RepeatDots(int x, int nPageX);

    // The entry of a staff selector (0x10000 below, 0x200000 above, else the current staff) and
    // the offset of a selector beyond the page's first or last staff.
    const CStaffLayout& SelectedStaff(
        unsigned nSelector, unsigned nBelow, unsigned nAbove, int* pOffset) const;
    int StaffTopLineY(const CStaffLayout& staff) const { return staff.y; }
    int StaffBottomLineY(const CStaffLayout& staff) const;
    // Makes the staff's cache entry current and returns it; null when it has none.
    const CStaffLayout* SwitchToStaff(CZAVStaff* pStaff);
    const CPageLayout* PageOf(const CZAVPage* pPage) const;
    // Draws a glyph or a text with the font already selected.
    void GlyphOut(int x, int y, BYTE code);
    // Selects the font kind, sets the alignment and draws the glyph; nothing for code 0.
    void MusicGlyph(int x, int y, BYTE code, unsigned nAlign, int nFontKind = 0);
    void TextOutBytes(int x, int y, const char* pszText, int nLength);
    void SetAlign(unsigned nAlign);
    void FillRectangle(int x1, int y1, int x2, int y2);
    void DrawTextAligned(int x, int y, int nFontKind, unsigned nAlign, const CString& text);
    void DrawHeading(int nOffset, const CString& text, bool bTitle);
    // The document's text styles (the defaults without a score).
    const CETextStyleMgr& TextStyles() const;
    // A text in its style's font and colour, hanging down from (x, y).
    void DrawStyledText(int x, int y, const CTextData& text, double fZoom);
    int FontHeightFor(int nKind) const;
    void DeselectFonts();
    // The current staff's spacing (device units), and BeginDraw with a staff spacing.
    int CurrentSpacing() const;
    void BeginStaffDraw(int s);
    void ReadColourTable();

    // Fonts.
    std::vector<std::unique_ptr<TFontSet>> m_fontSets; // most recently used last
    TFontSet* m_pFonts = nullptr;
    CDC* m_pFontDC = nullptr;
    IScoreDocument* m_pDocument = nullptr;
    long m_nFontCreations = 0;

    // Painting pass.
    double m_fScale = 100.0;
    CDC* m_pPaintDC = nullptr;
    bool m_bMonochrome = false;
    bool m_bDeviceOutput = false;
    int m_nThinLineWidth = 1;
    int m_nTypicalSpacing = 0x7FFFFFFF;
    int m_nGapUnit = 457;
    bool m_bColourByVoice = true;
    std::vector<TSavedPen> m_penStack;
    std::vector<TSavedBrush> m_brushStack;
    std::vector<COLORREF> m_textColourStack;
    std::vector<int> m_rasterModeStack;
    COLORREF m_defaultColour = 0;
    std::array<COLORREF, kColourEntries> m_colourTable {};

    // Layout cache.
    int m_nCurrentPage = 0;
    int m_nCurrentStaff = 0;
    CZAVStaff* m_pStaff = nullptr;
    std::map<const CZAVStaff*, std::pair<int, int>> m_staffMap;
    std::map<const CZAVPage*, int> m_pageMap;
    std::vector<CPageLayout> m_pages;
    std::vector<int> m_originStack;
    int m_nOriginX = 0;
    int m_nRunningY = 0;
    int m_nPlaceX = 3600;
    int m_nPlaceY = 3600;
    int m_nRowHeight = 0;
    int m_nRowCount = 0;
    int m_nArrangement = 0;
    int m_nExtentBottom = 0;
    int m_nExtentRight = 0;
};

} // namespace qm
