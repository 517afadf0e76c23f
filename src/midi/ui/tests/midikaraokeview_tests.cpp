// The karaoke view: its layout maths, a lyric MIDI file written by python3-mido opened from the
// document's command, the play position moving the highlight and the ball, its settings
// commands, and the verse sung on each pass through a repeat.
#include "framework/docview/mdiarea.h"
#include "framework/gdi/colorref.h"
#include "framework/windows/commondialogs.h"
#include "midi/model/midilyrictext.h"
#include "midi/ui/midikaraokeview.h"
#include "midi/ui/midiviewbase.h"
#include "midiviewtestfixture.h"
#include "resources/theme.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/barlinechunk.h"
#include "testdata.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace qm::test {

namespace {

TKaraokeSyllable KaraokeSyllableAt(long long tick, long long duration, int xStart, int xEnd)
{
    TKaraokeSyllable syllable;
    syllable.Set(0, ' ', "la");
    syllable.tick = tick;
    syllable.duration = duration;
    syllable.xStart = xStart;
    syllable.xEnd = xEnd;
    return syllable;
}

TKaraokeLine KaraokeLineOf(std::vector<TKaraokeSyllable> syllables)
{
    TKaraokeLine line;
    line.pTrack = reinterpret_cast<CMidiTrack*>(1);
    line.syllables = std::move(syllables);
    line.height = 20;
    return line;
}

TEST(KaraokeLayoutTest, TickToXInterpolatesAndTracksTheCurrentSyllable)
{
    TKaraokeLine line = KaraokeLineOf({ KaraokeSyllableAt(100, 100, 0, 40), KaraokeSyllableAt(200, 0, 40, 60),
        KaraokeSyllableAt(200, 100, 60, 80) });
    const struct
    {
        long long tick;
        int x;
        int current;
    } cases[] = {
        { 50, -50, -1 }, // one pixel per tick before the first
        { 100, 0, 0 }, { 150, 20, 0 }, { 200, 60, 2 }, // two syllables at one tick: the later one sings
        { 250, 70, 2 }, { 300, 80, 3 }, // past the end of the last
        { 120, 8, 0 }, // and back again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(line.TimeToX(c.tick), c.x);
        EXPECT_EQ(line.current, c.current);
    }
    TKaraokeLine empty;
    EXPECT_EQ(empty.TimeToX(500), 0);
}

TEST(KaraokeLayoutTest, AligningGivesOneXPerTickAndMovesNothingLeft)
{
    // Line A is wide early, line B late; both sing at 480 and 960.
    std::vector<TKaraokeLine> lines;
    lines.push_back(KaraokeLineOf({ KaraokeSyllableAt(0, 480, 0, 90), KaraokeSyllableAt(480, 480, 90, 120),
        KaraokeSyllableAt(960, 480, 120, 150) }));
    lines.push_back(KaraokeLineOf({ KaraokeSyllableAt(0, 480, 0, 20), KaraokeSyllableAt(480, 480, 20, 100),
        KaraokeSyllableAt(960, 480, 100, 110) }));
    const std::vector<TKaraokeLine> before = lines;
    AlignKaraokeLines(lines);
    for (int k : { 1, 2 }) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[0].syllables[size_t(k)].xStart, lines[1].syllables[size_t(k)].xStart);
        for (size_t l = 0; l < 2; ++l) {
            const TKaraokeSyllable& s = lines[l].syllables[size_t(k)];
            const TKaraokeSyllable& old = before[l].syllables[size_t(k)];
            EXPECT_GE(s.xStart, old.xStart);
            EXPECT_GE(s.xEnd - s.xStart, old.xEnd - old.xStart);
            EXPECT_GE(s.xStart, lines[l].syllables[size_t(k) - 1].xEnd) << "no overlap on a line";
        }
    }
    // Each line's first syllable stays where it was.
    EXPECT_EQ(lines[0].syllables[0].xEnd, 90);
    EXPECT_EQ(lines[1].syllables[0].xEnd, 20);
}

