// The event dialog: which fields each kind of event shows, what OK, Cancel and Delete do to the
// event and the undo history.
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiparams.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/ui/midieventdialog.h"
#include "midi/ui/midieventparams.h"
#include "midiviewtestfixture.h"
#include "score/model/score.h"
#include "score/symbols/notechunk.h"

#include <QFrame>
#include <QtTest/QTest>

#include <algorithm>
#include <array>

namespace qm::test {

namespace {

using MidiEventDialogTest = MidiViewBaseTest;

// What the open dialog showed, copied out as plain strings because its widgets are gone by the
// time the test compares them.
struct ShownFields
{
    QString title;
    QStringList labels; // the visible labels, in form order
    QStringList frames; // the object names of the visible frames
    bool bDeleteShown = false;
};

// Form order matters in both tables: ReadFields() walks them from first to last, and the tests
// compare the resulting lists exactly. A label and its frame hold the same position.
const char* const kLabelNames[] = { "labelChannel", "labelTime", "labelDuration", "labelPitch", "labelP2",
    "labelP3", "labelP4", "labelP5", "labelP6" };
const char* const kFrameNames[] = { "frameChannel", "frameTime", "frameDuration", "framePitch", "frameP2",
    "frameP3", "frameP4", "frameP5", "frameP6" };

// Asks whether each widget is visible relative to the dialog, so a field counts as shown unless it
// or a parent below the dialog is hidden. A missing widget is treated like a hidden one.
ShownFields ReadFields(QWidget* pModal)
{
    ShownFields shown;
    shown.title = pModal->windowTitle();
    for (const char* lpszName : kLabelNames) {
        auto* pLabel = Child<QLabel>(pModal, lpszName);
        if (pLabel && pLabel->isVisibleTo(pModal))
            shown.labels << pLabel->text();
    }
    for (const char* lpszName : kFrameNames) {
        auto* pFrame = Child<QFrame>(pModal, lpszName);
        if (pFrame && pFrame->isVisibleTo(pModal))
            shown.frames << QString::fromLatin1(lpszName);
    }
    auto* pDelete = Child<QPushButton>(pModal, "deleteBtn");
    shown.bDeleteShown = pDelete && pDelete->isVisibleTo(pModal);
    return shown;
}

// Runs the dialog on the event; the action answers it.
INT_PTR RunDialog(CMidiTrackEvent* pEvent, CWnd* pParent, bool bShowDelete,
    const std::function<void(QWidget*)>& action, ShownFields* pShown = nullptr)
{
    CMidiEventDialog dialog(pEvent, pParent, bShowDelete);
    // The closer has to exist before DoModal(), which does not return until the dialog ends. The
    // action must therefore close the dialog itself, by a button or by closing the window.
    ModalCloser closer([&](QWidget* pModal) {
        // The fields are read before the action runs, since the action ends the dialog. The whole
        // struct is assigned, so a caller can reuse one variable without keeping old entries.
        if (pShown)
            *pShown = ReadFields(pModal);
        action(pModal);
    });
    const INT_PTR nAnswer = dialog.DoModal();
    // Fails when DoModal() came back without the closer having acted on a dialog.
    EXPECT_TRUE(closer.acted());
    return nAnswer;
}

// The edit line in a frame.
QLineEdit* FieldIn(QWidget* pModal, const char* lpszFrame)
{
    // Returns null for a missing frame or one without an edit line; Retype() turns that into a
    // test failure.
    auto* pFrame = Child<QFrame>(pModal, lpszFrame);
    return pFrame ? pFrame->findChild<QLineEdit*>() : nullptr;
}

// Replaces the text through key events, as a user would, and not with setText(). An empty text
// just leaves the line cleared. The assertion leaves only this function, so the calling action
// still goes on to close the dialog.
void Retype(QLineEdit* pLine, const QString& text)
{
    ASSERT_NE(pLine, nullptr);
    pLine->setFocus();
    pLine->selectAll();
    QTest::keyClick(pLine, Qt::Key_Delete);
    QTest::keyClicks(pLine, text);
}

TEST_F(MidiEventDialogTest, ShowsTheFieldsOfEachKindOfEvent)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiNote* pNote = AddNote(1, 120, 240);
    auto* pSustain = new CMidiControlEvent(m_pMidi->NextObjectId(), 64, 127);
    pTrack->MoveEventTo(pSustain, 0, false);
    auto* pTempo = new CMidiTempo(m_pMidi->NextObjectId(), 500000);
    pTrack->MoveEventTo(pTempo, 0, false);
    auto* pSmpte = new CMidiMetaSMPTE(m_pMidi->NextObjectId());
    pTrack->MoveEventTo(pSmpte, 0, false);
    // Never moved into a track, unlike the other events. It therefore has neither a time nor a
    // channel to show, and only its tempo field is expected.
    CMidiTempo unplaced(m_pMidi->NextObjectId(), 500000);
    auto* pVolume = new CMidiControlEvent(m_pMidi->NextObjectId(), 7, 90);
    pTrack->MoveEventTo(pVolume, 0, false);

