/*
 * Gives score drawing its fonts, its colours and balanced changes to a device context. BeginPaint
 * opens a pass: it reloads the colours and drops the fonts, so BeginDraw must name a context and
 * size key before SelectFont can create or reuse a font. Object flags and voice become a colour in
 * GetDrawColor, which PushObjectColor puts on the pen, brush and text-colour stacks for PopColors
 * to undo. The stacks work on the pass's context, while fonts go to the one last given to
 * BeginDraw. After EndPaint, pushes and pops do nothing.
 */
#include "layout/scorepainter.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/gdi/symbolchars.h"
#include "layout/zavstaff.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"
#include "settings/propertymap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qm {

namespace {

// Font sets kept for different size keys; a page uses a handful (staff, tempo, tablature, page
// number sizes), more only while zooming.
constexpr std::size_t kMaxFontSets = 8;
// A font taller than this draws nothing (a typical spacing without staves is the largest int).
constexpr std::int64_t kMaxFontHeight = 1 << 20;

// Colour settings: the default colour, then entries 0..17 of the colour table.
constexpr DWORD kDefaultColourSetting = 1552;
// The position is the table index GetDrawColor uses, so the ids must keep this uneven order: entry
// 12, the paper colour, comes from setting 1566 and not 1567.
constexpr DWORD kColourSettings[CScorePainter::kColourEntries] = { 1554, 1555, 1556, 1557, 1558, 1559, 1560,
    1562, 1563, 1564, 1565, 1567, 1566, 1561, 1553, 1568, 1569, 1570 };
// What the settings hold on a fresh installation, for painters used without the program's settings.
constexpr COLORREF kColourDefaults[CScorePainter::kColourEntries]
    = { 0x000000, 0x0000CC, 0x00CC00, 0xCC0000, 0x999999, 0x999999, 0x9999FF, 0x99FF99, 0xFF9999, 0x6DA4F4,
          0x1FCD63, 0xFF008E, 0xFFFFFF, 0xC0FFFF, 0xCCFFFF, 0xF9EDD7, 0x86C888, 0xA44142 };

struct TFontRow
{
    const char* pszFace; // null: the face property
    BYTE charset;
    int bold; // 0 no, 1 yes, other: the property of that id
    int italic;
    int underline;
};

// Face, charset, bold, italic and underline of each font kind; property ids where the document
// decides.
constexpr TFontRow kFontRows[CScorePainter::kFontKinds] = {
    { "Tavenu12", 2, 0, 0, 0 },
    { "Tavenu12", 2, 0, 0, 0 },
    { "Times New Roman", 1, 1, 1, 0 },
    { "Times New Roman", 1, 1, 1, 0 },
    { nullptr, 1, 8294, 8295, 8296 },
    { "Arial", 1, 1, 0, 0 },
    { nullptr, 1, 8281, 8282, 8283 },
    { nullptr, 1, 8257, 8258, 8259 },
    { nullptr, 1, 8263, 8264, 8265 },
    { nullptr, 1, 8269, 8270, 8271 },
    { nullptr, 1, 8275, 8276, 8277 },
    { nullptr, 1, 8287, 8288, 8289 },
    { "Arial", 1, 0, 0, 0 },
    { "Arial", 1, 1, 0, 0 },
    { "Arial", 1, 0, 0, 0 },
    { nullptr, 1, 1, 1, 0 },
    { nullptr, 1, 8200, 8198, 0 },
    { "Tavenu12", 2, 8200, 8198, 0 },
    { nullptr, 1, 8200, 8198, 0 },
    { "Tavenu12", 2, 8200, 8198, 0 },
    { "Arial", 1, 1, 1, 0 },
};
// The face property of the kinds that take their face from the document.
constexpr DWORD kFaceProperties[CScorePainter::kFontKinds]
    = { 0, 0, 0, 0, 8293, 0, 8280, 8256, 8262, 8268, 8274, 8286, 0, 0, 0, 8213, 8197, 0, 8197, 0, 0 };

} // namespace

unsigned short MusicFontChar(unsigned char code)
{
    return SymbolByteToChar(code).unicode();
}

// The fonts of one size key. A slot stays null until SelectFont first needs that kind; c is
// derived from scale and so is not part of the key.
struct CScorePainter::TFontSet
{
    CDC* pDC = nullptr;
    int s = -1;
    int t = -1;
    int c = -1;
    double scale = -1;
    std::array<std::unique_ptr<CFont>, kFontKinds> fonts;
    std::array<int, kFontKinds> heights {};
};

