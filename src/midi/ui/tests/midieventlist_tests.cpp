// The event list: which events it lists under which filters, the selection, in-place editing,
// the text copy, new events and moving between tracks.
#include "cuttexts.h"
#include "dialogs/dialogundoredo.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/midieventlist.h"
#include "midiviewtestfixture.h"
#include "score/model/score.h"
#include "score/symbols/notechunk.h"
#include "shell/mainframe.h"
#include "testdata.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace qm::test {

namespace {

class MidiEventListTest : public MidiViewBaseTest
{
protected:
    // A list over track 1 with a volume change, a note and a program change.
    CMidiEventList* OpenList()
    {
        CMidiEventList* pView = OpenEmptyList();
        if (!pView)
            return nullptr;
        CMidiTrack* pTrack = m_pPart->GetTrack(1);
        m_pNote = AddNote(1, 120, 240, 64);
        auto* pVolume = new CMidiControlEvent(m_pMidi->NextObjectId(), 7, 90);
        pTrack->MoveEventTo(pVolume, 0, false);
        auto* pProgram = new CMidiProgramChange(m_pMidi->NextObjectId(), 5);
        pTrack->MoveEventTo(pProgram, 240, false);
        pView->SetTrack(pTrack);
        MidiViewSettle();
        return pView;
    }
    static QListWidget* List(CMidiEventList* pView) { return pView->GetListBox().GetListWidget(); }
    // A list in a 900 x 400 frame on a new document of three bars, showing no track yet.
    CMidiEventList* OpenEmptyList()
    {
        return dynamic_cast<CMidiEventList*>(
            OpenFrame(3, 900, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
    }
    // Eighty volume changes 100 ticks apart on the track: a list longer than its view.
    void AddVolumeRun(CMidiTrack* pTrack)
    {
        for (int i = 0; i < 80; ++i)
            pTrack->MoveEventTo(
                new CMidiControlEvent(m_pMidi->NextObjectId(), 7, 40 + i % 50), 100 * i, false);
    }
    // Whether the list's row lies in its viewport.
    static bool Shows(CMidiEventList* pView, int nRow)
    {
        QListWidget* pWidget = List(pView);
        return pWidget->viewport()->rect().intersects(pWidget->visualItemRect(pWidget->item(nRow)));
    }
    static QStringList Kinds(CMidiEventList* pView)
    {
        QStringList kinds;
        CMidiEventListBox& list = pView->GetListBox();
        for (int i = 0; i < list.GetCount(); ++i)
            kinds << QString::fromUtf8(
                static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(i))->FormatParam(0, 1).GetString());
        return kinds;
    }
    static QCheckBox* Box(CMidiEventList* pView, const char* lpszName)
    {
        return pView->GetSafeHwnd()->findChild<QCheckBox*>(QString::fromLatin1(lpszName));
    }
    // Runs "New" and answers its dialog with OK, after choosing the type of that text when given.
    static void RunNew(CMidiEventList* pView, const char* lpszType = nullptr)
    {
        ModalCloser closer([lpszType](QWidget* pModal) {
            if (lpszType) {
                auto* pTypes = Child<QComboBox>(pModal, "comboBoxEventType");
                ASSERT_NE(pTypes, nullptr);
                pTypes->setCurrentIndex(pTypes->findText(QString::fromLatin1(lpszType)));
            }
            PressOk(pModal);
        });
        pView->OnNewEvent();
        EXPECT_TRUE(closer.acted());
        MidiViewSettle();
    }
    CMidiNote* m_pNote = nullptr;
};

TEST_F(MidiEventListTest, ListsTheTrackUnderTheFilterBoxes)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    EXPECT_EQ(list.GetFilterFlags(), 0x7FFD);
    EXPECT_TRUE(Box(pView, "checkBoxNotesOn")->isChecked());
    EXPECT_FALSE(Box(pView, "checkBoxNotesOff")->isChecked());
    const int nAll = list.GetCount();
    EXPECT_EQ(nAll, 3) << Kinds(pView).join(",").toStdString();
    EXPECT_GE(list.FindRow(m_pNote), 0);

    // "Control" stands for five kinds at once; "Notes Off" adds the note's end.
    Box(pView, "checkBoxControl")->setChecked(false);
    EXPECT_EQ(list.GetFilterFlags() & 0x1E4, 0);
    EXPECT_EQ(list.GetCount(), 1);
    Box(pView, "checkBoxControl")->setChecked(true);
    EXPECT_EQ(list.GetCount(), nAll);
    Box(pView, "checkBoxNotesOff")->setChecked(true);
    EXPECT_EQ(list.GetCount(), nAll + 1);

    // The list's background colour, asked of the list through its parent's reflection.
    LRESULT brush = 0;
    EXPECT_TRUE(list.OnChildNotify(WM_CTLCOLORLISTBOX, 0, LPARAM(List(pView)), &brush));
    const auto* pBrush = reinterpret_cast<const CBrush*>(brush);
    ASSERT_NE(pBrush, nullptr);
    EXPECT_EQ(pBrush->GetQBrush().color().rgb() & 0xFFFFFF, 0xDCFFFFu); // the line colour 0xFFFFDC

