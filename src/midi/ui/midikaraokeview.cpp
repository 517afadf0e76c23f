/*
 * Lays out a document's lyrics as one pixel line per track and paints them against the play
 * position. BuildLines measures the syllables in the view's font and, when the ball scrolls,
 * aligns them across tracks; the result stays in m_lines until settings, font or document change.
 * A playback time hint merely stores the tick and invalidates. OnDraw then calls PlaceLines, which
 * sets each line's current syllable and offset, before it chooses any colour. The option commands
 * write their setting first and then go through FullUpdate, which reads the settings back.
 */
#include "midi/ui/midikaraokeview.h"

#include "dialogs/qmcolordlg.h"
#include "framework/core/cmdui.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/windows/actionmanager.h"
#include "midi/model/midi.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "resources/theme.h"
#include "score/model/playorder.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace qm {

IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiScrView)

namespace {

constexpr UINT kKaraokeBallImageId = 267;
constexpr double kKaraokePi = 3.14159265358979323846;

// Ticks entered in the alignment map, kept as a difference array over the sorted ticks so a move
// of every entry from a tick on costs a logarithmic step.
class CKaraokeTickMap
{
public:
    explicit CKaraokeTickMap(std::vector<long long> ticks)
        : m_ticks(std::move(ticks))
        , m_tree(m_ticks.size() + 1, 0)
    {
    }
    int IndexOf(long long tick) const
    {
        // The tick has to be one of those given to the constructor; another would yield the index
        // of the next greater one.
        return int(std::lower_bound(m_ticks.begin(), m_ticks.end(), tick) - m_ticks.begin());
    }
    long long ValueAt(int nIndex) const
    {
        long long sum = 0;
        for (int i = nIndex + 1; i > 0; i -= i & -i)
            sum += m_tree[size_t(i)];
        return sum;
    }
    // The x of the greatest entered tick at or before the index's, 0 when none.
    long long Floor(int nIndex) const
    {
        auto it = m_present.upper_bound(nIndex);
        return it == m_present.begin() ? 0 : ValueAt(*std::prev(it));
    }
    // The x of the first entered tick at or after the index's, else of the last one; 0 when empty.
    long long Next(int nIndex) const
    {
        if (m_present.empty())
            return 0;
        auto it = m_present.lower_bound(nIndex);
        return ValueAt(it == m_present.end() ? *m_present.rbegin() : *it);
    }
    void MoveFrom(int nIndex, long long delta) { Add(nIndex, delta); }
    void Set(int nIndex, long long value)
    {
        const long long delta = value - ValueAt(nIndex);
        // The second Add cancels the change for the later indices, so the value changes at nIndex
        // alone. At the last index it falls outside the tree and does nothing.
        Add(nIndex, delta);
        Add(nIndex + 1, -delta);
        m_present.insert(nIndex);
    }
    // Enters x at the tick after moving the entries from it on right far enough that the map
    // stays in order.
    void Enter(int nIndex, long long x)
    {
        // With 480 at x 100 and 960 at x 200, entering 130 at 480 first moves both by 30, which
        // leaves 130 and 230. Callers pass an x no smaller than Floor, so entered values do not
        // move left.
        const long long next = Next(nIndex);
        if (x > next)
            MoveFrom(nIndex, x - next);
        Set(nIndex, x);
    }

private:
    void Add(int nIndex, long long delta)
    {
        // i & (~i + 1) isolates the lowest set bit in unsigned arithmetic, the same step that
        // ValueAt takes with i & -i.
        for (size_t i = size_t(nIndex) + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }

    std::vector<long long> m_ticks;
    std::vector<long long> m_tree;
    std::set<int> m_present;
};

// Rounds up for a positive b and an a above -b, as division truncates towards zero: 901 by 900
// gives 2. KaraokeScrollOffset calls it with positive values of a.
long long KaraokeCeilDiv(long long a, long long b)
{
    return (a + b - 1) / b;
}

} // namespace

// --- Layout ----------------------------------------------------------------------------------------

int TKaraokeLine::TimeToX(long long tick)
{
    const int n = int(syllables.size());
    if (n == 0)
        return 0;
    // The search starts at the syllable found last time, so steady playback moves it by a step or
    // none, while a jump walks as far as needed in either direction. The clamp brings the -1 and n
    // states back to a valid index.
    int i = std::clamp(current, 0, n - 1);
    while (i >= 0 && tick < syllables[size_t(i)].tick)
        --i;
    // Of several syllables at one tick the last is taken, so the next start lies strictly later
    // and the division below has a nonzero divisor.
    while (i + 1 < n && syllables[size_t(i) + 1].tick <= tick)
        ++i;
    current = i;
    if (i < 0)
        return int(tick - syllables[0].tick + syllables[0].xStart);
    const TKaraokeSyllable& s = syllables[size_t(i)];
    long long t1 = 0;
    long long x1 = 0;
    if (i + 1 < n) {
        t1 = syllables[size_t(i) + 1].tick;
        x1 = syllables[size_t(i) + 1].xStart;
    } else {
        // Past the end of the last syllable the index becomes n, which makes OnDraw treat the
        // whole line as sung. The x goes on growing at that syllable's pace.
        if (s.duration > 0 && tick >= s.tick + s.duration)
            current = n;
        t1 = s.tick + s.duration;
        x1 = s.xEnd;
    }
    // Reached for a last syllable without a duration, which has no span to interpolate over.
    if (t1 == s.tick)
        return s.xStart;
    return int(s.xStart + (x1 - s.xStart) * (tick - s.tick) / (t1 - s.tick));
}

// The values 0, 1 and 2 are menu positions, not divisors: a stored 1 means 2 and a stored 2 means
// 4.
int KaraokeBallDivisor(int nSetting)
{
    switch (nSetting) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        // A stored divisor of its own; one that cannot divide a beat falls back to quarters.
        return nSetting > 0 ? nSetting : 1;
    }
}