// The score's text styles are read through the document (see TextStyles), not handed over here:
// the score context makes its painter before the score is loaded and keeps it across reloads.
CScorePainter::CScorePainter()
{
    InitFonts();
    for (int i = 0; i < kColourEntries; ++i)
        m_colourTable[std::size_t(i)] = kColourDefaults[i];
}

CScorePainter::~CScorePainter()
{
    DestroyFonts();
}

// --- Fonts ---------------------------------------------------------------------------------------

void CScorePainter::InitFonts()
{
    // Returns to the constructed state without touching a device context, and forgets the document
    // too; DropFonts is the variant that deselects first and keeps the document.
    m_fontSets.clear();
    m_pFonts = nullptr;
    m_pFontDC = nullptr;
    m_pDocument = nullptr;
}

void CScorePainter::DestroyFonts()
{
    DropFonts();
}

void CScorePainter::DeselectFonts()
{
    // The font context must not keep a font of ours that is about to go.
    if (!m_pFontDC)
        return;
    for (const auto& pSet : m_fontSets)
        for (const auto& pFont : pSet->fonts)
            if (pFont && m_pFontDC->GetCurrentFont() == pFont.get())
                m_pFontDC->SelectObject(static_cast<CFont*>(nullptr));
}

void CScorePainter::DropFonts()
{
    // Deselecting compares against the cached fonts, so it has to run while they still exist.
    DeselectFonts();
    m_fontSets.clear();
    m_pFonts = nullptr;
}

// Looks the key up in a small cache ordered by last use. The current set is tested first, so
// repeated calls with the same key cost no search.
void CScorePainter::BeginDraw(CDC* pDC, int s, int t, double scale)
{
    if (!m_pFonts || m_pFonts->pDC != pDC || m_pFonts->s != s || m_pFonts->t != t
        || m_pFonts->scale != scale) {
        auto it = std::find_if(m_fontSets.begin(), m_fontSets.end(), [&](const std::unique_ptr<TFontSet>& p) {
            return p->pDC == pDC && p->s == s && p->t == t && p->scale == scale;
        });
        if (it == m_fontSets.end()) {
            if (m_fontSets.size() >= kMaxFontSets) {
                // The oldest set may hold the font now selected in the font context, so that is
                // released before the set is destroyed. m_pFonts may point at it as well, but is
                // reassigned below.
                DeselectFonts();
                m_fontSets.erase(m_fontSets.begin());
            }
            auto pSet = std::make_unique<TFontSet>();
            pSet->pDC = pDC;
            pSet->s = s;
            pSet->t = t;
            pSet->scale = scale;
            // Truncated to a whole number: scale 100 gives 533.
            pSet->c = int(scale * 16 / 3);
            m_fontSets.push_back(std::move(pSet));
        } else {
            // Moves the hit to the back and keeps the order of the rest: A, B, C with a hit on A
            // becomes B, C, A, leaving B next to be evicted.
            std::rotate(it, it + 1, m_fontSets.end());
        }
        m_pFonts = m_fontSets.back().get();
    }
    m_pFontDC = pDC;
    if (pDC) {
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextAlign(TA_BASELINE);
    }
}

