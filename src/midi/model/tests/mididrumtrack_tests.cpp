// The automatic drum track of a score's MIDI data: which bars play which pattern measure, hits cut
// at the bar end, and the same notes in a Standard MIDI File as python3-mido reads it.
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midinote.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/drumtrack.h"
#include "score/model/score.h"
#include "score/model/tests/drumpatternfolder.h"
#include "testdata.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::TPlayedNote;
using MidiDrumTrackTest = test::DrumPatternFolderTest;

// Two bars: bass drum and an off-beat hi-hat, then a snare whose beat-long hit runs past the bar.
void SaveTwoBarPattern()
{
    // An event gives the pattern measure, the beat, the offset in thousandths of a beat, the key,
    // the length in thousandths of a beat and the velocity. At division 120 the hi-hat starts at
    // 120 + 60 = 180 and lasts 30 ticks; the snare starts at 360 and its 240 ticks are cut to 120
    // by the bar end.
    CDrumData pattern;
    pattern.SetName("Two Bars");
    pattern.SetBeats(4);
    pattern.AddEvent({ 0, 0, 0, 36, 1000, 100 });
    pattern.AddEvent({ 0, 1, 500, 42, 250, 70 });
    pattern.AddEvent({ 1, 3, 0, 38, 2000, 90 });
    // Saved so that the tests can find the pattern by its name. A failed assertion here leaves
    // only this helper, and the calling test goes on.
    ASSERT_TRUE(pattern.Save());
}

// Set on a bound score, an accompaniment plays from the drum part at once; a track without
// entries plays nowhere.
TEST_F(MidiDrumTrackTest, AnAccompanimentSetOnABoundScorePlaysAtOnceAndAnEmptyOneNowhere)
{
    SaveTwoBarPattern();
    test::CScoreMidiFixture f(1, 10);
    // Added before binding, so that the MIDI document gets a part for each of the two score parts.
    f.pScore->AddNewPart();
    f.Bind();
    ASSERT_EQ(f.midi.GetPartCount(), 2);
    CDrumTrack track;
    track.Insert("Two Bars", 0);
    // No separate update follows: on a bound score this call itself brings the MIDI parts up to
    // date.
    f.pScore->SetDrumAccompaniment(&track, f.pScore->GetPart(1));
    EXPECT_EQ(f.pScore->GetDrumPart(), f.pScore->GetPart(1));
    EXPECT_EQ(f.pScore->GetDrumTrack().GetCount(), 1);
    EXPECT_NE(f.midi.GetPart(1)->GetAutoDrumTrack(), nullptr);

    // Moved to the first part, the second part's drums go.
    f.pScore->SetDrumAccompaniment(&track, f.pScore->GetPart(0));
    EXPECT_NE(f.midi.GetPart(0)->GetAutoDrumTrack(), nullptr);
    EXPECT_EQ(f.midi.GetPart(1)->GetAutoDrumTrack(), nullptr);

    // Without a track the part is still remembered as the drum part, but there is nothing to play,
    // so neither MIDI part keeps a drum track.
    f.pScore->SetDrumAccompaniment(nullptr, f.pScore->GetPart(1));
    EXPECT_EQ(f.pScore->GetDrumTrack().GetCount(), 0);
    EXPECT_EQ(f.pScore->GetDrumPart(), f.pScore->GetPart(1));
    EXPECT_EQ(f.midi.GetPart(0)->GetAutoDrumTrack(), nullptr);
    EXPECT_EQ(f.midi.GetPart(1)->GetAutoDrumTrack(), nullptr);
}