    // Selecting the note also selects its end, and both become the document's selection.
    const int nNote = list.FindRow(m_pNote);
    List(pView)->setCurrentRow(nNote, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(m_pNote->IsRangeSelected());
    EXPECT_EQ(list.GetSelCount(), 2);
}

// At the list's narrowest and at a common width, every column header, button and filter box shows
// its whole text.
TEST_F(MidiEventListTest, EveryTextOfTheListFitsItsControl)
{
    ASSERT_TRUE(m_bStarted);
    for (const int nWidth : { 560, 640, 700, 900 }) {
        auto* pView = dynamic_cast<CMidiEventList*>(
            OpenFrame(3, nWidth, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
        ASSERT_NE(pView, nullptr);
        pView->SetTrack(m_pPart->GetTrack(1));
        MidiViewSettle();
        const QStringList cut = TextsCutShort(*pView->GetSafeHwnd());
        EXPECT_TRUE(cut.isEmpty()) << "frame width " << pView->GetSafeHwnd()->width() << " " << nWidth
                                   << ":\n"
                                   << cut.join("\n").toStdString();
    }
}

TEST_F(MidiEventListTest, OneSelectedLineIsEditedInPlace)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    const int nNote = list.FindRow(m_pNote);
    List(pView)->setCurrentRow(nNote, QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(list.GetEditedEvent(), m_pNote);
    auto* pVelocity = qobject_cast<QLineEdit*>(list.GetEditor(5) ? list.GetEditor(5)->GetWidget() : nullptr);
    ASSERT_NE(pVelocity, nullptr);
    pVelocity->setText(QStringLiteral("44"));

    // Cancel drops the typed value; Apply writes it.
    pView->OnCancelEdit();
    EXPECT_EQ(list.GetEditedEvent(), nullptr);
    EXPECT_EQ(m_pNote->GetVelocity(), 100);
    list.BeginEdit(list.FindRow(m_pNote));
    pVelocity = qobject_cast<QLineEdit*>(list.GetEditor(5)->GetWidget());
    pVelocity->setText(QStringLiteral("44"));
    pView->OnApplyEdit();
    EXPECT_EQ(m_pNote->GetVelocity(), 44);

    // In actual playback times no editor opens.
    pView->SetTimeBase(0);
    pView->OnUpdate(nullptr, 0, nullptr);
    List(pView)->clearSelection();
    List(pView)->setCurrentRow(list.FindRow(m_pNote), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(list.GetEditedEvent(), nullptr);

    // There "Delete" erases the lines shown selected.
    pView->OnDeleteEvents();
    MidiViewSettle();
    EXPECT_FALSE(Kinds(pView).contains(QStringLiteral("Note On"))) << Kinds(pView).join(",").toStdString();
    EXPECT_TRUE(Kinds(pView).contains(QStringLiteral("Program Change")));
}

TEST_F(MidiEventListTest, TheTimeTypedIntoANoteOffLineIsTheNewEndOfItsNote)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    Box(pView, "checkBoxNotesOff")->setChecked(true);
    struct TCase
    {
        long long end;
        long long total;
    };
    // Past a bar line the note is tied on; before its start it keeps no length.
    for (const TCase& c : { TCase { 600, 480 }, TCase { 200, 80 }, TCase { 60, 0 } }) {
        CMidiDurationEndEvent* pEnd = m_pNote->GetChainEndEvent();
        ASSERT_NE(pEnd, nullptr) << c.end;
        list.BeginEdit(list.FindRow(pEnd));
        ASSERT_EQ(list.GetEditedEvent(), pEnd) << c.end;
        auto* pTime = qobject_cast<QLineEdit*>(list.GetEditor(2) ? list.GetEditor(2)->GetWidget() : nullptr);
        ASSERT_NE(pTime, nullptr) << c.end;
        pTime->setText(QString::fromUtf8(m_pMidi->FormatTime(c.end).GetString()));
        pView->OnApplyEdit();
        MidiViewSettle();
        EXPECT_EQ(m_pNote->GetTiedDuration(0), c.total) << c.end;
        EXPECT_EQ(m_pNote->GetAbsTime(), 120) << "the note keeps its start";
    }
}

TEST_F(MidiEventListTest, AScoreNoteEditedInPlaceChangesItsHeadAndOneUndoRestoresBoth)
{
    ASSERT_TRUE(m_bStarted);
    auto* pView = dynamic_cast<CMidiEventList*>(
        OpenScoreFrame(900, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    // A note written into the score first, so that it mirrors a note head.
    AddNote(1, 120, 120, 60);
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    pView->SetTrack(pTrack);
    pView->OnUpdate(nullptr, 0, nullptr);
    MidiViewSettle();
    const auto noteAt120
        = [&] { return dynamic_cast<CMidiNote*>(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0)); };
    CMidiNote* pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    const int nVelocity = pNote->GetVelocity();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const std::vector<BYTE> before = SaveScoreBytes(*m_pDoc->GetScore());

    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(list.FindRow(pNote), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(list.GetEditedEvent(), pNote);
    auto* pVelocity = qobject_cast<QLineEdit*>(list.GetEditor(5) ? list.GetEditor(5)->GetWidget() : nullptr);
    ASSERT_NE(pVelocity, nullptr);
    // The editor holds the focus while the edit closes, so its focus handling runs last.
    pVelocity->setFocus();
    pVelocity->setText(QStringLiteral("44"));
    pView->OnApplyEdit();
    MidiViewSettle();
    EXPECT_EQ(list.GetEditedEvent(), nullptr);
    pNote = noteAt120();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetVelocity(), 44);
    auto* pHead = dynamic_cast<CNoteChunk*>(pNote->GetScoreObject());
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->GetPlayingVelocity(), 44);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(SaveScoreBytes(*m_pDoc->GetScore()), before);
    ASSERT_NE(noteAt120(), nullptr);
    EXPECT_EQ(noteAt120()->GetVelocity(), nVelocity);
}

TEST_F(MidiEventListTest, ANewNoteOnAScoreIsWrittenIntoItInOneStep)
{
    ASSERT_TRUE(m_bStarted);
    auto* pView = dynamic_cast<CMidiEventList*>(
        OpenScoreFrame(900, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    AddNote(1, 120, 240, 64);
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    pView->SetTrack(pTrack);
    pView->OnUpdate(nullptr, 0, nullptr);
    MidiViewSettle();
    // The keys of the score notes starting at a tick.
    const auto scoreKeysAt = [&](int nTick) {
        std::vector<int> keys;
        for (CMidiTrackEvent* pEvent : pTrack->GetFirstMeasure()->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pNote->MirrorsScoreNote() && pNote->GetAbsTime2() == nTick)
                keys.push_back(pNote->GetKey());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    ASSERT_EQ(scoreKeysAt(120), std::vector<int> { 64 });
    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(
        list.FindRow(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0)), QItemSelectionModel::ClearAndSelect);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    RunNew(pView);
    // The new beat-long note overlaps the half note: it takes a voice of its own in the score.
    EXPECT_EQ(scoreKeysAt(120), (std::vector<int> { 60, 64 }));
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(scoreKeysAt(120), std::vector<int> { 64 });
}

// A note tied over a bar line is one line for its whole chain; with "Notes Off" shown, selecting it
// selects the note-off of the chain's last note, and selecting that note-off selects the note.
TEST_F(MidiEventListTest, ATieChainIsOneLineAndPairsWithItsLastNoteOff)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    CMidiNote* pTied = AddNote(1, 400, 40, 70);
    pTied->SetTiedDuration(nullptr, 200); // over the bar line at 480
    ASSERT_NE(pTied->GetTieNext(), nullptr);
    Box(pView, "checkBoxNotesOff")->setChecked(true);
    pView->OnUpdate(nullptr, 0, nullptr);
    MidiViewSettle();
    int nLines = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const auto* pNote
            = dynamic_cast<const CMidiNote*>(static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(i)));
        nLines += pNote && pNote->GetKey() == 70 ? 1 : 0;
    }
    EXPECT_EQ(nLines, 1);
    CMidiDurationEndEvent* pEnd = pTied->GetTieNext()->GetChainEndEvent();
    ASSERT_NE(pEnd, nullptr);
    const int nNote = list.FindRow(pTied);
    const int nEnd = list.FindRow(pEnd);
    ASSERT_GE(nNote, 0);
    ASSERT_GE(nEnd, 0);
    // Clicked as a user clicks: also after the other line of the pair was clicked, the click is the
    // caret, not the line clicked before.
    QListWidget* pWidget = List(pView);
    const auto click = [&](int nRow) {
        QTest::mouseClick(pWidget->viewport(), Qt::LeftButton, Qt::NoModifier,
            pWidget->visualItemRect(pWidget->item(nRow)).center());
        MidiViewSettle();
    };
    for (const int nClicked : { nNote, nEnd, nNote }) {
        SCOPED_TRACE(nClicked == nNote ? "the note" : "its note-off");
        click(nClicked);
        EXPECT_TRUE(list.GetSel(nNote));
        EXPECT_TRUE(list.GetSel(nEnd));
        EXPECT_EQ(list.GetSelCount(), 2);
    }
    // A single line clicked after the pair opens its editors.
    click(0);
    EXPECT_EQ(list.GetSelCount(), 1);
    EXPECT_EQ(list.GetEditedEvent(), static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(0)));
}

// A line shows one cell per parameter of its event, the last reaching the line's right edge.
TEST_F(MidiEventListTest, ALineHasACellPerParameterTheLastToTheRightEdge)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    auto* pMeter = new CMidiTimeSignature(m_pMidi->NextObjectId());
    auto* pSmpte = new CMidiMetaSMPTE(m_pMidi->NextObjectId());
    m_pPart->GetTrack(1)->MoveEventTo(pMeter, 480, false);
    m_pPart->GetTrack(1)->MoveEventTo(pSmpte, 0, false);
    const int nRight = 1100;
    const struct
    {
        const char* name;
        CMidiTrackEvent* pEvent;
        int nCells;
    } cases[] = { { "note", m_pNote, 6 }, { "time signature", pMeter, 9 }, { "SMPTE offset", pSmpte, 10 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingPaintDevice device(1200, 100);
        QPainter painter(&device);
        DRAWITEMSTRUCT item;
        item.hDC = &painter;
        item.rcItem = CRect(0, 0, nRight, list.GetLineHeight());
        item.itemData = reinterpret_cast<DWORD_PTR>(c.pEvent);
        list.DrawItem(&item);
        painter.end();
        // One separator left of every cell but the first; the row lines end at the line's right.
        int nSeparators = 0;
        qreal right = 0;
        for (const TRecordedItem& line : device.ItemsOf(TRecordedItem::Line)) {
            nSeparators += line.line.x1() == line.line.x2() ? 1 : 0;
            right = std::max({ right, line.line.x1(), line.line.x2() });
        }
        EXPECT_EQ(nSeparators, c.nCells - 1);
        EXPECT_NEAR(right, nRight, 1);
    }
}

// Writing back: a change of a note's velocity alone reaches the views like any other change (the
// list is refilled); Shift-clicking a second line applies the edit and closes the editors.
TEST_F(MidiEventListTest, AppliedEditsReachTheViewsAndShiftClickAppliesAndCloses)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    QListWidget* pWidget = List(pView);
    const auto click = [&](int nRow, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(pWidget->viewport(), Qt::LeftButton, modifiers,
            pWidget->visualItemRect(pWidget->item(nRow)).center());
        MidiViewSettle();
    };
    const auto velocity = [&] {
        return qobject_cast<QLineEdit*>(list.GetEditor(5) ? list.GetEditor(5)->GetWidget() : nullptr);
    };
    click(list.FindRow(m_pNote), Qt::NoModifier);
    ASSERT_EQ(list.GetEditedEvent(), m_pNote);
    ASSERT_NE(velocity(), nullptr);
    velocity()->setText(QStringLiteral("44"));
    const int nRefills = list.GetRefillCount();
    pView->OnApplyEdit();
    MidiViewSettle();
    EXPECT_EQ(m_pNote->GetVelocity(), 44);
    EXPECT_GT(list.GetRefillCount(), nRefills);

