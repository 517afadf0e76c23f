/*
 * Turns the drum notes of an imported MIDI file into a drum pattern through the dialog, then
 * checks the pattern and what was saved under its name. Each test starts from the same four bars,
 * read from memory into a fresh CMidi attached to a host. Run opens the dialog with a callback,
 * and the callback types a name and presses OK through Generate. When the dialog refuses the input
 * or cannot save, it shows a message, which the test application records and answers, and stays
 * open. The callback then has to press Cancel to end the run.
 */
#include "dialogs/drumtrackcreatedialog.h"

#include "framework/core/globals.h"
#include "framework/windows/winapp.h"
#include "midi/model/midifilereader.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"
#include "score/model/tests/drumpatternfolder.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qm {

namespace {

// Takes the place of the application so that no message box opens: the text is stored and the
// preset answer returned at once. It is a fixture member, and gtest builds a new fixture for each
// test, so a test starts with no messages and with Yes as the answer.
class DrumCreateMessages : public CWinApp
{
public:
    DrumCreateMessages()
        : CWinApp("DrumTrackCreateTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT, UINT) override
    {
        // A std::string must not be built from a null pointer, so a null prompt is recorded as an
        // empty text.
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return answer;
    }
    std::vector<std::string> messages;
    int answer = IDYES;
};

using test::Bytes;
using test::TBytes;

TBytes DrumCreateConcat(std::initializer_list<TBytes> parts)
{
    TBytes bytes;
    for (const TBytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Four bars of 4/4 at 96 ticks a quarter: drums (channel 10) in bars 1 and 2 - a bass drum on
// beat 1, a snare on beat 4 and a half held over the barline, a hi-hat on beat 2 of bar 2 - and a
// piano (channel 1) in bars 3 and 4.
TBytes DrumCreateFile()
{
    const TBytes end = Bytes({ 0x00, 0xFF, 0x2F, 0x00 });
    const TBytes conductor
        = DrumCreateConcat({ Bytes({ 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 }), end });
    // The trailing comments give absolute ticks, while the file format stores the time since the
    // previous event. A bar is 4 * 96 = 384 ticks, so the snare from 336 to 432 crosses the
    // barline at 384 with 48 ticks on either side.
    const TBytes drums = DrumCreateConcat({ Bytes({ 0x00, 0x99, 36, 100, 0x30, 0x89, 36, 0, // 0-48
                                                0x82, 0x20, 0x99, 38, 90, // 336
                                                0x60, 0x89, 38, 0, // 432
                                                0x30, 0x99, 42, 80, 0x18, 0x89, 42, 0 }), // 480-504
        end });
    // 768 is 2 * 384, the start of bar 3, and 1536 is the end of bar 4. This note gives the file
    // its four bars, since the drums end in bar 2.
    const TBytes piano = DrumCreateConcat({ Bytes({ 0x86, 0x00, 0x90, 60, 100, // 768
                                                0x86, 0x00, 0x80, 60, 0 }), // 1536
        end });
    return test::Smf(1, 96, { conductor, drums, piano });
}

class DrumTrackCreateTest : public test::DrumPatternFolderTest
{
protected:
    void SetUp() override
    {
        DrumPatternFolderTest::SetUp();
        // Host and MIDI document are tied together before the reader fills the document. If the
        // ASSERT below fails, gtest skips the test body, so the tests can count on the music being
        // there.
        host.SetMidi(midi.get());
        midi->AttachDocument(&host);
        CMidiFileReader reader("");
        ASSERT_TRUE(reader.ReadFromMemory(DrumCreateFile(), *midi));
    }
    void TearDown() override
    {
        // The MIDI document goes while the host it is attached to still exists, and before the
        // base class tears down its part.
        midi.reset();
        DrumPatternFolderTest::TearDown();
    }
    INT_PTR Run(CDrumTrackCreateDialog& dialog, const std::function<void(QWidget*)>& act)
    {
        // DoModal does not return before the dialog closes, so the callback has to be registered
        // first.
        test::ModalCloser closer(act);
        return dialog.DoModal();
    }
    // Pressing OK closes the dialog just when the input is accepted and the pattern saved. Callers
    // that expect a refusal check isVisible afterwards.
    static void Generate(QWidget* modal, const char* lpszName)
    {
        modal->findChild<QLineEdit*>("nameEdit")->setText(lpszName);
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }

    test::CFakeMidiHost host;
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    DrumCreateMessages app;
};

} // namespace

TEST_F(DrumTrackCreateTest, DrumNotesOfTheRangeBecomeAPatternWithTiedNotesCountedOnce)
{
    ASSERT_EQ(midi->GetMeasureCount(), 4);
    CDrumTrackCreateDialog dialog(midi.get());
    dialog.m_nLength = 4;
    dialog.m_nStyle = 3;
    const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Generate Automatic Drumtrack Pattern");
        auto* tracks = modal->findChild<QComboBox*>("trackCombo");
        EXPECT_EQ(tracks->currentText(), "All");
        EXPECT_EQ(modal->findChild<QComboBox*>("styleCombo")->currentIndex(), 3);
        EXPECT_EQ(modal->findChild<QComboBox*>("styleCombo")->count(), 24);
        Generate(modal, "My Beat");
    });
    // If the dialog was refused, the first recorded message is printed as the reason.
    ASSERT_EQ(nResult, IDOK) << (app.messages.empty() ? "" : app.messages.front());
    const CDrumData& pattern = dialog.GetPattern();
    // Bars 3 and 4 hold no drums, but the length asked for was 4, and the pattern keeps it.
    EXPECT_EQ(pattern.GetMeasures(), 4) << "empty last measures are kept";
    EXPECT_EQ(pattern.GetBeats(), 4);
    EXPECT_EQ(pattern.GetStyle(), 3);
    // The snare is stored as two tied notes, one on each side of the barline, so four drum notes
    // give three events.
    ASSERT_EQ(pattern.GetEvents().size(), 3u);
    const TDrumEvent& snare = pattern.GetEvents()[1];
    EXPECT_EQ(snare.key, 38);
    EXPECT_EQ(snare.measure, 0);
    EXPECT_EQ(snare.beat, 3);
    // The snare starts at tick 336 = 3 * 96 + 48, half a beat into beat index 3. Offsets and
    // durations count thousandths of a beat, so 48 ticks give 500, and the tied halves, 48 + 48 =
    // 96 ticks, give 1000.
    EXPECT_EQ(snare.offset, 500);
    EXPECT_EQ(snare.duration, 1000) << "the whole tie chain";
    const TDrumEvent& hihat = pattern.GetEvents()[2];
    EXPECT_EQ(hihat.key, 42);
    // Tick 480 is 384 + 96, the second beat of bar 2. Measures and beats count from 0, so both are
    // 1.
    EXPECT_EQ(hihat.measure, 1);
    EXPECT_EQ(hihat.beat, 1);
    // A new object that is given just the name loads the saved pattern, which proves that the
    // events survive the way through the file.
    CDrumData saved;
    saved.SetName("My Beat");
    EXPECT_TRUE(saved.Load(true));
    EXPECT_EQ(saved.GetEvents(), pattern.GetEvents());
}

// A user pattern of the name is replaced only when the question is answered Yes; No keeps the
// dialog open and the file as it was.
TEST_F(DrumTrackCreateTest, AnExistingUserPatternIsReplacedOnlyOnYes)
{
    // Runs the dialog once with a given style and a preset answer. The style marks which run wrote
    // the file, and clearing the messages makes the later counts refer to the latest run alone.
    const auto generate = [&](int nStyle, int nAnswer) {
        CDrumTrackCreateDialog dialog(midi.get());
        dialog.m_nLength = 2;
        dialog.m_nStyle = nStyle;
        app.answer = nAnswer;
        app.messages.clear();
        return Run(dialog, [&](QWidget* modal) {
            Generate(modal, "My Beat");
            // After a No the dialog is still open, and Cancel ends it; this is why that run
            // returns IDCANCEL. After an accepted name it is already closed and nothing more is
            // pressed.
            if (modal->isVisible())
                modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
    };
    // Reads the style from the saved pattern through a new object, so no state of the dialog can
    // hide a wrong file.
    const auto savedStyle = [] {
        CDrumData saved;
        saved.SetName("My Beat");
        EXPECT_TRUE(saved.Load(false));
        return saved.GetStyle();
    };
    ASSERT_EQ(generate(3, IDYES), IDOK);
    EXPECT_TRUE(app.messages.empty()) << "a new name is not asked about";
    EXPECT_EQ(savedStyle(), 3);
    // Style 5 is refused here, so the file must still hold the 3 of the first run.
    EXPECT_EQ(generate(5, IDNO), IDCANCEL);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0], "Style exist!\nOverwrite previous style definition?");
    EXPECT_EQ(savedStyle(), 3);
    EXPECT_EQ(generate(5, IDYES), IDOK);
    EXPECT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(savedStyle(), 5);
}

// The name of a built-in pattern without a user file of that name saves without a question, and the
// built-in pattern still loads under it.
TEST_F(DrumTrackCreateTest, ABuiltInNameSavesWithoutAQuestionAndTheBuiltInStillLoads)
{
    CDrumData builtIn;
    builtIn.SetName("Ballad");
    ASSERT_TRUE(builtIn.Load(true));
    ASSERT_FALSE(builtIn.GetEvents().empty());
    // The same object is asked again after the dialog has saved, and then answers true: the
    // folders are looked at on each call and not remembered from the load.
    ASSERT_FALSE(builtIn.ExistsInUserFolders());
    CDrumTrackCreateDialog dialog(midi.get());
    dialog.m_nLength = 2;
    ASSERT_EQ(Run(dialog, [&](QWidget* modal) { Generate(modal, "Ballad"); }), IDOK);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_TRUE(builtIn.ExistsInUserFolders());
    // The dialog's pattern comes from the MIDI notes and not from the built-in one, so the
    // comparison at the end can tell the two apart.
    EXPECT_NE(dialog.GetPattern().GetEvents(), builtIn.GetEvents());
    CDrumData loaded;
    loaded.SetName("Ballad");
    ASSERT_TRUE(loaded.Load(true));
    EXPECT_EQ(loaded.GetEvents(), builtIn.GetEvents());
}

// "All" takes the drum notes of every part, each placed by its bar.
TEST_F(DrumTrackCreateTest, AllTakesTheDrumNotesOfEveryPart)
{
    CMidiPart* pFirst = midi->GetPart(0);
    // The new part's note needs a drum instrument, so one is borrowed from an imported note. The
    // outer loops stop after the first measure that has a drum note; within that measure the last
    // drum note supplies the instrument.
    CMidiInstrument* pDrums = nullptr;
    for (int t = 0; t < pFirst->GetTrackCount(false) && !pDrums; ++t)
        for (CMidiMeasure* pMeasure = pFirst->GetTrack(t)->GetFirstMeasure(); pMeasure && !pDrums;
             pMeasure = pMeasure->GetNext())
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                    pNote && pNote->GetInstrument() && pNote->GetInstrument()->IsDrum())
                    pDrums = pNote->GetInstrument();
    ASSERT_NE(pDrums, nullptr);
    CMidiPart* pSecond = midi->NewPart(1);
    ASSERT_NE(pSecond, nullptr);
    auto* pTrack = new CMidiTrack(midi->NextObjectId(), pSecond, false);
    pSecond->AppendTrack(pTrack);
    for (int i = 0; i < 4; ++i)
        pSecond->AppendSystem(true);
    // A crash cymbal on beat 2 of bar 3, held a quarter.
    auto* pCrash = new CMidiNote(midi->NextObjectId(), 49, 70, 0, 96);
    // The position is an absolute tick: 2 * 384 + 96 = 864, one beat into bar 3. Counted from 0
    // this is measure 2, beat 1, as checked below.
    ASSERT_TRUE(pTrack->MoveEventTo(pCrash, 2 * 384 + 96, false));
    pCrash->SetInstrument(pDrums);

