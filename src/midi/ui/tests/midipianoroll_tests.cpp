// The piano roll over a MIDI document built in code: note bars by key and velocity, the zoom to a
// track's key range, the keyboard and program lane as painted, mouse drags of note edges, bodies
// and markers, notes drawn with the right button, key previews, snapping and track changes.
#include "midi/ui/midipianoroll.h"

#include "editing/undostack.h"
#include "layout/zavpage.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/ui/midieventdialog.h"
#include "midiviewtestfixture.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/stemchunk.h"

#include <QAction>

#include <array>

namespace qm::test {

// A piano roll that hears its own note previews.
class CListeningPianoRoll : public CMidiPianoRoll
{
    // The runtime class declared here is what OpenRoll hands to OpenFrame as RUNTIME_CLASS, so the
    // frame can create this view itself. It needs the matching IMPLEMENT_DYNCREATE below, and a
    // default constructor.
    DECLARE_DYNCREATE(CListeningPianoRoll)
public:
    // Records the call instead of passing it to the base class, so a preview leaves an entry to
    // check. The instrument is dropped, so these tests can check key, duration and hold but not
    // the sound chosen.
    void PlayPreview(int nKey, int nDuration, CMidiInstrument*, bool bHold) override
    {
        previews.push_back({ nKey, nDuration, bHold });
    }
    void StopPreview() override { ++nStops; }
    // Counts the request and does not forward it, so the frame stays open and the roll can still
    // be read afterwards, as the Delete Track test does.
    void CloseFrame() override { ++nCloses; }
    struct Preview
    {
        int key, duration;
        bool hold;
    };
    // Entries are in call order and pile up over the whole life of the view. A test that wants the
    // previews of one action has to clear the list before it, as the keyboard test does for each
    // of its cases.
    std::vector<Preview> previews;
    int nStops = 0;
    int nCloses = 0;
};

IMPLEMENT_DYNCREATE(CListeningPianoRoll, CMidiPianoRoll)

namespace {

// Opens rolls and turns ticks and keys into mouse input for the tests below. The usual order is:
// change the model, call Refresh so that the view has rectangles for it, call ShowKey to bring the
// row into the window, and only then compute client points, since both steps change where a note
// lies.
class PianoRollTest : public MidiViewBaseTest
{
protected:
    // A piano roll in a 700 x 500 frame on the second track of a part of nBars bars.
    CListeningPianoRoll* OpenRoll(int nBars = 4)
    {
        // The cast gives null when the frame or the view could not be made, and that null is
        // handed on. Callers therefore have to check the result before using it.
        auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
            OpenFrame(nBars, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
        if (pRoll)
            pRoll->SetTrack(m_pPart->GetTrack(1));
        return pRoll;
    }
    // Rebuilds every view and puts the roll at the opening zoom, scrolled to the top left.
    void Refresh(CMidiPianoRoll* pRoll, double dYScale = 0.1)
    {
        // The scales are set before the update so that the rebuild already works with them, and
        // the scroll comes last so that it applies to the rebuilt content. At the default 0.1 a
        // key row of 256 units is 25.6 pixels high, and at 0.25 an eighth of 60 ticks is 15 pixels
        // wide.
        pRoll->SetScales(0.25, dYScale);
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        pRoll->SetScroll(CPoint(0, 0));
    }
    // Scrolls so that the key's row is in view.
    static void ShowKey(CMidiPianoRoll* pRoll, int nKey)
    {
        // Scroll positions are pixels, hence the factor of the vertical scale. The four rows
        // subtracted stay visible above the key: for key 60 at 0.1 the scroll is int(63 * 25.6) =
        // 1612, while the key's row begins at 1715. Keys above 123 would give a negative position.
        pRoll->SetScroll(CPoint(0, int((127 - nKey - 4) * 256 * pRoll->GetYScale())));
    }
    static CRect ItemClientRect(CMidiPianoRoll* pRoll, CMidiObject* pEvent)
    {
        // The bounds are those of the whole chain, so a note tied across a bar line gives one
        // rectangle. An event without an item gives an empty rectangle, which a caller may have to
        // tell apart from a real one.
        CMidiRect* pItem = pRoll->FindViewRect(pEvent);
        return pItem ? pRoll->UnitsRectToClient(pItem->GetChainBounds()) : CRect();
    }
    static void Drag(CMidiPianoRoll* pRoll, CPoint from, CPoint to)
    {
        // The cursor test comes first because it determines the hot item and zone under the
        // pointer, just as a real pointer passes over a note before the button goes down. Passing
        // the same point twice makes the drag a click.
        pRoll->PianoRollCursorTest(from);
        pRoll->OnLButtonDown(MK_LBUTTON, from);
        pRoll->OnMouseMove(MK_LBUTTON, to);
        pRoll->OnLButtonUp(0, to);
    }
    // A note placed through the track, which ties it across bar lines.
    CMidiNote* AddTiedNote(int nTrack, int nTick, int nDuration, int nKey)
    {
        // The note goes in through MoveNoteTo and not through AddNote, because the former splits
        // it at bar lines. The pointer returned is the head of the chain; GetTiedDuration on it
        // gives the full length.
        auto* pNote = new CMidiNote(m_pMidi->NextObjectId(), nKey, 100, 0, nDuration);
        m_pPart->GetTrack(nTrack)->MoveNoteTo(pNote, nTick, nDuration);
        return pNote;
    }
    CMidiProgramChange* AddProgramChange(int nTrack, int nTick, int nProgram)
    {
        auto* pChange = new CMidiProgramChange(m_pMidi->NextObjectId(), nProgram);
        m_pPart->GetTrack(nTrack)->MoveEventTo(pChange, nTick, false);
        return pChange;
    }
};

TEST(PianoRollGeometryTest, NoteBarsAreAsHighAsTheVelocityAllowsAndNeverThinnerThanSixUnits)
{
    // Each pair is a velocity and the expected half height in units. Velocity 127 gives 128, so
    // the loudest bar fills the 256 units of a row; 0 is raised to 3, which makes the thinnest bar
    // 6 units high.
    const int cases[][2] = { { 127, 128 }, { 64, 64 }, { 0, 3 }, { 3, 3 }, { 4, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ(CMidiPianoRoll::NoteHalfHeight(c[0]) * 2, c[1] * 2) << "velocity " << c[0];
    // The keys cover both kinds of neighbours: 64 and 65 are two white keys side by side
    // (remainders 4 and 5 of 12), while 61, 63, 66 and 70 leave 1, 3, 6 and 10. 126 and 127 check
    // the top end of the range.
    const std::pair<int, bool> keys[] = { { 60, false }, { 61, true }, { 63, true }, { 64, false },
        { 65, false }, { 66, true }, { 70, true }, { 71, false }, { 126, true }, { 127, false } };
    for (const auto& [nKey, bBlack] : keys)
        EXPECT_EQ(CMidiPianoRoll::IsBlackKey(nKey), bBlack) << nKey;
}

TEST_F(PianoRollTest, LayoutPlacesNotesByKeySkipsEmptyNotesAndChainsTiedPieces)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    EXPECT_EQ(pRoll->GetHeaderWidth(), 100);
    CMidiNote* pFirst = AddNote(1, 0, 120, 60);
    // A note of duration 0 stays in the track but gets no rectangle. Code that looks up an item
    // for a note has to expect null for it.
    CMidiNote* pEmpty = AddNote(1, 120, 0, 62);
    CMidiNote* pAfter = AddNote(1, 240, 120, 64);
    // 4/4 at division 120: a bar is 480 ticks, so this note is tied across the first bar line.
    CMidiNote* pTied = AddTiedNote(1, 420, 120, 67);
    CMidiProgramChange* pChange = AddProgramChange(1, 480, 5);
    Refresh(pRoll);

    CMidiRect* pItem = pRoll->FindViewRect(pFirst);
    ASSERT_NE(pItem, nullptr);
    // The middle of a key's row is (127 - key) * 256 + 128, which is 32640 - 256 * key. Key 60 is
    // therefore centred on 17280, with the velocity's half height above and below; horizontally
    // the unit is a tick, so the bar runs from 0 to 120.
    const int h = CMidiPianoRoll::NoteHalfHeight(100);
    EXPECT_EQ(CRect(*pItem), CRect(0, 32640 - h - 256 * 60, 120, 32640 + h - 256 * 60));
    EXPECT_EQ(pRoll->FindViewRect(pEmpty), nullptr);
    EXPECT_NE(pRoll->FindViewRect(pAfter), nullptr);

    CMidiRect* pHead = pRoll->FindViewRect(pTied);
    ASSERT_NE(pHead, nullptr);
    // The note covers ticks 420 to 540 and the bar line is at 480, so it is laid out as two pieces
    // of 60 ticks each. The chain bounds join them into one span again.
    ASSERT_NE(pHead->GetNextPiece(), nullptr);
    EXPECT_EQ(pHead->GetChainBounds().left, 420);
    EXPECT_EQ(pHead->GetChainBounds().right, 540);

    ASSERT_EQ(pRoll->GetRows().size(), 1u);
    EXPECT_EQ(pRoll->GetRows()[0].front()->bottom, CMidiPianoRoll::kKeyboardUnits);
    CMidiRect* pMarker = pRoll->FindViewRect(pChange);
    ASSERT_NE(pMarker, nullptr);
    // The change at tick 480 belongs to the second bar, so its marker is owned by entry 1 of the
    // program lane. Its left is counted from that owner, which makes it 0 and not 480.
    EXPECT_EQ(pMarker->GetOwner(), pRoll->GetProgramLane()[1].get());
    EXPECT_EQ(pMarker->left, 0);
}

TEST_F(PianoRollTest, ShowingATrackZoomsItsKeyRangeIntoTheWindow)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    // The ruler takes its height from the top of the client area, so only the rest is available
    // for key rows.
    const int H = pRoll->GetClientSize().cy - pRoll->GetRulerHeight();
    struct Case
    {
        std::vector<int> keys;
        int nShown, nTop;
    };
    // The shown range has half a row of margin above and below the outer keys. Keys 60 to 64 are 5
    // rows, so 6 are shown with 64 on top. A track without notes gets 26 rows below 72, which by
    // the same sum is the range 48 to 72.
    const Case cases[] = { { { 60, 62, 64 }, 6, 64 }, { {}, 26, 72 } };
    for (const Case& c : cases) {
        // OpenRoll already shows track 1. Showing track 0 first makes the later SetTrack a real
        // change of track, which is what sets the zoom.
        pRoll->SetTrack(m_pPart->GetTrack(0));
        CMidiTrack* pTrack = m_pPart->GetTrack(1);
        // Notes of the case before would otherwise still be in the track; the second case, which
        // expects no notes at all, would then see keys 60 to 64.
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            pMeasure->DetachAll(true);
        for (size_t i = 0; i < c.keys.size(); ++i)
            AddNote(1, int(i) * 120, 120, c.keys[i]);
        pRoll->SetTrack(pTrack);
        // The scale makes the shown rows fill the height exactly. The scroll then leaves out the
        // rows above the margin: for top key 64 that is 127 - 64 - 0.5 = 62.5 rows.
        EXPECT_NEAR(pRoll->GetYScale(), double(H) / (c.nShown * 256), 1e-9) << c.nShown;
        EXPECT_EQ(pRoll->GetScroll().y, int((127 - c.nTop - 0.5) * 256 * pRoll->GetYScale())) << c.nShown;
    }
}

TEST_F(PianoRollTest, PaintsTheKeyboardNotesAndProgramMarkers)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiNote* pNote = AddNote(1, 120, 240, 60);
    CMidiNote* pTied = AddTiedNote(1, 420, 120, 64);
    AddProgramChange(1, 0, 3);
    Refresh(pRoll, 0.1);
    ShowKey(pRoll, 60);
    // The selection is set after the rebuild, so the red outline checked below has to come from
    // the note's state at painting and not from the layout.
    pNote->SetRangeSelected();
    const QImage image = Paint(*pRoll);
    const int hw = pRoll->GetHeaderWidth();
    // Gives the client y of the middle of a key's row. It follows the current scroll, so it is
    // valid only as long as the view is not scrolled again.
    const auto rowMiddle
        = [&](int nKey) { return pRoll->UnitsToClient(CPoint(0, (127 - nKey) * 256 + 128)).y; };
    // A black key is black over three quarters of the keyboard and white beyond.
    EXPECT_EQ(image.pixel(hw / 2, rowMiddle(61) - 3), qRgb(0, 0, 0));
    // With a header of 100 pixels this looks at x 80, beyond the black key's end at 75. The 3
    // pixels up keep clear of the row's middle, where the border between the two white keys lies.
    EXPECT_EQ(image.pixel(hw * 3 / 4 + 5, rowMiddle(61) - 3), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(hw / 2, rowMiddle(62)), qRgb(255, 255, 255));
    // The C rows carry their names: dark text on the right side of key 60's row.
    bool bLabelled = false;
    // The exact shape of the glyphs depends on the font, so one dark pixel in the strip is enough.
    // The strip ends 5 pixels before the edge of the keyboard so that its border cannot count as
    // text.
    for (int x = hw / 2; x < hw - 5 && !bLabelled; ++x)
        for (int y = rowMiddle(60) - 4; y <= rowMiddle(60) + 4; ++y)
            bLabelled |= qGray(image.pixel(x, y)) < 100;
    EXPECT_TRUE(bLabelled);
    // The tied note is one bar across the bar line; the selected note has its outline.
    const CRect tied = ItemClientRect(pRoll, pTied);
    // At 0.25 pixels a tick, 4 pixels are 16 ticks, so the two samples lie at about 464 and 496,
    // one in each piece of the tied note. Equal colours mean that the bar goes on across the bar
    // line.
    const int barX = pRoll->UnitsToClient(CPoint(480, 0)).x;
    const QRgb fill = image.pixel(barX + 4, rowMiddle(64));
    EXPECT_EQ(image.pixel(barX - 4, rowMiddle(64)), fill);
    // Two equal samples would also come from an empty row, so the fill is compared with a fixed
    // colour as well.
    EXPECT_NE(fill, qRgb(224, 224, 208));
    EXPECT_GT(tied.Width(), 0);
    const CRect selected = ItemClientRect(pRoll, pNote);
    EXPECT_EQ(image.pixel(selected.CenterPoint().x, selected.top), qRgb(255, 0, 0));
    // The program-change triangle hangs in the lower half of the ruler.
    const int markerX = pRoll->UnitsToClient(CPoint(0, 0)).x;
    const int markerY = pRoll->GetRulerHeight() / 2 + 2;
    EXPECT_NE(image.pixel(markerX + 1, markerY), qRgb(255, 255, 255));
    EXPECT_TRUE(MatchesReferenceImage(image, QStringLiteral("pianoroll-small-track.png")));
}

// At every zoom the name of a C row (and of C sharp where there is room) is as high and wide as its
// text, and no two names overlap; C sharp gives way once rows are lower than the text.
TEST_F(PianoRollTest, KeyNamesFitAtEveryRowHeight)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    // The device context is needed to measure text in the same way as the view does. It is handed
    // back at the end of the test, after the last zoom.
    CDC* pDC = pRoll->GetDC();
    ASSERT_NE(pDC, nullptr);
    for (const double dYScale : { 0.12, 0.1, 0.06, 0.03, 0.01 }) {
        // The rows go from about 30.7 pixels down to 2.6. At the lowest zoom an octave is still
        // about 31 pixels high, so the names of successive C rows have room although a single row
        // is far lower than the text.
        const double dRow = CMidiPianoRoll::kKeyUnits * dYScale;
        CRect previous;
        int nNamed = 0;
        for (int nKey = 127; nKey >= 0; --nKey) {
            // Only C and C sharp can have a name: remainders 0 and 1. From 127 down to 0 that is
            // 11 keys of each kind.
            if (nKey % 12 != 0 && nKey % 12 != 1)
                continue;
            // The bottom passed for a row is computed like the top of the next lower key, so
            // rounding to pixels leaves neither a gap nor an overlap between rows.
            const int nTop = int((127 - nKey) * dRow);
            const CRect box = pRoll->GetKeyNameRect(pDC, nTop, int((128 - nKey) * dRow), nKey);
            // An empty box means that the key has no name at this zoom. That is accepted for C
            // sharp but is a failure for a C; the message turns the key into an octave number, so
            // 60 reads C4.
            if (box.IsRectEmpty()) {
                EXPECT_EQ(nKey % 12, 1) << "C" << nKey / 12 - 1 << " unnamed at " << dRow << " px";
                continue;
            }
            ++nNamed;
            const CSize text = pDC->GetTextExtent(CMidiNote::GetNoteName(nKey));
            EXPECT_GE(box.Height(), text.cy) << nKey << " at " << dRow << " px";
            EXPECT_GE(box.Width(), text.cx) << nKey << " at " << dRow << " px";
            // Keys are visited from high to low, so boxes have to come in order from top to
            // bottom. It is enough to compare each name with the last one that was not empty.
            if (!previous.IsRectEmpty()) {
                EXPECT_LE(previous.bottom, box.top) << nKey << " at " << dRow << " px";
            }
            previous = box;
        }
        // There are 11 C rows from key 0 to key 120, and each needs its name at every zoom.
        // Further names are those of C sharp.
        EXPECT_GE(nNamed, 11) << dRow << " px";
    }
    pRoll->ReleaseDC(pDC);
}

TEST_F(PianoRollTest, EdgeDragsChangeStartEndAndVelocityWithinTheirLimits)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetSnap(kMidiSnapDefaultId); // eighths: 60 ticks at division 120
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    Refresh(pRoll);
    ShowKey(pRoll, 60);
    const double sx = pRoll->GetXScale();