TEST(KaraokeLayoutTest, SettingsScrollingBallAndFadingStayInBounds)
{
    const std::pair<int, int> divisors[]
        = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 4, 4 }, { 3, 3 }, { 8, 8 }, { 960, 960 }, { -1, 1 } };
    for (const auto& d : divisors)
        EXPECT_EQ(KaraokeBallDivisor(d.first), d.second) << d.first;
    const std::pair<int, int> sizes[]
        = { { 0, 20 }, { 3, 50 }, { 4, 60 }, { 5, 8 }, { 72, 72 }, { 100000, 200 }, { -7, 8 } };
    for (const auto& s : sizes)
        EXPECT_EQ(KaraokeTextSize(s.first), s.second) << s.first;

    // A window of no width never loops; the ball never passes the right tenth of the window.
    EXPECT_EQ(KaraokeScrollOffset(500, 100000, 0), 500);
    EXPECT_EQ(KaraokeScrollOffset(-7, 2000000000, -10), -7);
    for (const auto& c : { std::make_pair(0, 50), std::make_pair(0, 5000), std::make_pair(4000, 30),
             std::make_pair(900, 950), std::make_pair(-100, -1) }) {
        const int o = KaraokeScrollOffset(c.first, c.second, 1000);
        SCOPED_TRACE(c.second);
        EXPECT_GE(o, -100);
        EXPECT_LE(c.second - o, 900);
    }
    EXPECT_EQ(KaraokeScrollOffset(0, 500, 1000), 0) << "a ball inside the window keeps the offset";
    EXPECT_EQ(KaraokeScrollOffset(0, 50, 1000), -100) << "near the left edge the window shows the start";
    EXPECT_EQ(KaraokeScrollOffset(0, 5000, 1000), 4500) << "whole pages of 900 pixels";

    // The ball: lowest at even multiples of a beat unit, at the top at odd ones.
    EXPECT_EQ(KaraokeBallLift(0, 480, 1, 132), 0);
    EXPECT_EQ(KaraokeBallLift(480, 480, 1, 132), 100);
    EXPECT_EQ(KaraokeBallLift(960, 480, 1, 132), 0);
    EXPECT_EQ(KaraokeBallLift(240, 480, 2, 132), 100);
    EXPECT_EQ(KaraokeBallLift(480, 1, 1000, 132), 0) << "a divisor beyond the division";

    // Sung syllables fade from the background at the left edge to the lyric colour at the ball.
    const COLORREF bg = RGB(255, 255, 255);
    const COLORREF fg = RGB(0, 0, 0);
    EXPECT_EQ(KaraokeFadeColor(bg, fg, 50, 100), RGB(128, 128, 128));
    EXPECT_EQ(KaraokeFadeColor(bg, fg, 100, 100), fg);
    EXPECT_EQ(KaraokeFadeColor(bg, fg, 0, 100), bg);
    EXPECT_EQ(KaraokeFadeColor(bg, fg, 30, 0), bg) << "the ball at or left of the edge";
    EXPECT_EQ(KaraokeFadeColor(bg, fg, 30, -5), bg);

    CLyric syllable;
    syllable.Set(0, '-', "Hel");
    EXPECT_STREQ(KaraokeShownText(syllable, true).GetString(), "Hel-");
    EXPECT_STREQ(KaraokeShownText(syllable, false).GetString(), "Hel");
    syllable.Set(0, '_', "_");
    EXPECT_STREQ(KaraokeShownText(syllable, true).GetString(), "");
}

// The karaoke line that sings (the last with a text height), laid out without dashes.
std::optional<TKaraokeLine> SungKaraokeLine(CMidi& midi)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    CLentPainterDC dc(&painter);
    const std::vector<TKaraokeLine> lines = BuildKaraokeLines(midi, dc, false);
    painter.end();
    std::optional<TKaraokeLine> sung;
    for (const TKaraokeLine& line : lines)
        if (line.height > 0)
            sung = line;
    return sung;
}

