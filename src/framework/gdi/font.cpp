/*
 * Turns a logical-font record into QFonts and measures text with them. The free functions convert
 * heights, weights and names; CFont keeps one record and derives the rest from it on demand. The
 * create calls that rewrite the record end in Changed, which drops the derived font and glyph
 * runs, and GetQFont rebuilds the font when the resolution asked for is not the kept one.
 * Measuring, painter selection and glyph runs all go through GetQFont, and byte texts pass
 * DecodeText first.
 */
#include "framework/gdi/font.h"

#include "framework/core/textfield.h"
#include "framework/gdi/symbolchars.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// Pixel heights beyond this are taken as this: a bogus record must not make the font engine
// render glyphs of absurd size.
constexpr double kFontMaxPixelHeight = 16384.0;

// Copies the UTF-8 face name into the record, cut at a character boundary so that at most 255
// bytes and the terminating zero fit.
void FontCopyFaceName(LOGFONT& logFont, const char* lpszFace)
{
    CopyToTextField(logFont.lfFaceName, sizeof(logFont.lfFaceName), lpszFace);
}

} // namespace

IMPLEMENT_DYNAMIC(CFont, CGdiObject)

int LogWeightToQtWeight(int nWeight)
{
    if (nWeight <= 0)
        return -1;
    static const struct
    {
        int nUpTo;
        int nQtWeight;
    } kSteps[] = { { 100, 0 }, { 200, 12 }, { 300, 25 }, { 400, 50 }, { 500, 57 }, { 600, 63 }, { 700, 75 },
        { 800, 81 }, { 900, 87 } };
    // The first step not below the weight wins, so weights in between round up: 400 gives 50, but
    // 450 gives 57.
    for (const auto& step : kSteps) {
        if (nWeight <= step.nUpTo)
            return step.nQtWeight;
    }
    // Above 900 the scale goes on in tens up to Qt's 99: 950 gives 94, 2000 gives 99.
    return std::min((nWeight - 1) / 10, 99);
}

int QtWeightToLogWeight(int nQtWeight)
{
    if (nQtWeight < 0)
        return 0;
    static const struct
    {
        int nUpTo;
        int nWeight;
    } kSteps[] = { { 0, 100 }, { 12, 200 }, { 25, 300 }, { 50, 400 }, { 57, 500 }, { 63, 600 }, { 75, 700 },
        { 81, 800 }, { 87, 900 } };
    // Rounds up as well, so the nine table weights survive a trip both ways (75, 700, 75), while a
    // Qt weight of 60 becomes 600 and comes back as 63.
    for (const auto& step : kSteps) {
        if (nQtWeight <= step.nUpTo)
            return step.nWeight;
    }
    return (nQtWeight + 1) * 10;
}

int FontDeviceDpiY(const QPaintDevice* pDevice)
{
    if (pDevice && pDevice->logicalDpiY() > 0)
        return pDevice->logicalDpiY();
    // Screens exist only under a QGuiApplication; with a plain QCoreApplication, or no application
    // yet, the fixed value below is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* pScreen = QGuiApplication::primaryScreen())
            return qRound(pScreen->logicalDotsPerInchY());
    }
    return 96;
}