    // The right edge to tick 300 (snapped to the eighth grid).
    CRect r = ItemClientRect(pRoll, pNote);
    // The pointer moves 15 + 2 = 17 pixels, about 68 ticks, so the end comes a little beyond tick
    // 300 and snaps back to it. The spare pixels keep rounding from falling short. With the start
    // still at 120 the duration is 180.
    Drag(pRoll, CPoint(r.right - 1, r.CenterPoint().y),
        CPoint(r.right - 1 + int(60 * sx) + 2, r.CenterPoint().y));
    EXPECT_EQ(pNote->GetTiedDuration(1), 180);
    EXPECT_EQ(pNote->GetAbsTime2(), 120);
    EXPECT_FALSE(pRoll->IsEditDragging());

    // An end never reaches the start, a start never the end.
    r = ItemClientRect(pRoll, pNote);
    // The pointer ends 40 pixels, or 160 ticks, before the note's start. The end has to stop short
    // of the start, so that the note keeps some length and still has a rectangle to grab.
    Drag(pRoll, CPoint(r.right - 1, r.CenterPoint().y), CPoint(r.left - 40, r.CenterPoint().y));
    EXPECT_EQ(pNote->GetAbsTime2(), 120);
    EXPECT_GT(pNote->GetTiedDuration(1), 0);
    // The end is read after the previous drag has changed the length, because the next drag moves
    // the start and has to leave exactly this tick alone.
    const long long end = pNote->GetAbsTime2() + pNote->GetTiedDuration(1);
    r = ItemClientRect(pRoll, pNote);
    Drag(pRoll, CPoint(r.left + 1, r.CenterPoint().y), CPoint(r.right + 80, r.CenterPoint().y));
    EXPECT_LT(pNote->GetAbsTime2(), end);
    EXPECT_EQ(pNote->GetAbsTime2() + pNote->GetTiedDuration(1), end);