    struct Case
    {
        CMidiTrackEvent* pEvent;
        // Null where the title is not compared.
        const char* lpszTitle;
        QStringList frames;
    };
    const Case cases[] = {
        { pNote, "Note On", { "frameChannel", "frameTime", "frameDuration", "framePitch", "frameP2" } },
        { pSustain, nullptr, { "frameChannel", "frameTime", "frameP2" } },
        { pTempo, "# Tempo", { "frameTime", "frameP2" } },
        { pSmpte, nullptr, { "frameTime", "frameP2", "frameP3", "frameP4", "frameP5", "frameP6" } },
        { &unplaced, "# Tempo", { "frameP2" } },
        { pVolume, nullptr, { "frameChannel", "frameTime", "frameP2", "frameP3" } },
    };
    for (const Case& c : cases) {
        ShownFields shown;
        EXPECT_EQ(RunDialog(c.pEvent, pView, false, ModalCloser::closeWidget, &shown), IDCANCEL);
        // Set once the title is known, so that a failure below names the kind of event it belongs
        // to.
        SCOPED_TRACE(shown.title.toStdString());
        if (c.lpszTitle) {
            EXPECT_EQ(shown.title, QString::fromLatin1(c.lpszTitle));
        }
        EXPECT_EQ(shown.frames, c.frames);
        // Every visible frame must come with its label, and no label may stand alone.
        EXPECT_EQ(shown.labels.size(), c.frames.size());
        EXPECT_FALSE(shown.bDeleteShown);
        if (c.pEvent == pNote) {
            EXPECT_EQ(shown.labels, (QStringList { "Channel", "Time", "Duration", "Pitch", "Velocity" }));
        }
        // mid(2) skips Channel and Time. Controller 64 has a single value field, while controller
        // 7 below splits its value into a high and a low part.
        if (c.pEvent == pSustain) {
            EXPECT_EQ(shown.labels.mid(2), (QStringList { "Value" }));
        }
        if (c.pEvent == pVolume) {
            EXPECT_EQ(shown.labels.mid(2), (QStringList { "MSB", "LSB" }));
        }
        // Only Time is skipped here, as this event has no channel field.
        if (c.pEvent == pSmpte) {
            EXPECT_EQ(shown.labels.mid(1), (QStringList { "Hr.", "Min.", "Sec.", "Fr.", "Ff." }));
        }
    }
}

// In a document bound to a score: a note's first field is its voice, an automatic program change
// shows only its instrument, and a time signature of a bar column has no time field.
TEST_F(MidiEventDialogTest, ScoreBoundEventsShowTheFieldsTheScoreLeavesThem)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenScoreView();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    // Proves that the track is bound to a staff; the voice field expected below depends on the
    // score.
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    CMidiNote* pNote = AddNote(1, 120, 240);
    auto* pAutomatic = new CMidiProgramChange(m_pMidi->NextObjectId(), 5);
    // This flag makes the program change an automatic one, which loses its channel and time
    // fields.
    pAutomatic->SetFollowsInstrument(true);
    pTrack->MoveEventTo(pAutomatic, 0, false);
    // Searches the first measure of each track until a time signature turns up. The break is
    // needed: the cast is assigned for every event, so the next event of another kind would set
    // the found pointer back to null.
    CMidiTimeSignature* pMeter = nullptr;
    for (CMidiTrack* pEach = m_pMidi->GetFirstTrack(); pEach && !pMeter;
         pEach = m_pMidi->GetNextTrack(pEach)) {
        for (CMidiTrackEvent* pEvent : pEach->GetFirstMeasure()->GetEvents()) {
            if ((pMeter = dynamic_cast<CMidiTimeSignature*>(pEvent)) != nullptr)
                break;
        }
    }
    ASSERT_NE(pMeter, nullptr) << "the score's time signature";