TEST_F(MidiDrumTrackTest, BarsFromTheEntrysFirstBarPlayThePatternInTurn)
{
    SaveTwoBarPattern();
    test::CScoreMidiFixture f;
    CDrumTrack track;
    // Bars are counted from zero, so the entry begins with the fifth bar and the four before it
    // stay silent.
    track.Insert("Two Bars", 4);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    f.Bind();
    CMidiTrack* pDrums = f.midi.GetPart(0)->GetAutoDrumTrack();
    ASSERT_NE(pDrums, nullptr);
    ASSERT_EQ(pDrums->GetMeasureCount(), 10);
    const std::vector<TPlayedNote> first { { 36, 0, 120, 100 }, { 42, 180, 30, 70 } };
    const std::vector<TPlayedNote> second { { 38, 360, 120, 90 } };
    // The entry starts at bar 4, an even number, so even bars play the first pattern measure and
    // odd ones the second.
    for (int nBar = 0; nBar < 10; ++nBar) {
        const std::vector<TPlayedNote> expected = nBar < 4 ? std::vector<TPlayedNote> {}
            : nBar % 2 == 0                                ? first
                                                           : second;
        EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(nBar)), expected) << "bar " << nBar;
    }
    // The measure may hold events other than notes, which the cast skips. Each hit must carry a
    // drum instrument.
    for (CMidiTrackEvent* pEvent : pDrums->GetMeasure(4)->GetEvents()) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
            ASSERT_NE(pNote->GetInstrument(), nullptr);
            EXPECT_TRUE(pNote->GetInstrument()->IsDrum());
        }
    }

    // Regenerating replaces the notes rather than adding to them.
    f.midi.GetPart(0)->GetDrumTrack();
    EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(6)), first);

    // Saved as a Standard MIDI File, the hits are on channel 10 at their ticks.
    QTemporaryDir folder;
    const QString path = folder.filePath("drums.mid");
    CMidiFileWriter writer(f.midi);
    ASSERT_TRUE(writer.Write(0, CString(path.toUtf8().constData()))) << writer.GetError().GetString();
    QProcess process;
    // Prefers the system's own interpreter and otherwise takes the one found on the path.
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { test::testDataPath("../midi/model/tests/data/midifixtures.py"), "dump", path, "--merged" });
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString dump = QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<std::string> drumNotes;
    for (const QString& line : dump.split('\n', Qt::SkipEmptyParts)) {
        // Channels are numbered from zero in the dump, so 9 is MIDI channel 10.
        if (line.contains(" note 9 "))
            drumNotes.push_back(line.mid(3).toStdString());
    }
    std::vector<std::string> expected;
    // Ticks in the dump count from the start of the file, so each hit is moved by 480 for every
    // bar before it: the snare of bar 5 is at 5 * 480 + 360 = 2760.
    for (int nBar = 4; nBar < 10; ++nBar) {
        for (const TPlayedNote& note : nBar % 2 == 0 ? first : second) {
            char line[80];
            std::snprintf(
                line, sizeof(line), "%08d note 9 %d %d", nBar * 480 + note.nTick, note.nKey, note.nVelocity);
            expected.push_back(line);
        }
    }
    // The sizes have to agree before the loop uses one index for both lists. Each line is then
    // compared only up to the velocity, whatever the dump writes after it.
    ASSERT_EQ(drumNotes.size(), expected.size()) << dump.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(drumNotes[i].substr(0, expected[i].size()), expected[i]);
}

TEST_F(MidiDrumTrackTest, ABarInsertedOrTakenAwayMovesThePatternOnWithTheBarNumbers)
{
    SaveTwoBarPattern();
    test::CScoreMidiFixture f;
    CDrumTrack track;
    track.Insert("Two Bars", 4);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    f.Bind();
    CMidiTrack* pDrums = f.midi.GetPart(0)->GetAutoDrumTrack();
    ASSERT_NE(pDrums, nullptr);
    const std::vector<TPlayedNote> first { { 36, 0, 120, 100 }, { 42, 180, 30, 70 } };
    const std::vector<TPlayedNote> second { { 38, 360, 120, 90 } };
    // The pattern follows the bar number and not the bar's history, so the same rule holds for any
    // number of bars. The assertion on the count leaves only this lambda.
    const auto expectPattern = [&](int nBars) {
        ASSERT_EQ(pDrums->GetMeasureCount(), nBars);
        for (int nBar = 0; nBar < nBars; ++nBar) {
            const std::vector<TPlayedNote> expected = nBar < 4 ? std::vector<TPlayedNote> {}
                : nBar % 2 == 0                                ? first
                                                               : second;
            EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(nBar)), expected) << "bar " << nBar;
        }
    };

    // The group makes the insertion a single step, so one Undo below takes all of it back.
    f.recording.BeginGroup(44152);
    ASSERT_NE(f.Manager().InsertSystemUndoable(&f.recording, 5, false), nullptr);
    f.recording.EndGroup();
    {
        SCOPED_TRACE("a bar inserted in the middle");
        expectPattern(11);
    }
    ASSERT_TRUE(f.stack.Undo());
    {
        SCOPED_TRACE("the bar taken away again");
        expectPattern(10);
    }

    // Bars turned to 3/4 from bar 6 on: the snare on the fourth beat has no place any more.
    f.midi.GetPart(0)->GetSystem(6)->SetTimeSignature(3, 4, 120, 8);
    EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(6)), first);
    EXPECT_TRUE(test::CScoreMidiFixture::Played(pDrums->GetMeasure(7)).empty());
    EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(5)), second) << "before the change";
}