    // The top edge up raises the velocity by 10 a pixel at this zoom; the bottom edge the other
    // way; both stop at the limits.
    struct Case
    {
        bool top;
        int dy, expected;
    };
    // Each case goes on from the velocity the one before left. From 100, two pixels up give 120;
    // five more would give 170 and stop at 127; the bottom edge up by three gives 127 - 30 = 97;
    // down by 30 stops at 127 and up by 30 stops at 0.
    const Case cases[]
        = { { true, -2, 120 }, { true, -5, 127 }, { false, -3, 97 }, { false, 30, 127 }, { false, -30, 0 } };
    for (const Case& c : cases) {
        // The bar grows and shrinks with the velocity, so the edges have to be looked up again for
        // each drag. The grab point lies one pixel inside the edge, where the cursor test still
        // finds it.
        r = ItemClientRect(pRoll, pNote);
        const CPoint from(r.CenterPoint().x, c.top ? r.top + 1 : r.bottom - 1);
        Drag(pRoll, from, CPoint(from.x, from.y + c.dy));
        EXPECT_EQ(pNote->GetWrittenVelocity(), c.expected) << c.top << " " << c.dy;
    }

    // Past a limit the pointer first has to come back to where the last step inside it ended.
    pNote->SetVelocityOnly(nullptr, 100);
    // The velocity was set directly on the note, so the view has to be rebuilt before its edges
    // match velocity 100 again.
    Refresh(pRoll);
    ShowKey(pRoll, 60);
    r = ItemClientRect(pRoll, pNote);
    const CPoint top(r.CenterPoint().x, r.top + 1);
    pRoll->PianoRollCursorTest(top);
    pRoll->OnLButtonDown(MK_LBUTTON, top);
    const struct
    {
        int dy, expected;
    } steps[] = { { -2, 120 }, { -5, 127 }, { -3, 127 }, { -2, 127 }, { -1, 117 } };
    // All steps belong to one drag, with offsets counted from the press. At -2 the velocity is
    // 120; -5 runs into 127, and the pointer's reference stays at -2. Coming back to -3 and -2
    // thus changes nothing, and -1 gives 127 - 10 = 117. A velocity computed from the press alone
    // would be 110 there.
    for (const auto& step : steps) {
        pRoll->OnMouseMove(MK_LBUTTON, CPoint(top.x, top.y + step.dy));
        EXPECT_EQ(pNote->GetWrittenVelocity(), step.expected) << step.dy;
    }
    pRoll->OnLButtonUp(0, CPoint(top.x, top.y - 1));
}

TEST_F(PianoRollTest, MovingAndClickingNotesSoundsSelectsAndSetsTheResumeTick)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    Refresh(pRoll);
    ShowKey(pRoll, 60);

    // A click selects the note and sets the resume tick to its start.
    CRect r = ItemClientRect(pRoll, pNote);
    // Press and release are at the same point, which counts as a click and not as a move, so the
    // start tick stays at 120.
    Drag(pRoll, r.CenterPoint(), r.CenterPoint());
    EXPECT_TRUE(pNote->IsRangeSelected());
    EXPECT_EQ(m_pMidi->GetResumeTime(), 120);

    // Two keys up and one eighth later: the new key sounds, the time moves, nothing is selected.
    const int rowPixels = int(256 * pRoll->GetYScale());
    // The row height is cut from 25.6 to 25 pixels, so two rows up are 50 pixels instead of 51.2.
    // Starting from the middle of the row this still ends inside the row of key 62. To the right
    // it is 15 pixels, which is 60 ticks.
    const CPoint to(r.CenterPoint().x + int(60 * pRoll->GetXScale()), r.CenterPoint().y - 2 * rowPixels);
    Drag(pRoll, r.CenterPoint(), to);
    EXPECT_EQ(pNote->GetKey(), 62);
    EXPECT_EQ(pNote->GetAbsTime2(), 180);
    EXPECT_EQ(pNote->GetTiedDuration(1), 120);
    ASSERT_FALSE(pRoll->previews.empty());
    // The last preview counts, since the pointer may pass other keys on its way. It is not held,
    // so it ends by its duration and needs no release, unlike a key pressed on the keyboard.
    EXPECT_EQ(pRoll->previews.back().key, 62);
    EXPECT_FALSE(pRoll->previews.back().hold);
    // The click above had selected the note; a drag of the unpaired kind leaves it unselected.
    EXPECT_FALSE(pNote->IsRangeSelected());

    // Key and time come back together in one undo.
    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    EXPECT_EQ(pNote->GetKey(), 60);
    EXPECT_EQ(pNote->GetAbsTime2(), 120);
}

TEST_F(PianoRollTest, TheRightButtonDrawsANoteFromReleaseToPress)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    Refresh(pRoll);
    ShowKey(pRoll, 60);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    const int y = pRoll->UnitsToClient(CPoint(0, (127 - 60) * 256 + 128)).y;
    const auto x = [&](int nTick) { return pRoll->UnitsToClient(CPoint(nTick, 0)).x; };

    // A click adds nothing.
    pRoll->PianoRollCursorTest(CPoint(x(300), y));
    // Tick 300 is a grid point of the 60 tick snap, so a note wrongly added by the click would
    // start exactly there and be found.
    pRoll->OnRButtonDown(MK_RBUTTON, CPoint(x(300), y));
    pRoll->OnRButtonUp(0, CPoint(x(300), y));
    EXPECT_EQ(pTrack->FindEventAt(300, MIDI_NOTE_ON, 0), nullptr);

    pRoll->PianoRollCursorTest(CPoint(x(360), y));
    // The press is at the later tick and the release at the earlier one. The start is the smaller
    // of the two, 120, and the length their distance, 240, so drawing to the left never gives a
    // negative duration.
    pRoll->OnRButtonDown(MK_RBUTTON, CPoint(x(360), y));
    pRoll->OnMouseMove(MK_RBUTTON, CPoint(x(120), y));
    pRoll->OnRButtonUp(0, CPoint(x(120), y));
    auto* pNote = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0));
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 60);
    EXPECT_EQ(pNote->GetTiedDuration(1), 240);
    EXPECT_EQ(pNote->GetWrittenVelocity(), 85);
    // The rectangle is there without a call of Refresh: the edit itself has brought the view up to
    // date.
    EXPECT_NE(pRoll->FindViewRect(pNote), nullptr);
}

