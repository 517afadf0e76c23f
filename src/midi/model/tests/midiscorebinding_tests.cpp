// A MIDI document bound to its score: what binding builds and keeps, the channel programs the
// score hands over and saves, and the lyrics of the karaoke view from score measures and from lyric
// events.
#include "framework/io/zavreader.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace qm {
namespace {

using test::CMeasureEditFixture;
using test::TMidiBench;

TEST(MidiScoreBindingTest, AttachingAScoreBuildsItsPartsOnce)
{
    CMeasureEditFixture fixture;
    fixture.pScore->SetPortVolume(3, 0x8000, 0x4000);
    fixture.pScore->SetDefaultTempo(4, 0, 90);
    CMidi midi;
    midi.SetTranspose(5);
    midi.AttachScore(fixture.pScore.get());
    EXPECT_TRUE(IsScoreSyncEnabled());
    EXPECT_EQ(midi.GetScore(), fixture.pScore.get());
    ASSERT_EQ(midi.GetPartCount(), 1);
    CMidiPart* pPart = midi.GetPart(0);
    EXPECT_EQ(pPart->GetScorePart(), fixture.pPart);
    EXPECT_EQ(DWORD(pPart->GetObjectId()), fixture.pPart->GetObjectId());
    ASSERT_NE(pPart->GetFirstTrack(), nullptr);
    EXPECT_TRUE(pPart->GetFirstTrack()->IsFirstTrack());
    EXPECT_EQ(midi.GetPortVolumeLeft(3), 0x8000);
    EXPECT_EQ(midi.GetPortVolumeRight(3), 0x4000);
    EXPECT_EQ(midi.GetPortVolumeLeft(4), 0xFFFF);
    auto* pTempo = dynamic_cast<CMidiTempo*>(midi.GetTempoEvent());
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetMicroseconds(), 60000000 / 90);

    // A default-tempo change and its undo reach the bound document as the quarter-note equivalent.
    ASSERT_TRUE(fixture.pScore->ChangeDefaultTempo(&fixture.recording, 3, 1, 50));
    EXPECT_EQ(pTempo->GetMicroseconds(), 60000000 / 150) << "a dotted half at 50";
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pTempo->GetMicroseconds(), 60000000 / 90);

    // Binding the same score again changes nothing.
    midi.AttachScore(fixture.pScore.get());
    EXPECT_EQ(midi.GetPart(0), pPart);

    // A score without parts leaves the document empty.
    CScore empty;
    EXPECT_FALSE(BuildMidiFromScore(empty, midi));
    EXPECT_EQ(midi.GetPartCount(), 0);
}

// The base tempo event of a bound document sits once at tick 0 of the first measure of the first
// track, however often it is updated; an unbound document makes it (100 quarters a minute) but
// places it nowhere.
TEST(MidiScoreBindingTest, TheBaseTempoSitsOnceAtTheStartOfTheFirstTrack)
{
    CMeasureEditFixture fixture;
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    ASSERT_EQ(midi.GetPartCount(), 1);
    CMidiMeasure* pFirst = midi.GetPart(0)->GetFirstTrack()->GetFirstMeasure();
    ASSERT_NE(pFirst, nullptr);
    CMidiMetaEvent* pTempo = midi.GetTempoEvent();
    ASSERT_NE(pTempo, nullptr);
    const auto count = [&] {
        const auto& events = pFirst->GetEvents();
        return std::count(events.begin(), events.end(), static_cast<CMidiTrackEvent*>(pTempo));
    };
    EXPECT_EQ(pTempo->GetMeasure(), pFirst);
    EXPECT_EQ(count(), 1);
    midi.UpdateTempoEvent();
    midi.UpdateTempoEvent();
    EXPECT_EQ(midi.GetTempoEvent(), pTempo);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(pTempo->GetAbsTime(), 0);

    CMidi unbound;
    unbound.UpdateTempoEvent();
    auto* pUnplaced = dynamic_cast<CMidiTempo*>(unbound.GetTempoEvent());
    ASSERT_NE(pUnplaced, nullptr);
    EXPECT_EQ(pUnplaced->GetMicroseconds(), 600000);
    EXPECT_EQ(pUnplaced->GetMeasure(), nullptr);
    EXPECT_EQ(unbound.TicksToMs(240), 1200);
    // Without parts the time functions answer their neutral values.
    int nMeasure = -1;
    int nBeat = -1;
    int nTick = -1;
    unbound.TimeToMeasureBeatTick(700, nMeasure, nBeat, nTick);
    EXPECT_EQ(nMeasure + nBeat + nTick, 0);
    EXPECT_EQ(unbound.MeasureBeatTickToTime(2, 1, 0), 0);
    EXPECT_TRUE(unbound.FormatTime(700).IsEmpty());
    EXPECT_EQ(unbound.ParseTime("3:1:0"), 0);
    EXPECT_EQ(unbound.GetEndTime(), 0);
    EXPECT_EQ(unbound.GetNextPart(nullptr), nullptr);
    EXPECT_EQ(unbound.GetPrevPart(nullptr), nullptr);
    unbound.SetWholePiece(false);
    EXPECT_EQ(unbound.GetPlayStartTime(), 0);
    EXPECT_EQ(unbound.GetPlayEndTime(), -1);
}