    CDrumTrackCreateDialog dialog(midi.get());
    dialog.m_nLength = 4;
    ASSERT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      EXPECT_EQ(modal->findChild<QComboBox*>("trackCombo")->currentText(), "All");
                      Generate(modal, "Two Parts");
                  }),
        IDOK);
    const std::vector<TDrumEvent>& events = dialog.GetPattern().GetEvents();
    ASSERT_EQ(events.size(), 4u);
    // The crash is looked up by its key, so the test does not depend on how the events of the two
    // parts are ordered.
    const auto crash
        = std::find_if(events.begin(), events.end(), [](const TDrumEvent& e) { return e.key == 49; });
    ASSERT_NE(crash, events.end());
    EXPECT_EQ(crash->measure, 2);
    EXPECT_EQ(crash->beat, 1);
    EXPECT_EQ(crash->velocity, 70);
}

TEST_F(DrumTrackCreateTest, AFileWrittenByCsvmidiGivesTheSamePattern)
{
    // The fixture's music as midicsv text, made into a Standard MIDI File by csvmidi.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString csv = folder.filePath("drums.csv");
    const QString smf = folder.filePath("drums.mid");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Channels count from 0 in this text, so 9 is the drum channel 10 and 0 is the piano's
        // channel 1. The ticks are the same as in DrumCreateFile.
        file.write("0, 0, Header, 1, 3, 96\n"
                   "1, 0, Start_track\n1, 0, Time_signature, 4, 2, 24, 8\n1, 0, End_track\n"
                   "2, 0, Start_track\n2, 0, Note_on_c, 9, 36, 100\n2, 48, Note_off_c, 9, 36, 0\n"
                   "2, 336, Note_on_c, 9, 38, 90\n2, 432, Note_off_c, 9, 38, 0\n"
                   "2, 480, Note_on_c, 9, 42, 80\n2, 504, Note_off_c, 9, 42, 0\n2, 504, End_track\n"
                   "3, 0, Start_track\n3, 768, Note_on_c, 0, 60, 100\n3, 1536, Note_off_c, 0, 60, 0\n"
                   "3, 1536, End_track\n0, 0, End_of_file\n");
    }
    QProcess csvmidi;
    csvmidi.start("csvmidi", { csv, smf });
    // waitForFinished also returns false when the program cannot be started, so the test stops
    // here if csvmidi is not installed.
    ASSERT_TRUE(csvmidi.waitForFinished(60000));
    ASSERT_EQ(csvmidi.exitCode(), 0) << csvmidi.readAllStandardError().toStdString();
    QFile file(smf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The lambda returns the pattern by value, as the dialog that owns the original is gone when
    // the lambda ends.
    const auto generate = [&](CMidi& source, const char* lpszName) {
        CDrumTrackCreateDialog dialog(&source);
        dialog.m_nLength = 4;
        EXPECT_EQ(Run(dialog, [&](QWidget* modal) { Generate(modal, lpszName); }), IDOK);
        return dialog.GetPattern();
    };
    // The host is declared before the document attached to it, so it is destroyed after it.
    test::CFakeMidiHost written;
    CMidi fromCsv;
    written.SetMidi(&fromCsv);
    fromCsv.AttachDocument(&written);
    CMidiFileReader reader("");
    ASSERT_TRUE(reader.ReadFromMemory(TBytes(bytes.begin(), bytes.end()), fromCsv));
    // The two runs use different names, so the second is not asked about overwriting the first.
    const CDrumData expected = generate(*midi, "From bytes");
    const CDrumData pattern = generate(fromCsv, "From csvmidi");
    ASSERT_EQ(pattern.GetEvents().size(), 3u);
    EXPECT_EQ(pattern.GetEvents()[1].duration, 1000) << "the tied snare counts once";
    EXPECT_EQ(pattern.GetEvents(), expected.GetEvents());
    EXPECT_EQ(pattern.GetMeasures(), expected.GetMeasures());
}