// A drawn note plays what the track plays where it is drawn: a drum track has no program change,
// and a new instrument would put the note on another channel with a piano sound.
TEST_F(PianoRollTest, ADrawnNoteTakesTheInstrumentTheTrackPlaysThere)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    CMidiInstrumentList* pList = m_pMidi->GetInstrumentList();
    CMidiInstrument* pDrums = pList->NewInstrument();
    pDrums->SetChannel(9);
    pDrums->SetDrum(true);
    CMidiInstrument* pBells = pList->NewInstrument();
    pBells->SetChannel(9);
    pBells->SetDrum(true);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    AddNote(1, 0, 120, 36)->ChangeInstrument(nullptr, pDrums);
    AddNote(1, 480, 120, 36)->ChangeInstrument(nullptr, pBells);
    Refresh(pRoll);
    ShowKey(pRoll, 38);
    const int y = pRoll->UnitsToClient(CPoint(0, (127 - 38) * 256 + 128)).y;
    const auto x = [&](int nTick) { return pRoll->UnitsToClient(CPoint(nTick, 0)).x; };
    // Draws a note on key 38 and finds it again by its start. The first tick has to be the earlier
    // one and lie on the 60 tick grid, or the look-up at nFrom gives null.
    const auto draw = [&](int nFrom, int nTo) {
        pRoll->PianoRollCursorTest(CPoint(x(nFrom), y));
        pRoll->OnRButtonDown(MK_RBUTTON, CPoint(x(nFrom), y));
        pRoll->OnMouseMove(MK_RBUTTON, CPoint(x(nTo), y));
        pRoll->OnRButtonUp(0, CPoint(x(nTo), y));
        return dynamic_cast<CMidiNote*>(pTrack->FindEventAt(nFrom, MIDI_NOTE_ON, 0));
    };
    // Taken after both drum instruments exist and before the first note is drawn, so that any
    // instrument made by drawing shows up as a difference.
    const size_t nInstruments = pList->GetInstruments().size();

    // Between the two notes the earlier one's instrument; after both the later one's.
    CMidiNote* pBetween = draw(240, 360);
    ASSERT_NE(pBetween, nullptr);
    // The drawn note shares the very instrument object of the note at 0, not one with equal
    // settings. The note at 480 lies later and has no say here.
    EXPECT_EQ(pBetween->GetInstrument(), pDrums);
    CMidiNote* pAfter = draw(720, 840);
    ASSERT_NE(pAfter, nullptr);
    EXPECT_EQ(pAfter->GetInstrument(), pBells);
    EXPECT_EQ(pList->GetInstruments().size(), nInstruments);

    // A program change before the place still decides.
    auto* pChange = new CMidiProgramChange(m_pMidi->NextObjectId(), 10);
    // Placed at 1200, after all the notes so far and before the next drawn one at 1320. The drums
    // are still the instrument of the nearest earlier note, so only the program change can lead to
    // the organ.
    pTrack->MoveEventTo(pChange, 1200, false);
    CMidiInstrument* pOrgan = pList->NewInstrument();
    pOrgan->SetChannel(4);
    pChange->ChangeInstrument(nullptr, pOrgan);
    Refresh(pRoll);
    ShowKey(pRoll, 38);
    CMidiNote* pLater = draw(1320, 1440);
    ASSERT_NE(pLater, nullptr);
    EXPECT_EQ(pLater->GetInstrument(), pOrgan);
}

TEST_F(PianoRollTest, TheKeyboardSoundsKeysAndItsRightQuarterTheWhiteKeyBeside)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    Refresh(pRoll, 0.1);
    ShowKey(pRoll, 61);
    const int hw = pRoll->GetHeaderWidth();
    // This is the top of key 61's row, not its middle; the offsets of the cases are counted down
    // from it.
    const CPoint row61 = pRoll->UnitsToClient(CPoint(0, (127 - 61) * 256));
    const int rowPixels = int(256 * pRoll->GetYScale());
    struct Case
    {
        int x, dy, key;
    };
    const Case cases[] = {
        { hw / 2, rowPixels / 2, 61 }, // the black key itself
        { hw - 5, 2, 62 }, // right quarter, upper half: the white key above
        { hw - 5, rowPixels - 2, 60 }, // lower half: the white key below
    };
    for (const Case& c : cases) {
        // Emptying the list for each case lets the size check below prove that one press gives
        // exactly one preview.
        pRoll->previews.clear();
        const CPoint at(c.x, row61.y + c.dy);
        pRoll->PianoRollCursorTest(at);
        pRoll->OnLButtonDown(MK_LBUTTON, at);
        pRoll->OnLButtonUp(0, at);
        ASSERT_EQ(pRoll->previews.size(), 1u) << c.x << "," << c.dy;
        EXPECT_EQ(pRoll->previews[0].key, c.key) << c.x << "," << c.dy;
        EXPECT_TRUE(pRoll->previews[0].hold);
    }
    // Each of the three releases ends its held key once. Without the stop a held preview would go
    // on sounding.
    EXPECT_EQ(pRoll->nStops, 3);
}

TEST_F(PianoRollTest, SnappingMovesSelectedStartsToTheGridAndRoundsDurationsUp)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    // At division 480 the default snap of an eighth is 240 ticks, not the 60 of the other tests.
    m_pMidi->SetDivision(480);
    struct Case
    {
        int tick, duration;
        bool selected;
        int expectedTick, expectedDuration;
    };
    // 130 is 110 ticks from 240 and 130 from 0, so it goes up; 120 lies half way and goes down to
    // 0. A duration of 100 becomes 240, where rounding to the nearest would give 0. The last note
    // is not selected and keeps both values.
    const Case cases[]
        = { { 130, 240, true, 240, 240 }, { 185, 240, true, 240, 240 }, { 241, 240, true, 240, 240 },
              { 120, 240, true, 0, 240 }, { 960, 100, true, 960, 240 }, { 1330, 100, false, 1330, 100 } };
    std::vector<CMidiNote*> notes;
    for (const Case& c : cases) {
        // Each note gets a key of its own, because three of them end up at tick 240 and would
        // otherwise lie on top of each other.
        notes.push_back(AddNote(1, c.tick, c.duration, 60 + int(notes.size())));
        if (c.selected)
            notes.back()->SetRangeSelected();
    }
    Refresh(pRoll);
    pRoll->OnSnap(kMidiSnapDefaultId);
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->GetAbsTime2(), cases[i].expectedTick) << cases[i].tick;
        EXPECT_EQ(notes[i]->GetTiedDuration(1), cases[i].expectedDuration) << cases[i].tick;
    }
}

TEST_F(PianoRollTest, ANoteSnappedPastAProgramChangeTakesItsInstrument)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetDivision(480);
    // Gives instruments that share port and channel and differ only in the program, so that the
    // two program changes below can be told apart by their instrument alone.
    const auto instrument = [&](int nProgram) {
        CMidiInstrument* p = m_pMidi->GetInstrumentList()->NewInstrument();
        p->SetPort(1);
        p->SetChannel(2);
        p->SetFixedChannel(true);
        p->SetProgram(nProgram);
        return p;
    };
    CMidiInstrument* pFirst = instrument(5);
    CMidiInstrument* pSecond = instrument(40);
    AddProgramChange(1, 0, 5)->ChangeInstrument(nullptr, pFirst);
    AddProgramChange(1, 470, 40)->ChangeInstrument(nullptr, pSecond);
    // The note starts at 450, 20 ticks before the second program change, so it begins under the
    // first instrument. Snapping moves it 30 ticks to 480, which puts it behind the change at 470.
    CMidiNote* pNote = AddNote(1, 450, 240);
    pNote->ChangeInstrument(nullptr, pFirst);
    pNote->SetRangeSelected();
    Refresh(pRoll);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();

    pRoll->OnSnap(kMidiSnapDefaultId);
    EXPECT_EQ(pNote->GetAbsTime2(), 480);
    EXPECT_EQ(pNote->GetInstrument(), pSecond) << "the program change at 470 now rules the note";
    // The new start and the new instrument belong to one undo step. With two steps, a single undo
    // would leave the note at an instrument that does not fit its place.
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pNote->GetAbsTime2(), 450);
    EXPECT_EQ(pNote->GetInstrument(), pFirst);
}

