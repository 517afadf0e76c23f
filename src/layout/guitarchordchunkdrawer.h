// CGuitarChordChunkDrawer: draws a chord symbol's fretboard diagram (nut, frets, strings, finger
// dots, open and muted strings, barres, the first fret's label) and its name straight onto a
// device context. Built on the stack for one drawing; every element selects its own pen and brush
// and puts the context's back afterwards. Lengths follow the painter's scale and the diagram size
// in percent.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "framework/gdi/logfont.h"
#include "score/symbols/guitarchordchunk.h"

#include <memory>

namespace qm {

class CDC;
class CFont;
class CScorePainter;

// A font made from a record at another height, selected with its colour, alignment and a
// transparent background for the object's lifetime; all of it is put back when it goes.
class CChordNameFont
{
public:
    CChordNameFont(CDC* pDC, int nHeight, const LOGFONT& font, UINT nAlignment, COLORREF colour);
    ~CChordNameFont();
    CChordNameFont(const CChordNameFont&) = delete;
    CChordNameFont& operator=(const CChordNameFont&) = delete;

    bool IsSelected() const { return m_bSelected; }

private:
    CDC* m_pDC;
    std::unique_ptr<CFont> m_pFont;
    CFont* m_pPreviousFont = nullptr;
    bool m_bSelected = false;
    UINT m_nPreviousAlignment = 0;
    COLORREF m_previousColour = 0;
    int m_nPreviousMode = 0;
};

class CGuitarChordChunkDrawer
{
public:
    // Device units are the scale times this many per centimetre of the diagram's lengths.
    static constexpr double kUnitsPerCentimetre = 28.346456692913385;

    // The drawer works on the chunk's own diagram record: string and fret counts of 0 become 6 and
    // 5 in it when it draws, so the record (and a later save) keeps the counts the page shows.
    // This is no edit: every reader already takes 0 as 6 and 5, so no undo step is recorded.
    CGuitarChordChunkDrawer(
        TGuitarChordData& diagram, const CString& name, const LOGFONT& nameFont, COLORREF nameColour);
    virtual ~CGuitarChordChunkDrawer();
    CGuitarChordChunkDrawer(const CGuitarChordChunkDrawer&) = delete;
    CGuitarChordChunkDrawer& operator=(const CGuitarChordChunkDrawer&) = delete;

    // x is the diagram's centre, y the device y of its bottom fret line; mode 0 draws diagram and
    // name, 1 the diagram only, 2 the name only. With a painter the name goes through its chord
    // fonts. The string x and fret-line y arrays are filled when given (one entry per string and
    // per fret line).
    void Draw(CDC* pDC, CScorePainter* pPainter, int x, int y, int nDiagramScale, double fZoom, int* pStringX,
        int* pFretY, COLORREF gridColour, COLORREF dotColour, int nFlags, int nMode);

    void DrawGrid(int* pStringX, int* pFretY);
    // A filled band nThickness high above y when thicker than 1, else a line.
    void DrawGridLine(int x0, int y, int x1, int nThickness);
    void DrawFingerDot(int nString, int nFret);
    void DrawOpenString(int nString);
    void DrawMutedString(int nString);
    // A barre arc from the first string to the last (at most the diagram's last) over the fret.
    void DrawBarre(int nFirst, int nLast, int nFret);
    // "<n>fr." right of the nut when the first fret shown is above 1.
    void DrawFretLabel();
    // Placement 0 above the nut, 1 four fret spacings below it; style 0 or 1 of the painter's chord
    // fonts.
    void DrawName(CScorePainter* pPainter, int nPlacement, int nStyle);
    int ScaleUp(double v) const;

    const TGuitarChordData& GetDiagram() const { return *m_pDiagram; }
    int GetStringCount() const { return m_pDiagram->stringsAndFrets >> 4; }
    int GetFretCount() const { return m_pDiagram->stringsAndFrets & 0x0F; }
    int GetStringSpacing() const;
    int GetFretSpacing() const;
    int GetOriginX() const { return m_nOriginX; }
    int GetOriginY() const { return m_nOriginY; }
    COLORREF GetTextColour() const { return m_textColour; }

private:
    double Z() const { return m_fZoom * kUnitsPerCentimetre; }
    int PenWidth() const;
    int DotRadius() const;
    int MarkerHeight() const;
    // The x of a string's marker centre.
    int MarkerX(int nString) const;

    TGuitarChordData* m_pDiagram;
    CString m_name;
    LOGFONT m_nameFont;
    COLORREF m_nameColour;
    CDC* m_pDC = nullptr;
    double m_fZoom = 1.0;
    int m_nDiagramScale = 100;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    COLORREF m_gridColour = 0;
    COLORREF m_dotColour = 0;
    COLORREF m_textColour = 0;
};

} // namespace qm
