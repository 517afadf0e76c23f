// CMidiKaraokeView: the lyrics of the document's MIDI data as karaoke, one line per track laid out
// along the playing order; the syllable being sung is highlighted, the sung ones fade out towards
// the background and a ball bounces in time above the lines. It follows the play position the
// playback engine reports and edits nothing.
#pragma once

#include "framework/gdi/bitmap.h"
#include "framework/gdi/font.h"
#include "midi/ui/midiview.h"
#include "score/symbols/lyric.h"

#include <vector>

namespace qm {

class CDC;
class CMidi;
class CMidiTrack;

// A lyric syllable placed on its line: the absolute tick along the playing order, its length in
// ticks and its pixel span.
struct TKaraokeSyllable : CLyric
{
    long long tick = 0;
    long long duration = 0;
    int xStart = 0;
    int xEnd = 0;
};

struct TKaraokeLine
{
    CMidiTrack* pTrack = nullptr;
    std::vector<TKaraokeSyllable> syllables;
    int width = 0;
    // The tallest text of the line; 0 when it has no lyrics.
    int height = 0;
    // The syllable at the current tick: -1 before the first, the count after the last.
    int current = -1;
    int offset = 0;

    // The x of the tick on the line (one pixel per tick before the first syllable), moving the
    // current index to the syllable sung at the tick; 0 without syllables.
    int TimeToX(long long tick);
};

// Settings of the view as stored and as used: a ball divisor of 1, 2 or 4 (anything else 1), a
// text size of 8 to 200 pixels.
int KaraokeBallDivisor(int nSetting);
int KaraokeTextSize(int nSetting);
// The text a syllable shows: "_" shows empty; with dashes its separator follows, an '_' never.
CString KaraokeShownText(const CLyric& syllable, bool bShowDashes);
// The lines of every track of the document in track order, measured in the device context's font:
// per bar of each part's playing order (its systems without a score) the lyrics of the verse of
// the pass, or a blank 100-pixel syllable for a bar without lyrics. A line of a track the given
// lines hold keeps its current index and offset.
std::vector<TKaraokeLine> BuildKaraokeLines(
    const CMidi& midi, CDC& dc, bool bShowDashes, const std::vector<TKaraokeLine>& previous = {});
// Gives syllables sung at one tick one x across all lines (each line's first syllable keeps its
// place); no syllable moves left.
void AlignKaraokeLines(std::vector<TKaraokeLine>& lines);
// The common offset of ball scrolling for the ball's place g in a client width: kept while the
// ball stays between a tenth of the width and the width less a tenth, else moved by whole pages.
int KaraokeScrollOffset(int nOffset, int g, int nWidth);
// How far the ball stands above its lowest place in a band of the height.
int KaraokeBallLift(long long tick, int nTicksPerQuarter, int nDivisor, int nBandHeight);
// The colour of a sung syllable whose centre is at c with the ball at b: from the background at
// the left edge to the lyric colour at the ball; the background when either is not positive.
COLORREF KaraokeFadeColor(COLORREF background, COLORREF lyric, int c, int b);

class CMidiKaraokeView : public CMidiScrView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)
public:
    enum : UINT {
        kTextSizeLargestId = 57394,
        kTextSizeSmallestId = 57398,
        kBallQuarterId = 57399,
        kBallSixteenthId = 57401,
        kShowDashesId = 57402,
        kScrollLyricsId = 57403,
        kScrollBallId = 57404,
        kColorBackgroundId = 57406,
        kColorLyricTextId = 57408,
    };
    enum : DWORD {
        kShowDashesProperty = 1448,
        kBallScrollingProperty = 1449,
        kBallFrequencyProperty = 1451,
        kTextSizeProperty = 1452,
    };
    static constexpr int kBallSize = 32;
    static constexpr int kEmptyBarWidth = 100;

    CMidiKaraokeView();

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDraw(CDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    virtual void OnColor(UINT nId);
    virtual void OnTextSize(UINT nId);
    virtual void OnUpdateTextSize(CCmdUI* pCmdUI);
    virtual void OnBallFrequency(UINT nId);
    virtual void OnUpdateBallFrequency(CCmdUI* pCmdUI);
    virtual void OnScrolling(UINT nId);
    virtual void OnUpdateScrolling(CCmdUI* pCmdUI);
    virtual void OnShowDashes();
    virtual void OnUpdateShowDashes(CCmdUI* pCmdUI);
    void SetTextSize(int nSize);

    // Reloads the settings and rebuilds every line.
    void FullUpdate();
    void BuildLines();

    long long GetCurrentTick() const { return m_nCurrentTick; }
    const std::vector<TKaraokeLine>& GetLines() const { return m_lines; }
    int GetTextSize() const { return m_nTextSize; }
    bool IsBallScrolling() const { return m_bBallScrolling; }
    bool IsShowingDashes() const { return m_bShowDashes; }
    int GetBallDivisor() const { return m_nBallDivisor; }
    COLORREF GetBackgroundColor() const { return m_background; }
    COLORREF GetLyricColor() const { return m_lyric; }
    COLORREF GetCurrentLyricColor() const { return m_currentLyric; }
    // Where the last drawing put the ball: its left and top.
    CPoint GetBallPosition() const { return m_ballPosition; }

    static void RegisterCommands(QMQtActionManager& manager);

protected:
    // Runs the colour dialog on the colour; true with the chosen one when accepted.
    virtual bool ChooseColor(COLORREF initial, COLORREF& chosen);

private:
    // The offsets of the lines and the ball's x at the current tick for the client width.
    int PlaceLines(int nWidth);

    long long m_nCurrentTick = -1;
    std::vector<TKaraokeLine> m_lines;
    int m_nTextSize = 40;
    CFont m_font;
    bool m_bBallScrolling = false;
    bool m_bShowDashes = true;
    COLORREF m_background = 0xFFFFFF;
    COLORREF m_lyric = 0;
    COLORREF m_currentLyric = 0x0000FF;
    int m_nBallDivisor = 1;
    int m_nBallOffset = 0;
    CBitmap m_ball;
    CPoint m_ballPosition;
};

} // namespace qm