// Bars past the last entry's range are silent, also when they held hits before; the first
// measure's pan and volume controllers are kept, with the value they were given, at every
// regeneration.
TEST_F(MidiDrumTrackTest, BarsPastTheLastEntryAreSilentAndTheMixControllersStay)
{
    SaveTwoBarPattern();
    test::CScoreMidiFixture f;
    CDrumData entry;
    entry.SetName("Two Bars");
    ASSERT_TRUE(entry.Load(true));
    // Both ends count, so bars 0 to 2 play: first, second and first measure again.
    entry.SetRange(0, 2);
    CDrumTrack track;
    track.Append(entry);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    f.Bind();
    CMidiTrack* pDrums = f.midi.GetPart(0)->GetAutoDrumTrack();
    ASSERT_NE(pDrums, nullptr);
    ASSERT_EQ(pDrums->GetMeasureCount(), 10);
    const std::vector<TPlayedNote> first { { 36, 0, 120, 100 }, { 42, 180, 30, 70 } };
    const std::vector<TPlayedNote> second { { 38, 360, 120, 90 } };
    const auto expectRange = [&] {
        for (int nBar = 0; nBar < 10; ++nBar) {
            const std::vector<TPlayedNote> expected = nBar > 2 ? std::vector<TPlayedNote> {}
                : nBar % 2 == 0                                ? first
                                                               : second;
            EXPECT_EQ(test::CScoreMidiFixture::Played(pDrums->GetMeasure(nBar)), expected) << "bar " << nBar;
        }
    };
    expectRange();

    // Counts the matches as well as returning one, so a controller added a second time by a
    // regeneration would fail.
    const auto controller = [&](int nController) -> CMidiControlEvent* {
        CMidiControlEvent* pFound = nullptr;
        int nCount = 0;
        for (CMidiTrackEvent* pEvent : pDrums->GetMeasure(0)->GetEvents()) {
            auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
            if (pControl && pControl->GetController() == nController) {
                pFound = pControl;
                ++nCount;
            }
        }
        EXPECT_EQ(nCount, 1) << "controller " << nController;
        return pFound;
    };
    CMidiControlEvent* pVolume = controller(7);
    ASSERT_NE(pVolume, nullptr);
    ASSERT_NE(controller(10), nullptr);
    // A value set by hand, which the regeneration below must not put back to a default.
    pVolume->SetValue(55);

    // Bar 8 is past the entry's range. The stray note shows that regenerating also clears bars for
    // which the pattern has no hits.
    pDrums->GetMeasure(8)->AddEvent(new CMidiNote(f.midi.NextObjectId(), 40, 100, 0, 60));
    f.midi.GetPart(0)->GetDrumTrack();
    {
        SCOPED_TRACE("regenerated over a stale hit");
        expectRange();
    }
    // Looked up again, so the check holds for the event now in the measure and not for a pointer
    // from before the regeneration.
    pVolume = controller(7);
    ASSERT_NE(pVolume, nullptr);
    EXPECT_EQ(pVolume->GetValue(), 55);
    EXPECT_NE(controller(10), nullptr);
}

TEST_F(MidiDrumTrackTest, ATrackWithoutHitsAddsNoDrumTrack)
{
    test::CScoreMidiFixture f;
    CDrumTrack track;
    // No pattern has this name, so the entry yields no hits, and binding adds no empty drum track.
    track.Insert("No such pattern", 0);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    f.Bind();
    EXPECT_EQ(f.midi.GetPart(0)->GetAutoDrumTrack(), nullptr);

    // A track that gains hits puts the drum track on the part; losing them takes it away.
    track.Insert("Steady", 2);
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    // SetDrumTrack is followed by an explicit update here. The entry without a pattern still
    // covers bar 1, which stays silent, while bar 2 plays.
    UpdateMidiDrumPart(*f.pScore, f.midi);
    CMidiTrack* pDrums = f.midi.GetPart(0)->GetAutoDrumTrack();
    ASSERT_NE(pDrums, nullptr);
    EXPECT_TRUE(test::CScoreMidiFixture::Played(pDrums->GetMeasure(1)).empty());
    EXPECT_FALSE(test::CScoreMidiFixture::Played(pDrums->GetMeasure(2)).empty());
    track.RemoveAll();
    f.pScore->SetDrumTrack(track, f.pScore->GetPart(0));
    UpdateMidiDrumPart(*f.pScore, f.midi);
    EXPECT_EQ(f.midi.GetPart(0)->GetAutoDrumTrack(), nullptr);
}

} // namespace
} // namespace qm