// Computes a kind's height from the size key and, for some kinds, a percentage property. Divisions
// truncate at each step, so their order matters: kind 7 with s 10 and 100 percent gives 10 * 308 /
// 75 = 41. The 64-bit operands keep a spacing of the largest int from overflowing before the limit
// check.
int CScorePainter::FontHeightFor(int nKind) const
{
    const std::int64_t s = m_pFonts->s;
    const std::int64_t t = m_pFonts->t;
    const std::int64_t c = m_pFonts->c;
    // Without a document every percentage counts as 100, which leaves the base size unchanged.
    auto prop
        = [this](DWORD nId) -> std::int64_t { return m_pDocument ? m_pDocument->GetPropertyInt(nId) : 100; };
    std::int64_t h = 0;
    switch (nKind) {
    case 0:
        h = s * 440 / 75;
        break;
    case 1:
        h = prop(8278) * (s * 576 / 75) / 100;
        break;
    case 2:
        h = s * 160 / 75;
        break;
    case 3:
        h = s * 240 / 75;
        break;
    case 4:
        h = prop(8297) * (t * 120 / 75) / 100;
        break;
    case 5:
        h = s * 168 / 75;
        break;
    case 6:
        h = prop(8284) * (t * 216 / 75) / 100;
        break;
    case 7:
        h = prop(8260) * (s * 308 / 75) / 100;
        break;
    case 8:
        h = prop(8266) * (s * 160 / 75) / 100;
        break;
    case 9:
        h = prop(8272) * (t * 200 / 75) / 100;
        break;
    case 10:
        h = prop(8278) * (s * 208 / 75) / 100;
        break;
    case 11:
        h = prop(8290) * (t * 192 / 75) / 100;
        break;
    case 12:
        h = s * 160 / 75;
        break;
    case 13:
    case 14:
        h = s * 100 / 75;
        break;
    case 15:
        // Takes 60 percent of the scaled size, the added 50 rounding to nearest: s 75 at 100
        // percent gives 240, then (14400 + 50) / 100 = 144.
        h = (prop(8214) * (s * 240 / 75) / 100 * 60 + 50) / 100;
        break;
    case 16:
        h = prop(8201) * (c * 200 / 75) / 100;
        break;
    case 17:
        h = prop(8201) * (c * 408 / 75) / 100;
        break;
    case 18:
        h = prop(8201) * c * 2 / 100;
        break;
    case 19:
        h = prop(8201) * (c * 306 / 75) / 100;
        break;
    case 20:
        h = s * 160 / 75;
        break;
    default:
        break;
    }
    // The smallest int marks a height that cannot be used; SelectFont tests for it and creates no
    // font.
    if (h > kMaxFontHeight || h < -kMaxFontHeight)
        return std::numeric_limits<int>::min();
    return int(h);
}

bool CScorePainter::SelectFont(int nKind)
{
    if (!m_pFontDC || !m_pFonts || nKind < 0 || nKind >= kFontKinds)
        return false;
    // These kinds take their face from a document property. Without a document they borrow kind 4
    // or 2, and the font is cached in the slot of the kind borrowed.
    if (!m_pDocument) {
        if (nKind == 7 || nKind == 8)
            nKind = 4;
        else if (nKind == 6 || nKind == 9 || nKind == 10 || nKind == 11 || nKind == 15 || nKind == 16
            || nKind == 18)
            nKind = 2;
    }
    auto& pFont = m_pFonts->fonts[std::size_t(nKind)];
    if (!pFont) {
        const int nHeight = FontHeightFor(nKind);
        if (nHeight == std::numeric_limits<int>::min())
            return false;
        const TFontRow& row = kFontRows[nKind];
        // Resolves a style column: 0 and 1 are the answer itself, anything else is a property id
        // that counts as on when its value is above 0, and as off without a document.
        auto flag = [this](int n) {
            if (n == 0 || n == 1)
                return n;
            return m_pDocument && m_pDocument->GetPropertyInt(DWORD(n)) > 0 ? 1 : 0;
        };
        LOGFONT lf;
        std::memset(&lf, 0, sizeof lf);
        lf.lfHeight = nHeight;
        lf.lfWeight = flag(row.bold) ? FW_BOLD : 0;
        lf.lfItalic = BYTE(flag(row.italic));
        lf.lfUnderline = BYTE(flag(row.underline));
        lf.lfCharSet = row.charset;
        CString face = row.pszFace ? CString(row.pszFace) : CString();
        if (!row.pszFace && m_pDocument)
            face = m_pDocument->GetPropertyString(kFaceProperties[nKind]);
        // The structure was zeroed and at most LF_FACESIZE - 1 bytes are copied, so a longer face
        // name is cut but still terminated.
        std::strncpy(lf.lfFaceName, face.GetString(), LF_FACESIZE - 1);
        auto pNew = std::make_unique<CFont>();
        pNew->CreateFontIndirect(&lf);
        pFont = std::move(pNew);
        // The music-font kinds keep the height as computed; the others the created font's size.
        const bool bMusicFont = nKind == 0 || nKind == 1 || nKind == 17 || nKind == 19;
        m_pFonts->heights[std::size_t(nKind)] = bMusicFont || nHeight >= 0 ? nHeight : -nHeight;
        ++m_nFontCreations;
    }
    m_pFontDC->SelectObject(pFont.get());
    return true;
}

bool CScorePainter::IsFontCreated(int nKind) const
{
    return m_pFonts && nKind >= 0 && nKind < kFontKinds && m_pFonts->fonts[std::size_t(nKind)] != nullptr;
}

int CScorePainter::GetFontHeight(int nKind) const
{
    return IsFontCreated(nKind) ? m_pFonts->heights[std::size_t(nKind)] : 0;
}