TEST_F(PianoRollTest, CuttingAProgramChangeHandsItsNotesToTheOneBefore)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiInstrument* pFirst = m_pMidi->GetInstrumentList()->NewInstrument();
    pFirst->SetPort(1);
    pFirst->SetChannel(2);
    pFirst->SetFixedChannel(true);
    CMidiInstrument* pSecond = m_pMidi->GetInstrumentList()->NewInstrument();
    // Copying the settings first and setting the program afterwards makes the instruments differ
    // in the program only; the other order would overwrite the 40.
    pSecond->CopySettings(*pFirst);
    pSecond->SetProgram(40);
    AddProgramChange(1, 0, 0)->ChangeInstrument(nullptr, pFirst);
    CMidiProgramChange* pLater = AddProgramChange(1, 240, 40);
    pLater->ChangeInstrument(nullptr, pSecond);
    CMidiNote* pNote = AddNote(1, 480, 120);
    pNote->ChangeInstrument(nullptr, pSecond);
    // Only the program change is selected, so the cut has to leave the note at 480 in place and
    // merely give it another instrument.
    pLater->SetRangeSelected();
    Refresh(pRoll);
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCutId));
    EXPECT_EQ(m_pPart->GetTrack(1)->FindEventAt(240, MIDI_PROGRAM_CHANGE, 0), nullptr);
    EXPECT_EQ(pNote->GetInstrument(), pFirst) << "the program change at 0 rules the note again";
    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    EXPECT_EQ(pNote->GetInstrument(), pSecond);
}

TEST_F(PianoRollTest, RemovingTheShownTrackMovesToANeighbourOrClosesTheFrame)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pFirst = m_pPart->GetTrack(0);
    CMidiTrack* pSecond = m_pPart->GetTrack(1);
    // Sends the notice of a removed track straight to the view while the part keeps the track. The
    // neighbours can therefore still be looked up, and one track can be reported several times.
    const auto remove = [&](CMidiTrack* pTrack) {
        CMidiTrackRemoveHint hint(4, pTrack, 0);
        pRoll->OnUpdate(nullptr, 4, &hint);
    };
    pRoll->SetTrack(pFirst);
    // The view shows the first track, so it moves on to the next one.
    remove(pFirst);
    EXPECT_EQ(pRoll->GetTrack(), pSecond);
    remove(pFirst); // another track: nothing changes
    EXPECT_EQ(pRoll->GetTrack(), pSecond);
    // Confirms that the second track is the last one, so that the step below has to fall back to
    // the track before it.
    ASSERT_EQ(m_pMidi->GetNextTrack(pSecond), nullptr);
    remove(pSecond);
    EXPECT_EQ(pRoll->GetTrack(), pFirst);
    // There was a neighbour to show each time, so the frame was not asked to close.
    EXPECT_EQ(pRoll->nCloses, 0);
}

TEST_F(PianoRollTest, NextAndPreviousTrackCommandsFollowTheDocument)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    pRoll->SetTrack(m_pPart->GetTrack(0));
    MidiViewCmdUI next(32808), prev(32807), record(22442);
    // The roll shows the first track, so there is nothing before it and the command is disabled.
    // After one step forward the same holds for the next track.
    pRoll->OnUpdatePrevTrack(&prev);
    EXPECT_FALSE(prev.bEnabled);
    pRoll->OnNextTrack();
    EXPECT_EQ(pRoll->GetTrack(), m_pPart->GetTrack(1));
    pRoll->OnUpdateNextTrack(&next);
    EXPECT_FALSE(next.bEnabled);
    pRoll->OnPrevTrack();
    EXPECT_EQ(pRoll->GetTrack(), m_pPart->GetTrack(0));
    // The handler is called directly, so it toggles the target although the update reports the
    // command as disabled here; the check mark tells whether this view is the target.
    pRoll->OnRecordTrack();
    pRoll->OnUpdateRecordTrack(&record);
    EXPECT_FALSE(record.bEnabled);
    EXPECT_EQ(record.nChecked, 1);
    // The document holds the recording target; a second press gives it up.
    EXPECT_TRUE(m_pMidi->HasRecordView());
    pRoll->OnRecordTrack();
    pRoll->OnUpdateRecordTrack(&record);
    EXPECT_EQ(record.nChecked, 0);
    EXPECT_FALSE(m_pMidi->HasRecordView());
    // The view of a track made for recording is the target too; pressing gives up both.
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(pRoll->GetDocument());
    ASSERT_NE(pDocument, nullptr);
    // The document keeps a second target beside the first. The view counts as recording when it is
    // either of them, so one press has to clear both, or the check mark would stay.
    pDocument->SetMidiRecordView2(pRoll);
    pRoll->OnUpdateRecordTrack(&record);
    EXPECT_EQ(record.nChecked, 1);
    pRoll->OnRecordTrack();
    EXPECT_EQ(pDocument->GetMidiRecordView(), nullptr);
    EXPECT_EQ(pDocument->GetMidiRecordView2(), nullptr);
    EXPECT_FALSE(m_pMidi->HasRecordView());
    // Another view takes the target over; when it closes, the document has none.
    auto* pOther = OpenAnotherView<CListeningPianoRoll>(pRoll, 700, 500);
    ASSERT_NE(pOther, nullptr);
    pOther->OnRecordTrack();
    pRoll->OnUpdateRecordTrack(&record);
    // There is one recording target for the document, so the first roll loses its check mark
    // without having been told to give it up.
    EXPECT_EQ(record.nChecked, 0);
    ASSERT_TRUE(m_pMidi->HasRecordView());
    pOther->GetParentFrame()->DestroyWindow();
    MidiViewSettle();
    EXPECT_FALSE(m_pMidi->HasRecordView());
}

TEST_F(PianoRollTest, DoubleClickOnAProgramMarkerInTheRulerEditsTheProgramChange)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiProgramChange* pChange = AddProgramChange(1, 480, 5);
    Refresh(pRoll);
    CMidiRect* pMarker = pRoll->FindViewRect(pChange);
    ASSERT_NE(pMarker, nullptr);
    // A program marker is drawn in the ruler, so its place on the screen comes from
    // GetMarkerClientRect and not from the conversion used for notes.
    const CPoint onMarker = pRoll->GetMarkerClientRect(pMarker).CenterPoint();
    ASSERT_LT(onMarker.y, pRoll->GetRulerHeight());
    pRoll->PianoRollCursorTest(onMarker);
    ASSERT_EQ(pRoll->GetHotItem(), pMarker);

    const CMidiTrackEvent* pEdited = nullptr;
    // The closer has to exist before the double click, because the dialog is modal. The event is
    // copied out of the dialog before the widget is closed; afterwards the dialog can no longer be
    // asked.
    test::ModalCloser closer([&](QWidget* pModal) {
        auto* pWindow = qobject_cast<QMQtDialog*>(pModal);
        auto* pDialog = pWindow ? dynamic_cast<CMidiEventDialog*>(pWindow->GetDialog()) : nullptr;
        pEdited = pDialog ? pDialog->GetEvent() : nullptr;
        test::ModalCloser::closeWidget(pModal);
    });
    pRoll->OnLButtonDblClk(0, onMarker);
    MidiViewSettle();
    ASSERT_TRUE(closer.acted());
    EXPECT_EQ(pEdited, pChange);
}

// A program change is moved along the ruler by its marker, snapped, never before the start, in one
// undo step; in a document of a score one that follows its instrument is selected by the click and
// stays where it is.
TEST_F(PianoRollTest, ProgramMarkersMoveAlongTheRulerUnlessTheyFollowTheScoresInstrument)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    m_pMidi->SetSnap(kMidiSnapDefaultId); // eighths: 60 ticks
    CMidiProgramChange* pChange = AddProgramChange(1, 480, 5);
    Refresh(pRoll);
    const double sx = pRoll->GetXScale();
    // Looks up the item afresh on every call, since an edit can rebuild the view's rectangles and
    // a kept pointer would no longer be valid.
    auto marker = [&] { return pRoll->GetMarkerClientRect(pRoll->FindViewRect(pChange)).CenterPoint(); };
    ASSERT_LT(marker().y, pRoll->GetRulerHeight());
    EXPECT_EQ(pRoll->PianoRollCursorTest(marker()), IDC_SIZEALL);
    EXPECT_EQ(pRoll->GetHotZone(), 15);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    // 30 + 2 = 32 pixels are 128 ticks, so the marker is dropped at about 608 and snaps to 600.
    Drag(pRoll, marker(), CPoint(marker().x + int(120 * sx) + 2, marker().y));
    EXPECT_EQ(pChange->GetAbsTime2(), 600);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_FALSE(pRoll->IsEditDragging());
    // From 600 the pointer goes 2000 ticks to the left, far beyond the beginning. The result is
    // held at 0.
    Drag(pRoll, marker(), CPoint(marker().x - int(2000 * sx), marker().y));
    EXPECT_EQ(pChange->GetAbsTime2(), 0);
    // Two drags made two undo steps, so both have to be taken back to reach the first position
    // again.
    ASSERT_TRUE(stack.Undo());
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pChange->GetAbsTime2(), 480);
}