QString FontFamilyOnThisSystem(const QString& faceName)
{
    // Face names the program's drawing code and files use that Linux does not have, each with the
    // installed family of the same metrics class, so that text measures the same on every set-up.
    static const struct
    {
        const char* pszFaceName;
        const char* pszFamily;
    } kSubstitutes[] = { { "Geneva", "Liberation Sans" } };
    for (const auto& substitute : kSubstitutes) {
        if (faceName.compare(QLatin1String(substitute.pszFaceName), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(substitute.pszFamily);
    }
    return faceName;
}

QFont LogFontToQFont(const LOGFONT& logFont, const QPaintDevice* pDevice)
{
    QFont font;
    // The length is bounded by the array because a record from elsewhere may fill all of it
    // without a terminating zero.
    font.setFamily(FontFamilyOnThisSystem(
        QString::fromUtf8(logFont.lfFaceName, int(strnlen(logFont.lfFaceName, LF_FACESIZE)))));
    const int qtWeight = LogWeightToQtWeight(logFont.lfWeight);
    if (qtWeight >= 0)
        font.setWeight(qtWeight);
    // Converted to double before the sign is dropped, since the most negative LONG has no positive
    // counterpart. A height of -16 at 96 dpi gives 16 * 72 / 96 = 12 points.
    const double pixels = std::min(std::abs(double(logFont.lfHeight)), kFontMaxPixelHeight);
    // A height of 0 asks for the default size.
    if (pixels > 0)
        font.setPointSizeF(pixels * 72.0 / FontDeviceDpiY(pDevice));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    return font;
}

LOGFONT QFontToLogFont(const QFont& font, const QPaintDevice* pDevice)
{
    LOGFONT logFont;
    // Fields that a QFont does not supply here, such as width, escapement and character set, stay
    // 0.
    std::memset(&logFont, 0, sizeof(logFont));
    FontCopyFaceName(logFont, font.family().toUtf8().constData());
    logFont.lfWeight = QtWeightToLogWeight(font.weight());
    const int dpi = FontDeviceDpiY(pDevice);
    // A QFont sized in pixels reports a point size of -1; its pixel size is then taken as it is,
    // without the resolution.
    const double pixels
        = font.pointSizeF() > 0 ? dpi * font.pointSizeF() / 72.0 : double(std::max(font.pixelSize(), 0));
    // The cap comes before the cast, so the value fits a LONG. The cast drops the fraction: 11
    // points at 96 dpi are 14.67 pixels, stored as -14, which LogFontToQFont reads back as 10.5
    // points.
    logFont.lfHeight = -std::abs(LONG(std::min(pixels, kFontMaxPixelHeight)));
    logFont.lfItalic = font.italic() ? 1 : 0;
    logFont.lfUnderline = font.underline() ? 1 : 0;
    logFont.lfStrikeOut = font.strikeOut() ? 1 : 0;
    return logFont;
}

// --- CFont ---------------------------------------------------------------------------------------

CFont::CFont()
{
    std::memset(&m_logFont, 0, sizeof(m_logFont));
}

// Must follow every rewrite of m_logFont: without it GetQFont would go on returning the font of
// the old record. The resolution -1 matches no real device, so the next GetQFont builds anew.
// Setting the handle also makes the object count as created again after a DeleteObject.
void CFont::Changed()
{
    m_nCachedDpi = -1;
    m_glyphRuns.clear();
    SetHandleToSelf();
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
    BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    m_logFont.lfHeight = nHeight;
    m_logFont.lfWidth = nWidth;
    m_logFont.lfEscapement = nEscapement;
    m_logFont.lfOrientation = nOrientation;
    m_logFont.lfWeight = nWeight;
    m_logFont.lfItalic = bItalic;
    m_logFont.lfUnderline = bUnderline;
    m_logFont.lfStrikeOut = cStrikeOut;
    m_logFont.lfCharSet = nCharSet;
    m_logFont.lfOutPrecision = nOutPrecision;
    m_logFont.lfClipPrecision = nClipPrecision;
    m_logFont.lfQuality = nQuality;
    m_logFont.lfPitchAndFamily = nPitchAndFamily;
    FontCopyFaceName(m_logFont, lpszFacename);
    Changed();
    return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    if (!lpLogFont)
        return FALSE;
    std::memcpy(&m_logFont, lpLogFont, sizeof(m_logFont));
    // The copied name may use all its bytes; the last one is given up so that later readers find
    // an end.
    m_logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    Changed();
    return TRUE;
}

BOOL CFont::CreateFontFromQFont(const QFont& font, const QPaintDevice* pDevice)
{
    if (!pDevice)
        return FALSE;
    // The new record has character set 0, so an object that held a symbol font decodes its texts
    // as UTF-8 from here on.
    m_logFont = QFontToLogFont(font, pDevice);
    Changed();
    return TRUE;
}

BOOL CFont::GetLogFont(LOGFONT* pLogFont) const
{
    if (!pLogFont)
        return FALSE;
    std::memcpy(pLogFont, &m_logFont, sizeof(m_logFont));
    return TRUE;
}

int CFont::GetObject(int nCount, LPVOID lpObject) const
{
    // Tested before the size, so a caller can ask for the record size with any nCount.
    if (!lpObject)
        return int(sizeof(LOGFONT));
    if (nCount < int(sizeof(LOGFONT)))
        return 0;
    std::memcpy(lpObject, &m_logFont, sizeof(m_logFont));
    return 1;
}

BOOL CFont::CreateStockObject(int nIndex)
{
    if (nIndex != ANSI_VAR_FONT && nIndex != DEFAULT_GUI_FONT)
        return FALSE;
    std::memset(&m_logFont, 0, sizeof(m_logFont));
    m_logFont.lfHeight = -10;
    FontCopyFaceName(m_logFont, "Arial");
    Changed();
    return TRUE;
}

// The result refers to m_cachedFont: a later call for another resolution changes the font behind
// the reference. Only the resolution is compared, so devices that share one share the font, and
// switching between a screen and a printer rebuilds it each time.
const QFont& CFont::GetQFont(const QPaintDevice* pDevice) const
{
    const int dpi = FontDeviceDpiY(pDevice);
    if (dpi != m_nCachedDpi) {
        m_cachedFont = LogFontToQFont(m_logFont, pDevice);
        m_nCachedDpi = dpi;
        m_glyphRuns.clear();
    }
    return m_cachedFont;
}

namespace {

// Glyphs up to this height come from the glyph cache of the paint engine.
constexpr qreal kGlyphRunMaxPixels = 64.0;

} // namespace

const QGlyphRun* CFont::SymbolGlyphRun(const QPaintDevice* pDevice, const QString& text) const
{
    if (!IsSymbolFont() || text.isEmpty())
        return nullptr;
    // Must come before the lookup below: it sets m_nCachedDpi and empties m_glyphRuns if the
    // resolution has changed, so that no run laid out for another device is found.
    const QFont& font = GetQFont(pDevice);
    // Large glyphs are drawn as outlines either way, and a run of its own font draws them slower.
    if (font.pointSizeF() * m_nCachedDpi / 72.0 > kGlyphRunMaxPixels)
        return nullptr;
    auto it = m_glyphRuns.constFind(text);
    if (it == m_glyphRuns.constEnd()) {
        QGlyphRun run;
        QRawFont raw = QRawFont::fromFont(font);
        // The raw font is made at the default resolution; the text is drawn at the device's.
        const qreal pixels = font.pointSizeF() * m_nCachedDpi / 72.0;
        if (raw.isValid() && pixels > 0 && std::abs(raw.pixelSize() - pixels) > 1e-3)
            raw.setPixelSize(pixels);
        // An invalid raw font yields no glyphs; as the text is not empty here, the size test below
        // then fails.
        const QVector<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QVector<quint32>();
        // Glyph index 0 is the font's missing glyph. One glyph for each character is required too,
        // so that nothing of the text is dropped.
        const bool bComplete = glyphs.size() == text.size()
            && std::none_of(glyphs.begin(), glyphs.end(), [](quint32 glyph) { return glyph == 0; });
        if (bComplete) {
            const QVector<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            QVector<QPointF> positions;
            positions.reserve(glyphs.size());
            // Each glyph starts where the advances before it end: advances of 10, 12 and 8 give
            // positions 0, 10 and 22.
            QPointF pen;
            for (const QPointF& advance : advances) {
                positions.append(pen);
                pen += advance;
            }
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
        }
        // An empty run is stored as well, so a text that failed is not tried again at each
        // drawing.
        it = m_glyphRuns.insert(text, run);
    }
    // The pointer leads into m_glyphRuns and is for immediate use: Changed, or a GetQFont for
    // another resolution, destroys the run.
    return it->isEmpty() ? nullptr : &*it;
}

void CFont::SelectIntoPainter(QPainter* pPainter) const
{
    if (pPainter)
        pPainter->setFont(GetQFont(pPainter->device()));
}

QString CFont::DecodeText(const char* lpszText, int nLength) const
{
    // A negative length has to stop here, as the cast to size_t below would make it huge. It does
    // not mean "up to the terminating zero": -1 gives an empty string.
    if (!lpszText || nLength <= 0)
        return QString();
    const int length = int(strnlen(lpszText, std::size_t(nLength)));
    return IsSymbolFont() ? SymbolBytesToString(lpszText, length) : QString::fromUtf8(lpszText, length);
}

int CFont::TextWidth(const QPaintDevice* pDevice, const QString& text) const
{
    if (text.isEmpty())
        return 0;
    const QFont& font = GetQFont(pDevice);
    // Metrics are taken for the same device as the font, so that widths come out in that device's
    // pixels; without a device both follow the default resolution.
    const QFontMetrics metrics = pDevice ? QFontMetrics(font, pDevice) : QFontMetrics(font);
    return metrics.horizontalAdvance(text);
}

int CFont::TextWidth(QPainter* pPainter, const char* lpszText, int nLength) const
{
    return TextWidth(pPainter ? pPainter->device() : nullptr, DecodeText(lpszText, nLength));
}

int CFont::CharsThatFit(const QPaintDevice* pDevice, const QString& text, int nWidth) const
{
    const int count = text.size();
    if (count <= 0)
        return 0;
    const QFont& font = GetQFont(pDevice);
    const QFontMetrics metrics = pDevice ? QFontMetrics(font, pDevice) : QFontMetrics(font);
    if (metrics.horizontalAdvance(text) <= nWidth)
        return count;
    // Prefix widths grow with the prefix: the longest prefix that fits, found by halving.
    int fits = 0;
    int exceeds = count;
    // The prefix of length fits is within nWidth and that of length exceeds is not; the loop ends
    // when they are neighbours. With 5 characters of 10 pixels and a width of 34, the middles 2, 3
    // and 4 are tried and 3 is returned. If not even one character fits, the result is 0.
    while (exceeds - fits > 1) {
        const int middle = fits + (exceeds - fits) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) > nWidth)
            exceeds = middle;
        else
            fits = middle;
    }
    return fits;
}

// The result counts decoded characters, not bytes: in UTF-8 text a two-byte letter counts once, so
// it is no offset into lpszText.
int CFont::CharsThatFit(QPainter* pPainter, const char* lpszText, int nCount, int nWidth) const
{
    return CharsThatFit(pPainter ? pPainter->device() : nullptr, DecodeText(lpszText, nCount), nWidth);
}

} // namespace qm