int CScorePainter::GetStaffSpacingKey() const
{
    return m_pFonts ? m_pFonts->s : -1;
}

int CScorePainter::GetChordScale() const
{
    return m_pFonts ? m_pFonts->c : -1;
}

// --- Painting pass -------------------------------------------------------------------------------

void CScorePainter::BeginPaint(CDC* pDC, bool bMonochrome, bool bDeviceOutput)
{
    m_pPaintDC = pDC;
    m_bMonochrome = bMonochrome;
    m_bDeviceOutput = bDeviceOutput;
    // Colours are read once per pass, so a changed setting shows from the next BeginPaint on and
    // cannot change halfway through a page.
    ReadColourTable();
    // 60 percent of the scale, at least 1: scale 100 gives 60, while scale 1 would truncate to 0
    // and is raised to 1.
    m_nThinLineWidth = std::max(1, int(m_fScale * 60 / 100));
    // Cached fonts were built from the document's properties as they stood then and are keyed by a
    // context address; dropping them makes the new pass build its own.
    DropFonts();
}

void CScorePainter::EndPaint()
{
    // The pass's context may go after the pass: it keeps no font of ours, and we keep no pointer.
    if (m_pFontDC && m_pFontDC == m_pPaintDC) {
        DeselectFonts();
        m_pFontDC = nullptr;
    }
    // The pops return early once this is null, so every push of the pass has to be popped before
    // EndPaint.
    m_pPaintDC = nullptr;
}

namespace {

COLORREF ReadColourSettingOr(DWORD nId, COLORREF fallback)
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    const CPropertyMap* pMap = pSettings ? pSettings->GetDialogMap() : nullptr;
    // Presence is tested before reading, so a stored black (0) is kept and only a missing entry
    // falls back.
    return pMap && pMap->Lookup(nId) ? COLORREF(pSettings->GetDialogDword(nId)) : fallback;
}

} // namespace

COLORREF CScorePainter::ReadColourSetting(int nIndex)
{
    if (nIndex < 0 || nIndex >= kColourEntries)
        return 0;
    return ReadColourSettingOr(kColourSettings[std::size_t(nIndex)], kColourDefaults[std::size_t(nIndex)]);
}

void CScorePainter::ReadColourTable()
{
    m_defaultColour = ReadColourSettingOr(kDefaultColourSetting, 0);
    for (int i = 0; i < kColourEntries; ++i)
        m_colourTable[std::size_t(i)] = ReadColourSetting(i);
}

int CScorePainter::ToDevice(int v) const
{
    return int(double(v) * m_fScale / 100);
}

int CScorePainter::DeviceX(int x) const
{
    // The origin is added before scaling, so truncation happens once: x 1 and origin 1 at scale 50
    // give 1, whereas scaling each alone would give 0 + 0.
    return int((double(x) + m_nOriginX) * m_fScale / 100);
}

// --- Colours -------------------------------------------------------------------------------------

COLORREF CScorePainter::GetColourTableEntry(int nIndex) const
{
    return nIndex >= 0 && nIndex < kColourEntries ? m_colourTable[std::size_t(nIndex)] : 0;
}

// Picks a base colour from the flags in a fixed order of precedence, then may fade it towards the
// paper colour. Flag 0x80 overrides everything with black.
COLORREF CScorePainter::GetDrawColor(int nVoice, int nFlags, COLORREF colour) const
{
    if (nFlags & 0x80)
        return 0;
    // Voices outside 0 to 3 have no table entry, so they use the shared colours, as all voices do
    // when colouring by voice is off.
    const bool bVoice = nVoice >= 0 && nVoice <= 3 && m_bColourByVoice;
    COLORREF base;
    // The first match wins, so flags 3 take entry 10 for bit 2 and ignore bit 1. Bit 0x40, the
    // caller's own colour, applies only when none of the tests above it matched.
    if (nFlags & 0x20)
        base = m_colourTable[12];
    else if (nFlags & 4)
        base = m_colourTable[11];
    else if (nFlags & 2)
        base = m_colourTable[10];
    else if (nFlags & 1)
        base = m_colourTable[9];
    else if (nFlags & 0x100)
        base = m_colourTable[17];
    else if (nFlags & 0x10)
        base = bVoice ? m_colourTable[std::size_t(5 + nVoice)] : m_colourTable[4];
    else if (nFlags & 0x40)
        base = colour;
    else
        base = bVoice ? m_colourTable[std::size_t(nVoice)] : m_defaultColour;
    // Bit 8 selects no colour but prevents the fade: flags 0 give the voice or default colour
    // faded, flags 8 give it in full.
    if (nFlags & 0x2B)
        return base;
    const COLORREF paper = m_colourTable[12];
    COLORREF faded = 0;
    // Mixes each byte as one part colour and two parts paper: black on white gives (0 + 510) / 3 =
    // 170, a light grey.
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned b = (base >> shift) & 0xFF;
        const unsigned p = (paper >> shift) & 0xFF;
        faded |= COLORREF(((b + 2 * p) / 3) & 0xFF) << shift;
    }
    return faded;
}

