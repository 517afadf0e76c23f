// Staff kind conversions (line layout, clefs, voices, template and names), key and clef resets,
// the grand-staff test and the name and template rules, each recorded one undoes to the saved bytes.
#include "framework/progress/progressinterface.h"
#include "layout/drumset.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>

namespace qm {
namespace {

using test::CMeasureEditFixture;

// One staff of four bars with a chord and a rest in bar 2 and a key of two sharps in bar 1.
struct CStaffKindFixture : CMeasureEditFixture
{
    CStaffKindFixture()
        : CMeasureEditFixture(1, 4)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        CVerticalEventChunk* pEvent = AddEvent(Measure(1), 4000);
        AddStem(pEvent, 0, 4, { 0x88001, 0x88003 });
        AddRest(pEvent, 1, 4);
        AddKey(Measure(0), 2, CKeySignatureChunk::KIND_SHARPS);
        Manager().RelinkAllStaves();
    }
    ~CStaffKindFixture() { QLoggingCategory::setFilterRules(QString()); }
    void AddKey(CMeasure* pMeasure, int nCount, int nKind)
    {
        auto* pKey = new CKeySignatureChunk(NewId());
        pKey->Set(nCount, nKind, false);
        pKey->AddMeasure(pMeasure);
    }
    int CountVoices() const
    {
        int n = 0;
        for (int nBar = 0; nBar < pPart->GetSystemManager()->GetStaff(0)->GetMeasureCount(); ++nBar) {
            std::vector<CVerticalEventChunk*> events;
            pPart->GetSystemManager()->GetStaff(0)->GetMeasure(nBar)->CollectVerticalEvents(events);
            for (const CVerticalEventChunk* pEvent : events) {
                for (int v = 0; v < 4; ++v)
                    n += pEvent->GetVoice(v) ? 1 : 0;
            }
        }
        return n;
    }
    int FirstClefKind() { return Measure(0)->GetStartClef() ? Measure(0)->GetStartClef()->GetKind() : -1; }
};

TEST(StaffKindTest, TablatureConversionsKeepTheStaffHeightAndDropTheVoices)
{
    struct Case
    {
        int nStrings;
        int nTemplate;
    };
    for (const Case c : { Case { 6, 9 }, Case { 4, 13 } }) {
        SCOPED_TRACE(c.nStrings);
        CStaffKindFixture f;
        CStaff& staff = *f.Staff();
        staff.SetName("Lead");
        TStaffVoice voice = staff.GetVoice(2);
        voice.program = 30;
        staff.SetVoice(2, voice);
        EXPECT_FALSE(staff.UsesTemplateProgram(2));
        const int d = f.Measure(2)->GetParam(CMeasure::PARAM_LINE_DISTANCE);
        const std::vector<BYTE> before = f.Save();
        ASSERT_TRUE(
            f.Record([&](CEditTransaction& t) { staff.ConvertToTablature(&t, c.nStrings, nullptr, false); }));
        EXPECT_TRUE(staff.IsTablature());
        EXPECT_EQ(f.Measure(2)->GetParam(CMeasure::PARAM_LINE_DISTANCE), 4 * d / (c.nStrings - 1));
        EXPECT_EQ(f.Measure(2)->GetParam(CMeasure::PARAM_LINE_COUNT), c.nStrings);
        EXPECT_EQ(f.Measure(2)->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32773 - c.nStrings);
        EXPECT_EQ(staff.GetInstrumentTemplate(), c.nTemplate);
        EXPECT_TRUE(staff.GetOwnName().IsEmpty());
        for (int v = 0; v < CStaff::VOICE_COUNT; ++v)
            EXPECT_TRUE(staff.UsesTemplateProgram(v)) << v;
        EXPECT_EQ(f.CountVoices(), 0);
        EXPECT_EQ(f.Measure(0)->GetKeySignature(), nullptr);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

TEST(StaffKindTest, TablatureBackToStandardTakesAClefByItsStringCountAndDropsTheVoices)
{
    struct Case
    {
        int nStrings;
        int nClef;
    };
    for (const Case c : { Case { 4, CClefChunk::KIND_BASS }, Case { 6, CClefChunk::KIND_TREBLE } }) {
        SCOPED_TRACE(c.nStrings);
        CStaffKindFixture f;
        CStaff& staff = *f.Staff();
        const std::vector<int> tunings = { 40, 45, 50, 55, 59, 64 };
        staff.ConvertToTablature(nullptr, c.nStrings, &tunings, false);
        ASSERT_TRUE(staff.IsTablature());
        EXPECT_EQ(f.Measure(0)->GetStartClef()->GetStringPitches().at(std::size_t(c.nStrings - 1)), 40);
        staff.SetAllValue2(100);
        // A tablature chord and a rest, which the way back deletes.
        CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(2), 8000);
        auto* pTabStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
        pTabStem->SetVoiceDirect(0);
        ASSERT_TRUE(pTabStem->AttachToVerticalEvent(pEvent));
        pTabStem->CreateNote(f.NewId())->SetParam(CTabulatureNoteChunk::PARAM_FRET, 3);
        ASSERT_NE(f.AddRest(pEvent, 1, 4), nullptr);
        ASSERT_EQ(f.CountVoices(), 2);
        const std::vector<BYTE> before = f.Save();
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.ConvertToStandard(&t); }));
        EXPECT_EQ(f.CountVoices(), 0);
        EXPECT_EQ(f.Measure(3)->GetParam(CMeasure::PARAM_LINE_DISTANCE), (c.nStrings - 1) * 100 / 4);
        EXPECT_EQ(f.Measure(3)->GetParam(CMeasure::PARAM_LINE_COUNT), 5);
        EXPECT_EQ(f.Measure(3)->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32768);
        EXPECT_EQ(f.FirstClefKind(), c.nClef);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
    // Fewer than two strings would divide by zero: refused.
    CStaffKindFixture f;
    const std::vector<BYTE> before = f.Save();
    f.Staff()->ConvertToTablature(nullptr, 1, nullptr, false);
    EXPECT_EQ(f.Save(), before);
}

