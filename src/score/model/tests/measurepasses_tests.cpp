// Measure-wide passes: counting tags, resetting velocities, dropping empty events, collecting a
// selection and drawing the staff lines.
#include "editing/selectionset.h"
#include "framework/gdi/dc.h"
#include "layout/scorepainter.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/pedalmark.h"
#include "score/symbols/temposymbol.h"
#include "score/symbols/textsymbol.h"

#include <string>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace qm::test {
namespace {

// Records the backgrounds asked for with the staff lines.
class CStaffLinePainterDouble : public CScorePainter
{
public:
    // Draws nothing and keeps the arguments of the latest call only, so the test uses a fresh
    // painter for each drawing it inspects.
    void DrawMeasureStaffLines(
        int nLineCount, int, unsigned, int, bool, bool bSelection, bool bWarning, int) override
    {
        ++m_nCalls;
        m_nLines = nLineCount;
        m_bSelection = bSelection;
        m_bWarning = bWarning;
    }
    void DrawMultiRestCount(int x, const char* lpszCount) override
    {
        m_nCountX = x;
        // The text is copied into a string, so the test can compare it after the call without
        // relying on the caller's buffer.
        m_strCount = lpszCount;
    }
    int m_nCalls = 0;
    // Starts at -1 and is overwritten only when a count is drawn.
    int m_nCountX = -1;
    std::string m_strCount;
    int m_nLines = 0;
    bool m_bSelection = false;
    bool m_bWarning = false;
};

// Builds the measure by hand instead of through the fixture, so the counts are not affected by
// chunks the fixture adds.
TEST(MeasurePassesTest, ThePianoTemplateMeasureCountsItsTags)
{
    // The first measure of the piano template: a "meta" chunk, the clef, four "ctrl" chunks and
    // the key signature it writes.
    CStaff staff(11);
    CSystem system(14, 1, 0);
    auto* pMeasure = new CMeasure(15);
    // The same measure has to be entered in both the bar column and the staff, since it is reached
    // through either of them.
    system.SetMeasure(0, pMeasure);
    staff.SetMeasure(0, pMeasure);
    pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("meta"), 16));
    pMeasure->AddChunk(new CClefChunk(17));
    for (DWORD id = 18; id <= 21; ++id)
        pMeasure->AddChunk(new CPlainMeasureChunk(MakeZAVTag("ctrl"), id));
    (new CKeySignatureChunk(22))->AddMeasure(pMeasure);
    std::map<DWORD, int> counts;
    pMeasure->CountTags(counts);
    // The key signature is attached with AddMeasure and not with AddChunk, yet the count has to
    // include it.
    EXPECT_EQ(counts,
        (std::map<DWORD, int> { { MakeZAVTag("meta"), 1 }, { CClefChunk::TAG, 1 }, { MakeZAVTag("ctrl"), 4 },
            { CKeySignatureChunk::TAG, 1 } }));
}

// The recorded passes are run twice, once with nothing to do and once with one note changed, to
// check both the returned result and the undo stack.
TEST(MeasurePassesTest, VelocitiesEmptyEventsAndVoices)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    CVerticalEventChunk* pChord = f.AddEvent(pMeasure, 1000);
    CStemChunk* pStem = f.AddStem(pChord, 0, 4, { 0x88002, 0x88004 });
    for (CNoteChunk* pNote : pStem->GetNotes())
        pNote->SetParam(CNoteChunk::PARAM_VELOCITY, 85);
    CVerticalEventChunk* pRestEvent = f.AddEvent(pMeasure, 9000);
    f.AddRest(pRestEvent, 2, 4);
    // This event gets no voice at all and is the one that DeleteEmptyEvents has to find.
    CVerticalEventChunk* pEmpty = f.AddEvent(pMeasure, 17000);
    ASSERT_EQ(pChord->GetAverageVelocity(), 85);
    // Both notes are at 85 already. The pass returns false, and the empty group must not reach the
    // undo stack, hence the outer check for false.
    EXPECT_FALSE(f.Record([&](CEditTransaction& t) { EXPECT_FALSE(pMeasure->ResetVelocities(&t)); }));
    // One note at 40 is enough to make the pass do something; the average of 85 afterwards shows
    // that it was reset.
    pStem->GetNotes().front()->SetParam(CNoteChunk::PARAM_VELOCITY, 40);
    EXPECT_TRUE(f.Record([&](CEditTransaction& t) { EXPECT_TRUE(pMeasure->ResetVelocities(&t)); }));
    EXPECT_EQ(pChord->GetAverageVelocity(), 85);

    // A rest fills its slot just as a stem does, so slot 2 counts as used.
    EXPECT_TRUE(pMeasure->HasVoice(2));
    EXPECT_FALSE(pMeasure->HasVoice(1));
    f.direct.BeginGroup(44040);
    pMeasure->DeleteEmptyEvents(&f.direct);
    f.direct.EndGroup();
    EXPECT_TRUE(pMeasure->HoldsChunk(pRestEvent));
    EXPECT_FALSE(pMeasure->HoldsChunk(pEmpty));
    // The chord and the rest event remain: an event that holds only a rest is not empty.
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 2);
}