// A score of two bars with an end repeat after the first: the note of bar 1 sings verse 1, then
// verse 2; the note of bar 2 has one verse only.
TEST(KaraokeLayoutTest, TheSecondPassThroughARepeatSingsTheSecondVerse)
{
    CMeasureEditFixture fixture(1, 2);
    fixture.Manager().GetSystem(1)->GetStartBarline()->SetKind(CBarlineChunk::KIND_END_REPEAT);
    CVerticalEventChunk* pFirst = fixture.AddEvent(fixture.Measure(0), 1000);
    fixture.AddStem(pFirst, 0, 4, { 0x88004 });
    CVerticalEventChunk* pSecond = fixture.AddEvent(fixture.Measure(1), 1000);
    fixture.AddStem(pSecond, 0, 4, { 0x88004 });
    pFirst->SetStartTime(0);
    pSecond->SetStartTime(0);
    CLyric syllable;
    syllable.Set(0, ' ', "one");
    pFirst->SetLyric(syllable, 0);
    syllable.Set(1, ' ', "two");
    pFirst->SetLyric(syllable, 1);
    syllable.Set(0, ' ', "three");
    pSecond->SetLyric(syllable, 0);
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    const std::optional<TKaraokeLine> sung = SungKaraokeLine(midi);
    ASSERT_TRUE(sung.has_value());
    const TKaraokeLine* pSung = &*sung;
    std::vector<std::string> texts;
    std::vector<long long> ticks;
    for (const TKaraokeSyllable& s : pSung->syllables) {
        texts.push_back(s.GetText().GetString());
        ticks.push_back(s.tick);
    }
    const long long bar = midi.GetPart(0)->GetSystem(0)->GetLength();
    EXPECT_EQ(texts, (std::vector<std::string> { "one ", "two ", "three " }));
    EXPECT_EQ(ticks, (std::vector<long long> { 0, bar, 2 * bar }));
}

// On the second pass through the repeat a note of one verse sings that verse again, while the note
// beside it with two verses sings its second.
TEST(KaraokeLayoutTest, OnTheSecondPassANoteWithoutASecondVerseSingsItsLastOne)
{
    CMeasureEditFixture fixture(1, 2);
    fixture.Manager().GetSystem(1)->GetStartBarline()->SetKind(CBarlineChunk::KIND_END_REPEAT);
    CVerticalEventChunk* pTwoVerses = fixture.AddEvent(fixture.Measure(0), 1000);
    fixture.AddStem(pTwoVerses, 0, 4, { 0x88004 });
    CVerticalEventChunk* pOneVerse = fixture.AddEvent(fixture.Measure(0), 2000);
    fixture.AddStem(pOneVerse, 0, 4, { 0x88004 });
    fixture.Measure(0)->RecalcTimes();
    ASSERT_LT(pTwoVerses->GetStartTime(), pOneVerse->GetStartTime());
    CLyric syllable;
    syllable.Set(0, ' ', "one");
    pTwoVerses->SetLyric(syllable, 0);
    syllable.Set(1, ' ', "two");
    pTwoVerses->SetLyric(syllable, 1);
    syllable.Set(0, ' ', "la");
    pOneVerse->SetLyric(syllable, 0);
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    const std::optional<TKaraokeLine> sung = SungKaraokeLine(midi);
    ASSERT_TRUE(sung.has_value());
    std::vector<std::string> texts;
    for (const TKaraokeSyllable& s : sung->syllables)
        texts.push_back(s.GetText().GetString());
    // The second bar has no lyrics: a blank syllable after the two passes.
    EXPECT_EQ(texts, (std::vector<std::string> { "one ", "la ", "two ", "la ", "" }));
}

// A bar without lyrics is a blank syllable of its own, 100 pixels wide, that lasts the whole bar: the
// next bar's syllable starts that far to the right and at the next bar's tick.
TEST(KaraokeLayoutTest, ABarWithoutLyricsTakesAFixedBlankWidth)
{
    CMeasureEditFixture fixture(1, 3);
    CLyric syllable;
    for (const auto& [nBar, text] : { std::pair { 0, "one" }, std::pair { 2, "three" } }) {
        CVerticalEventChunk* pEvent = fixture.AddEvent(fixture.Measure(nBar), 1000);
        fixture.AddStem(pEvent, 0, 4, { 0x88004 });
        pEvent->SetStartTime(0);
        syllable.Set(0, ' ', text);
        pEvent->SetLyric(syllable, 0);
    }
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    const std::optional<TKaraokeLine> sung = SungKaraokeLine(midi);
    ASSERT_TRUE(sung.has_value());
    const TKaraokeLine* pSung = &*sung;
    ASSERT_EQ(pSung->syllables.size(), 3U);
    const TKaraokeSyllable& first = pSung->syllables[0];
    const TKaraokeSyllable& blank = pSung->syllables[1];
    const TKaraokeSyllable& third = pSung->syllables[2];
    const long long bar = midi.GetPart(0)->GetSystem(0)->GetLength();
    EXPECT_TRUE(blank.GetText().IsEmpty());
    EXPECT_EQ(blank.xStart, first.xEnd);
    EXPECT_EQ(blank.xEnd - blank.xStart, CMidiKaraokeView::kEmptyBarWidth);
    EXPECT_EQ(CMidiKaraokeView::kEmptyBarWidth, 100);
    EXPECT_EQ(blank.tick, bar);
    EXPECT_EQ(blank.duration, bar);
    EXPECT_EQ(third.xStart, blank.xEnd);
    EXPECT_EQ(third.tick, 2 * bar);
    EXPECT_EQ(pSung->width, third.xEnd);
}