    ShownFields shown;
    RunDialog(pNote, pView, false, ModalCloser::closeWidget, &shown);
    ASSERT_FALSE(shown.labels.isEmpty());
    EXPECT_EQ(shown.labels.front(), QStringLiteral("Voice"));
    RunDialog(pAutomatic, pView, false, ModalCloser::closeWidget, &shown);
    EXPECT_EQ(shown.labels, QStringList { QStringLiteral("Instrument") });
    EXPECT_EQ(shown.frames, QStringList { QStringLiteral("frameP2") });
    RunDialog(pMeter, pView, false, ModalCloser::closeWidget, &shown);
    EXPECT_FALSE(shown.frames.contains(QStringLiteral("frameTime")));
    // The list starts with the numerator straight away, so no time or channel label comes before
    // it.
    EXPECT_EQ(shown.labels.mid(0, 2), (QStringList { "Numerator", "Denominator" }));
}

TEST_F(MidiEventDialogTest, OkAppliesTheFieldsAndCancelChangesNothing)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    // Starting values for everything below: velocity 100 and duration 240.
    CMidiNote* pNote = AddNote(1, 120, 240, 60);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);

    // Cancel after typing leaves the event as it was.
    EXPECT_EQ(RunDialog(pNote, pView, false,
                  [](QWidget* pModal) {
                      Retype(FieldIn(pModal, "frameP2"), QStringLiteral("33"));
                      ModalCloser::closeWidget(pModal);
                  }),
        IDCANCEL);
    EXPECT_EQ(pNote->GetVelocity(), 100);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    // OK with nothing changed records nothing.
    EXPECT_EQ(RunDialog(pNote, pView, false, [](QWidget* pModal) { PressOk(pModal); }), IDOK);
    EXPECT_EQ(stack.GetUndoCount(), nSteps);
    // Depth 0 means that the dialog left no edit group open, which would otherwise take in later
    // edits.
    EXPECT_EQ(pTransaction->GetGroupDepth(), 0);

    // OK takes the fields over inside a group of its own that it closes again. Durations in ticks.
    GetSettingsApp()->SetHiddenInt(1282, 1);
    EXPECT_EQ(RunDialog(pNote, pView, false,
                  [](QWidget* pModal) {
                      Retype(FieldIn(pModal, "frameP2"), QStringLiteral("33"));
                      Retype(FieldIn(pModal, "frameDuration"), QStringLiteral("480"));
                      PressOk(pModal);
                  }),
        IDOK);
    EXPECT_EQ(pNote->GetVelocity(), 33);
    EXPECT_EQ(pNote->GetTiedDuration(0), 480);
    EXPECT_EQ(pTransaction->GetGroupDepth(), 0);
    ASSERT_FALSE(stack.GetHistoryNames(57643).empty());
    // The step just recorded stands first in the list of names.
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Change midi event"));

    // A field whose text is no value keeps the event's value; the others still apply.
    EXPECT_EQ(RunDialog(pNote, pView, false,
                  [](QWidget* pModal) {
                      // Clears the duration and types nothing. The note must keep the 480 from the
                      // previous OK while the velocity next to it becomes 90.
                      Retype(FieldIn(pModal, "frameDuration"), QString());
                      Retype(FieldIn(pModal, "frameP2"), QStringLiteral("90"));
                      PressOk(pModal);
                  }),
        IDOK);
    EXPECT_EQ(pNote->GetVelocity(), 90);
    EXPECT_EQ(pNote->GetTiedDuration(0), 480);
    // Set back to 0 so that tick durations do not outlast the part that types them.
    GetSettingsApp()->SetHiddenInt(1282, 0);

    // Each OK that changed the event is one undo step; undoing both brings the note back.
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 2);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pNote->GetVelocity(), 33);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pNote->GetVelocity(), 100);
    EXPECT_EQ(pNote->GetTiedDuration(0), 240);
}