int KaraokeTextSize(int nSetting)
{
    if (nSetting >= 0 && nSetting <= 4)
        return 20 + 10 * nSetting;
    // Any other stored value is a size itself, held to 8 .. 200: the setting comes from an editable
    // profile, and a negative or huge size would make a font no line of the view can hold.
    return std::clamp(nSetting, 8, 200);
}

CString KaraokeShownText(const CLyric& syllable, bool bShowDashes)
{
    CString text = syllable.GetText() == "_" ? CString() : syllable.GetText();
    if (bShowDashes && syllable.GetSeparator() != '_' && syllable.GetSeparator() > 0)
        text += char(syllable.GetSeparator());
    return text;
}

// Works in two passes: the first enters the start and end of each syllable into a shared tick map,
// pushing later ticks right on conflict; the second reads the settled places back. If tick 480
// lies at x 40 on one line and at 70 on another, the map ends with at least 70 and both syllables
// start there. The second pass has to wait for the first, since a later line can still move ticks
// that an earlier one entered.
void AlignKaraokeLines(std::vector<TKaraokeLine>& lines)
{
    std::vector<long long> ticks;
    for (const TKaraokeLine& line : lines) {
        // Index 0 is left out in all three loops, so a line's first syllable neither moves nor
        // pushes others.
        for (size_t k = 1; k < line.syllables.size(); ++k) {
            ticks.push_back(line.syllables[k].tick);
            if (line.syllables[k].duration > 0)
                ticks.push_back(line.syllables[k].tick + line.syllables[k].duration);
        }
    }
    if (ticks.empty())
        return;
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    CKaraokeTickMap map(std::move(ticks));

    for (const TKaraokeLine& line : lines) {
        for (size_t k = 1; k < line.syllables.size(); ++k) {
            const TKaraokeSyllable& s = line.syllables[k];
            const int nStart = map.IndexOf(s.tick);
            // Floor keeps the syllable behind everything already entered at or before its tick,
            // including the shifted end of its predecessor.
            const long long a = std::max<long long>(s.xStart, map.Floor(nStart));
            map.Enter(nStart, a);
            if (s.duration <= 0)
                continue;
            const int nEnd = map.IndexOf(s.tick + s.duration);
            map.Enter(nEnd, std::max<long long>(s.xEnd - s.xStart + a, map.Floor(nEnd)));
        }
    }
    for (TKaraokeLine& line : lines) {
        for (size_t k = 1; k < line.syllables.size(); ++k) {
            TKaraokeSyllable& s = line.syllables[k];
            const int nWidth = s.xEnd - s.xStart;
            s.xStart = int(std::max<long long>(s.xStart, map.ValueAt(map.IndexOf(s.tick))));
            s.xEnd = s.xStart + nWidth;
            // A syllable that ends on a tick pushed right by another line is stretched to reach
            // it, so that the spans keep meeting.
            if (s.duration > 0)
                s.xEnd = int(std::max<long long>(s.xEnd, map.Floor(map.IndexOf(s.tick + s.duration))));
        }
    }
}