// The score binds its MIDI document: the document is built from it once, and null unbinds both
// sides. A score without document has no property set.
TEST(MidiScoreBindingTest, TheScoreBindsItsMidiDocumentOnceAndUnbindsItWithNull)
{
    CMeasureEditFixture fixture;
    CScore& score = *fixture.pScore;
    EXPECT_EQ(CScore().GetDocumentProperties(), nullptr);
    CMidi midi;
    EXPECT_EQ(score.GetMidi(), nullptr);
    score.SetMidi(&midi, true);
    EXPECT_EQ(score.GetMidi(), &midi);
    EXPECT_EQ(midi.GetScore(), &score);
    ASSERT_EQ(midi.GetPartCount(), 1);
    CMidiPart* pPart = midi.GetPart(0);
    score.SetMidi(&midi, true);
    EXPECT_EQ(midi.GetPart(0), pPart) << "bound again, nothing is rebuilt";
    score.SetMidi(nullptr, true);
    EXPECT_EQ(score.GetMidi(), nullptr);
    EXPECT_EQ(midi.GetScore(), nullptr);
}

// A part reaches the MIDI part that plays it and the document whose properties its score reads;
// neither before it is bound.
TEST(MidiScoreBindingTest, APartReachesItsMidiPartAndItsDocument)
{
    CMeasureEditFixture fixture;
    EXPECT_EQ(fixture.pPart->GetMidiPart(), nullptr);
    EXPECT_EQ(fixture.pPart->GetDocumentProperties(), &fixture.document);
    fixture.document.SetPropertyInt(8242, 7);
    EXPECT_EQ(fixture.pPart->GetDocumentProperties()->GetPropertyInt(8242), 7);
    EXPECT_EQ(fixture.pPart->GetSystemManager()->GetDocumentProperties(), &fixture.document);
    EXPECT_EQ(fixture.pPart->GetSystemManager()->GetSystem(0)->GetDocumentProperties(), &fixture.document);
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(fixture.pPart->GetMidiPart(), midi.GetPart(0));
    // A part of no score has no document.
    CPart loose(NextObjectId(*fixture.pScore->GetIdCounter()));
    EXPECT_EQ(loose.GetDocumentProperties(), nullptr);
    EXPECT_EQ(loose.GetMidiPart(), nullptr);
}

// A staff track names the instrument it plays by its program change, its first note, and before it
// has either, by its staff's first voice (what a note preview in its piano roll sounds with).
// A part that mirrors a score part may lose a track only while the score part keeps another main
// staff; never its automatic drum track.
TEST(MidiScoreBindingTest, TracksMayBeDeletedWhileTheScorePartHasAnotherMainStaff)
{
    for (const int nStaves : { 1, 2 }) {
        SCOPED_TRACE(nStaves);
        CScore score;
        test::AddFixturePart(score, nStaves, 4);
        CMidi midi;
        midi.AttachScore(&score);
        ASSERT_EQ(midi.GetPartCount(), 1);
        CMidiPart* pPart = midi.GetPart(0);
        ASSERT_NE(pPart->GetScorePart(), nullptr);
        ASSERT_GE(pPart->GetTrackCount(false), 2);
        CMidiTrack* pStaffTrack = pPart->GetTrack(1);
        EXPECT_EQ(pPart->CanDeleteTrack(pStaffTrack), nStaves > 1);
        CMidiTrack* pDrums = midi.SetAutoDrumPart(pPart);
        ASSERT_NE(pDrums, nullptr);
        EXPECT_FALSE(pPart->CanDeleteTrack(pDrums));
    }
}