    const int nOther = list.FindRow(m_pNote) == 0 ? 1 : 0;
    click(nOther, Qt::NoModifier);
    click(list.FindRow(m_pNote), Qt::NoModifier);
    ASSERT_EQ(list.GetEditedEvent(), m_pNote);
    ASSERT_NE(velocity(), nullptr);
    velocity()->setText(QStringLiteral("50"));
    click(nOther, Qt::ShiftModifier);
    EXPECT_EQ(list.GetEditedEvent(), nullptr);
    EXPECT_EQ(list.GetEditor(5), nullptr);
    EXPECT_EQ(m_pNote->GetVelocity(), 50);
    EXPECT_EQ(list.GetSelCount(), 2);
}

// "New" on the conductor track of a format-1 document offers meta events only; a time signature
// where the system already has one is not inserted again.
TEST_F(MidiEventListTest, NewOnTheConductorTrackOffersMetaEventsOnly)
{
    ASSERT_TRUE(m_bStarted);
    auto* pView = dynamic_cast<CMidiEventList*>(
        OpenFrame(3, 900, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiEventList)));
    ASSERT_NE(pView, nullptr);
    m_pMidi->SetFileFormat(1);
    CMidiTrack* pConductor = m_pPart->GetTrack(0);
    ASSERT_TRUE(pConductor->IsConductorTrack());
    pView->SetTrack(pConductor);
    MidiViewSettle();
    CMidiSystem* pSystem = m_pPart->GetFirstSystem();
    ASSERT_EQ(pSystem->GetTimeSignatureEvent(), nullptr);
    const auto meters = [&] {
        int n = 0;
        for (CMidiMeasure* pMeasure = pConductor->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                n += dynamic_cast<CMidiTimeSignature*>(pEvent) ? 1 : 0;
        return n;
    };
    // The first time signature at the start goes in; the second finds it there.
    for (const int nExpected : { 1, 1 }) {
        QStringList types;
        ModalCloser closer([&types](QWidget* pModal) {
            auto* pTypes = Child<QComboBox>(pModal, "comboBoxEventType");
            auto* pSubtypes = Child<QComboBox>(pModal, "comboBoxEventSubtype");
            ASSERT_NE(pTypes, nullptr);
            ASSERT_NE(pSubtypes, nullptr);
            for (int i = 0; i < pTypes->count(); ++i)
                types << pTypes->itemText(i);
            pSubtypes->setCurrentIndex(pSubtypes->findText(QStringLiteral("# Time Signature")));
            PressOk(pModal);
        });
        pView->OnNewEvent();
        EXPECT_TRUE(closer.acted());
        MidiViewSettle();
        EXPECT_EQ(types, QStringList({ "Meta Event" }));
        EXPECT_EQ(meters(), nExpected);
    }
    EXPECT_NE(pSystem->GetTimeSignatureEvent(), nullptr);
}

TEST_F(MidiEventListTest, NumbersInMiddleColumnsAreRightAlignedAndLyricsLeft)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    auto* pLyric = new CMidiLyricText(m_pMidi->NextObjectId());
    pLyric->SetText("la");
    m_pPart->GetTrack(1)->MoveEventTo(pLyric, 0, false);
    pView->OnUpdate(nullptr, 0, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    ASSERT_GE(list.FindRow(pLyric), 0);
    // A cell as the list draws it: under its header, in the list's coordinates.
    const auto cellLeft = [&](int nColumn) {
        CRect header;
        pView->GetColumnHeader(nColumn)->GetWindowRect(&header);
        list.ScreenToClient(&header);
        return header.left;
    };
    const auto drawnTexts = [&](CMidiTrackEvent* pEvent) {
        CRecordingPaintDevice device(1200, 100);
        QPainter painter(&device);
        DRAWITEMSTRUCT item;
        item.hDC = &painter;
        item.rcItem = CRect(0, 0, 1100, list.GetLineHeight());
        item.itemData = reinterpret_cast<DWORD_PTR>(pEvent);
        list.DrawItem(&item);
        painter.end();
        return device.ItemsOf(TRecordedItem::Text);
    };
    // The pitch of a note (a middle column) ends at its cell's right; a lyric's text (column 5 of
    // an event with more columns) starts at its cell's left.
    bool bPitchSeen = false;
    for (const TRecordedItem& text : drawnTexts(m_pNote)) {
        if (text.text != QString::fromUtf8(m_pNote->FormatParam(4, 1).GetString()))
            continue;
        bPitchSeen = true;
        EXPECT_GT(text.position.x(), cellLeft(4) + 20) << "right-aligned";
    }
    EXPECT_TRUE(bPitchSeen);
    bool bLyricSeen = false;
    for (const TRecordedItem& text : drawnTexts(pLyric)) {
        if (text.text != "la")
            continue;
        bLyricSeen = true;
        EXPECT_LT(text.position.x(), cellLeft(5) + 20) << "left-aligned";
    }
    EXPECT_TRUE(bLyricSeen);
}

TEST_F(MidiEventListTest, CopyPutsTabSeparatedLinesEndedByCarriageReturns)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    list.SelectAllEvents();
    ASSERT_TRUE(pView->Copy());
    const QString text = QApplication::clipboard()->text();
    const QStringList lines = text.split('\r');
    ASSERT_EQ(lines.size(), list.GetCount() + 2) << text.toStdString(); // header, lines, empty tail
    EXPECT_EQ(lines[0], QStringLiteral("Type\tVoice\tTime\tDuration\tPitch\tVelocity"));
    EXPECT_FALSE(text.contains('\n'));
    for (int i = 1; i <= list.GetCount(); ++i)
        EXPECT_EQ(lines[i].count('\t'), 9) << lines[i].toStdString();
    EXPECT_TRUE(lines[list.FindRow(m_pNote) + 1].startsWith(QStringLiteral("Note On\t")));
}

