// CScorePainter: draws laid-out score symbols. This build holds what the chunks call: the laid-out
// staff that drawing refers to and the drawing primitives of notes, stems and rests, which do
// nothing here; the page layout's painter draws them.
#pragma once

namespace qm {

class CString;
class CZAVStaff;
struct TArticulations;

class CScorePainter
{
public:
    CScorePainter() = default;
    virtual ~CScorePainter() = default;
    CScorePainter(const CScorePainter&) = delete;
    CScorePainter& operator=(const CScorePainter&) = delete;

    // Makes a laid-out staff current for drawing; returns the previous one.
    virtual CZAVStaff* SetStaff(CZAVStaff* pStaff);
    CZAVStaff* GetStaff() const { return m_pStaff; }

    // Colour flags: 1 selected, 0x10 hidden.
    virtual void PushObjectColor(int /*nFlags*/, int /*nVoice*/, unsigned /*colour*/) { }
    virtual void PopColors(int /*nCount*/) { }
    // Whether tablature stems and rests are suppressed even with drawing flag 8.
    virtual bool IsSuppressingTablature() const { return false; }

    // x in page units; codes are staff position codes; side 1 left of the stem, 0 right.
    virtual void DrawNoteHead(int /*x*/, int /*nDurationCode*/, int /*nCode*/, int /*nSide*/, int /*nShape*/)
    {
    }
    virtual void DrawGraceNoteHead(int /*x*/, int /*nCode*/, int /*nSide*/) { }
    virtual void DrawAccidental(int /*x*/, int /*nCode*/, int /*nFlags*/) { }
    virtual void DrawGraceAccidental(int /*x*/, int /*nCode*/, int /*nFlags*/) { }
    virtual void DrawStem(int /*x*/, int /*nDurationCode*/, int /*nLowestCode*/, int /*nHighestCode*/,
        int /*nHeight*/, int /*nGraceKind*/, int /*nTremoloStrokes*/)
    {
    }
    // nCount positions, each with nDots dots.
    virtual void DrawDots(int /*x*/, int /*nDots*/, int /*nCount*/, const int* /*pPositions*/) { }
    virtual void DrawArticulations(int /*x*/, int /*nTopCode*/, int /*nBottomCode*/,
        const TArticulations* /*pArticulations*/, int /*nFermata*/)
    {
    }
    // Ledger lines at x for the heads left and right of a stem (their lowest and highest codes
    // without staff bits; 0x7FFFFFFF and 0 when a side has none); head kind 0 ordinary, 1 grace,
    // 2 whole or double whole; the staff's bottom and top line codes.
    virtual void DrawLedgerLines(int /*x*/, int /*nLeftMin*/, int /*nLeftMax*/, int /*nRightMin*/,
        int /*nRightMax*/, int /*nHeadKind*/, int /*nBottomLine*/, int /*nTopLine*/)
    {
    }
    virtual void DrawRest(int /*x*/, int /*nDurationCode*/, int /*nBaseCode*/) { }
    virtual void DrawTabRest(int /*x*/, int /*nDurationCode*/, int /*nDots*/, bool /*bUpperVoice*/) { }
    // Whether any of the horizontal span (page units, relative to the current staff) lies in the
    // area being drawn.
    virtual bool IsSpanVisible(int /*nLeft*/, int /*nRight*/) const { return true; }
    // The dot unit of the current laid-out staff (page units).
    virtual int GetDotUnit() const { return 0; }
    // The staff lines of one measure over its width, the hidden ones left out, with the
    // selection or warning background and the repeat-last-measure symbol when asked.
    virtual void DrawMeasureStaffLines(int /*nLineCount*/, int /*nBottomLineStep*/, unsigned /*hiddenLines*/,
        int /*nWidth*/, bool /*bRepeatLast*/, bool /*bSelectionBackground*/, bool /*bWarningBackground*/,
        int /*nExtra*/)
    {
    }
    // A bar count of a multi-measure rest centred at x above the staff.
    virtual void DrawMultiRestCount(int /*x*/, const char* /*pszText*/) { }
    // A lyric syllable centred at x on a verse's line below the lyric base (offset in eighths of a
    // line), and the text repeated from x1 to x2 on that line (snapped to whole repeats with bSnap).
    virtual void DrawLyric(
        int /*x*/, int /*nLyricBase*/, int /*nVerse*/, int /*nOffset*/, const CString& /*text*/)
    {
    }
    virtual void DrawLyricExtension(int /*x1*/, int /*x2*/, int /*nLyricBase*/, int /*nVerse*/,
        int /*nOffset*/, const CString& /*text*/, bool /*bSnap*/)
    {
    }