TEST(MeasurePassesTest, SelectionAndStaffLines)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(0);
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 1000);
    CStemChunk* pStem = f.AddStem(pEvent, 0, 4, { 0x88002 });
    CRestChunk* pRest = f.AddRest(pEvent, 1, 4);

    CSelectionSet none;
    pMeasure->CollectSelected(none);
    EXPECT_TRUE(none.GetChunks().empty());
    EXPECT_TRUE(none.GetMeasures().empty());
    // The stem in the same event stays unselected, so the collection must pick out single voices
    // and not whole events. The measure itself is not collected for a partial selection.
    pRest->Select();
    CSelectionSet part;
    pMeasure->CollectSelected(part);
    EXPECT_EQ(part.GetChunks(), (std::vector<CChunk*> { pRest }));
    EXPECT_EQ(pMeasure->CountSelectedEvents(), 1);

    // Selecting the whole measure brings in chunks that belong to its surroundings, such as the
    // time signature held by the bar column, and enters the measure itself in the set.
    pMeasure->SetWholeSelected();
    CSelectionSet whole;
    pMeasure->CollectSelected(whole);
    // The staff's track name is one of the measure's chunks too.
    ASSERT_EQ(pMeasure->GetStaff()->FindTrackNameChunk()->GetMeasure(), pMeasure);
    const std::vector<CChunk*> expected { pMeasure->GetSystem()->GetTimeSignature(), pMeasure->GetStartClef(),
        pMeasure->GetStaff()->FindTrackNameChunk(), pStem, pRest };
    std::vector<CChunk*> got = whole.GetChunks();
    // The order of collection is not part of the test, so both lists are sorted by address before
    // they are compared.
    std::sort(got.begin(), got.end());
    std::vector<CChunk*> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(got, sortedExpected);
    EXPECT_EQ(whole.GetMeasures(), (std::vector<CMeasure*> { pMeasure }));

    // The warning background below is expected with this property set to 1 and the timing error
    // set on the measure. The selection is still in force from above, so both backgrounds can be
    // checked in one call.
    f.document.SetPropertyInt(8252, 1);
    pMeasure->SetTimingError(true);
    CStaffLinePainterDouble screen;
    pMeasure->DrawStaffLines(screen, 0, 0);
    EXPECT_TRUE(screen.m_bSelection);
    EXPECT_TRUE(screen.m_bWarning);
    EXPECT_EQ(screen.m_nLines, 5);
    CStaffLinePainterDouble printer;
    // With 0x80 in the flags the staff lines are still drawn, as the call count shows, but neither
    // background is asked for, although selection and timing error are unchanged.
    pMeasure->DrawStaffLines(printer, 0x80, 0);
    EXPECT_EQ(printer.m_nCalls, 1);
    EXPECT_FALSE(printer.m_bSelection);
    EXPECT_FALSE(printer.m_bWarning);

    EXPECT_TRUE(screen.m_strCount.empty()) << "no count over a plain bar";

    // A bar column standing for several bars shows their number over the middle of its content.
    pMeasure->GetSystem()->SetMultiRestCount(12);
    CStaffLinePainterDouble multiRest;
    pMeasure->DrawStaffLines(multiRest, 0x80, 0);
    EXPECT_EQ(multiRest.m_strCount, "12");
    EXPECT_EQ(multiRest.m_nCountX, pMeasure->GetContentStart() + pMeasure->GetContentWidth() / 2);
    pMeasure->GetSystem()->SetMultiRestCount(0);

    // Has to clear both levels: the mark on the whole measure and the selection of the chunks in
    // it, including the rest selected on its own earlier.
    pMeasure->DeselectAll();
    EXPECT_FALSE(pMeasure->IsWholeSelected());
    EXPECT_FALSE(pMeasure->HasSelection(0));
}