TEST_F(PianoRollTest, OnAScoreAProgramChangeThatFollowsItsInstrumentIsSelectedButNotMoved)
{
    auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
        OpenScoreFrame(700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    ASSERT_NE(m_pMidi->GetScore(), nullptr);
    pRoll->SetTrack(m_pPart->GetTrack(1));
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    for (const bool bFollows : { true, false }) {
        SCOPED_TRACE(bFollows ? "follows its instrument" : "a program of its own");
        CMidiProgramChange* pChange = AddProgramChange(1, 480, 5);
        pChange->SetFollowsInstrument(bFollows);
        Refresh(pRoll);
        // Clears what the pass before may have selected, so that the selection checked below can
        // only come from this drag.
        m_pMidi->RangeDeselectAll(true);
        const CPoint from = pRoll->GetMarkerClientRect(pRoll->FindViewRect(pChange)).CenterPoint();
        Drag(pRoll, from, CPoint(from.x + int(120 * pRoll->GetXScale()) + 2, from.y));
        // Both passes make the same drag of about 128 ticks. The change that follows its
        // instrument treats it as a click: it stays at 480, is selected and sets the resume tick.
        // The other one moves to 600 and is not selected.
        EXPECT_EQ(pChange->GetAbsTime2(), bFollows ? 480 : 600);
        EXPECT_EQ(pChange->IsRangeSelected(), bFollows);
        if (bFollows) {
            EXPECT_EQ(m_pMidi->GetResumeTime(), 480);
        }
        EXPECT_FALSE(pRoll->IsEditDragging());
    }
}

// In the right quarter of the keyboard, where only white keys show, the handles that change the row
// height are the borders between white keys: the middle of a black key's row and a row border between
// two white keys; a border beside a black key is none there, though it is one further left.
TEST_F(PianoRollTest, KeyboardHandlesInTheRightQuarterAreTheBordersOfWhiteKeys)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    Refresh(pRoll);
    ShowKey(pRoll, 62);
    const double ys = pRoll->GetYScale();
    const int hw = pRoll->GetHeaderWidth();
    const int rh = pRoll->GetRulerHeight();
    // Turns a height in the scrolled content, in pixels, into a client y: the scroll is taken off
    // and the ruler above the rows is added.
    const auto client = [&](int nContentY) { return nContentY - pRoll->GetScroll().y + rh; };
    // The middle of C sharp 61's row; the borders E/F (rows 63 and 62) and C sharp/D (rows 66 and 65).
    const int blackMiddle = client(int((127 - 61 + 1) * 256 * ys) - int(128 * ys));
    // Boundary n is the upper border of the row of key 127 - n, so 63 separates F 65 from E 64 and
    // 66 separates D 62 from C sharp 61. The handle in the middle of key 61's row stands for 67,
    // the lower border of that row.
    const int whiteBorder = client(int(63 * 256 * ys));
    const int blackBorder = client(int(66 * 256 * ys));
    const struct
    {
        const char* name;
        int x, y;
        int cursor;
        int boundary;
    } cases[] = {
        { "black key's middle, right quarter", hw * 7 / 8, blackMiddle, IDC_SIZENS, 127 - 61 + 1 },
        { "black key's middle, further left", hw / 2, blackMiddle, IDC_ARROW, -1 },
        { "white keys' border, right quarter", hw * 7 / 8, whiteBorder, IDC_SIZENS, 63 },
        { "border beside a black key, right quarter", hw * 7 / 8, blackBorder, IDC_ARROW, -1 },
        { "border beside a black key, further left", hw / 2, blackBorder, IDC_SIZENS, 66 },
    };
    for (const auto& c : cases) {
        // Moves the pointer into the note area first, so that the cursor and boundary checked next
        // cannot be left over from the case before.
        pRoll->PianoRollCursorTest(CPoint(hw + 100, rh + 5));
        EXPECT_EQ(pRoll->PianoRollCursorTest(CPoint(c.x, c.y)), c.cursor) << c.name;
        EXPECT_EQ(pRoll->GetRowBoundary(), c.boundary) << c.name;
    }
}

// A program change inserted where the track has none before it changes the instrument its notes
// play: on a drum track (no program change of its own) one on another channel would change nothing.
TEST_F(PianoRollTest, AProgramChangeOnATrackWithoutOneChangesTheInstrumentOfItsNotes)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiInstrument* pDrums = m_pMidi->GetInstrumentList()->NewInstrument();
    pDrums->SetChannel(9);
    pDrums->SetDrum(true);
    pDrums->SetProgram(16);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    AddNote(1, 0, 120, 36)->ChangeInstrument(nullptr, pDrums);
    CMidiNote* pLater = AddNote(1, 480, 120, 36);
    pLater->ChangeInstrument(nullptr, pDrums);
    Refresh(pRoll);
    const size_t nInstruments = m_pMidi->GetInstrumentList()->GetInstruments().size();
    // The command inserts at the resume tick. 240 lies between the two notes, so only the later
    // one comes under the new program change.
    m_pMidi->SetResumeTime(240);
    // With an answer set, the dialog returns it without being run. The setting is static and
    // outlasts this test, so it is put back to kRunDialog right after the command.
    CMidiEventDialog::SetAnswerForTests(IDOK);
    pRoll->OnProgramChange();
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kRunDialog);
    auto* pChange = dynamic_cast<CMidiProgramChange*>(pTrack->FindEventAt(240, MIDI_PROGRAM_CHANGE, 0));
    ASSERT_NE(pChange, nullptr);
    // The change takes over the drum instrument itself and its program 16, so the note at 480
    // keeps sounding on the drum channel and the instrument list does not grow.
    EXPECT_EQ(pChange->GetInstrument(), pDrums);
    EXPECT_EQ(pChange->GetProgram(), 16);
    EXPECT_EQ(pLater->GetInstrument(), pChange->GetInstrument());
    EXPECT_EQ(m_pMidi->GetInstrumentList()->GetInstruments().size(), nInstruments);
}

TEST_F(PianoRollTest, TheProgramChangeCommandEditsAnExistingOneAndCancelRemovesANewOne)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiProgramChange* pExisting = AddProgramChange(1, 0, 7);
    Refresh(pRoll);
    m_pMidi->SetResumeTime(0);
    // Cancel on a program change that was there before has to leave the same object in the track;
    // it is only removed when the command itself has just put it in.
    CMidiEventDialog::SetAnswerForTests(IDCANCEL);
    pRoll->OnProgramChange();
    EXPECT_EQ(pTrack->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0), pExisting);

    m_pMidi->SetResumeTime(240);
    // The answer is still cancel, but at 240 there was no program change. The command inserts one,
    // offers to delete it, and takes it out again.
    pRoll->OnProgramChange();
    EXPECT_TRUE(CMidiEventDialog::LastOfferedDelete());
    EXPECT_EQ(pTrack->FindEventAt(240, MIDI_PROGRAM_CHANGE, 0), nullptr);
    m_pMidi->SetResumeTime(360);
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kDeleteResult);
    pRoll->OnProgramChange();
    CMidiEventDialog::SetAnswerForTests(IDCANCEL);
    EXPECT_EQ(pTrack->FindEventAt(360, MIDI_PROGRAM_CHANGE, 0), nullptr);
    m_pMidi->SetResumeTime(0);
    CMidiEventDialog::SetAnswerForTests(IDOK);
    pRoll->OnProgramChange();
    CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kRunDialog);
    EXPECT_EQ(pTrack->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0), pExisting);
}

// Every note of a track: key, start, tied duration and velocity, in both time bases' order.
std::vector<std::array<long long, 4>> RollTrackNotes(CMidiTrack* pTrack)
{
    std::vector<std::array<long long, 4>> notes;
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            // Later pieces of a tied note are skipped, because GetTiedDuration on the head already
            // covers the chain. A note split at a bar line therefore gives one entry with its full
            // length.
            if (pNote && !pNote->GetTiePrevious())
                notes.push_back({ pNote->GetKey(), pNote->GetAbsTime2(), pNote->GetTiedDuration(1),
                    pNote->GetWrittenVelocity() });
        }
    }
    return notes;
}