TEST(StaffKindTest, PercussionKeepsTheNotesAndDropsTheKeys)
{
    CStaffKindFixture f;
    const std::vector<BYTE> before = f.Save();
    // The conversion is a step of its own.
    f.Staff()->ConvertToPercussion(&f.recording);
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    EXPECT_TRUE(f.Staff()->IsPercussion());
    EXPECT_EQ(f.CountVoices(), 2);
    EXPECT_EQ(f.Measure(0)->GetKeySignature(), nullptr);
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Insert clef"));
    // A percussion staff stays as it is.
    EXPECT_FALSE(f.Record([&](CEditTransaction& t) { f.Staff()->ConvertToPercussion(&t); }));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(StaffKindTest, ConversionsReportTheirMeasuresToAProgressAndCloseItsLevels)
{
    struct Case
    {
        const char* what;
        std::function<void(CStaff&)> prepare;
        std::function<void(CStaff&, CEditTransaction&, CProgressInterface&)> convert;
        bool bTablature;
    };
    const auto toTablature = [](CStaff& staff, CEditTransaction& t, CProgressInterface& progress) {
        staff.ConvertToTablature(&t, 6, nullptr, false, &progress);
    };
    const Case cases[] = {
        { "standard from tablature",
            [](CStaff& staff) { staff.ConvertToTablature(nullptr, 6, nullptr, false); },
            [](CStaff& staff, CEditTransaction& t, CProgressInterface& progress) {
                staff.ConvertToStandard(&t, &progress);
            },
            false },
        { "tablature from standard", [](CStaff&) {}, toTablature, true },
        { "tablature from percussion", [](CStaff& staff) { staff.ConvertToPercussion(nullptr); }, toTablature,
            true },
        { "percussion from tablature",
            [](CStaff& staff) { staff.ConvertToTablature(nullptr, 4, nullptr, false); },
            [](CStaff& staff, CEditTransaction& t, CProgressInterface& progress) {
                staff.ConvertToPercussion(&t, &progress);
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStaffKindFixture f;
        CStaff& staff = *f.Staff();
        c.prepare(staff);
        CProgressInterface progress;
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) { c.convert(staff, t, progress); }));
        EXPECT_EQ(staff.IsTablature(), c.bTablature);
        // The last measure's step ends the whole conversion's range.
        EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
        EXPECT_EQ(progress.GetLevelDepth(), 0u);
    }
}