TEST_F(DrumTrackCreateTest, RangesAreClampedAndBadInputKeepsTheDialogOpen)
{
    CDrumTrackCreateDialog dialog(midi.get());
    dialog.m_nBegin = 3;
    dialog.m_nLength = 4;
    const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
        // Four bars are asked for from bar 3 on, but the music has four in total, so 4 - 3 + 1 = 2
        // remain.
        EXPECT_EQ(modal->findChild<QSpinBox*>("lengthSpin")->value(), 2) << "bars 3 and 4 are left";
        Generate(modal, "");
        EXPECT_TRUE(modal->isVisible());
        Generate(modal, "a/b");
        EXPECT_TRUE(modal->isVisible());
        // Bars 3 and 4 hold only the piano.
        Generate(modal, "Piano only");
        EXPECT_TRUE(modal->isVisible());
        // An empty name, a name with a slash and a range without drums were each refused with one
        // message.
        ASSERT_EQ(app.messages.size(), 3u);
        EXPECT_NE(app.messages[2].find("There aren't drum events"), std::string::npos);
        // A pattern folder that cannot be made: the failed save is shown, the dialog stays.
        QDir().mkpath(AppData());
        // An ordinary file takes the path of the pattern folder, so the folder cannot be created
        // while the file is there.
        QFile blocker(StyleFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Moving the start to bar 1 brings the drums into the range, so the next refusal comes
        // from the failed save and not from a lack of drum notes.
        modal->findChild<QSpinBox*>("beginSpin")->setValue(1);
        Generate(modal, "Blocked");
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(app.messages.size(), 4u);
        // The blocking file is removed again, so the folder path is free when the test ends.
        QFile::remove(StyleFolder());
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_NE(app.messages.front().find("name"), std::string::npos);
}

} // namespace qm