TEST_F(PianoRollTest, OnAScoreADrawnNoteADragAndAVelocityDragAreEachOneUndoStepForScoreAndMidi)
{
    auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
        OpenScoreFrame(700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CQuavermont4Doc* pDoc = m_pDoc;
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    pRoll->SetTrack(pTrack);
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    Refresh(pRoll);
    ShowKey(pRoll, 60);
    CUndoStack& stack = pDoc->GetUndoStack();
    CScore& score = *pDoc->GetScore();
    const int nSteps = stack.GetUndoCount();

    // Entry 0 is the state before the first edit and entry i the state after i edits, for the
    // score and the MIDI notes alike. The undo and redo loops at the end rely on this numbering.
    std::vector<std::vector<BYTE>> scores { SaveScoreBytes(score) };
    std::vector<std::vector<std::array<long long, 4>>> midis { RollTrackNotes(pTrack) };
    // Called once after each edit. The score's bytes have to differ from the entry before, so an
    // edit that changed the MIDI side only would fail, and the undo count has to be one higher:
    // two entries mean nSteps + 1.
    const auto keep = [&] {
        scores.push_back(SaveScoreBytes(score));
        midis.push_back(RollTrackNotes(pTrack));
        EXPECT_NE(scores.back(), scores[scores.size() - 2]);
        EXPECT_EQ(stack.GetUndoCount(), nSteps + int(scores.size()) - 1);
    };
    // Finds the note again by its tick. After an edit the MIDI note can be a new object made from
    // the score, so the pointer from before the edit must not be used any more.
    const auto noteAt120 = [&] {
        auto* pNote = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0));
        EXPECT_NE(pNote, nullptr);
        EXPECT_TRUE(pNote && pNote->MirrorsScoreNote());
        return pNote;
    };

    // A note drawn from tick 120 to 360 becomes a score note.
    const int y = pRoll->UnitsToClient(CPoint(0, (127 - 60) * 256 + 128)).y;
    const auto x = [&](int nTick) { return pRoll->UnitsToClient(CPoint(nTick, 0)).x; };
    pRoll->PianoRollCursorTest(CPoint(x(360), y));
    pRoll->OnRButtonDown(MK_RBUTTON, CPoint(x(360), y));
    pRoll->OnMouseMove(MK_RBUTTON, CPoint(x(120), y));
    pRoll->OnRButtonUp(0, CPoint(x(120), y));
    CMidiNote* pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 60);
    EXPECT_EQ(pNote->GetTiedDuration(1), 240);
    keep();

    // Its right edge one eighth further: written back as tied notes.
    CRect r = ItemClientRect(pRoll, pNote);
    Drag(pRoll, CPoint(r.right - 1, r.CenterPoint().y),
        CPoint(r.right - 1 + int(60 * pRoll->GetXScale()) + 2, r.CenterPoint().y));
    pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    // The end goes from 360 to 420, so the length is 300 ticks, two and a half quarters at
    // division 120. No single plain note value has that length, hence the tie in the score.
    EXPECT_EQ(pNote->GetTiedDuration(1), 300);
    keep();

    // The top edge two pixels up: twenty more velocity, on the score note.
    r = ItemClientRect(pRoll, pNote);
    const int nVelocity = pNote->GetWrittenVelocity();
    // From one pixel inside the edge to one pixel outside it are two pixels, which at 10 a pixel
    // make the 20 checked below.
    Drag(pRoll, CPoint(r.CenterPoint().x, r.top + 1), CPoint(r.CenterPoint().x, r.top - 1));
    pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetWrittenVelocity(), nVelocity + 20);
    keep();

    // The body two keys up and one eighth later: the key changes at once, the time at the release,
    // one step for both.
    r = ItemClientRect(pRoll, pNote);
    const int rowPixels = int(256 * pRoll->GetYScale());
    Drag(pRoll, r.CenterPoint(),
        CPoint(r.CenterPoint().x + int(60 * pRoll->GetXScale()), r.CenterPoint().y - 2 * rowPixels));
    auto* pMoved = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(180, MIDI_NOTE_ON, 0));
    ASSERT_NE(pMoved, nullptr);
    EXPECT_TRUE(pMoved->MirrorsScoreNote());
    EXPECT_EQ(pMoved->GetKey(), 62);
    EXPECT_EQ(pMoved->GetTiedDuration(1), 300);
    // The note has to be gone from its old start, so that the move did not leave a copy behind.
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), nullptr);
    keep();

    // Each undo brings back the score and the MIDI notes of the step before.
    for (size_t i = scores.size() - 1; i-- > 0;) {
        ASSERT_TRUE(stack.Undo());
        // The MIDI notes follow the score by rendering, which may still be pending after the undo.
        // Flushing it first makes the comparison see the finished state.
        m_pMidi->FlushRendering(true);
        EXPECT_EQ(SaveScoreBytes(score), scores[i]) << i;
        EXPECT_EQ(RollTrackNotes(pTrack), midis[i]) << i;
    }
    // And each redo the step after.
    for (size_t i = 1; i < scores.size(); ++i) {
        ASSERT_TRUE(stack.Redo());
        m_pMidi->FlushRendering(true);
        EXPECT_EQ(SaveScoreBytes(score), scores[i]) << i;
        EXPECT_EQ(RollTrackNotes(pTrack), midis[i]) << i;
    }
}

TEST_F(PianoRollTest, OnAScoreANoteDrawnPastTheLastBarAddsTheBarToTheScoreInTheSameUndoStep)
{
    auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
        OpenScoreFrame(700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    pRoll->SetTrack(pTrack);
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    Refresh(pRoll);
    const int nEnd = int(m_pPart->GetEndTime());
    // The whole part and a bar after it in the window.
    pRoll->SetScales(500.0 / double(nEnd + 1000), 0.1);
    // Rebuilds the view at the new scale. The factor puts nEnd + 1000 ticks on 500 pixels, so with
    // the 100 pixel header the points used below stay left of 600 in a window of 700.
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    pRoll->SetScroll(CPoint(0, 0));
    ShowKey(pRoll, 60);
    // Counts the bars on the score's side. The MIDI part has a count of its own, and the two have
    // to stay equal through the edit and its undo.
    CSystemManager& columns = *m_pPart->GetScorePart()->GetSystemManager();
    const int nColumns = columns.GetSystemCount();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const std::vector<BYTE> before = SaveScoreBytes(*m_pDoc->GetScore());

    const int y = pRoll->UnitsToClient(CPoint(0, (127 - 60) * 256 + 128)).y;
    const auto x = [&](int nTick) { return pRoll->UnitsToClient(CPoint(nTick, 0)).x; };
    ASSERT_LT(x(nEnd + 360), 690);
    // Drawn from right to left, from 360 to 120 ticks after the old end, so the whole note lies in
    // a bar that does not exist yet.
    pRoll->PianoRollCursorTest(CPoint(x(nEnd + 360), y));
    pRoll->OnRButtonDown(MK_RBUTTON, CPoint(x(nEnd + 360), y));
    pRoll->OnMouseMove(MK_RBUTTON, CPoint(x(nEnd + 120), y));
    pRoll->OnRButtonUp(0, CPoint(x(nEnd + 120), y));

    EXPECT_EQ(columns.GetSystemCount(), nColumns + 1);
    EXPECT_EQ(m_pPart->GetSystemCount(), nColumns + 1);
    auto* pNote = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(nEnd + 120, MIDI_NOTE_ON, 0));
    ASSERT_NE(pNote, nullptr);
    EXPECT_TRUE(pNote->MirrorsScoreNote());
    EXPECT_EQ(pNote->GetTiedDuration(1), 240);
    // The new bar and the note are one step. If they were two, one undo would take the note away
    // and leave an empty bar at the end of the score.
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(columns.GetSystemCount(), nColumns);
    EXPECT_EQ(m_pPart->GetEndTime(), nEnd);
    EXPECT_EQ(SaveScoreBytes(*m_pDoc->GetScore()), before);
}

TEST_F(PianoRollTest, ClipboardCommandsCopyCutAndPasteTheTracksSelection)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    Refresh(pRoll);
    MidiViewCmdUI copy(kMidiCopyId);
    // With a MidiViewCmdUI the helper asks for the command's state; without one it carries the
    // command out. Nothing is selected yet, so copying is disabled.
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCopyId, &copy));
    EXPECT_FALSE(copy.bEnabled);
    pNote->SetRangeSelected();
    for (int nId : { kMidiCopyId, kMidiCutId, kMidiEraseId, kMidiVelocityDurationId }) {
        MidiViewCmdUI ui(nId);
        ASSERT_TRUE(RunViewCommand(pRoll, nId, &ui)) << nId;
        EXPECT_TRUE(ui.bEnabled) << nId;
    }

    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCutId));
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), nullptr);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    // The paste lands at the resume tick.
    MidiViewCmdUI paste(kMidiPasteId);
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiPasteId, &paste));
    EXPECT_TRUE(paste.bEnabled);
    // The note was cut from 120, so finding it at 480 shows that the resume tick sets the place of
    // the paste and not the old start.
    m_pMidi->SetResumeTime(480);
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiPasteId));
    auto* pPasted = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(480, MIDI_NOTE_ON, 0));
    ASSERT_NE(pPasted, nullptr);
    EXPECT_EQ(pPasted->GetKey(), 60);
    EXPECT_EQ(pPasted->GetTiedDuration(1), 120);
}