TEST(StaffKindTest, KeyResetsAndMerges)
{
    // No key in force at the first visible measure: count 0, kind 128 in bar 1.
    {
        CStaffKindFixture f;
        f.Measure(0)->SetVisible(false);
        f.Measure(1)->SetVisible(true);
        delete f.Measure(0)->GetKeySignature();
        f.AddKey(f.Measure(2), 3, CKeySignatureChunk::KIND_FLATS);
        f.Manager().RelinkAllStaves();
        f.Staff()->ResetKeySignatures(&f.direct);
        ASSERT_TRUE(f.Measure(0)->IsFirstUserOfKeySignature());
        EXPECT_EQ(f.Measure(0)->GetKeySignature()->GetCount(), 0);
        EXPECT_EQ(f.Measure(0)->GetKeySignature()->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS);
        EXPECT_TRUE(f.Measure(0)->GetKeySignature()->GetShowCourtesy());
        EXPECT_EQ(f.Measure(3)->GetKeySignature(), f.Measure(0)->GetKeySignature());
    }
    // Three changes to the key already in force: only the first key stays.
    CStaffKindFixture f;
    for (int nBar = 1; nBar < 4; ++nBar)
        f.AddKey(f.Measure(nBar), 2, CKeySignatureChunk::KIND_SHARPS);
    f.Manager().RelinkAllStaves();
    CKeySignatureChunk* pFirst = f.Measure(0)->GetKeySignature();
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { f.Staff()->MergeEqualKeySignatures(&t); }));
    for (int nBar = 0; nBar < 4; ++nBar)
        EXPECT_EQ(f.Measure(nBar)->GetKeySignature(), pFirst) << nBar;
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(StaffKindTest, OpeningClefAndKeyMoveIntoAHiddenFirstBar)
{
    CStaffKindFixture f;
    // Bars 1 and 2 hidden; the clef and the key are written in bar 2, bar 3 is the first visible.
    CClefChunk* pClef = f.Measure(0)->GetStartClef();
    f.Measure(0)->RemoveChunk(pClef, false, nullptr);
    f.Measure(1)->AddChunk(pClef);
    delete f.Measure(0)->GetKeySignature();
    f.AddKey(f.Measure(1), 4, CKeySignatureChunk::KIND_FLATS);
    f.Measure(0)->SetVisible(false);
    f.Measure(1)->SetVisible(false);
    f.Manager().RelinkAllStaves();
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { f.Staff()->MoveOpeningSymbolsToFirstMeasure(&t); }));
    EXPECT_EQ(pClef->GetMeasure(), f.Measure(0));
    ASSERT_TRUE(f.Measure(0)->IsFirstUserOfKeySignature());
    EXPECT_EQ(f.Measure(0)->GetKeySignature()->GetCount(), 4);
    EXPECT_EQ(f.Measure(2)->GetKeySignature(), f.Measure(0)->GetKeySignature());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(StaffKindTest, NamesTemplatesAndGrandStaves)
{
    CStaffKindFixture f;
    CStaff& staff = *f.Staff();
    const int nCount = f.pScore->GetInstrumentTemplates().GetCount();
    ASSERT_GT(nCount, 13);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.SetInstrumentTemplate(&t, 9); }));
    EXPECT_EQ(staff.SetInstrumentTemplateIndex(nCount), nCount);
    EXPECT_EQ(staff.SetInstrumentTemplateIndex(-1), nCount);
    EXPECT_EQ(staff.GetInstrumentTemplate(), 9);
    // The direct form keeps the same range, and an edit that does not record applies it.
    for (const int nIndex : { nCount, -1 }) {
        EXPECT_TRUE(staff.SetTemplateDirect(nIndex));
        EXPECT_EQ(staff.GetInstrumentTemplate(), 9);
    }
    staff.SetInstrumentTemplate(nullptr, 11);
    EXPECT_EQ(staff.GetInstrumentTemplate(), 11);
    EXPECT_TRUE(staff.SetTemplateDirect(9));
    EXPECT_TRUE(staff.SetNamesDirect(CString("Lute"), CString("Lt.")));
    EXPECT_EQ(staff.GetOwnName(), CString("Lute"));
    EXPECT_EQ(staff.GetOwnShortName(), CString("Lt."));

    const CString strLong = f.pScore->GetInstrumentTemplateName(9, false);
    ASSERT_FALSE(strLong.IsEmpty());
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.ChangeNames(&t, strLong, CString("Gt.x")); }));
    EXPECT_TRUE(staff.GetOwnName().IsEmpty());
    EXPECT_EQ(staff.GetName(), strLong);
    EXPECT_EQ(staff.GetOwnShortName(), CString("Gt.x"));

    // The template's own program is stored as "follow the template".
    const int nProgram = f.pScore->GetInstrumentTemplates().GetProgram(9);
    ASSERT_GE(nProgram, 0);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.ChangeVoiceInstrument(&t, 1, nProgram); }));
    EXPECT_EQ(staff.GetVoice(1).program, TStaffVoice::TEMPLATE_PROGRAM);
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { staff.ChangeVoiceInstrument(&t, 1, (nProgram + 1) % 128); }));
    EXPECT_EQ(staff.GetVoice(1).program, (nProgram + 1) % 128);

    // A grand staff of the first two staves; a third staff below is outside it.
    f.Manager().InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 1);
    f.Manager().InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 2);
    f.Staff(0)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_START);
    f.Staff(1)->SetGroupFlags(CStaff::GROUP_GRAND_STAFF | CStaff::GROUP_GRAND_STAFF_END);
    EXPECT_TRUE(f.Staff(0)->IsInGrandStaffWith(f.Staff(0)));
    EXPECT_TRUE(f.Staff(0)->IsInGrandStaffWith(f.Staff(1)));
    EXPECT_TRUE(f.Staff(1)->IsInGrandStaffWith(f.Staff(0)));
    EXPECT_FALSE(f.Staff(0)->IsInGrandStaffWith(f.Staff(2)));
    EXPECT_FALSE(f.Staff(2)->IsInGrandStaffWith(f.Staff(1)));

    // A recorded bracketing change is one step that undoes to the saved bytes; unrecorded it applies.
    const std::vector<BYTE> beforeBrace = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { f.Staff(2)->SetBracketing(&t, 0x077); }));
    EXPECT_EQ(f.Staff(2)->GetGroupFlags(), 0x077u);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), beforeBrace);
    f.Staff(2)->SetBracketing(nullptr, 0x017);
    EXPECT_EQ(f.Staff(2)->GetGroupFlags(), 0x017u);
}