// For width 1000 the margin is 100 and a page 900. At offset -100 a ball at 850 stands 950 into
// the view, so the offset becomes 800 and the ball shows at 50. After a jump back from offset 1700
// to a ball at 300, two pages are taken off, which gives -100 and shows it at 400.
int KaraokeScrollOffset(int nOffset, int g, int nWidth)
{
    if (nWidth <= 0)
        return nOffset;
    const long long m = nWidth / 10;
    const long long step = nWidth - m;
    long long o = nOffset;
    // The smaller page count stops the move at the start of the line, where -m is the least
    // offset. A ball that has just been paged to 50 is first moved back here and then forward
    // again below, so its offset stays the same.
    if (o > -m && g - o < m) {
        const long long k = std::min(KaraokeCeilDiv(o + m, step), KaraokeCeilDiv(o - g + m, step));
        o = std::max(o - k * step, -m);
    }
    if (g - o > step)
        o += KaraokeCeilDiv(g - o - step, step) * step;
    return int(o);
}

// The sine's absolute value is zero at even multiples of u and greatest at odd ones: with 480
// ticks per quarter and divisor 1 the ball is lowest at ticks 0 and 960 and highest at 480. The
// inner max calls keep u at 1 or more, whatever divisor comes in.
int KaraokeBallLift(long long tick, int nTicksPerQuarter, int nDivisor, int nBandHeight)
{
    const int u = std::max(1, nTicksPerQuarter / std::max(1, nDivisor));
    return int(
        std::fabs(std::sin(double(tick) * kKaraokePi / 2 / u)) * (nBandHeight - CMidiKaraokeView::kBallSize));
}

COLORREF KaraokeFadeColor(COLORREF background, COLORREF lyric, int c, int b)
{
    if (c <= 0 || b <= 0)
        return background;
    // Each channel is mixed by itself: from 255 to 0 with c 50 and b 200 the change is -255 * 50 /
    // 200 = -63, which gives 192.
    const auto channel = [&](int bg, int fg) { return BYTE((bg + (long long)(fg - bg) * c / b) & 0xFF); };
    return RGB(channel(GetRValue(background), GetRValue(lyric)),
        channel(GetGValue(background), GetGValue(lyric)), channel(GetBValue(background), GetBValue(lyric)));
}