// Stand-ins of the symbol kinds the passes reach through their interfaces; each notes what it was
// asked to do.
class CPassTempoDouble : public CPlainMeasureChunk, public ITempoSymbol
{
public:
    CPassTempoDouble(DWORD id, int nKind)
        : CPlainMeasureChunk(MakeZAVTag("temp"), id)
        , m_nKind(nKind)
    {
    }
    int GetTempoKind() const override { return m_nKind; }
    bool ChangeTempo(CEditTransaction*, int nTempo) override
    {
        m_nTempo = nTempo;
        return true;
    }
    int m_nKind;
    // Stays 0 until ChangeTempo is called, so 0 in a check means that the pass left this mark
    // alone.
    int m_nTempo = 0;
};

class CPassPedalDouble : public CPlainMeasureChunk, public IPedalMark
{
public:
    // The tag is passed in because the relinking has to reach chunks of two different tags, "pedl"
    // and "ped^".
    CPassPedalDouble(DWORD tag, DWORD id)
        : CPlainMeasureChunk(tag, id)
    {
    }
    void Reshare() override { ++m_nReshares; }
    int m_nReshares = 0;
};

class CPassTextDouble : public CPlainMeasureChunk, public ITextSymbol, public IMeasuredText
{
public:
    CPassTextDouble(DWORD id, int nStyle)
        : CPlainMeasureChunk(MakeZAVTag("text"), id)
        , m_nStyle(nStyle)
    {
    }
    int GetStyleIndex() const override { return m_nStyle; }
    // Falls back to style 0 only when the dropped style is the current one. The result is true
    // either way, so the test looks at the style and not at the return value.
    bool DropStyle(CEditTransaction*, int nStyle) override
    {
        if (m_nStyle == nStyle)
            m_nStyle = 0;
        return true;
    }
    bool ApplyStyle(CEditTransaction*, int nStyle) override
    {
        m_nStyle = nStyle;
        return true;
    }
    bool ChangeContentStyle(CEditTransaction*, int nStyle) override
    {
        m_nStyle = nStyle;
        return true;
    }
    bool ScaleMeasuredSize(CEditTransaction*, int) override { return false; }
    void MeasureText(const CDC&) override { ++m_nMeasured; }
    int m_nStyle;
    int m_nMeasured = 0;
};