    // A barline of the kind (already resolved for a line start or end) at x.
    virtual void DrawBarline(int /*x*/, int /*nKind*/, bool /*bLineStart*/, bool /*bLineEnd*/) { }
    // The number of the bar starting at x; numbers below 1 draw nothing.
    virtual void DrawBarNumber(int /*x*/, int /*nNumber*/) { }
    // The opening bracket of the endings in the mask (none at a line end) and the closing hook
    // when bEndingCloses (none at a line start).
    virtual void DrawBarlineExtras(
        int /*x*/, bool /*bLineStart*/, bool /*bLineEnd*/, unsigned /*endingMask*/, bool /*bEndingCloses*/)
    {
    }
    // The glyph of the clef kind with its line at the staff position.
    virtual void DrawClefSign(int /*nKind*/, int /*x*/, int /*nPosition*/, bool /*bSmall*/) { }
    // A tablature string's pitch name at the staff position of its line.
    virtual void DrawClefTuning(int /*x*/, int /*nPosition*/, const char* /*pszName*/) { }
    // Naturals at their positions, then the signature's accidentals of the kind at theirs.
    virtual void DrawKeySignature(int /*x*/, int /*nKind*/, int /*nNaturalCount*/, const int* /*pNaturals*/,
        int /*nCount*/, const int* /*pPositions*/)
    {
    }
    // Denominator 0: the symbol form of the numerator.
    virtual void DrawTimeSignature(int /*x*/, int /*nNumerator*/, int /*nDenominator*/, bool /*bAbove*/) { }
    // A jump mark of the kind at x and the vertical position word.
    virtual void DrawJump(int /*x*/, int /*nFineY*/, int /*nKind*/) { }
    // An arpeggio line at x from the top position word down to the bottom one, with an arrowhead at
    // its lower end when asked.
    virtual void DrawArpeggio(int /*x*/, int /*nTopWord*/, int /*nBottomWord*/, bool /*bArrow*/) { }
    // The breath mark at x and the vertical position word.
    virtual void DrawBreath(int /*x*/, int /*nFineY*/) { }
    // A dynamics glyph text of the kind (music font), or a custom text in its place.
    virtual void DrawDynamicSymbol(int /*x*/, int /*nFineY*/, int /*nKind*/, const char* /*pszGlyphs*/) { }
    virtual void DrawDynamicSymbolText(int /*x*/, int /*nFineY*/, const char* /*pszText*/) { }
    virtual void DrawExpression(int /*x*/, int /*nFineY*/, const char* /*pszText*/) { }
    // A metronome mark: the beat unit (note value, dots) = beats per minute.
    virtual void DrawTempoMarkChunk(
        int /*x*/, int /*nFineY*/, int /*nNoteValue*/, int /*nDots*/, int /*nBpm*/)
    {
    }
    // A tempo word of the kind, or a custom text in its place.
    virtual void DrawTempoSymbol(int /*x*/, int /*nFineY*/, int /*nKind*/, const char* /*pszWord*/) { }
    virtual void DrawTempoSymbolText(int /*x*/, int /*nFineY*/, const char* /*pszText*/) { }