namespace {

// Appends the bars from left to right, with x running on across them. The context must already
// hold the view's font, because the extents measured here become the spans used for drawing.
void KaraokeBuildLine(
    TKaraokeLine& line, const CPlayOrder* pOrder, const CMidiPart& part, CDC& dc, bool bShowDashes)
{
    line.syllables.clear();
    line.width = 0;
    line.height = 0;
    int x = 0;
    const int nBars = pOrder ? pOrder->GetCount() : part.GetSystemCount();
    for (int b = 0; b < nBars; ++b) {
        const CMidiSystem* pSystem = pOrder ? pOrder->GetMidiSystem(b) : part.GetSystem(b);
        if (!pSystem)
            continue;
        const long long start = pOrder ? pOrder->GetStartTime(b) : pSystem->GetStartTime();
        const int nPass = pOrder ? pOrder->GetEntries()[size_t(b)].nPass : 0;
        const CMidiMeasure* pMeasure = pSystem->GetTrackMeasure(line.pTrack);
        // A measure that repeats its predecessor takes the lyrics of the nearest earlier one that
        // does not.
        while (pMeasure && pMeasure->IsRepeatLast())
            pMeasure = pMeasure->GetPrev();
        const std::vector<TMidiLyricEntry> positions
            = pMeasure ? pMeasure->CollectLyrics() : std::vector<TMidiLyricEntry>();
        // The blank syllable holds the bar's ticks, so the line keeps moving through bars without
        // words. It adds no height, so a line made up of blanks keeps height 0 and is left out of
        // the drawing.
        if (positions.empty()) {
            TKaraokeSyllable blank;
            blank.Set(0, ' ', CString());
            blank.tick = start;
            blank.duration = pSystem->GetLength();
            blank.xStart = x;
            blank.xEnd = x + CMidiKaraokeView::kEmptyBarWidth;
            x += CMidiKaraokeView::kEmptyBarWidth;
            line.syllables.push_back(std::move(blank));
            continue;
        }
        for (const TMidiLyricEntry& position : positions) {
            if (position.empty())
                continue;
            // The pass picks the verse, and passes beyond the last verse repeat it: with two
            // verses, nPass 2 takes index 1.
            const TMidiLyricSyllable& sung = position[size_t(std::min<int>(nPass, int(position.size()) - 1))];
            TKaraokeSyllable syllable;
            static_cast<CLyric&>(syllable) = sung.syllable;
            syllable.tick = start + sung.start;
            syllable.duration = sung.length;
            CString shown = KaraokeShownText(syllable, bShowDashes);
            // A syllable joined to the next by a dash gets no space and keeps its stored text;
            // OnDraw derives the dash again from the separator.
            if (syllable.GetSeparator() != '-') {
                shown += ' ';
                syllable.Set(syllable.GetLine(), syllable.GetSeparator(), shown);
            }
            const CSize extent = dc.GetTextExtent(shown);
            syllable.xStart = x;
            syllable.xEnd = x + extent.cx;
            x += extent.cx;
            line.height = std::max<int>(line.height, extent.cy);
            line.syllables.push_back(std::move(syllable));
        }
    }
    line.width = x;
    // The index carried over from the earlier layout may lie beyond a line that became shorter;
    // the count itself stays valid as the state after the last syllable.
    line.current = std::min<int>(line.current, int(line.syllables.size()));
}

} // namespace

std::vector<TKaraokeLine> BuildKaraokeLines(
    const CMidi& midi, CDC& dc, bool bShowDashes, const std::vector<TKaraokeLine>& previous)
{
    std::vector<TKaraokeLine> lines;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart& part = *midi.GetPart(p);
        const std::unique_ptr<CPlayOrder> pOrder = part.BuildPlayOrder();
        for (int t = 0; t < part.GetTrackCount(); ++t) {
            TKaraokeLine line;
            line.pTrack = part.GetTrack(t);
            // Old lines are matched by the track's address alone, without reading through the
            // pointer.
            const auto it = std::find_if(previous.begin(), previous.end(),
                [&](const TKaraokeLine& old) { return old.pTrack == line.pTrack; });
            if (it != previous.end()) {
                line.current = it->current;
                line.offset = it->offset;
            }
            KaraokeBuildLine(
                line, pOrder && !pOrder->IsEmpty() ? pOrder.get() : nullptr, part, dc, bShowDashes);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// --- View ------------------------------------------------------------------------------------------

CMidiKaraokeView::CMidiKaraokeView() = default;

int CMidiKaraokeView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const int nResult = CMidiScrView::OnCreate(lpCreateStruct);
    m_ball.LoadBitmap(kKaraokeBallImageId);
    return nResult;
}

BOOL CMidiKaraokeView::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    // Returning 1 reports the background as erased; OnDraw fills it again, which is why the
    // repaints elsewhere invalidate without erasing.
    pDC->FillSolidRect(&client, m_background);
    return 1;
}