class MidiKaraokeViewTest : public MidiViewBaseTest
{
protected:
    // The song of the fixture script, opened as a document of its own.
    bool OpenSong()
    {
        const QString path = m_folder.filePath("karaoke.mid");
        QProcess process;
        const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        process.start(python, { testDataPath("../midi/ui/tests/data/karaokefixture.py"), path });
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            ADD_FAILURE() << "python3-mido is needed: " << process.readAllStandardError().toStdString();
            return false;
        }
        m_pTemplate = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc),
            RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView));
        m_pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
        m_app->AddDocTemplate(m_pTemplate);
        m_pDoc = new CQuavermont4Doc;
        m_pTemplate->AddDocument(m_pDoc);
        if (!m_pDoc->OnOpenDocument(path.toUtf8().constData()))
            return false;
        m_pMidi = m_pDoc->GetMidi();
        return m_pMidi != nullptr;
    }
    // Runs the document's handler of a command as the action dispatch does; its update's answer.
    bool RunDocumentCommand(int nCommandId)
    {
        QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
        for (const TCommandHandler& handler :
            pAction ? pAction->GetHandlers() : std::vector<TCommandHandler>()) {
            if (handler.level != kCommandLevelDocument || !handler.isTarget(m_pDoc))
                continue;
            MidiViewCmdUI ui { UINT(nCommandId) };
            if (handler.update)
                handler.update(m_pDoc, &ui);
            if (ui.bEnabled)
                handler.command(m_pDoc);
            return ui.bEnabled;
        }
        return false;
    }
    CMidiKaraokeView* OpenKaraoke()
    {
        if (!RunDocumentCommand(33134))
            return nullptr;
        MidiViewSettle();
        for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;) {
            if (auto* pView = dynamic_cast<CMidiKaraokeView*>(m_pDoc->GetNextView(pos))) {
                if (QWidget* pFrame = pView->GetParentFrame()->GetSafeHwnd())
                    m_openedAt = pFrame->geometry();
                if (const CMDIFrameWnd* pMain = GetMainMDIFrame())
                    m_area = pMain->GetMDIClientRect();
                pView->GetParentFrame()->MoveWindow(0, 0, 800, 400);
                MidiViewSettle();
                return pView;
            }
        }
        return nullptr;
    }
    // Where the karaoke frame opened, and the main window's MDI area then.
    QRect m_openedAt;
    CRect m_area;
    void PlayAt(int nTick)
    {
        CPlayTimeHint hint(m_pMidi, {}, nTick, true, false, true);
        m_pDoc->UpdateAllViews(nullptr, PLAYBACK_HINT_TIME, &hint);
    }
    static QImage Paint(CMidiKaraokeView& view)
    {
        CRect client;
        view.GetClientRect(&client);
        QImage image(client.Width(), client.Height(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        view.OnDraw(&dc);
        painter.end();
        return image;
    }
    // Pixels of the colour inside the rectangle.
    static int CountColour(const QImage& image, const QRect& rect, COLORREF color)
    {
        const QRgb wanted = ColorRefToQColor(color).rgb();
        int n = 0;
        const QRect inside = rect.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                n += (image.pixel(x, y) | 0xFF000000u) == (wanted | 0xFF000000u) ? 1 : 0;
        return n;
    }
    // The rectangle a syllable of the line was drawn in, the first line drawn at the top of the band.
    static QRect SyllableRect(const TKaraokeLine& line, int nTop, size_t k)
    {
        const TKaraokeSyllable& s = line.syllables[k];
        return QRect(
            QPoint(s.xStart - line.offset, nTop), QPoint(s.xEnd - line.offset - 1, nTop + line.height - 1));
    }

    QTemporaryDir m_folder;
};

TEST_F(MidiKaraokeViewTest, ALyricFileOpensFromTheCommandAndFollowsPlayback)
{
    ASSERT_TRUE(m_bStarted);
    // Without MIDI data the command is off.
    CQuavermont4Doc midiless;
    midiless.SetAutoDelete(FALSE);
    {
        QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(33134);
        ASSERT_NE(pAction, nullptr);
        for (const TCommandHandler& handler : pAction->GetHandlers()) {
            if (handler.level == kCommandLevelDocument && handler.update) {
                MidiViewCmdUI ui(33134);
                handler.update(&midiless, &ui);
                EXPECT_FALSE(ui.bEnabled);
            }
        }
    }
    ASSERT_TRUE(OpenSong());
    // Without a window arrangement in force the frame opens as a strip over the top third of the
    // MDI area (an arrangement re-arranges every new window).
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    pSettings->SetHiddenInt(kMdiArrangementProperty, -1);
    CMidiKaraokeView* pView = OpenKaraoke();
    ASSERT_NE(pView, nullptr);
    EXPECT_NE(dynamic_cast<CMidiKaraokeFrame*>(pView->GetParentFrame()), nullptr);
    ASSERT_GT(m_area.Height(), 2);
    EXPECT_EQ(m_openedAt, QRect(m_area.left, m_area.top, m_area.Width(), m_area.Height() / 3));

    // Registered defaults: dashes, lyric scrolling, a quarter-note ball, medium text; white, red
    // and black.
    EXPECT_TRUE(pView->IsShowingDashes());
    EXPECT_FALSE(pView->IsBallScrolling());
    EXPECT_EQ(pView->GetBallDivisor(), 1);
    EXPECT_EQ(pView->GetTextSize(), 40);
    EXPECT_EQ(pView->GetBackgroundColor(), RGB(255, 255, 255));
    EXPECT_EQ(pView->GetCurrentLyricColor(), RGB(255, 0, 0));
    EXPECT_EQ(pView->GetLyricColor(), RGB(0, 0, 0));

    // One line per track: the conductor has no lyrics and no height.
    const std::vector<TKaraokeLine>& lines = pView->GetLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].height, 0);
    const TKaraokeLine& voice = lines[1];
    const TKaraokeLine& echo = lines[2];
    ASSERT_EQ(voice.syllables.size(), 6u);

    // Ticks and spans as measured in the view's font: "Hel-" joins, the others end words.
    CFont font;
    font.CreateFont(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 4, 0, 0, 0, "Times New Roman");
    CClientDC dc(pView);
    dc.SelectObject(&font);
    const struct
    {
        long long tick;
        long long duration;
        const char* pszText;
        const char* pszMeasured;
    } expected[]
        = { { 0, 480, "Hel", "Hel-" }, { 480, 480, "lo  ", "lo  " }, { 960, 480, "world  ", "world  " },
              { 1440, 480, "  ", "  " }, { 1920, 1920, "", nullptr }, { 3840, 1920, "end  ", "end  " } };
    int x = 0;
    for (size_t k = 0; k < voice.syllables.size(); ++k) {
        SCOPED_TRACE(k);
        const TKaraokeSyllable& s = voice.syllables[k];
        EXPECT_EQ(s.tick, expected[k].tick);
        EXPECT_EQ(s.duration, expected[k].duration);
        EXPECT_STREQ(s.GetText().GetString(), expected[k].pszText);
        EXPECT_EQ(s.xStart, x);
        const int nWidth
            = expected[k].pszMeasured ? dc.GetTextExtent(CString(expected[k].pszMeasured)).cx : 100;
        EXPECT_EQ(s.xEnd - s.xStart, nWidth);
        x = s.xEnd;
    }
    EXPECT_EQ(voice.width, x);
    ASSERT_EQ(echo.syllables.size(), 4u);

    // Play-time hints move the current syllable; the ball is lowest on even quarters and at the
    // top of its band on odd ones.
    CRect client;
    pView->GetClientRect(&client);
    const int nBand = client.Height() / 3;
    struct
    {
        int nTick;
        int nCurrent;
        int nBallTop;
    } plays[] = { { 0, 0, nBand - 32 }, { 480, 1, 0 }, { 960, 2, nBand - 32 }, { 500, 1, -1 } };
    for (const auto& p : plays) {
        SCOPED_TRACE(p.nTick);
        PlayAt(p.nTick);
        EXPECT_EQ(pView->GetCurrentTick(), p.nTick);
        const QImage image = Paint(*pView);
        EXPECT_EQ(pView->GetLines()[1].current, p.nCurrent);
        if (p.nBallTop >= 0) {
            EXPECT_EQ(pView->GetBallPosition().y, p.nBallTop);
        }
        EXPECT_EQ(pView->GetBallPosition().x, client.Width() / 10);
        // The current syllable in the current-lyric colour, the later ones in the lyric colour,
        // the background white.
        const TKaraokeLine& line = pView->GetLines()[1];
        EXPECT_GT(CountColour(image, SyllableRect(line, nBand, size_t(p.nCurrent)), RGB(255, 0, 0)), 0);
        EXPECT_EQ(CountColour(image, SyllableRect(line, nBand, 5), RGB(255, 0, 0)), 0);
        EXPECT_GT(CountColour(image, SyllableRect(line, nBand, 5), RGB(0, 0, 0)), 0);
        EXPECT_EQ(image.pixel(client.Width() - 1, client.Height() - 1) | 0xFF000000u, 0xFFFFFFFFu);
    }
    // A negative time is no play position.
    PlayAt(-1);
    EXPECT_EQ(pView->GetCurrentTick(), 500);
    // The views' time synchronisation does not move the karaoke view.
    CSynchronizeHint synchronize(0, 1200);
    m_pDoc->UpdateAllViews(nullptr, kMidiHintSynchronize, &synchronize);
    EXPECT_EQ(pView->GetCurrentTick(), 500);

    // Ball scrolling: the two sung lines put what they sing at one tick at one x.
    pView->OnScrolling(CMidiKaraokeView::kScrollBallId);
    EXPECT_TRUE(pView->IsBallScrolling());
    EXPECT_EQ(GetSettingsApp()->GetDialogInt(CMidiKaraokeView::kBallScrollingProperty), 1);
    EXPECT_EQ(pView->GetLines()[1].syllables[2].xStart, pView->GetLines()[2].syllables[1].xStart);
    Paint(*pView);
    EXPECT_EQ(pView->GetLines()[1].offset, pView->GetLines()[2].offset);
}