TEST(MidiScoreBindingTest, AStaffTrackWithoutNotesPlaysItsStaffsFirstVoice)
{
    CMeasureEditFixture fixture;
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    ASSERT_EQ(midi.GetPartCount(), 1);
    ASSERT_EQ(midi.GetPart(0)->GetTrackCount(), 2);
    CMidiTrack* pTrack = midi.GetPart(0)->GetTrack(1);
    ASSERT_EQ(pTrack->GetStaff(), fixture.Staff());
    CMidiInstrument* pVoice = fixture.Staff()->GetMidiInstrument(0);
    ASSERT_NE(pVoice, nullptr);
    EXPECT_EQ(pTrack->GetMainInstrument(), pVoice);
    EXPECT_EQ(pTrack->GetInstrumentAt(0), pVoice);
    // Track 0 mirrors no staff: nothing to fall back on.
    EXPECT_EQ(midi.GetPart(0)->GetFirstTrack()->GetMainInstrument(), nullptr);
}

// The MIDI views colour a staff's instruments as the score view colours its voices: by voice, by
// the staff's instrument entry, or black; instruments of no staff by their channel.
TEST(MidiScoreBindingTest, AStaffsInstrumentsTakeTheColourOfTheColourMode)
{
    CMeasureEditFixture fixture;
    test::CRecordingMidiServices services;
    services.settings = { { 1554, 0x111111 }, { 1556, 0x0000CC } };
    CInstrumentTemplates templates;
    templates.LoadDefaults();
    ASSERT_GT(templates.GetCount(), 2);
    TInstrumentTemplate entry = templates.GetEntry(2);
    entry.colour = 0x00AB00;
    templates.SetEntry(2, entry);
    fixture.pScore->SetInstrumentTemplates(templates);
    fixture.Staff()->SetInstrumentTemplate(2);
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    CMidiInstrument* pVoice3 = fixture.Staff()->GetMidiInstrument(2);
    ASSERT_NE(pVoice3, nullptr);
    pVoice3->SetChannel(4);
    CMidiInstrument* pLoose = midi.GetInstrumentList()->NewInstrument();
    pLoose->SetChannel(4);
    const struct
    {
        int nMode;
        COLORREF staff;
    } cases[] = { { 1, 0x0000CC }, { 2, 0x00AB00 }, { 0, 0 }, { 3, 0 }, { 5, 0x0000CC } };
    for (const auto& c : cases) {
        services.settings[160] = c.nMode;
        EXPECT_EQ(pVoice3->GetColor(), c.staff) << c.nMode;
        EXPECT_EQ(pLoose->GetColor(), COLORREF(400)) << "by channel in mode " << c.nMode;
    }
    fixture.Staff()->SetInstrumentTemplate(templates.GetCount());
    services.settings[160] = 2;
    EXPECT_EQ(pVoice3->GetColor(), COLORREF(0)) << "an entry the score does not hold";
}