// Puts two chunks of most kinds into one bar, one that a pass should change and one that it should
// leave, and runs the passes one after another. Later checks build on the styles left by earlier
// ones.
TEST(MeasurePassesTest, PassesOverTheChunksOfOneKind)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    auto* pPiano = new CDynaSymbolChunk(f.NewId(), 3);
    auto* pForte = new CDynaSymbolChunk(f.NewId(), 6);
    auto* pAllegro = new CPassTempoDouble(f.NewId(), 2);
    auto* pLento = new CPassTempoDouble(f.NewId(), 5);
    auto* pPedal = new CPassPedalDouble(MakeZAVTag("pedl"), f.NewId());
    auto* pStep = new CPassPedalDouble(MakeZAVTag("ped^"), f.NewId());
    auto* pTitle = new CPassTextDouble(f.NewId(), 2);
    auto* pVerse = new CPassTextDouble(f.NewId(), 4);
    // The list is given the base type explicitly, because the pointers have different types and
    // none could be deduced.
    for (CMeasureChunk* pChunk : std::initializer_list<CMeasureChunk*> {
             pPiano, pForte, pAllegro, pLento, pPedal, pStep, pTitle, pVerse })
        pMeasure->AddChunk(pChunk);
    const int nForte = pForte->GetDynamicLevel();

    const int nBefore = f.stack.GetUndoCount();
    // No group is opened here, so the pass has to open its own. Only one mark is of kind 3, hence
    // one new entry on the stack, and a single undo restores its default volume.
    pMeasure->SetDynamicsVolume(&f.recording, 40, 3);
    EXPECT_EQ(f.stack.GetUndoCount(), nBefore + 1) << "each mark in a group of its own";
    EXPECT_EQ(pPiano->GetDynamicLevel(), 40);
    EXPECT_EQ(pForte->GetDynamicLevel(), nForte);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pPiano->GetDynamicLevel(), CDynaSymbolChunk::DefaultVolume(3));

    pMeasure->ChangeTempoOfKind(&f.direct, 132, 5);
    EXPECT_EQ(pLento->m_nTempo, 132);
    EXPECT_EQ(pAllegro->m_nTempo, 0);

    pMeasure->RelinkPedals();
    EXPECT_EQ(pPedal->m_nReshares, 1);
    EXPECT_EQ(pStep->m_nReshares, 1);

    // Only texts that use style 2 are affected: the title falls from 2 to 0, and the verse keeps
    // 4.
    pMeasure->DropTextStyle(&f.direct, 2);
    EXPECT_EQ(pTitle->m_nStyle, 0);
    EXPECT_EQ(pVerse->m_nStyle, 4);
    pVerse->Select();
    pMeasure->ApplyTextStyle(&f.direct, 7);
    EXPECT_EQ(pTitle->m_nStyle, 0) << "not selected";
    EXPECT_EQ(pVerse->m_nStyle, 7);
    // Each pair maps an old style to a new one. The title goes from 0 to 3; the verse has 7, which
    // is not in the map, and is left alone.
    pMeasure->RemapTextStyles(&f.direct, { { 0, 3 }, { 5, 6 } });
    EXPECT_EQ(pTitle->m_nStyle, 3);
    EXPECT_EQ(pVerse->m_nStyle, 7);

    // Measuring recounts the verses and reaches the texts and the events' syllables.
    CVerticalEventChunk* pEvent = f.AddEvent(pMeasure, 5000);
    CLyric lyric;
    lyric.Set(1, ' ', "la");
    pEvent->SetLyric(lyric, 1);
    // Cleared on purpose, so that the 2 checked below can only come from the recount during
    // measuring.
    pMeasure->SetVerseCount(0);
    // Only serves as a paint device for measuring text. It is declared before the device context
    // so that it is destroyed after it, as Qt needs the image to outlive its painter.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    CDC dc(nullptr, new QPainter(&image));
    pMeasure->MeasureTexts(dc);
    EXPECT_EQ(pMeasure->GetVerseCount(), 2);
    EXPECT_EQ(pTitle->m_nMeasured, 1);
    EXPECT_EQ(pVerse->m_nMeasured, 1);
    EXPECT_GT(pEvent->GetLyric(1).GetWidth(), 0);
}

class CPassArpeggioDouble : public CChunk, public IEventArpeggio
{
public:
    explicit CPassArpeggioDouble(DWORD id)
        : CChunk(MakeZAVTag("arpg"), id)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void UpdateMidi() override { }
    CVerticalEventChunk* GetEvent() const override { return nullptr; }
    // Keeps the value without recording it, so the test reaches it through the direct transaction.
    // The field starts at -1 to tell an untouched arpeggio from one set to 0.
    bool ChangeProperty(CEditTransaction*, int nValue) override
    {
        m_nValue = nValue;
        return true;
    }
    int m_nValue = -1;
};