// Before the first play position the view stands before every line's first syllable: nothing is
// current and nothing faded, every syllable is drawn in the lyric colour.
TEST_F(MidiKaraokeViewTest, BeforeTheFirstSyllableEverySyllableIsInTheLyricColour)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_TRUE(OpenSong());
    CMidiKaraokeView* pView = OpenKaraoke();
    ASSERT_NE(pView, nullptr);
    ASSERT_LT(pView->GetCurrentTick(), 0);
    const QImage image = Paint(*pView);
    CRect client;
    pView->GetClientRect(&client);
    const std::vector<TKaraokeLine>& lines = pView->GetLines();
    ASSERT_EQ(lines.size(), 3u);
    int nTop = client.Height() / 3 + lines[0].height;
    for (size_t l = 1; l < lines.size(); ++l) {
        const TKaraokeLine& line = lines[l];
        EXPECT_EQ(line.current, -1) << l;
        for (size_t k = 0; k < line.syllables.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "line " << l << " syllable " << k);
            const QRect rect = SyllableRect(line, nTop, k);
            EXPECT_EQ(CountColour(image, rect, pView->GetCurrentLyricColor()), 0);
            if (!line.syllables[k].GetText().ToQString().trimmed().isEmpty()) {
                EXPECT_GT(CountColour(image, rect, pView->GetLyricColor()), 0);
            }
        }
        nTop += line.height;
    }
}