// Resetting the clefs leaves one clef, at the start of bar 1, of the kind the first visible bar starts
// with (treble when no bar is visible); one undo gives back the saved bytes.
TEST(StaffKindTest, ResettingClefsLeavesOneClefOfTheFirstVisibleBarsKind)
{
    struct Case
    {
        bool bHideAll;
        bool bForce;
        int nKind;
    };
    for (const Case c :
        { Case { false, false, CClefChunk::KIND_BASS }, Case { true, true, CClefChunk::KIND_TREBLE } }) {
        SCOPED_TRACE(c.bHideAll ? "no visible bar" : "bar 2 visible");
        CStaffKindFixture f;
        f.AddClef(f.Measure(1), 0, CClefChunk::KIND_BASS);
        f.AddClef(f.Measure(3), 20000, 3);
        for (int nBar = 0; nBar < 4; ++nBar)
            f.Measure(nBar)->SetVisible(c.bHideAll ? false : nBar > 0);
        f.Manager().RelinkAllStaves();
        const std::vector<BYTE> before = f.Save();
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) { f.Staff()->ResetClefs(&t, c.bForce); }));
        int nClefs = 0;
        for (int nBar = 0; nBar < 4; ++nBar)
            for (const CMeasureChunk* pChunk : f.Measure(nBar)->GetChunks())
                nClefs += pChunk->GetTag() == CClefChunk::TAG ? 1 : 0;
        EXPECT_EQ(nClefs, 1);
        ASSERT_NE(f.Measure(0)->GetClefAt(0), nullptr);
        EXPECT_EQ(f.Measure(0)->GetClefAt(0)->GetKind(), c.nKind);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