TEST_F(MidiEventListTest, TheFormIsPaintedWithItsBackgroundAndAClickOnItClearsTheSelection)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    auto* pArea = qobject_cast<QAbstractScrollArea*>(pView->GetSafeHwnd());
    ASSERT_NE(pArea, nullptr);
    QWidget* pForm = pArea->viewport();
    QPoint free(-1, -1);
    for (int y = 2; y < pForm->height() && free.x() < 0; y += 3)
        for (int x = 2; x < pForm->width() && free.x() < 0; x += 3)
            if (!pForm->childAt(x, y))
                free = QPoint(x, y);
    ASSERT_GE(free.x(), 0) << "the form has no free area";

    const QColor background(255, 235, 245);
    const QImage image = pForm->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(free)), background);
    // The header labels let the background through, inside their frame and around their text.
    auto* pLabel = pForm->findChild<QLabel*>(QStringLiteral("labelType"));
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(QColor(image.pixel(pLabel->mapTo(pForm, QPoint(3, 3)))), background);

    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(list.FindRow(m_pNote), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(m_pNote->IsRangeSelected());
    QTest::mouseClick(pForm, Qt::LeftButton, Qt::NoModifier, free);
    MidiViewSettle();
    EXPECT_FALSE(m_pNote->IsRangeSelected());
    EXPECT_EQ(list.GetSelCount(), 0) << "the list follows the document's selection";
}