// A staff's instrument is named by its staff: naming the instrument, or editing the text of an
// instrument name event on it, renames the staff, and undoing the edit gives the old name back.
TEST(MidiScoreBindingTest, NamingAStaffsInstrumentRenamesTheStaff)
{
    CMeasureEditFixture fixture;
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    CMidiInstrument* pVoice = fixture.Staff()->GetMidiInstrument(0);
    ASSERT_NE(pVoice, nullptr);
    pVoice->SetName("Flute");
    EXPECT_EQ(std::string(fixture.Staff()->GetName().GetString()), "Flute");
    EXPECT_EQ(std::string(pVoice->GetName().GetString()), "Flute");

    auto* pName = new CMidiInstrumentNameText(midi.NextObjectId());
    pName->SetInstrument(pVoice);
    ASSERT_NE(midi.GetPart(0)->GetTrack(1)->GetFirstMeasure(), nullptr);
    midi.GetPart(0)->GetTrack(1)->GetFirstMeasure()->AddEvent(pName);
    pName->ChangeText(&fixture.recording, "Horn");
    EXPECT_EQ(std::string(fixture.Staff()->GetName().GetString()), "Horn");
    EXPECT_EQ(std::string(pName->GetText().GetString()), "Horn");
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(std::string(fixture.Staff()->GetName().GetString()), "Flute");

    // An instrument of no staff keeps its name to itself.
    CMidiInstrument* pLoose = midi.GetInstrumentList()->NewInstrument();
    pLoose->SetName("Oboe");
    EXPECT_EQ(std::string(pLoose->GetName().GetString()), "Oboe");
    EXPECT_EQ(std::string(fixture.Staff()->GetName().GetString()), "Flute");
}