void CScorePainter::PushObjectColor(int nFlags, int nVoice, unsigned colour)
{
    PushColor(GetDrawColor(nVoice, nFlags, colour));
}

void CScorePainter::PushColor(COLORREF colour)
{
    // Adds one entry to each of three stacks, so one PopColors(1) undoes one call.
    PushPen(colour, 0, 0);
    PushBrush(colour);
    PushTextColor(colour);
}

void CScorePainter::PushPen(COLORREF colour, int nWidth, int nStyle)
{
    if (!m_pPaintDC)
        return;
    // The stack owns the new pen because the context only refers to it while selected; the
    // replaced pen is remembered but not owned. Without a paint context nothing is pushed, and the
    // matching pop does nothing either.
    auto pPen = std::make_unique<CPen>(nStyle, nWidth, colour);
    CPen* pPrevious = m_pPaintDC->SelectObject(pPen.get());
    m_penStack.push_back({ pPrevious, std::move(pPen) });
}

void CScorePainter::PushBrush(COLORREF colour)
{
    if (!m_pPaintDC)
        return;
    auto pBrush = std::make_unique<CBrush>(colour);
    CBrush* pPrevious = m_pPaintDC->SelectObject(pBrush.get());
    m_brushStack.push_back({ pPrevious, std::move(pBrush) });
}

void CScorePainter::PushTextColor(COLORREF colour)
{
    if (!m_pPaintDC)
        return;
    m_textColourStack.push_back(m_pPaintDC->SetTextColor(colour));
}

void CScorePainter::PushRasterMode(int nMode)
{
    if (!m_pPaintDC)
        return;
    const int nPrevious = m_pPaintDC->SetROP2(nMode);
    // SetROP2 returns 0 on failure. The mode still in force is saved then, so the stack keeps one
    // entry per push and the pop restores a valid mode.
    m_rasterModeStack.push_back(nPrevious > 0 ? nPrevious : m_pPaintDC->GetROP2());
}

void CScorePainter::PopPen(int n)
{
    if (!m_pPaintDC)
        return;
    // Stops at an empty stack, so too large a count is harmless. The earlier pen is selected back
    // before pop_back deletes the created one, which must not be deleted while selected.
    for (; n > 0 && !m_penStack.empty(); --n) {
        m_pPaintDC->SelectObject(m_penStack.back().pPrevious);
        m_penStack.pop_back();
    }
}

void CScorePainter::PopBrush(int n)
{
    if (!m_pPaintDC)
        return;
    for (; n > 0 && !m_brushStack.empty(); --n) {
        m_pPaintDC->SelectObject(m_brushStack.back().pPrevious);
        m_brushStack.pop_back();
    }
}

void CScorePainter::PopTextColor(int n)
{
    if (!m_pPaintDC)
        return;
    for (; n > 0 && !m_textColourStack.empty(); --n) {
        m_pPaintDC->SetTextColor(m_textColourStack.back());
        m_textColourStack.pop_back();
    }
}

void CScorePainter::PopRasterMode(int n)
{
    if (!m_pPaintDC)
        return;
    for (; n > 0 && !m_rasterModeStack.empty(); --n) {
        m_pPaintDC->SetROP2(m_rasterModeStack.back());
        m_rasterModeStack.pop_back();
    }
}

void CScorePainter::PopColors(int nCount)
{
    // The three stacks are independent; each gives up nCount entries, in the reverse of
    // PushColor's order.
    PopTextColor(nCount);
    PopBrush(nCount);
    PopPen(nCount);
}

void CScorePainter::PopOrigin()
{
    // An unmatched pop leaves the current origin as it is.
    if (m_originStack.empty())
        return;
    m_nOriginX = m_originStack.back();
    m_originStack.pop_back();
}

int CScorePainter::GetDotUnit() const
{
    return m_pStaff ? m_pStaff->GetDotUnit() : 0;
}

} // namespace qm