TEST_F(MidiEventDialogTest, ApplyingOnlyThePitchOfAScoreNoteChangesItsHeadAndOneUndoRestoresBoth)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(
        OpenScoreFrame(700, 260, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView)), nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    // A note written into the score first, so that it mirrors a note head.
    AddNote(1, 120, 120, 60);
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    // Looks the note up afresh after the edit and after the undo, because either may put another
    // object at tick 120.
    const auto noteAt120
        = [&] { return dynamic_cast<CMidiNote*>(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0)); };
    CMidiNote* pNote = noteAt120();
    ASSERT_TRUE(pNote && pNote->MirrorsScoreNote());
    CScore& score = *m_pDoc->GetScore();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const std::vector<BYTE> before = SaveScoreBytes(score);

    // Only the pitch changes, as the list's in-place editors or the dialog hand it over.
    std::array<CMidiParam*, 10> params {};
    // Left entirely null: the new value sits in the parameter itself, and no editor window exists
    // to read it from.
    std::array<CWnd*, 10> editors {};
    for (int i = 0; i < std::min(pNote->GetParamCount(), 10); ++i) {
        params[size_t(i)] = pNote->CreateParam(i);
        if (params[size_t(i)]) {
            params[size_t(i)]->SetTimeBase(1);
            params[size_t(i)]->Reload();
        }
    }
    // Index 4 holds the note's pitch. The cast also gives null for an empty slot, so the assertion
    // covers both cases.
    auto* pPitch = dynamic_cast<CMidiNumericParam*>(params[4]);
    ASSERT_NE(pPitch, nullptr);
    pPitch->SetValue(62);
    // The caller opens and closes the group around ApplyEventParams(). The note and its head then
    // change as one undo step, which the count below confirms.
    pTransaction->BeginGroup(44149);
    EXPECT_TRUE(ApplyEventParams(pNote, params.data(), editors.data()));
    pTransaction->EndGroup();
    DestroyParamEditors(params.data(), editors.data());

    pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 62);
    // The head is reached through the note, which shows that the two are still linked and that
    // both went from 60 to 62.
    auto* pHead = dynamic_cast<CNoteChunk*>(pNote->GetScoreObject());
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->GetMidiPitch(), 62);
    EXPECT_NE(SaveScoreBytes(score), before);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    // After the single undo the rendering is flushed, and only then is the score compared and the
    // note fetched again.
    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(SaveScoreBytes(score), before);
    pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 60);
}

TEST_F(MidiEventDialogTest, DeleteEndsTheDialogWithItsCodeAndChangesNothing)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    auto* pProgram = new CMidiProgramChange(m_pMidi->NextObjectId(), 5);
    m_pPart->GetTrack(1)->MoveEventTo(pProgram, 60, false);
    const int nSteps = m_pDoc->GetUndoStack().GetUndoCount();
    ShownFields shown;
    // The button only ends the dialog with its own result code. The event is not removed and no
    // undo step is recorded, so acting on the code is left to whoever opened the dialog.
    EXPECT_EQ(RunDialog(
                  pProgram, pView, true,
                  [](QWidget* pModal) { Child<QPushButton>(pModal, "deleteBtn")->click(); }, &shown),
        CMidiEventDialog::kDeleteResult);
    EXPECT_TRUE(shown.bDeleteShown);
    EXPECT_EQ(shown.title, QStringLiteral("Program Change"));
    EXPECT_EQ(m_pDoc->GetUndoStack().GetUndoCount(), nSteps);
}

} // namespace
} // namespace qm::test