// FullUpdate reads the stored size again and would return to it, so a caller choosing a new size
// has to store it first, as OnTextSize does.
void CMidiKaraokeView::SetTextSize(int nSize)
{
    if (nSize == m_nTextSize && m_font.GetSafeHandle())
        return;
    m_nTextSize = nSize;
    m_font.DeleteObject();
    // Cell height, TrueType output precision.
    m_font.CreateFont(nSize, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 4, 0, 0, 0, "Times New Roman");
    FullUpdate();
}

void CMidiKaraokeView::FullUpdate()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings) {
        m_bBallScrolling = pSettings->GetDialogInt(kBallScrollingProperty) != 0;
        m_bShowDashes = pSettings->GetDialogBool(kShowDashesProperty);
        m_nBallDivisor = KaraokeBallDivisor(pSettings->GetDialogInt(kBallFrequencyProperty));
    }
    if (const CTheme* pTheme = GetCurrentTheme(); pTheme && pSettings) {
        int nKind = UserColorBackground;
        m_background = pTheme->GetUserColor(nKind);
        nKind = UserColorCurrentLyric;
        m_currentLyric = pTheme->GetUserColor(nKind);
        nKind = UserColorLyricText;
        m_lyric = pTheme->GetUserColor(nKind);
    }
    const int nSize = pSettings ? KaraokeTextSize(pSettings->GetDialogInt(kTextSizeProperty)) : m_nTextSize;
    if (nSize != m_nTextSize || !m_font.GetSafeHandle()) {
        // SetTextSize comes back here once the font is made.
        SetTextSize(nSize);
        return;
    }
    BuildLines();
    Invalidate(FALSE);
}

void CMidiKaraokeView::BuildLines()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi) {
        m_lines.clear();
        return;
    }
    CClientDC dc(this);
    CFont* pOldFont = dc.SelectObject(&m_font);
    std::vector<TKaraokeLine> lines = BuildKaraokeLines(*pMidi, dc, m_bShowDashes, m_lines);
    dc.SelectObject(pOldFont);
    // Alignment moves syllables to the right but not back, so it runs on freshly built lines;
    // switching the mode off takes a rebuild.
    if (m_bBallScrolling)
        AlignKaraokeLines(lines);
    m_lines = std::move(lines);
}

// With scrolling lyrics each line slides by itself to bring its current x to a tenth of the width,
// where the ball stays. With a scrolling ball all lines share one offset and the ball follows
// their mean x.
int CMidiKaraokeView::PlaceLines(int nWidth)
{
    const int m = nWidth / 10;
    if (!m_bBallScrolling) {
        for (TKaraokeLine& line : m_lines)
            line.offset = line.TimeToX(m_nCurrentTick) - m;
        return m;
    }
    long long sum = 0;
    int n = 0;
    for (TKaraokeLine& line : m_lines) {
        // Called before the skip, so that lines without lyrics also get their current index
        // updated.
        const int x = line.TimeToX(m_nCurrentTick);
        if (!line.pTrack || line.height < 1)
            continue;
        sum += x;
        ++n;
    }
    // For lines at 200 and 240 this gives 439 / 2 = 219; without a line to show, g is -1.
    const int g = n > 0 ? int((sum - 1) / n) : -1;
    m_nBallOffset = KaraokeScrollOffset(m_nBallOffset, g, nWidth);
    for (TKaraokeLine& line : m_lines)
        line.offset = m_nBallOffset;
    return g - m_nBallOffset;
}