// The measure parameters of a staff: space above and below and line distance of every bar; line
// count, bottom line step and hidden-line mask of a bar range clamped to the staff (a negative mask
// keeps each bar's own); recorded they undo to the saved bytes, the direct setters need no undo.
TEST(StaffKindTest, MeasureParametersChangeInEveryBarOrInTheRange)
{
    CStaffKindFixture f;
    CStaff& staff = *f.Staff();
    const auto params = [&](int nBar, std::initializer_list<int> indexes) {
        std::vector<int> values;
        for (const int nIndex : indexes)
            values.push_back(f.Measure(nBar)->GetParam(nIndex));
        return values;
    };
    const std::vector<BYTE> before = f.Save();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.SetMeasureLayout(&t, 300, 400, 150); }));
    for (int nBar = 0; nBar < 4; ++nBar)
        EXPECT_EQ(params(nBar, { 0, 1, 2 }), (std::vector<int> { 300, 400, 150 })) << nBar;
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);

    f.Measure(2)->SetParam(CMeasure::PARAM_HIDDEN_LINES, 2);
    const std::vector<int> first = params(0, { 4, 5, 6 });
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { staff.SetMeasureValues456Range(&t, 1, 99, 4, 32769, 1); }));
    EXPECT_EQ(params(0, { 4, 5, 6 }), first);
    for (int nBar = 1; nBar < 4; ++nBar)
        EXPECT_EQ(params(nBar, { 4, 5, 6 }), (std::vector<int> { 4, 32769, 1 })) << nBar;
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { staff.SetMeasureValues456Range(&t, -3, 2, 1, 32771, -1); }));
    EXPECT_EQ(params(0, { 4, 5, 6 }), (std::vector<int> { 1, 32771, first[2] }));
    EXPECT_EQ(params(2, { 4, 5, 6 }), (std::vector<int> { 1, 32771, 1 }));
    EXPECT_EQ(params(3, { 4, 5, 6 }), (std::vector<int> { 4, 32769, 1 }));
    ASSERT_TRUE(f.stack.Undo());
    ASSERT_TRUE(f.stack.Undo());
    f.Measure(2)->SetParam(CMeasure::PARAM_HIDDEN_LINES, first[2]);
    EXPECT_EQ(f.Save(), before);

    // The line distance of a range whose last bar lies beyond the staff ends at its last measure.
    const int nDistance = f.Measure(0)->GetParam(CMeasure::PARAM_LINE_DISTANCE);
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { staff.SetLineDistanceRange(&t, 210, 2, 50); }));
    EXPECT_EQ(params(0, { 2 }), std::vector<int> { nDistance });
    EXPECT_EQ(params(1, { 2 }), std::vector<int> { nDistance });
    EXPECT_EQ(params(2, { 2 }), std::vector<int> { 210 });
    EXPECT_EQ(params(3, { 2 }), std::vector<int> { 210 });
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);

    const int nUndo = f.stack.GetUndoCount();
    staff.SetAllValue0(11);
    staff.SetAllValue1(22);
    staff.SetAllValue2(33);
    for (int nBar = 0; nBar < 4; ++nBar)
        EXPECT_EQ(params(nBar, { 0, 1, 2 }), (std::vector<int> { 11, 22, 33 })) << nBar;
    EXPECT_EQ(f.stack.GetUndoCount(), nUndo);
}