// Without a score a new program change brings its own instrument; the notes after it on its
// channel play that instrument from then on, in the same step.
TEST_F(MidiEventListTest, ANewProgramChangeRulesTheNotesAfterIt)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenEmptyList();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiInstrument* pOld = m_pMidi->GetInstrumentList()->NewInstrument();
    pOld->SetChannel(3);
    pOld->SetFixedChannel(true);
    CMidiNote* pFirst = AddNote(1, 0, 120);
    CMidiNote* pLater = AddNote(1, 480, 120);
    pFirst->ChangeInstrument(nullptr, pOld);
    pLater->ChangeInstrument(nullptr, pOld);
    pView->SetTrack(pTrack);
    MidiViewSettle();
    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(list.FindRow(pFirst), QItemSelectionModel::ClearAndSelect);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    RunNew(pView, "Program Change");
    auto* pChange = dynamic_cast<CMidiProgramChange*>(pTrack->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0));
    ASSERT_NE(pChange, nullptr);
    CMidiInstrument* pNew = pChange->GetInstrument();
    ASSERT_NE(pNew, nullptr);
    ASSERT_NE(pNew, pOld);
    ASSERT_EQ(pNew->GetPort(), pOld->GetPort());
    EXPECT_EQ(pLater->GetInstrument(), pNew);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pLater->GetInstrument(), pOld);
}

// "New" on a line without an instrument of its own gives the new note the instrument of the track's
// notes when no program change comes before it, as a drum track has none, and a new program change
// their channel, instead of an instrument on another channel.
TEST_F(MidiEventListTest, ANewNoteOnATrackWithoutProgramChangesPlaysOnTheTracksChannel)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenEmptyList();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiInstrument* pDrums = m_pMidi->GetInstrumentList()->NewInstrument();
    pDrums->SetChannel(9);
    pDrums->SetDrum(true);
    CMidiNote* pDrum = AddNote(1, 480, 120, 36);
    pDrum->ChangeInstrument(nullptr, pDrums);
    auto* pVolume = new CMidiControlEvent(m_pMidi->NextObjectId(), 7, 90);
    pTrack->MoveEventTo(pVolume, 0, false);
    pView->SetTrack(pTrack);
    MidiViewSettle();
    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(list.FindRow(pVolume), QItemSelectionModel::ClearAndSelect);
    const size_t nInstruments = m_pMidi->GetInstrumentList()->GetInstruments().size();
    RunNew(pView);
    CMidiNote* pNew = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        auto* pNote = dynamic_cast<CMidiNote*>(static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(i)));
        if (pNote && pNote != pDrum)
            pNew = pNote;
    }
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetAbsTime2(), 0);
    EXPECT_EQ(pNew->GetInstrument(), pDrums);
    EXPECT_EQ(m_pMidi->GetInstrumentList()->GetInstruments().size(), nInstruments);
    EXPECT_EQ(pTrack->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0), nullptr);

    // A new program change there goes on the drums' channel and so rules the drum note after it.
    List(pView)->setCurrentRow(list.FindRow(pVolume), QItemSelectionModel::ClearAndSelect);
    RunNew(pView, "Program Change");
    auto* pChange = dynamic_cast<CMidiProgramChange*>(pTrack->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0));
    ASSERT_NE(pChange, nullptr);
    ASSERT_NE(pChange->GetInstrument(), nullptr);
    EXPECT_EQ(pChange->GetInstrument()->GetChannel(), 9);
    EXPECT_EQ(pChange->GetInstrument()->GetPort(), pDrums->GetPort());
    EXPECT_EQ(pDrum->GetInstrument(), pChange->GetInstrument());
}