void CMidiKaraokeView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, m_background);
    CFont* pOldFont = m_font.GetSafeHandle() ? pDC->SelectObject(&m_font) : nullptr;
    pDC->SetBkColor(m_background);
    CMidi* pMidi = GetMidi();
    if (!pMidi) {
        if (pOldFont)
            pDC->SelectObject(pOldFont);
        return;
    }
    const int nWidth = client.Width();
    const int nBand = client.Height() / 3;
    // Has to come before the drawing loop, which relies on the current index and offset set here.
    const int nBallX = PlaceLines(nWidth);
    const int nLift = KaraokeBallLift(m_nCurrentTick, pMidi->GetDivision(), m_nBallDivisor, nBand);
    // The ball uses the top third and the lyrics start below it. In a client 300 high the band is
    // 100, so the ball's top moves between 68 at rest and 0 at its highest.
    m_ballPosition = CPoint(nBallX, nBand - kBallSize - nLift);
    if (m_ball.HasPixmap()) {
        const CRect ball(
            m_ballPosition.x, m_ballPosition.y, m_ballPosition.x + kBallSize, m_ballPosition.y + kBallSize);
        pDC->DrawBitmap(&ball, &m_ball);
    }

    const COLORREF oldText = pDC->GetTextColor();
    int nTop = nBand;
    for (const TKaraokeLine& line : m_lines) {
        if (!line.pTrack || line.height < 1)
            continue;
        const int n = int(line.syllables.size());
        const auto draw = [&](int i, COLORREF color) {
            const TKaraokeSyllable& s = line.syllables[size_t(i)];
            CRect rect(s.xStart - line.offset, nTop, s.xEnd - line.offset, nTop + line.height);
            const CString text = KaraokeShownText(s, m_bShowDashes);
            if (text.IsEmpty())
                return rect;
            pDC->SetTextColor(color);
            pDC->DrawText(text, &rect, 0);
            return rect;
        };
        if (line.current >= 0 && line.current < n)
            draw(line.current, m_currentLyric);
        // Sung syllables are drawn backwards from the current one, so the loop can stop at the
        // first that has left the view. A current of -1 draws none here, a current of n the whole
        // line.
        for (int i = std::min(line.current, n) - 1; i >= 0; --i) {
            const TKaraokeSyllable& s = line.syllables[size_t(i)];
            if (s.xEnd - line.offset < client.left)
                break;
            const int c = (s.xStart + s.xEnd) / 2 - line.offset;
            draw(i, KaraokeFadeColor(m_background, m_lyric, c, nBallX));
        }
        for (int i = std::max(line.current + 1, 0); i < n; ++i) {
            if (line.syllables[size_t(i)].xStart - line.offset > client.right)
                break;
            draw(i, m_lyric);
        }
        nTop += line.height;
    }
    pDC->SetTextColor(oldText);
    if (pOldFont)
        pDC->SelectObject(pOldFont);
}

void CMidiKaraokeView::OnUpdate(CView* /*pSender*/, LPARAM lHint, CObject* pHint)
{
    if (lHint == 0) {
        FullUpdate();
        return;
    }
    if (lHint != PLAYBACK_HINT_TIME)
        return;
    const auto* pTime = dynamic_cast<const CPlayTimeHint*>(pHint);
    // An unchanged tick is dropped to spare a repaint, and a negative one leaves the last position
    // standing.
    if (!pTime || pTime->GetPlayTime() < 0 || pTime->GetPlayTime() == m_nCurrentTick)
        return;
    m_nCurrentTick = pTime->GetPlayTime();
    Invalidate(FALSE);
}

// --- Commands --------------------------------------------------------------------------------------

bool CMidiKaraokeView::ChooseColor(COLORREF initial, COLORREF& chosen)
{
    CQMColorDlg dialog(initial);
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.GetColor();
    return true;
}