    // --- Beams, tuplets, tablature chords and note lines ----------------------------------------------
    // Recorded by test painters; the page layout's painter draws them. Heights are fine positions
    // (staff position code x 256).
    // nCount beams of the beam line through (nLeftX, nFirstBar) rising nRise over nLength, clipped
    // to [nClipStart, nClipEnd]; stacked upward from the line for stems down.
    virtual void DrawBeam(int /*nCount*/, int /*nLength*/, int /*nRise*/, int /*nLeftX*/, int /*nClipStart*/,
        int /*nClipEnd*/, int /*nFirstBar*/, bool /*bStackUpward*/, bool /*bSmall*/)
    {
    }
    // Shape 0 and 1 brackets, 2 a curve, other kinds only the number.
    virtual void DrawTuplet(int /*nStartX*/, int /*nStartY*/, int /*nClipStart*/, int /*nClipEnd*/,
        int /*nEndX*/, int /*nEndY*/, const char* /*pszText*/, int /*nShape*/, bool /*bSmall*/,
        bool /*bFlip*/)
    {
    }
    virtual void DrawTabStem(int /*x*/, int /*nDurationCode*/, int /*nDots*/, bool /*bAbove*/) { }
    virtual void DrawTabFret(int /*x*/, int /*nStringPosition*/, int /*nFret*/) { }
    virtual void DrawTabNoteBox(int /*x0*/, int /*nY0*/, int /*x1*/, int /*nY1*/) { }
    virtual void DrawNoteLine(int /*x0*/, int /*nY0*/, int /*x1*/, int /*nY1*/, bool /*bDashed*/,
        int /*nVoice*/, int /*nHighlight*/)
    {
    }
    // --- end of beams, tuplets, tablature chords and note lines --------------------------------------
    // --- Spanners: arcs, glissandi, tremolo bars, line spanners -------------------------------------
    // Drawn by the page painter; here they draw nothing. x in page units from the staff's left edge,
    // y fine positions; each piece of a spanner draws its share of the whole, clipped to
    // [nClipStart, nClipEnd].
    // A cubic curve through four points (x, y pairs: start, two control points, end).
    virtual void DrawArc(const int* /*pPoints*/, int /*nClipStart*/, int /*nClipEnd*/) { }
    // A straight glissando line.
    virtual void DrawGliss(
        int /*x0*/, int /*y0*/, int /*x1*/, int /*y1*/, int /*nClipStart*/, int /*nClipEnd*/)
    {
    }
    // Strokes between two tremolo stems: rise is the second end's y less the first's.
    virtual void DrawLongTremolo(int /*nStrokes*/, int /*nLength*/, int /*nRise*/, int /*nLeftX*/,
        int /*nClipStart*/, int /*nClipEnd*/, int /*nFirstY*/, bool /*bStackUpward*/)
    {
    }
    // A wedge from nStartX to nEndX; bOpening: open at the end; the open end's two legs at y1, y2.
    virtual void DrawHairpin(int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/,
        bool /*bOpening*/, int /*y1*/, int /*y2*/)
    {
    }
    // The standard word of a crescendo (bCrescendo) or decrescendo, or a text in its place, with a
    // dashed continuation line when bLine.
    virtual void DrawCrescendo(int /*nTextX*/, int /*y*/, bool /*bCrescendo*/, int /*nFlags*/, bool /*bLine*/,
        int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/)
    {
    }
    virtual void DrawCrescendoText(int /*nTextX*/, int /*y*/, const char* /*pszText*/, int /*nFlags*/,
        bool /*bLine*/, int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/)
    {
    }
    // The word of a tempo change kind (3 accel., 4 decel., 9 rit.), or a text in its place.
    virtual void DrawAccelerando(int /*nTextX*/, int /*y*/, int /*nKind*/, int /*nFlags*/, bool /*bLine*/,
        int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/)
    {
    }
    virtual void DrawAccelerandoText(int /*nTextX*/, int /*y*/, const char* /*pszText*/, int /*nFlags*/,
        bool /*bLine*/, int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/)
    {
    }
    // "8va" (bAlto) or "8vb" on the first piece, a dashed line and the end hook.
    virtual void DrawOctavaLine(bool /*bFirst*/, int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/,
        int /*nEndX*/, bool /*bAlto*/, int /*y*/)
    {
    }
    // The dashed continuation of a text spanner from nStartX to nEndX at y, with a hook at the end
    // reaching to nHookY.
    virtual void DrawDashedExtension(int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/,
        int /*y*/, int /*nHookY*/, int /*nDashOffset*/)
    {
    }
    // The trill sign and accidental on the first piece, then the wavy line.
    virtual void DrawTrill(bool /*bFirst*/, int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/,
        int /*nEndX*/, int /*y*/, int /*nAccidental*/)
    {
    }
    // The value of a tempo rubato mark.
    virtual void DrawTempoRubato(int /*x*/, int /*y*/, int /*nRubato*/) { }
    // --- End of the spanner block -------------------------------------------------------------------
    // --- Pedals and program changes: no-ops here; painters that draw them override these. ------
    // A pedal mark: the glyph of the pedal kind at x and the vertical position word.
    virtual void DrawPedal(int /*x*/, int /*nFineY*/, int /*nKind*/) { }
    // A notched pedal bracket from start x to end x, drawn within the clip range: hooks from the
    // line's position word up to the hook tops' word, and one notch at each offset (x relative to
    // the clip start).
    virtual void DrawPedalBracket(int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/,
        int /*nLineY*/, int /*nHookY*/, const int* /*pNotchOffsets*/, int /*nNotchCount*/)
    {
    }
    // The straight pedal form: hook, sloped stroke to the far end, hook back to the line.
    virtual void DrawPedalSlope(
        int /*nStartX*/, int /*nClipStart*/, int /*nClipEnd*/, int /*nEndX*/, int /*nLineY*/, int /*nUpperY*/)
    {
    }
    // The program-change glyph at x and the vertical position word.
    virtual void DrawProgramChange(int /*x*/, int /*nFineY*/) { }

private:
    CZAVStaff* m_pStaff = nullptr;
};

} // namespace qm