TEST_F(MidiEventListTest, SnappingMovesTheSelectedEventsOfTheShownTrackOnly)
{
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pOther = CMidiTrack::InsertUndoable(nullptr, m_pPart, m_pPart->GetTrackCount(), "Other");
    ASSERT_NE(pOther, nullptr);
    CMidiNote* pSelected = AddNote(1, 275, 70, 67);
    CMidiNote* pElsewhere = AddNote(m_pPart->GetTrackIndex(pOther), 275, 70, 67);
    auto* pVolume = new CMidiControlEvent(m_pMidi->NextObjectId(), 7, 100);
    m_pPart->GetTrack(1)->MoveEventTo(pVolume, 100, false);
    for (CMidiTrackEvent* pEvent : std::initializer_list<CMidiTrackEvent*> { pSelected, pElsewhere, pVolume })
        pEvent->SetRangeSelected();
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    MidiViewSettle();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    const auto times = [&] {
        return std::vector<long long> { pSelected->GetAbsTime2(), pSelected->GetTiedDuration(1),
            pElsewhere->GetAbsTime2(), pElsewhere->GetTiedDuration(1), pVolume->GetAbsTime2(),
            m_pNote->GetAbsTime2(), m_pNote->GetTiedDuration(1) };
    };
    const std::vector<long long> before = times();

    // Neither "Nothing" nor the actual playback times move anything.
    pView->OnSnap(22401);
    pView->SetTimeBase(0);
    pView->OnSnap(kMidiSnapDefaultId);
    EXPECT_EQ(times(), before);
    EXPECT_EQ(stack.GetUndoCount(), nSteps);

    // Eighths at division 120: the selected note and the volume change of the shown track snap;
    // the other track's selected note and the unselected note stay.
    pView->SetTimeBase(1);
    ASSERT_TRUE(RunViewCommand(pView, kMidiSnapDefaultId));
    EXPECT_EQ(times(), (std::vector<long long> { 300, 120, 275, 70, 120, 120, 240 }));
    ASSERT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Snap notes"));
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(times(), before);
}

TEST_F(MidiEventListTest, NewInsertsAtTheCaretAndTracksWrapAround)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    List(pView)->setCurrentRow(list.FindRow(m_pNote), QItemSelectionModel::ClearAndSelect);
    const int nBefore = list.GetCount();
    RunNew(pView);
    // The new note, and the program change of the instrument it was given where it had none.
    EXPECT_EQ(list.GetCount(), nBefore + 2) << Kinds(pView).join(",").toStdString();
    CMidiNote* pNew = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        auto* pNote = dynamic_cast<CMidiNote*>(static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(i)));
        if (pNote && pNote != m_pNote)
            pNew = pNote;
    }
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetAbsTime2(), m_pNote->GetAbsTime2());
    EXPECT_EQ(pNew->GetKey(), 60);
    EXPECT_EQ(pNew->GetVelocity(), 85);
    EXPECT_EQ(pNew->GetTiedDuration(1), 120);

    // The last track's "next" is the first; the menu command is disabled there.
    CMidiTrack* pLast = pTrack;
    while (m_pMidi->GetNextTrack(pLast))
        pLast = m_pMidi->GetNextTrack(pLast);
    pView->SetTrack(pLast);
    MidiViewCmdUI next(CMidiEventList::kNextTrackId);
    pView->OnUpdateNextTrack(&next);
    EXPECT_FALSE(next.bEnabled);
    pView->OnNextTrack();
    EXPECT_EQ(pView->GetTrack(), m_pMidi->GetNextTrack(nullptr));
}

// Without a caret line "New" inserts at the start of the track.
TEST_F(MidiEventListTest, NewWithoutACaretLineInsertsAtTheStart)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    List(pView)->clearSelection();
    List(pView)->setCurrentRow(-1);
    ASSERT_LT(pView->GetListBox().GetCaretIndex(), 0);
    RunNew(pView);
    auto* pNew = dynamic_cast<CMidiNote*>(m_pPart->GetTrack(1)->FindEventAt(0, MIDI_NOTE_ON, 0));
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetKey(), 60);
    EXPECT_EQ(pNew->GetTiedDuration(1), m_pPart->GetFirstSystem()->GetBeatLength());
}

// A form view offers actual playback times even for a document without score; there the list
// takes no cut or paste, while copying the shown lines stays possible.
TEST_F(MidiEventListTest, ActualPlaybackIsOfferedWithoutScoreAndStopsCutAndPaste)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    ASSERT_EQ(m_pMidi->GetScore(), nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    List(pView)->setCurrentRow(list.FindRow(m_pNote), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(RunViewCommand(pView, kMidiCopyId));
    const auto state = [pView](int nId) {
        MidiViewCmdUI ui { UINT(nId) };
        EXPECT_TRUE(RunViewCommand(pView, nId, &ui)) << nId;
        return std::make_pair(ui.bEnabled, ui.nChecked);
    };
    EXPECT_EQ(state(kMidiShowActualPlaybackId), std::make_pair(true, 0));
    EXPECT_TRUE(state(kMidiCutId).first);
    EXPECT_TRUE(state(kMidiPasteId).first);

    ASSERT_TRUE(RunViewCommand(pView, kMidiShowActualPlaybackId));
    EXPECT_EQ(pView->GetTimeBase(), 0);
    EXPECT_EQ(state(kMidiShowActualPlaybackId), std::make_pair(true, 1));
    List(pView)->setCurrentRow(list.FindRow(m_pNote), QItemSelectionModel::ClearAndSelect);
    ASSERT_GT(list.GetSelCount(), 0);
    EXPECT_FALSE(state(kMidiCutId).first);
    EXPECT_FALSE(state(kMidiPasteId).first);
    EXPECT_TRUE(state(kMidiCopyId).first);

    ASSERT_TRUE(RunViewCommand(pView, kMidiShowActualPlaybackId));
    EXPECT_EQ(state(kMidiShowActualPlaybackId), std::make_pair(true, 0));
}

// With "Scroll when playing" the line at the play position comes into view; without, the list stays.
TEST_F(MidiEventListTest, PlayingScrollsToThePlayPositionOnlyWhenAskedTo)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenEmptyList();
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    AddVolumeRun(pTrack);
    pView->SetTrack(pTrack);
    MidiViewSettle();
    CMidiEventListBox& list = pView->GetListBox();
    ASSERT_EQ(list.GetCount(), 80);
    const auto shows = [pView](int nRow) { return Shows(pView, nRow); };
    ASSERT_FALSE(shows(70)) << "the list must be longer than its view";
    QCheckBox* pScroll = Box(pView, "checkBoxScroll");
    ASSERT_NE(pScroll, nullptr);
    std::vector<int> times(size_t(m_pMidi->GetPartCount()), 0);
    times[size_t(m_pMidi->GetPartIndex(m_pPart))] = 7000;
    CPlayTimeHint playing(m_pMidi, times, 7000, true, false, true);
    for (const bool bOn : { false, true }) {
        SCOPED_TRACE(bOn);
        if (pScroll->isChecked() != bOn)
            pScroll->click();
        ASSERT_EQ(pScroll->isChecked(), bOn);
        list.SetTopIndex(0);
        pView->OnUpdate(nullptr, 2, &playing);
        EXPECT_EQ(shows(70), bOn);
        EXPECT_EQ(list.GetTopIndex() == 0, !bOn);
    }
}

