// CFont: a font described by the 284-byte logical-font record (the Win32 layout with a 256-byte
// face name) and turned into a QFont for the device it draws on. LogFontToQFont and
// QFontToLogFont decide how every text of the program is sized and weighted: heights are pixels
// of the device (the sign is ignored), weights map between the Win32 100..900 scale and Qt's
// 0..99 scale by fixed steps. Texts in fonts of character set 2 are symbol bytes (U+F000 + b),
// in every other font UTF-8.
#pragma once

#include "framework/gdi/gdiobject.h"
#include "framework/gdi/logfont.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QString>

class QPaintDevice;
class QPainter;

namespace qm {

enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2 };
enum : int {
    FW_DONTCARE = 0,
    FW_THIN = 100,
    FW_EXTRALIGHT = 200,
    FW_LIGHT = 300,
    FW_NORMAL = 400,
    FW_MEDIUM = 500,
    FW_SEMIBOLD = 600,
    FW_BOLD = 700,
    FW_EXTRABOLD = 800,
    FW_HEAVY = 900,
};

// The Qt weight of a Win32 weight; -1 for a weight of 0 or less (the QFont keeps its default).
int LogWeightToQtWeight(int nWeight);
// The Win32 weight of a Qt weight.
int QtWeightToLogWeight(int nQtWeight);
// The logical vertical resolution of a device; for no device that of the primary screen (96
// without one).
int FontDeviceDpiY(const QPaintDevice* pDevice);

QFont LogFontToQFont(const LOGFONT& logFont, const QPaintDevice* pDevice);
// The family Qt is asked for a face name: "Geneva", the default drawing font, is "Liberation Sans"
// here; other names are their own family.
QString FontFamilyOnThisSystem(const QString& faceName);
LOGFONT QFontToLogFont(const QFont& font, const QPaintDevice* pDevice);

class CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)
public:
    // The record starts zeroed.
    CFont();

    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
        BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
        BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // Copies the record (its face name is cut to terminate inside it); 0 for a null record.
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    // 0 for a null device.
    BOOL CreateFontFromQFont(const QFont& font, const QPaintDevice* pDevice);
    BOOL GetLogFont(LOGFONT* pLogFont) const;
    const LOGFONT& GetLogFontRecord() const { return m_logFont; }
    static CFont* FromHandle(HGDIOBJ hFont) { return static_cast<CFont*>(hFont); }
    // Copies the record into a buffer of nCount bytes: 1; a buffer too small: 0; no buffer: the
    // record size.
    virtual int GetObject(int nCount, LPVOID lpObject) const;
    // ANSI_VAR_FONT and DEFAULT_GUI_FONT: "Arial", height -10.
    BOOL CreateStockObject(int nIndex) override;

    bool IsSymbolFont() const { return m_logFont.lfCharSet == SYMBOL_CHARSET; }
    // The QFont of the record for a device (kept for the last device resolution asked for).
    const QFont& GetQFont(const QPaintDevice* pDevice) const;
    void SelectIntoPainter(QPainter* pPainter) const;
    // The first nLength bytes of a text (no further than its terminating zero) as characters of
    // this font.
    QString DecodeText(const char* lpszText, int nLength) const;
    // Width in pixels of nLength bytes with the font on the painter's device.
    int TextWidth(QPainter* pPainter, const char* lpszText, int nLength) const;
    int TextWidth(const QPaintDevice* pDevice, const QString& text) const;
    // How many leading characters of the text fit into nWidth pixels.
    int CharsThatFit(QPainter* pPainter, const char* lpszText, int nCount, int nWidth) const;
    int CharsThatFit(const QPaintDevice* pDevice, const QString& text, int nWidth) const;
    // The glyphs of a text of a symbol font on a device, laid out once and kept: drawing them
    // skips the text shaping that dominates drawing a page of music glyphs. Null for other fonts
    // and for a text the font lacks a glyph of (drawing it as text lets a fallback font serve).
    const QGlyphRun* SymbolGlyphRun(const QPaintDevice* pDevice, const QString& text) const;

private:
    void Changed();

    LOGFONT m_logFont;
    mutable QFont m_cachedFont;
    mutable int m_nCachedDpi = -1;
    // Glyph runs of m_cachedFont (an empty run marks a text that cannot be one).
    mutable QHash<QString, QGlyphRun> m_glyphRuns;
};

} // namespace qm