TEST_F(MidiKaraokeViewTest, CommandsStoreTheirSettingsAndColours)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_TRUE(OpenSong());
    CMidiKaraokeView* pView = OpenKaraoke();
    ASSERT_NE(pView, nullptr);
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);

    // Text sizes: "Sm&allest" stores 0; the radio mark follows the size.
    const std::pair<UINT, int> sizes[] = { { 57394, 60 }, { 57397, 30 }, { 57398, 20 } };
    for (const auto& s : sizes) {
        pView->OnTextSize(s.first);
        EXPECT_EQ(pView->GetTextSize(), s.second);
        EXPECT_EQ(pSettings->GetDialogInt(CMidiKaraokeView::kTextSizeProperty), int(57398 - s.first));
        MidiViewCmdUI same(s.first);
        pView->OnUpdateTextSize(&same);
        EXPECT_TRUE(same.bRadio);
        MidiViewCmdUI other(57396);
        pView->OnUpdateTextSize(&other);
        EXPECT_FALSE(other.bRadio);
    }
    const int nSmallHeight = pView->GetLines()[1].height;
    pView->OnTextSize(57394);
    EXPECT_GT(pView->GetLines()[1].height, nSmallHeight);

    // Eighths: the ball is down again half a quarter after the top.
    pView->OnBallFrequency(57400);
    EXPECT_EQ(pView->GetBallDivisor(), 2);
    EXPECT_EQ(pSettings->GetDialogInt(CMidiKaraokeView::kBallFrequencyProperty), 1);
    for (UINT nId = 57399; nId <= 57401; ++nId) {
        MidiViewCmdUI ui(nId);
        pView->OnUpdateBallFrequency(&ui);
        EXPECT_EQ(ui.bRadio, nId == 57400) << nId;
    }
    // Scrolling: the radio mark follows the choice, stored as 0 for the lyrics and 1 for the ball.
    for (UINT nChosen : { UINT(CMidiKaraokeView::kScrollBallId), UINT(CMidiKaraokeView::kScrollLyricsId) }) {
        pView->OnScrolling(nChosen);
        EXPECT_EQ(pSettings->GetDialogInt(CMidiKaraokeView::kBallScrollingProperty),
            nChosen == CMidiKaraokeView::kScrollBallId ? 1 : 0);
        for (UINT nId : { UINT(CMidiKaraokeView::kScrollLyricsId), UINT(CMidiKaraokeView::kScrollBallId) }) {
            MidiViewCmdUI ui(nId);
            pView->OnUpdateScrolling(&ui);
            EXPECT_EQ(ui.bRadio, nId == nChosen) << nChosen << " " << nId;
        }
    }
    PlayAt(480);
    Paint(*pView);
    CRect client;
    pView->GetClientRect(&client);
    EXPECT_EQ(pView->GetBallPosition().y, client.Height() / 3 - 32);

    // Dashes off: "Hel" alone.
    pView->OnShowDashes();
    EXPECT_FALSE(pView->IsShowingDashes());
    EXPECT_FALSE(pSettings->GetDialogBool(CMidiKaraokeView::kShowDashesProperty));
    MidiViewCmdUI dashes(CMidiKaraokeView::kShowDashesId);
    pView->OnUpdateShowDashes(&dashes);
    EXPECT_EQ(dashes.nChecked, 0);
    EXPECT_STREQ(KaraokeShownText(pView->GetLines()[1].syllables[0], false).GetString(), "Hel");

    // Colours: the dialog opens on the theme's colour; OK stores the choice, Cancel nothing.
    int nKind = UserColorCurrentLyric;
    QColor shownColour;
    CommonDialogTestHook previous = SetCommonDialogTestHook([&](QDialog& dialog) {
        auto& picker = static_cast<QColorDialog&>(dialog);
        shownColour = picker.currentColor();
        picker.setCurrentColor(QColor(0, 128, 0));
        return true;
    });
    pView->OnColor(57407);
    EXPECT_EQ(shownColour, QColor(255, 0, 0));
    EXPECT_EQ(GetCurrentTheme()->GetUserColor(nKind), RGB(0, 128, 0));
    EXPECT_EQ(pView->GetCurrentLyricColor(), RGB(0, 128, 0));
    SetCommonDialogTestHook([](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(1, 2, 3));
        return false;
    });
    pView->OnColor(57406);
    EXPECT_EQ(pView->GetBackgroundColor(), RGB(255, 255, 255));
    SetCommonDialogTestHook(previous);
}

TEST_F(MidiKaraokeViewTest, AViewWithoutMidiDrawsOnlyTheBackground)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_TRUE(OpenSong());
    CMidiKaraokeView* pView = OpenKaraoke();
    ASSERT_NE(pView, nullptr);
    m_pDoc->DeleteContents();
    pView->FullUpdate();
    const QImage image = Paint(*pView);
    CRect client;
    pView->GetClientRect(&client);
    EXPECT_EQ(CountColour(image, QRect(0, 0, client.Width(), client.Height()), RGB(255, 255, 255)),
        client.Width() * client.Height());
}

} // namespace

} // namespace qm::test