// Select All selects every listed line and its event; Delete Track removes the shown track as
// one undo step and closes the list.
TEST_F(MidiEventListTest, SelectAllTakesEveryLineAndDeleteTrackClosesTheList)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    ASSERT_GT(list.GetCount(), 0);
    ASSERT_TRUE(RunViewCommand(pView, 57642));
    EXPECT_EQ(list.GetSelCount(), list.GetCount());
    EXPECT_TRUE(m_pNote->IsRangeSelected());

    // A second list keeps the document open once the first closes.
    CMidiEventList* pOther = OpenAnotherView(pView, 900, 400);
    ASSERT_NE(pOther, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    MidiViewCmdUI ui(22460);
    ASSERT_TRUE(RunViewCommand(pView, 22460, &ui));
    ASSERT_EQ(ui.bEnabled, m_pPart->CanDeleteTrack(pTrack));
    ASSERT_TRUE(ui.bEnabled);
    const int nTracks = m_pPart->GetTrackCount();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    ASSERT_TRUE(RunViewCommand(pView, 22460));
    MidiViewSettle();
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks - 1);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(DocumentViews(), std::vector<CView*> { pOther }) << "the list closed with its frame";
}

// The list follows a removed track like the other per-track views.
TEST_F(MidiEventListTest, RemovingTheShownTrackMovesToANeighbourOrClosesTheFrame)
{
    ASSERT_TRUE(m_bStarted);
    ExpectTrackRemovalFollowed(OpenList(), 900, 400);
}

} // namespace
} // namespace qm::test

namespace qm::test {

namespace {

using MidiEventListFileTest = MidiViewBaseTest;

// The kind of a dumped line of the fixture script, or of a listed event, in the script's words.
std::string KindOfStatus(DWORD dwStatus)
{
    switch (dwStatus & 0xF0) {
    case 0x90:
        return "note";
    case 0xB0:
        return "cc";
    case 0xC0:
        return "pc";
    case 0xE0:
        return "pb";
    case 0xD0:
        return "cp";
    case 0xA0:
        return "kp";
    default:
        return dwStatus == 0xFF ? "meta" : "sysex";
    }
}

// Synchronised views: an event list answers the time of its part by bringing the first event at or
// after it into view (its last row for a time past its end), leaves other parts, no time and other
// objects alone, and its own scrolling tells the other lists of the document its top row's time.
TEST_F(MidiEventListTest, SynchronisationBringsTheEventAtTheTimeIntoView)
{
    ASSERT_TRUE(m_bStarted);
    CMidiEventList* pSender = OpenEmptyList();
    ASSERT_NE(pSender, nullptr);
    CMidiEventList* pReceiver = OpenAnotherView(pSender, 900, 400);
    ASSERT_NE(pReceiver, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    AddVolumeRun(pTrack);
    pSender->SetTrack(pTrack);
    pReceiver->SetTrack(pTrack);
    MidiViewSettle();
    CMidiEventListBox& list = pReceiver->GetListBox();
    ASSERT_EQ(list.GetCount(), 80);
    const auto shows = [pReceiver](int nRow) { return Shows(pReceiver, nRow); };
    const auto rowOf = [&list](long long nTick) {
        for (int i = 0; i < list.GetCount(); ++i)
            if (static_cast<CMidiTrackEvent*>(list.GetItemDataPtr(i))->GetAbsTime() >= nTick)
                return i;
        return -1;
    };
    ASSERT_FALSE(shows(79)) << "the list must be longer than its view";
    const int nPart = m_pMidi->GetPartIndex(m_pPart);
    CSynchronizeHint otherPart(nPart + 1, 5000), noTime(nPart, -1), time(nPart, 5050), start(nPart, 0),
        pastTheEnd(nPart, 1000000);
    const struct
    {
        const char* what;
        CObject* pHint;
        int nShown;
    } cases[] = { { "another part", &otherPart, 0 }, { "no time", &noTime, 0 }, { "not a hint", pSender, 0 },
        { "a time of the part", &time, 51 }, { "the start", &start, 0 },
        { "past the end", &pastTheEnd, 79 } };
    EXPECT_EQ(rowOf(5050), 51);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pReceiver->OnUpdate(pSender, kMidiHintSynchronize, c.pHint);
        EXPECT_TRUE(shows(c.nShown));
        if (c.nShown == 0) {
            EXPECT_EQ(list.GetTopIndex(), 0);
        }
    }
    // A list without rows stays as it is.
    pReceiver->SetTrack(m_pPart->GetTrack(0));
    MidiViewSettle();
    ASSERT_EQ(list.GetCount(), 0);
    const int nEmptyTop = list.GetTopIndex();
    pReceiver->OnUpdate(pSender, kMidiHintSynchronize, &time);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetTopIndex(), nEmptyTop);
    pReceiver->SetTrack(pTrack);
    MidiViewSettle();