// Uses slots 0 and 1 in one event and slots 0 and 3 in the other, so that even and odd voices,
// stems and rests, and selected and unselected voices can be told apart.
TEST(MeasurePassesTest, PassesOverTheEventsAndTheirVoices)
{
    CMeasureEditFixture f;
    CMeasure* pMeasure = f.Measure(1);
    CVerticalEventChunk* pChord = f.AddEvent(pMeasure, 1000);
    CStemChunk* pVoice0 = f.AddStem(pChord, 0, 4, { 0x88008 });
    CStemChunk* pVoice1 = f.AddStem(pChord, 1, 4, { 0x88002, 0x88004 });
    CVerticalEventChunk* pOther = f.AddEvent(pMeasure, 9000);
    CStemChunk* pVoice3 = f.AddStem(pOther, 3, 4, { 0x88001 });
    f.AddRest(pOther, 0, 4);

    std::vector<std::pair<CNoteChunk*, int>> notes;
    pMeasure->CollectNotes(notes);
    // One note in slot 0, two in slot 1 and one in slot 3 make four; the rest adds none. It does
    // count as a voice in the second event's entry below.
    EXPECT_EQ(notes.size(), 4u);
    std::vector<std::unique_ptr<CVoicesStruct>> infos;
    pMeasure->CollectVoicesInfo(infos);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->GetCount(), 2);
    EXPECT_EQ(infos[1]->GetCount(), 2);

    const int nHeight0 = pVoice0->GetStemHeight();
    const int nHeight1 = pVoice1->GetStemHeight();
    const int nHeight3 = pVoice3->GetStemHeight();
    // Reversing a stem changes the sign of its height. Slots 1 and 3 are the odd ones, so slot 0
    // must keep its height.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->ReverseOddVoiceStems(&t); }));
    EXPECT_EQ(pVoice0->GetStemHeight(), nHeight0);
    EXPECT_EQ(pVoice1->GetStemHeight(), -nHeight1);
    EXPECT_EQ(pVoice3->GetStemHeight(), -nHeight3);

    // This selection stays in force for the selected-voice passes below. The other voices are
    // unselected and serve as the check that those passes do not reach too far.
    pVoice1->Select();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->ShiftSelectedVoices(&t, -1, 0); }));
    // The shift of -1 lowers the code by one, from 0x88002 to 0x88001, and leaves the unselected
    // voice at 0x88008.
    EXPECT_EQ(pVoice1->GetNotes().front()->GetCode(), 0x88001);
    EXPECT_EQ(pVoice0->GetNotes().front()->GetCode(), 0x88008);
    ASSERT_TRUE(f.Record(
        [&](CEditTransaction& t) { pMeasure->ChangeSelectedStems(&t, CStemChunk::ART_STACCATO, false); }));
    EXPECT_NE(pVoice1->GetArticulations().Get(TArticulations::STACCATO), 0);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->ClearSelectedArticulations(&t); }));
    EXPECT_EQ(pVoice1->GetArticulations(), TArticulations());
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->ApplyToNotesOfSelectedStems(&t, 2); }));
    EXPECT_EQ(pVoice1->GetNotes().back()->GetHeadShape(), 2);
    EXPECT_EQ(pVoice3->GetNotes().front()->GetHeadShape(), 0);
    // Unlike the pass before it, this one does not ask for a selection: the unselected stem in
    // slot 3 goes from 0 to 4.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->ApplyToNotesOfStems(&t, nullptr, 4); }));
    EXPECT_EQ(pVoice3->GetNotes().front()->GetHeadShape(), 4);

    auto* pArpeggio = new CPassArpeggioDouble(f.NewId());
    pChord->SetArpeggio(pArpeggio);
    pMeasure->SetArpeggioProperty(&f.direct, 7);
    EXPECT_EQ(pArpeggio->m_nValue, 7);

    // A duration parameter reaches the stems, the rests or both, as asked.
    CDurationChunk* pRest = pOther->GetVoice(0);
    ASSERT_NE(pRest, nullptr);
    ASSERT_TRUE(pRest->IsRest());
    const int nRestBefore = pRest->GetParam(2);
    // The two flags stand for stems and rests in that order. The first call sets the stems to 9
    // and spares the rest; the second sets the rest to 5 and leaves the stems at 9.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->SetStemParameter(&t, 2, 9, true, false); }));
    EXPECT_EQ(pVoice0->GetParam(2), 9);
    EXPECT_EQ(pVoice3->GetParam(2), 9);
    EXPECT_EQ(pRest->GetParam(2), nRestBefore);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->SetStemParameter(&t, 2, 5, false, true); }));
    EXPECT_EQ(pRest->GetParam(2), 5);
    EXPECT_EQ(pVoice0->GetParam(2), 9);

    // Deleting every voice leaves no voice in any slot.
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { pMeasure->DeleteAllVoices(&t); }));
    for (int nVoice = 0; nVoice < 4; ++nVoice)
        EXPECT_FALSE(pMeasure->HasVoice(nVoice)) << nVoice;
}

} // namespace
} // namespace qm::test