TEST(MidiScoreBindingTest, PartsAddedOrInsertedJoinTheBoundDocumentAtTheirIndex)
{
    CMeasureEditFixture fixture;
    CMidi midi;
    midi.AttachScore(fixture.pScore.get());
    ASSERT_EQ(midi.GetPartCount(), 1);

    auto pPart = std::make_unique<CPart>(NextObjectId(*fixture.pScore->GetIdCounter()));
    pPart->InitNew(fixture.pScore.get());
    auto* pMidiPart = new CMidiPart(int(pPart->GetObjectId()), nullptr);
    pPart->SetMidiObject(pMidiPart);
    CPart* pAdded = pPart.get();
    fixture.pScore->AddPart(std::move(pPart));
    ASSERT_EQ(midi.GetPartCount(), 2);
    EXPECT_EQ(midi.GetPart(1), pMidiPart);
    EXPECT_EQ(pMidiPart->GetMidi(), &midi);
    EXPECT_EQ(pMidiPart->GetScorePart(), pAdded);

    // Without a MIDI part of its own the part leaves the bound document as it is.
    fixture.pScore->AddNewPart();
    EXPECT_EQ(fixture.pScore->GetPartCount(), 3);
    EXPECT_EQ(midi.GetPartCount(), 2);

    // A part inserted as an edit step gets its MIDI part at its index, and loses it when removed.
    CPart* pInserted = fixture.pScore->InsertPartAt(0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(midi.GetPartCount(), 3);
    EXPECT_EQ(midi.GetPart(0)->GetScorePart(), pInserted);
    EXPECT_EQ(pInserted->GetMidiObject(), midi.GetPart(0));
    EXPECT_EQ(midi.GetPart(0)->GetTrackCount(true), 1) << "one track for its one staff";
    fixture.pScore->RemovePartAt(0);
    EXPECT_EQ(midi.GetPartCount(), 2);
    EXPECT_EQ(midi.GetPart(1), pMidiPart);
}

TEST(MidiScoreBindingTest, TheBoundDocumentHoldsTheProgramsTheScoreSaves)
{
    CMeasureEditFixture fixture;
    fixture.pScore->SetMidiProgram(3, 40, 2);
    {
        // Unbound, a score saves the programs it holds.
        CStandaloneScoreDocument document;
        auto pLoaded = test::LoadScoreBytes(test::SaveScoreBytes(*fixture.pScore), document);
        ASSERT_TRUE(pLoaded);
        EXPECT_EQ(pLoaded->GetMidiProgram(3), 40u);
        EXPECT_EQ(pLoaded->GetMidiBank(3), 2u);
    }
    CMidi midi;
    midi.SetProgram(0, 7);
    midi.AttachScore(fixture.pScore.get());
    // Every channel is taken over, the unset ones too.
    EXPECT_EQ(midi.GetProgram(3), 40);
    EXPECT_EQ(midi.GetBank(3), 2);
    EXPECT_EQ(midi.GetProgram(0), CMidi::kUnsetProgram);
    EXPECT_EQ(midi.GetBank(0), CMidi::kUnsetProgram);
    // Outside the 32 channels: unset program, bank 0, and nothing is stored.
    midi.SetProgram(32, 5);
    EXPECT_EQ(midi.GetProgram(32), CMidi::kUnsetProgram);
    EXPECT_EQ(midi.GetBank(-1), 0);

    midi.SetProgram(3, 41);
    midi.SetBank(31, 1);
    CStandaloneScoreDocument document;
    auto pLoaded = test::LoadScoreBytes(test::SaveScoreBytes(*fixture.pScore), document);
    ASSERT_TRUE(pLoaded);
    EXPECT_EQ(pLoaded->GetMidiProgram(3), 41u);
    EXPECT_EQ(pLoaded->GetMidiBank(3), 2u);
    EXPECT_EQ(pLoaded->GetMidiBank(31), 1u);
    EXPECT_EQ(pLoaded->GetMidiProgram(31), CScore::UNSET_PROGRAM);
}

TEST(MidiScoreBindingTest, TheDrumPartsPanAndVolumeTravelWithTheFile)
{
    CStandaloneScoreDocument source;
    auto pSource = test::MakeFixtureScore(source);
    ASSERT_NE(pSource->GetDrumPart(), nullptr);
    ASSERT_EQ(pSource->GetDrumPan(), 70);

    // The reading itself, which runs on a worker, leaves the document's instruments alone.
    const std::vector<BYTE> bytes = test::SaveScoreBytes(*pSource);
    test::CFakeMidiHost readOnly;
    ASSERT_TRUE(test::LoadScoreBytes(bytes, readOnly));
    EXPECT_EQ(readOnly.GetInstrumentList()->PeekPercussionInstrument(), nullptr);

    // Loaded into a document with instruments, the values reach its percussion instrument.
    test::CFakeMidiHost host;
    CZAVReader reader("", nullptr);
    reader.ViewBytes(bytes.data(), int(bytes.size()));
    auto pLoaded = std::make_unique<CScore>();
    ASSERT_TRUE(pLoaded->Load(&host, reader));
    const CMidiInstrument* pPercussion = host.GetInstrumentList()->GetPercussionInstrument();
    EXPECT_EQ(pPercussion->GetPan(), 70);
    EXPECT_EQ(pPercussion->GetVolume(), 90);

    // Bound, the drum part's first pan change is what the file keeps; without a volume change the
    // held volume stays.
    CMidi midi;
    host.SetMidi(&midi);
    midi.AttachScore(pLoaded.get());
    EXPECT_EQ(pLoaded->GetDrumPan(), 70);
    auto* pDrumMidi = dynamic_cast<CMidiPart*>(pLoaded->GetDrumPart()->GetMidiObject());
    ASSERT_NE(pDrumMidi, nullptr);
    CMidiMeasure* pFirst = pDrumMidi->GetFirstSystem()->GetTrackMeasure(pDrumMidi->GetTrack(0));
    ASSERT_NE(pFirst, nullptr);
    pFirst->AddEvent(new CMidiControlEvent(midi.NextObjectId(), 10, 30));
    CStandaloneScoreDocument reread;
    auto pReread = test::LoadScoreBytes(test::SaveScoreBytes(*pLoaded), reread);
    ASSERT_TRUE(pReread);
    EXPECT_EQ(pReread->GetDrumPan(), 30);
    EXPECT_EQ(pReread->GetDrumVolume(), 90);
    midi.AttachScore(nullptr);
    host.SetMidi(nullptr);
}

TEST(MidiScoreBindingTest, LyricsComeFromTheScoreMeasureOrFromLyricEvents)
{
    TMidiBench bench(2);
    CMidiMeasure* pBar = bench.Bar(0);

    // Unbound: one entry per lyric event inside the measure, lasting to the next or to the end of
    // the measure; a trailing '-' joins, anything else ends a word.
    const char* const texts[] = { "la ", "glo-", "ri", "a" };
    for (int i = 0; i < 4; ++i) {
        auto* pLyric = new CMidiLyricText(bench.midi->NextObjectId());
        pLyric->SetText(texts[i]);
        bench.pTrack->PlaceEvent(pLyric, i * 120);
    }
    bench.pTrack->PlaceEvent(new CMidiLyricText(bench.midi->NextObjectId()), 600);
    std::vector<TMidiLyricEntry> lyrics = pBar->CollectLyrics();
    ASSERT_EQ(lyrics.size(), 4u);
    const struct
    {
        const char* pszText;
        int nSeparator;
    } expected[] = { { "la", ' ' }, { "glo", '-' }, { "ri", ' ' }, { "a", ' ' } };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lyrics[i].size(), 1u);
        EXPECT_STREQ(lyrics[i][0].syllable.GetText().GetString(), expected[i].pszText);
        EXPECT_EQ(lyrics[i][0].syllable.GetSeparator(), expected[i].nSeparator);
        EXPECT_EQ(lyrics[i][0].syllable.GetLine(), 0);
        EXPECT_EQ(lyrics[i][0].start, long(i) * 120);
        EXPECT_EQ(lyrics[i][0].length, 120);
    }

    // Bound: one entry per vertical event with lyrics, a syllable per verse, clipped at the end.
    CMeasureEditFixture fixture;
    CMeasure* pMeasure = fixture.Measure(0);
    pBar->SetScoreObject(pMeasure);
    CVerticalEventChunk* pFirst = fixture.AddEvent(pMeasure, 1000);
    fixture.AddStem(pFirst, 0, 4, { 0x88004 });
    CVerticalEventChunk* pSilent = fixture.AddEvent(pMeasure, 9000);
    fixture.AddStem(pSilent, 0, 4, { 0x88004 });
    CVerticalEventChunk* pLast = fixture.AddEvent(pMeasure, 20000);
    fixture.AddStem(pLast, 0, 3, { 0x88004 });
    pFirst->SetStartTime(0);
    pSilent->SetStartTime(43008);
    pLast->SetStartTime(3 * 43008);
    CLyric syllable;
    syllable.Set(0, '-', "Ky");
    pFirst->SetLyric(syllable, 0);
    syllable.Set(1, ' ', "Lord");
    pFirst->SetLyric(syllable, 1);
    syllable.Set(0, ' ', "e");
    pLast->SetLyric(syllable, 0);
    lyrics = pBar->CollectLyrics();
    ASSERT_EQ(lyrics.size(), 2u);
    ASSERT_EQ(lyrics[0].size(), 2u);
    EXPECT_STREQ(lyrics[0][1].syllable.GetText().GetString(), "Lord");
    EXPECT_EQ(lyrics[0][0].start, 0);
    EXPECT_EQ(lyrics[0][0].length, 120);
    EXPECT_EQ(lyrics[1][0].start, 360);
    EXPECT_EQ(lyrics[1][0].length, 120) << "a half note from beat 4 ends with the bar";
    pBar->SetScoreObject(nullptr);
}

TEST(MidiScoreBindingTest, ARepeatMarkIsClearedThroughTheScoreMeasureAsOneUndoStep)
{
    test::CScoreMidiFixture f(1, 4);
    f.Measure(1)->SetRepeatLast(true);
    f.Bind();
    ASSERT_TRUE(f.Record([&](CEditTransaction& t) { f.Bar(1)->MakeRepeatLast(&t, false); }));
    EXPECT_FALSE(f.Measure(1)->IsRepeatLast());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Measure(1)->IsRepeatLast());

    // A note inserted into the bar plays itself, not the bar before, and undo gives the mark back.
    CMidiNote model(-1, 64, 90, 0, 120);
    ASSERT_TRUE(
        f.Record([&](CEditTransaction& t) { EXPECT_NE(model.InsertCopy(&t, f.Bar(1), 0), nullptr); }));
    EXPECT_FALSE(f.Measure(1)->IsRepeatLast());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Measure(1)->IsRepeatLast());

    // A measure with no score measure has no mark to change.
    TMidiBench bench(2);
    bench.Bar(1)->MakeRepeatLast(&bench.transaction, true);
    EXPECT_EQ(bench.Bar(1)->GetScoreMeasure(), nullptr);
}

} // namespace
} // namespace qm