    // Scrolling the other list sends the time of its top row, but only with the setting on.
    IPropertiesOwner* pSettings = GetSettingsApp();
    ASSERT_NE(pSettings, nullptr);
    const bool bBefore = pSettings->GetHiddenBool(kMidiSyncViewsProperty);
    for (const bool bOn : { false, true }) {
        SCOPED_TRACE(bOn);
        pSettings->SetHiddenBool(kMidiSyncViewsProperty, bOn);
        pReceiver->OnUpdate(pSender, kMidiHintSynchronize, &start);
        ASSERT_EQ(list.GetTopIndex(), 0);
        CMidiEventListBox& sender = pSender->GetListBox();
        sender.SetTopIndex(60);
        sender.OnVScroll(SB_ENDSCROLL, 0, nullptr);
        const int nTop = sender.GetTopIndex();
        ASSERT_GT(nTop, 0);
        EXPECT_EQ(list.GetTopIndex() > 0, bOn);
        EXPECT_EQ(shows(nTop), bOn);
    }
    pSettings->SetHiddenBool(kMidiSyncViewsProperty, bBefore);
}

TEST_F(MidiEventListFileTest, ListsWhatMidoReadsFromAFile)
{
    ASSERT_TRUE(m_bStarted);
    QTemporaryDir dir;
    const QString script = test::testDataPath("../midi/model/tests/data/midifixtures.py");
    const QString python
        = QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
    QProcess make;
    make.start(python, { script, "make", dir.path() });
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();
    const QString path = dir.filePath("mido1.mid");
    QProcess dump;
    dump.start(python, { script, "dump", path });
    ASSERT_TRUE(dump.waitForFinished(60000) && dump.exitCode() == 0);
    std::vector<std::string> expected;
    for (const QString& line :
        QString::fromUtf8(dump.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        if (fields.size() < 3 || fields[0] != "T1")
            continue;
        // An LSB controller is the second value of its MSB's event.
        const int nController = fields[2] == "cc" && fields.size() > 4 ? fields[4].toInt() : -1;
        if (nController >= 32 && nController < 64)
            continue;
        expected.push_back(fields[1].toStdString() + " " + fields[2].toStdString());
    }

    auto* pDoc = dynamic_cast<CQuavermont4Doc*>(m_app->OpenDocumentFile(path.toUtf8().constData()));
    ASSERT_NE(pDoc, nullptr);
    CMidi* pMidi = pDoc->GetMidi();
    ASSERT_NE(pMidi, nullptr);
    CMidiTrack* pMelody = nullptr;
    for (CMidiTrack* pTrack = pMidi->GetFirstTrack(); pTrack; pTrack = pMidi->GetNextTrack(pTrack)) {
        if (QString::fromUtf8(pTrack->GetTitle(false).GetString()).contains("Melody"))
            pMelody = pTrack;
    }
    ASSERT_NE(pMelody, nullptr);
    auto* pView = dynamic_cast<CMidiEventList*>(pDoc->OpenMidiView(1, pMelody->GetPart(), pMelody));
    ASSERT_NE(pView, nullptr);
    MidiViewSettle();
    pView->SetTimeBase(0);
    pView->OnUpdate(nullptr, 0, nullptr);
    CMidiEventListBox& list = pView->GetListBox();
    std::vector<std::string> listed;
    for (int i = 0; i < list.GetCount(); ++i) {
        const auto* pEvent = static_cast<const CMidiTrackEvent*>(list.GetItemDataPtr(i));
        if (pEvent->GetStatusByte() == 0xFF && pEvent->GetSubtype() == META_END_OF_TRACK)
            continue; // the script leaves End of Track out
        char tick[16];
        std::snprintf(tick, sizeof tick, "%08lld", (long long)pEvent->GetAbsTime());
        listed.push_back(std::string(tick) + " " + KindOfStatus(pEvent->GetStatusByte()));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);

    // The lines as drawn: a lyric's text from its cell's left, numbers that fit against their
    // cell's right, wider ones from its left.
    list.SetTopIndex(0);
    MidiViewSettle();
    const QImage image
        = pView->GetListBox().GetListWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(MatchesReferenceImage(image, QStringLiteral("eventlist-mido-melody.png")));
}

// Undo List shows the document's undo history under the main frame's button, Redo List its redo
// history, each most recent first.
TEST_F(MidiEventListTest, UndoListAndRedoListShowTheirOwnHistories)
{
    CMidiEventList* pView = OpenList();
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    ASSERT_NE(pFrame, nullptr);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    // Groups named by string ids: "Open Recent Score", "Scan Score", "New Score".
    for (UINT nNameId : { 63534u, 63531u, 63536u })
        stack.Push(std::make_unique<CMultiOperation>(nNameId));
    ASSERT_TRUE(stack.Undo());
    const int nUndo = stack.GetUndoCount();
    CDialogUndoRedo* pPopup = pFrame->GetUndoRedoWindow();
    ASSERT_NE(pPopup, nullptr);

    ASSERT_TRUE(RunViewCommand(pView, 34110));
    ASSERT_NE(pPopup->GetSafeHwnd(), nullptr);
    QListWidget* pList = pPopup->GetList().GetListWidget();
    EXPECT_EQ(pPopup->GetCommandId(), 57643u);
    ASSERT_EQ(pList->count(), nUndo);
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("Scan Score"));

    ASSERT_TRUE(RunViewCommand(pView, 34111));
    EXPECT_EQ(pPopup->GetCommandId(), 57644u);
    ASSERT_EQ(pList->count(), 1);
    EXPECT_EQ(pList->item(0)->text(), QStringLiteral("New Score"));
    // Showing a history undoes or redoes nothing.
    EXPECT_EQ(stack.GetUndoCount(), nUndo);
    EXPECT_EQ(stack.GetRedoCount(), 1);
    pPopup->GetSafeHwnd()->hide();
}

} // namespace
} // namespace qm::test