// In actual playback times only copying works; select all takes the shown track's events only; an
// item's tool tip describes its event.
TEST_F(PianoRollTest, TrackCommandsFollowTheTimeBaseAndSelectAllTakesTheShownTrack)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    CMidiNote* pOtherTrackNote = AddNote(0, 240, 120, 62);
    Refresh(pRoll);
    CMidiRect* pItem = pRoll->FindViewRect(pNote);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pRoll->GetItemText(pItem), pNote->GetInfoText());
    EXPECT_EQ(pRoll->GetItemText(nullptr), CString());

    // The note of the other track is selected beforehand to show that select all replaces the
    // selection and does not add to it.
    pOtherTrackNote->SetRangeSelected();
    ASSERT_TRUE(RunViewCommand(pRoll, 57642));
    EXPECT_TRUE(pNote->IsRangeSelected());
    EXPECT_FALSE(pOtherTrackNote->IsRangeSelected());

    // Fills the clipboard while copying is possible, so that the paste below is stopped by the
    // time base and not by an empty clipboard.
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCopyId));
    pRoll->SetTimeBase(0);
    ExpectOnlyCopyEnabledInActualTimes(pRoll);
    // The commands are carried out although they are disabled, which shows that the handlers
    // themselves leave the track alone in actual times.
    for (int nId : { kMidiCutId, kMidiEraseId, kMidiPasteId })
        ASSERT_TRUE(RunViewCommand(pRoll, nId));
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), pNote) << "nothing cut or erased";
    EXPECT_EQ(pTrack->FindEventAt(0, MIDI_NOTE_ON, 0), nullptr) << "nothing pasted";
    pRoll->SetTimeBase(1);
    MidiViewCmdUI program(22464);
    ASSERT_TRUE(RunViewCommand(pRoll, 22464, &program));
    EXPECT_TRUE(program.bEnabled);
    EXPECT_EQ(program.nChecked, 0);
    // On its action the command stays a plain one, also after the action was a toggle.
    QAction action(QStringLiteral("Program change"));
    // Puts the action into the state a toggle command would have left it in, so that the update
    // has something to reset.
    action.setCheckable(true);
    CCmdUI shown;
    shown.m_nID = 22464;
    shown.m_pAction = &action;
    pRoll->OnUpdateProgramChange(&shown);
    EXPECT_FALSE(action.isCheckable());
    EXPECT_FALSE(action.isChecked());
}

// Delete Track removes the shown track as one undo step and closes the view's frame.
TEST_F(PianoRollTest, DeleteTrackRemovesTheShownTrackAndClosesTheFrame)
{
    CListeningPianoRoll* pRoll = OpenRoll();
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    const int nTracks = m_pPart->GetTrackCount();
    MidiViewCmdUI ui(22460);
    ASSERT_TRUE(RunViewCommand(pRoll, 22460, &ui));
    // The command's state has to agree with the part's own answer; the next line then makes sure
    // that this track really can be deleted.
    EXPECT_EQ(ui.bEnabled, m_pPart->CanDeleteTrack(pTrack));
    ASSERT_TRUE(ui.bEnabled);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    ASSERT_TRUE(RunViewCommand(pRoll, 22460));
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks - 1);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    // CloseFrame is only counted in this class, so the view is still there and can be asked after
    // its track has gone.
    EXPECT_EQ(pRoll->nCloses, 1);
}

TEST_F(PianoRollTest, OnAScoreACutTakesTheNotesOutOfTheScoreAndUndoBringsThemBack)
{
    auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
        OpenScoreFrame(700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    pRoll->SetTrack(pTrack);
    Refresh(pRoll);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    AddNote(1, 120, 120, 60);
    AddNote(1, 240, 240, 64);
    // AddNote puts the two notes into the MIDI track only. Writing the bar back into the score
    // gives them score notes, without which the cut would have nothing to remove there.
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    CMeasure* pMeasure = pTrack->GetFirstMeasure()->GetScoreMeasure();
    ASSERT_NE(pMeasure, nullptr);
    // Counts the note heads of the bar's first voice. Chunks of other kinds, and voices without a
    // stem chunk, add nothing, so rests do not disturb the count.
    const auto heads = [&] {
        int nHeads = 0;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
            nHeads += pStem ? int(pStem->GetNotes().size()) : 0;
        }
        return nHeads;
    };
    ASSERT_EQ(heads(), 2);
    // Both snapshots are taken after the transcription, so the single undo of the cut has to lead
    // back to a score with two notes and not to an empty one.
    const std::vector<BYTE> before = SaveScoreBytes(*m_pDoc->GetScore());
    const auto midiBefore = RollTrackNotes(pTrack);

    pTrack->FindEventAt(120, MIDI_NOTE_ON, 0)->SetRangeSelected();
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCutId));
    EXPECT_EQ(heads(), 1);
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), nullptr);
    ASSERT_NE(pTrack->FindEventAt(240, MIDI_NOTE_ON, 0), nullptr);

    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(heads(), 2);
    EXPECT_EQ(SaveScoreBytes(*m_pDoc->GetScore()), before);
    EXPECT_EQ(RollTrackNotes(pTrack), midiBefore);
}

TEST_F(PianoRollTest, OnAScoreSnappingAndPastingRewriteTheScoreInOneStepEach)
{
    auto* pRoll = dynamic_cast<CListeningPianoRoll*>(
        OpenScoreFrame(700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CListeningPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    pRoll->SetTrack(pTrack);
    Refresh(pRoll);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    AddNote(1, 30, 30, 60);
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    // Gives null both when no note starts at the tick and when the note there has no counterpart
    // in the score, so a result other than null proves both sides at once.
    const auto scoreNoteAt = [&](int nTick) {
        auto* pNote = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(nTick, MIDI_NOTE_ON, 0));
        return pNote && pNote->MirrorsScoreNote() ? pNote : nullptr;
    };
    ASSERT_NE(scoreNoteAt(30), nullptr);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const std::vector<BYTE> before = SaveScoreBytes(*m_pDoc->GetScore());

    // Snapped to eighths: the start half way goes down, the length rounds up; the score part is
    // broken into lines again (its laid-out page is replaced).
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_NE(pScorePart, nullptr);
    m_pDoc->GetScore()->Reformat(nullptr);
    ASSERT_FALSE(pScorePart->GetPages().empty());
    // Marks the current page as waiting for layout. If snapping did not break the part into lines
    // again, the same page would still be in front and still be pending.
    pScorePart->GetPages().front()->DeferLayout();
    scoreNoteAt(30)->SetRangeSelected();
    pRoll->OnSnap(kMidiSnapDefaultId);
    ASSERT_FALSE(pScorePart->GetPages().empty());
    EXPECT_FALSE(pScorePart->GetPages().front()->IsLayoutPending());
    EXPECT_EQ(scoreNoteAt(30), nullptr);
    ASSERT_NE(scoreNoteAt(0), nullptr);
    // 30 lies half way between 0 and 60, so the start goes down to 0. The length of 30 is rounded
    // up to a full eighth of 60.
    EXPECT_EQ(scoreNoteAt(0)->GetTiedDuration(1), 60);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    // A copy pasted at the resume tick becomes a score note too.
    scoreNoteAt(0)->SetRangeSelected();
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiCopyId));
    m_pMidi->SetResumeTime(480);
    ASSERT_TRUE(RunViewCommand(pRoll, kMidiPasteId));
    ASSERT_NE(scoreNoteAt(480), nullptr);
    EXPECT_EQ(scoreNoteAt(480)->GetKey(), 60);
    EXPECT_EQ(scoreNoteAt(480)->GetTiedDuration(1), 60);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 2);

    // One undo takes back the paste and the other the snap, which matches the two steps counted
    // above. The note is then at 30 again and the score's bytes are those from before.
    ASSERT_TRUE(stack.Undo());
    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(SaveScoreBytes(*m_pDoc->GetScore()), before);
    EXPECT_NE(scoreNoteAt(30), nullptr);
    EXPECT_EQ(scoreNoteAt(480), nullptr);
}

} // namespace
} // namespace qm::test