void CMidiKaraokeView::OnColor(UINT nId)
{
    const CTheme* pTheme = GetCurrentTheme();
    if (!pTheme || nId < kColorBackgroundId || nId > kColorLyricTextId)
        return;
    // The command's distance from the first colour id is the theme's colour kind, 57408 giving 2,
    // so the ids must keep the order of the kinds.
    int nKind = int(nId - kColorBackgroundId);
    COLORREF chosen = 0;
    if (!ChooseColor(pTheme->GetUserColor(nKind), chosen))
        return;
    pTheme->SetUserColor(nKind, chosen);
    FullUpdate();
}

void CMidiKaraokeView::OnTextSize(UINT nId)
{
    if (nId < kTextSizeLargestId || nId > kTextSizeSmallestId)
        return;
    // The ids run from largest to smallest while the settings grow with the size: 57394 gives 4
    // and thus 60 pixels, 57398 gives 0 and 20.
    const int nSetting = int(kTextSizeSmallestId - nId);
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetDialogInt(kTextSizeProperty, nSetting);
    SetTextSize(KaraokeTextSize(nSetting));
}

void CMidiKaraokeView::OnUpdateTextSize(CCmdUI* pCmdUI)
{
    // Compares sizes in use rather than settings, so a stored size of 30 marks the same item as
    // setting 1, and 35 marks none.
    pCmdUI->SetRadio(m_nTextSize == KaraokeTextSize(int(kTextSizeSmallestId - pCmdUI->m_nID)));
}

void CMidiKaraokeView::OnBallFrequency(UINT nId)
{
    if (nId < kBallQuarterId || nId > kBallSixteenthId)
        return;
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetDialogInt(kBallFrequencyProperty, int(nId - kBallQuarterId));
    FullUpdate();
}

void CMidiKaraokeView::OnUpdateBallFrequency(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_nBallDivisor == KaraokeBallDivisor(int(pCmdUI->m_nID - kBallQuarterId)));
}

void CMidiKaraokeView::OnScrolling(UINT nId)
{
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetDialogInt(kBallScrollingProperty, nId == kScrollBallId ? 1 : 0);
    // Set here as well, so the choice takes effect without a settings object; with one, FullUpdate
    // reads back the value just stored.
    m_bBallScrolling = nId == kScrollBallId;
    FullUpdate();
}

void CMidiKaraokeView::OnUpdateScrolling(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio(m_bBallScrolling == (pCmdUI->m_nID == kScrollBallId));
}

void CMidiKaraokeView::OnShowDashes()
{
    m_bShowDashes = !m_bShowDashes;
    if (IPropertiesOwner* pSettings = GetSettingsApp())
        pSettings->SetDialogBool(kShowDashesProperty, m_bShowDashes);
    FullUpdate();
}

void CMidiKaraokeView::OnUpdateShowDashes(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bShowDashes ? 1 : 0);
}

void CMidiKaraokeView::RegisterCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    using V = CMidiKaraokeView;
    // The loops over id ranges need the ids of each group to stay consecutive.
    for (UINT nId = kColorBackgroundId; nId <= kColorLyricTextId; ++nId)
        RegisterCommandWithId<V>(manager, L, int(nId), &V::OnColor);
    for (UINT nId = kTextSizeLargestId; nId <= kTextSizeSmallestId; ++nId)
        RegisterCommandWithId<V>(manager, L, int(nId), &V::OnTextSize, &V::OnUpdateTextSize);
    for (UINT nId = kBallQuarterId; nId <= kBallSixteenthId; ++nId)
        RegisterCommandWithId<V>(manager, L, int(nId), &V::OnBallFrequency, &V::OnUpdateBallFrequency);
    for (UINT nId : { UINT(kScrollLyricsId), UINT(kScrollBallId) })
        RegisterCommandWithId<V>(manager, L, int(nId), &V::OnScrolling, &V::OnUpdateScrolling);
    RegisterCommand<V>(manager, L, kShowDashesId, &V::OnShowDashes, &V::OnUpdateShowDashes);
}

} // namespace qm