// A new drum set is one "Change Drum Set" step whose undo gives back the whole previous table, also
// its rows for other line counts; unrecorded it is set directly. A voice's program set without undo
// is what the staff then plays, and a voice outside the four is ignored.
TEST(StaffKindTest, DrumSetChangesAreOneStepAndVoiceProgramsNeedNoUndo)
{
    CStaffKindFixture f;
    CStaff& staff = *f.Staff();
    CDrumSet previous = staff.GetDrumSet();
    previous.SetDrumKey(2, CDrumSet::FIRST_POSITION + 1, 41);
    staff.ChangeDrumSet(nullptr, previous);
    EXPECT_EQ(staff.GetDrumSet(), previous);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
    CDrumSet drums = previous;
    drums.SetDrumKey(5, CDrumSet::FIRST_POSITION + 4, 38);
    drums.SetDrumKey(2, CDrumSet::FIRST_POSITION + 1, 0);
    staff.ChangeDrumSet(&f.recording, drums);
    EXPECT_EQ(staff.GetDrumSet(), drums);
    ASSERT_EQ(f.stack.GetUndoCount(), 1);
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Change Drum Set"));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(staff.GetDrumSet(), previous);

    staff.SetVoiceProgram(3, 42);
    EXPECT_EQ(staff.GetVoice(3).program, 42);
    EXPECT_FALSE(staff.UsesTemplateProgram(3));
    const std::vector<BYTE> kept = f.Save();
    for (const int nVoice : { -1, CStaff::VOICE_COUNT })
        staff.SetVoiceProgram(nVoice, 7);
    EXPECT_EQ(f.Save(), kept);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

// Showing a range of hidden bars: only the hidden ones of the range change, the range is clamped to
// the staff, a whole rest goes into each shown bar only when asked, and one undo restores the bytes.
TEST(StaffKindTest, ShowingHiddenBarsGivesThemWholeRestsWhenAsked)
{
    for (const bool bWithRest : { false, true }) {
        SCOPED_TRACE(bWithRest ? "with rests" : "without rests");
        CStaffKindFixture f;
        f.Measure(2)->SetVisible(false);
        f.Measure(3)->SetVisible(false);
        const int nVoicesBefore = f.CountVoices();
        const std::vector<BYTE> before = f.Save();
        ASSERT_TRUE(
            f.Record([&](CEditTransaction& t) { f.Staff()->ShowMeasureRange(&t, 1, 99, bWithRest); }));
        EXPECT_TRUE(f.Measure(2)->IsVisible());
        EXPECT_TRUE(f.Measure(3)->IsVisible());
        // Bar 2 (index 1) was visible: its chord and rest stay alone.
        EXPECT_EQ(f.CountVoices(), nVoicesBefore + (bWithRest ? 2 : 0));
        for (int nBar : { 2, 3 }) {
            std::vector<CVerticalEventChunk*> events;
            f.Measure(nBar)->CollectVerticalEvents(events);
            int nRests = 0;
            for (const CVerticalEventChunk* pEvent : events)
                for (int v = 0; v < 4; ++v)
                    nRests += pEvent->GetVoice(v) && pEvent->GetVoice(v)->IsRest() ? 1 : 0;
            EXPECT_EQ(nRests, bWithRest ? 1 : 0) << "bar " << nBar;
        }
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

// The clef chain walked again without dropping the clefs gives every bar the same start and end
// clefs as a full relink: a bass clef inside bar 2 governs bars 3 and 4 from their start.
TEST(StaffKindTest, ReChainingClefsCarriesEachBarsEndClefToTheNext)
{
    CStaffKindFixture f;
    CClefChunk* pTreble = f.Measure(0)->GetStartClef();
    CClefChunk* pBass = f.AddClef(f.Measure(1), 20000, CClefChunk::KIND_BASS);
    f.Staff()->ReChainClefs();
    const auto chain = [&f] {
        std::vector<std::pair<const CClefChunk*, const CClefChunk*>> clefs;
        for (int nBar = 0; nBar < 4; ++nBar)
            clefs.emplace_back(f.Measure(nBar)->GetStartClef(), f.Measure(nBar)->GetEndClef());
        return clefs;
    };
    const auto rechained = chain();
    EXPECT_EQ(rechained[1].first, pTreble);
    EXPECT_EQ(rechained[1].second, pBass);
    EXPECT_EQ(rechained[2].first, pBass);
    EXPECT_EQ(rechained[3].second, pBass);
    f.Staff()->RelinkClefs();
    EXPECT_EQ(chain(), rechained);
    // While the chain is switched off nothing is walked.
    f.Staff()->EnableChain(false);
    f.Measure(1)->RemoveChunk(pBass, false, nullptr);
    f.Staff()->ReChainClefs();
    EXPECT_EQ(f.Measure(3)->GetEndClef(), pBass);
    f.Staff()->EnableChain(true);
    f.Staff()->ReChainClefs();
    EXPECT_EQ(f.Measure(3)->GetEndClef(), pTreble);
    delete pBass;
}

// A staff inserted into a piano's grand staff next to a model takes the model's measure formats,
// start clef and groups (the group's end moves onto it on the model's side); without a model it is
// a bare staff of its own barline group. Either way its measures are hidden and one undo restores
// the saved bytes.
TEST(StaffKindTest, AnInsertedStaffTakesTheModelsFormatsClefAndGroupsInOneStep)
{
    constexpr DWORD kGrand = CStaff::GROUP_GRAND_STAFF;
    constexpr DWORD kGrandStart = CStaff::GROUP_GRAND_STAFF_START;
    constexpr DWORD kGrandEnd = CStaff::GROUP_GRAND_STAFF_END;
    struct Case
    {
        int nIndex;
        int nModel; // staff index before the insertion, -1 for none
        int nClef; // start clef kind of the new staff, -1 for none
        std::vector<DWORD> flags; // of every staff after the insertion, top to bottom
    };
    const Case cases[] = {
        { 2, 1, CClefChunk::KIND_BASS,
            { 0x7 | kGrand | kGrandStart, 0x3 | kGrand, 0x5 | kGrand | kGrandEnd } },
        { 0, 0, CClefChunk::KIND_TREBLE,
            { 0x3 | kGrand | kGrandStart, 0x5 | kGrand, 0x7 | kGrand | kGrandEnd } },
        { 1, -1, -1, { 0x7 | kGrand | kGrandStart, 0x7, 0x7 | kGrand | kGrandEnd } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nIndex);
        CMeasureEditFixture f(2, 3);
        f.Measure(0, 1)->GetStartClef()->SetKindDirect(CClefChunk::KIND_BASS);
        f.Staff(0)->SetGroupFlags(&f.direct, 0x7 | kGrand | kGrandStart);
        f.Staff(1)->SetGroupFlags(&f.direct, 0x7 | kGrand | kGrandEnd);
        for (int s = 0; s < 2; ++s)
            for (int nBar = 0; nBar < 3; ++nBar)
                f.Measure(nBar, s)->SetDistances(
                    &f.direct, 2000 + 100 * s + nBar, 1500 + 100 * s + nBar, 200 + nBar);
        CStaff* pModel = c.nModel >= 0 ? f.Staff(c.nModel) : nullptr;
        const std::vector<BYTE> before = f.Save();
        CStaff* pNew = nullptr;
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
            pNew = f.pPart->InsertStaff(&t, c.nIndex, CStaff::KIND_MAIN, pModel);
        }));
        ASSERT_NE(pNew, nullptr);
        ASSERT_EQ(f.Manager().GetStaffCount(), 3);
        EXPECT_EQ(f.Staff(c.nIndex), pNew);
        const CClefChunk* pClef = pNew->GetMeasure(0)->GetStartClef();
        EXPECT_EQ(pClef ? pClef->GetKind() : -1, c.nClef);
        for (int nBar = 0; nBar < 3; ++nBar) {
            const CMeasure* pMeasure = pNew->GetMeasure(nBar);
            ASSERT_NE(pMeasure, nullptr);
            EXPECT_FALSE(pMeasure->IsVisible()) << nBar;
            if (pModel) {
                const CMeasure* pSource = pModel->GetMeasure(nBar);
                EXPECT_EQ(pMeasure->GetSpaceAbove(), pSource->GetSpaceAbove()) << nBar;
                EXPECT_EQ(pMeasure->GetSpaceBelow(), pSource->GetSpaceBelow()) << nBar;
                EXPECT_EQ(pMeasure->GetLineDistance(), pSource->GetLineDistance()) << nBar;
            }
        }
        std::vector<DWORD> flags;
        for (int s = 0; s < 3; ++s)
            flags.push_back(f.Staff(s)->GetGroupFlags());
        EXPECT_EQ(flags, c.flags);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

// Ossia staves stay next to their own staff: a main staff asked for between them and it goes
// beyond them.
TEST(StaffKindTest, AnInsertedMainStaffGoesAroundTheOssiaStavesAtItsPlace)
{
    for (const int nIndex : { 1, 2, 3 }) {
        SCOPED_TRACE(nIndex);
        CMeasureEditFixture f(2, 2);
        CStaff* pFirst = f.Staff(0);
        CStaff* pSecond = f.Staff(1);
        CStaff* pBelowFirst = f.Manager().InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_BELOW, 1);
        CStaff* pAboveSecond = f.Manager().InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 2);
        CStaff* pNew = nullptr;
        ASSERT_TRUE(f.Record([&](CEditTransaction& t) {
            pNew = f.pPart->InsertStaff(&t, nIndex, CStaff::KIND_MAIN, pFirst);
        }));
        const std::vector<CStaff*> expected = { pFirst, pBelowFirst, pNew, pAboveSecond, pSecond };
        EXPECT_EQ(f.Manager().GetStaves(), expected);
    }
}

} // namespace
} // namespace qm
