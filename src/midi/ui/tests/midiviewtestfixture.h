// What the MIDI view tests share: an application over a quiet profile, a MIDI document built in
// code (division 120, 4/4) shown by a two-row view, and small helpers for the dialogs.
#pragma once

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/core/cmdui.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/mdiframewnd.h"
#include "framework/gdi/dc.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/qmqtaction.h"
#include "imagecomparison.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/ui/grctcontrollercmb.h"
#include "midi/ui/midifiledialog.h"
#include "midi/ui/midiframe.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midisystemdialog.h"
#include "midi/ui/midiviewbase.h"
#include "midi/ui/midiviews.h"
#include "modalcloser.h"
#include "recordingpaintdevice.h"
#include "score/model/tests/scorefixtures.h"
#include "scoreview/palettemanager.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"
#include "shell/tests/discardalldocuments.h"
#include "shell/tests/quietstartprofile.h"
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialogButtonBox>

namespace qm::test {

// Two rows of 256 units: row r shows the part's track r, each note as one item in the measure
// that holds it.
class CTwoRowMidiView : public CMidiViewBase
{
    DECLARE_DYNCREATE(CTwoRowMidiView)
public:
    int GetRowEnd() override { return 2; }
    int GetRowHeight(int) override { return 256; }
    int GetLabelRowHeight() override { return 256; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override
    {
        if (nRow < 0)
            nRow = 1;
        if (pSystem == pMeasurelessSystem)
            return nullptr;
        return nRow < pSystem->GetSlotCount() ? pSystem->GetMeasure(nRow) : nullptr;
    }
    // A system whose rows show no measure.
    CMidiSystem* pMeasurelessSystem = nullptr;
    void FillMeasureRect(CMidiMeasureRect* pRect, CMidiMeasure* pMeasure, int) override
    {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || !IsEventShown(pNote))
                continue;
            const int start = pNote->GetAbsTime2();
            const int end = start + pNote->GetDuration();
            if (start >= pRect->right || end <= pRect->left)
                continue;
            // Clipped to the measure: the items of this view do not chain.
            CRect box(std::max(0, start - pRect->left), 32, std::min(end, pRect->right) - pRect->left, 96);
            pRect->AddItem(new CMidiRect(box, pNote));
        }
    }
    // Notes that reach past their measure go on in the following measures, chained.
    void RebuildLayout() override
    {
        CMidiViewBase::RebuildLayout();
        for (TRow& row : m_rows) {
            for (size_t m = 0; m < row.size(); ++m) {
                const std::vector<CMidiRect*> items = row[m]->GetItems();
                for (CMidiRect* pItem : items) {
                    auto* pNote = dynamic_cast<CMidiNote*>(pItem->GetEvent());
                    if (!pNote || pItem->GetPrevPiece())
                        continue;
                    const int end = pNote->GetAbsTime2() + pNote->GetDuration();
                    CMidiRect* pPrev = pItem;
                    for (size_t k = m + 1; k < row.size() && end > row[k]->left; ++k) {
                        auto* pPiece = new CMidiRect(
                            CRect(0, 32, std::min(end, row[k]->right) - row[k]->left, 96), pNote);
                        row[k]->AddItem(pPiece);
                        pPiece->LinkAfter(pPrev);
                        pPrev = pPiece;
                    }
                }
            }
        }
    }
    using CMidiViewBase::SetDragFeedback;
    void CloseFrame() override { ++nCloses; }
    CPoint GetMouseClientPoint() const override { return mouse; }
    void ShuttleStart(int nTick) override { shuttle.push_back("go " + std::to_string(nTick)); }
    void ShuttleScrub(int nTick) override { shuttle.push_back("scrub " + std::to_string(nTick)); }
    void ShuttleStop() override { shuttle.push_back("stop"); }
    int nCloses = 0;
    CPoint mouse;
    std::vector<std::string> shuttle;
};

// A MIDI frame whose conversion hint answers with a given check box state.
class CHintCountingFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CHintCountingFrame)
public:
    int RunConversionHint(int nCheck) override
    {
        ++s_nShown;
        EXPECT_EQ(nCheck, 1);
        return s_nAnswer;
    }
    static int s_nShown;
    static int s_nAnswer;
};

std::string MidiViewStoreName();

CMacPreferences MidiViewStore();

void MidiViewSettle();

class MidiViewApp : public CQuavermont4App
{
public:
    MidiViewApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, MidiViewStoreName().c_str())
    {
    }
};

struct MidiViewCmdUI : CCmdUI
{
    explicit MidiViewCmdUI(UINT nId) { m_nID = nId; }
    void Enable(BOOL bOn) override { bEnabled = bOn != FALSE; }
    void SetCheck(int nCheck) override { nChecked = nCheck; }
    void SetRadio(BOOL bOn) override { bRadio = bOn != FALSE; }
    bool bEnabled = true;
    int nChecked = -1;
    bool bRadio = false;
};

class MidiViewBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMacPreferences store = MidiViewStore();
        WriteQuietStartProfile(store);
        m_app = std::make_unique<MidiViewApp>(m_argc, m_argv);
        m_app->InitApplication();
        test::ModalCloser guard({}, 1000);
        m_bStarted = m_app->InitInstance() != FALSE;
        MidiViewSettle();
        // The conversion hint has a test of its own.
        if (IPropertiesOwner* pSettings = GetSettingsApp())
            pSettings->SetHiddenBool(kMidiConversionHintProperty, false);
    }
    void TearDown() override
    {
        if (m_app) {
            test::DiscardAllDocuments(*m_app);
            MidiViewSettle();
            m_app->ExitInstance();
            m_app.reset();
        }
        MidiViewSettle();
        QFile::remove(MidiViewStore().GetStorePath());
    }

    // A MIDI document without score: one part of a first and a second track in nBars bars of 4/4,
    // shown by a two-row view in a frame of w x h pixels.
    CTwoRowMidiView* OpenView(int nBars = 3, int w = 700, int h = 260,
        const CRuntimeClass* pFrameClass = RUNTIME_CLASS(CMidiBaseFrame))
    {
        return dynamic_cast<CTwoRowMidiView*>(
            OpenFrame(nBars, w, h, pFrameClass, RUNTIME_CLASS(CTwoRowMidiView)));
    }

    // The same document shown by a view of the class in a frame of the class; the first view.
    CView* OpenFrame(
        int nBars, int w, int h, const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    {
        if (!m_pTemplate || m_pTemplate->GetFrameClass() != pFrameClass
            || m_pTemplate->GetViewClass() != pViewClass) {
            m_pTemplate
                = new CMultiDocTemplate(20753, RUNTIME_CLASS(CQuavermont4Doc), pFrameClass, pViewClass);
            m_pTemplate->SetFullDocString("\nMIDI\nMIDI\n\n\n\n");
            m_app->AddDocTemplate(m_pTemplate);
        }
        auto* pDoc = new CQuavermont4Doc;
        m_pTemplate->AddDocument(pDoc);
        pDoc->NewMidiDocument(false);
        m_pMidi = pDoc->GetMidi();
        m_pPart = m_pMidi->GetPart(0);
        for (int i = 1; i < nBars; ++i)
            m_pPart->AppendSystem(true);
        CFrameWnd* pFrame = m_pTemplate->CreateNewFrame(pDoc, nullptr);
        if (!pFrame)
            return nullptr;
        m_pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        pFrame->MoveWindow(0, 0, w, h);
        MidiViewSettle();
        POSITION pos = pDoc->GetFirstViewPosition();
        m_pDoc = pDoc;
        return pDoc->GetNextView(pos);
    }

    // A second frame of w x h pixels on the document opened last; its view of class T, the one that
    // is not pFirst.
    template <class T> T* OpenAnotherView(const T* pFirst, int w, int h)
    {
        CFrameWnd* pFrame = m_pTemplate ? m_pTemplate->CreateNewFrame(m_pDoc, nullptr) : nullptr;
        if (!pFrame)
            return nullptr;
        m_pTemplate->InitialUpdateFrame(pFrame, m_pDoc, TRUE);
        pFrame->MoveWindow(0, 0, w, h);
        MidiViewSettle();
        T* pOther = nullptr;
        for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;)
            if (auto* pView = dynamic_cast<T*>(m_pDoc->GetNextView(pos)); pView && pView != pFirst)
                pOther = pView;
        return pOther;
    }

    // A score document (the fixture score: a piano part of two staves, a voice part) with the MIDI
    // document built from it, shown by a view of the class in a frame of the class; the first
    // view. The source document lends the score and must outlive the call only.
    CView* OpenScoreFrame(int w, int h, const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    {
        if (!OpenFrame(1, w, h, pFrameClass, pViewClass))
            return nullptr;
        CQuavermont4Doc source;
        source.SetScore(MakeFixtureScore(source));
        auto* pDoc = new CQuavermont4Doc;
        m_pTemplate->AddDocument(pDoc);
        if (!pDoc->InitAsCopy(&source, nullptr) || !pDoc->GetMidi())
            return nullptr;
        CFrameWnd* pFrame = m_pTemplate->CreateNewFrame(pDoc, nullptr);
        if (!pFrame)
            return nullptr;
        m_pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        pFrame->MoveWindow(0, 0, w, h);
        MidiViewSettle();
        m_pDoc = pDoc;
        m_pMidi = pDoc->GetMidi();
        m_pPart = m_pMidi->GetPart(0);
        POSITION pos = pDoc->GetFirstViewPosition();
        return pDoc->GetNextView(pos);
    }

    // Removing the shown track moves the view to the next track, or to the previous one for the
    // last track, and ignores other tracks; a view left without any track closes its frame while
    // the document's other views stay. pView shows the first of the document's two tracks.
    template <class V> void ExpectTrackRemovalFollowed(V* pView, int w, int h)
    {
        ASSERT_NE(pView, nullptr);
        V* pOther = OpenAnotherView(pView, w, h);
        ASSERT_NE(pOther, nullptr);
        CMidiTrack* pFirst = m_pPart->GetTrack(0);
        CMidiTrack* pSecond = m_pPart->GetTrack(1);
        ASSERT_EQ(m_pMidi->GetNextTrack(pSecond), nullptr);
        const auto removing = [pView](CMidiTrack* pTrack) {
            CMidiTrackRemoveHint hint(4, pTrack, pTrack->GetObjectId());
            pView->OnUpdate(nullptr, 4, &hint);
        };
        pView->SetTrack(pFirst);
        pOther->SetTrack(pFirst);
        removing(pFirst);
        EXPECT_EQ(pView->GetTrack(), pSecond);
        removing(pFirst); // not the shown track: nothing changes
        EXPECT_EQ(pView->GetTrack(), pSecond);
        removing(pSecond);
        EXPECT_EQ(pView->GetTrack(), pFirst);

        // With the first track the document's only one, its removal closes the view showing it.
        m_pPart->RemoveTrack(pSecond, false);
        MidiViewSettle();
        ASSERT_EQ(DocumentViews().size(), 2u);
        removing(pFirst);
        MidiViewSettle();
        EXPECT_EQ(DocumentViews(), std::vector<CView*> { pOther });
        EXPECT_EQ(pOther->GetTrack(), pFirst);
        m_pPart->AppendTrack(pSecond);
    }

    // The views of the document opened last, in the document's order.
    std::vector<CView*> DocumentViews() const
    {
        std::vector<CView*> views;
        for (POSITION pos = m_pDoc ? m_pDoc->GetFirstViewPosition() : nullptr; pos;)
            views.push_back(m_pDoc->GetNextView(pos));
        return views;
    }

    // The fixture score's MIDI document shown by a two-row view in a frame of 700 x 260 pixels.
    CTwoRowMidiView* OpenScoreView()
    {
        return dynamic_cast<CTwoRowMidiView*>(
            OpenScoreFrame(700, 260, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView)));
    }

    // Runs the view-level handler of the command that takes the view, as the action dispatch
    // does; with a command UI only its update handler. False when no handler takes the view.
    static bool RunViewCommand(CView* pView, int nCommandId, CCmdUI* pCmdUI = nullptr)
    {
        QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
        if (!pAction)
            return false;
        for (const TCommandHandler& handler : pAction->GetHandlers()) {
            if (handler.level != kCommandLevelView || !handler.isTarget(pView))
                continue;
            if (pCmdUI)
                handler.update(pView, pCmdUI);
            else
                handler.command(pView);
            return true;
        }
        return false;
    }

    // In actual times (time base 0) the view copies its selection but changes nothing: Copy is the
    // one edit command its update handler enables.
    static void ExpectOnlyCopyEnabledInActualTimes(CView* pView)
    {
        struct Case
        {
            int id;
            bool bEnabled;
        };
        for (const Case& c : { Case { kMidiCopyId, true }, Case { kMidiCutId, false },
                 Case { kMidiEraseId, false }, Case { kMidiPasteId, false },
                 Case { kMidiPasteSpecialId, false }, Case { kMidiVelocityDurationId, false } }) {
            MidiViewCmdUI ui(c.id);
            ASSERT_TRUE(RunViewCommand(pView, c.id, &ui)) << c.id;
            EXPECT_EQ(ui.bEnabled, c.bEnabled) << c.id;
        }
    }

    CMidiNote* AddNote(int nTrack, int nTick, int nDuration, int nKey = 60)
    {
        auto* pNote = new CMidiNote(m_pMidi->NextObjectId(), nKey, 100, 0, nDuration);
        m_pPart->GetTrack(nTrack)->MoveEventTo(pNote, nTick, false);
        return pNote;
    }

    // A note of track 1 bound to another instrument than the program change before it, on the
    // same channel: re-applying the program changes moves the note to the first instrument.
    struct TStaleBinding
    {
        CMidiNote* pNote = nullptr;
        CMidiInstrument* pRuling = nullptr;
        CMidiInstrument* pStale = nullptr;
    };
    TStaleBinding AddStaleBinding(int nNoteTick)
    {
        TStaleBinding b;
        b.pRuling = m_pMidi->GetInstrumentList()->NewInstrument();
        b.pRuling->SetPort(1);
        b.pRuling->SetChannel(2);
        b.pRuling->SetFixedChannel(true);
        b.pStale = m_pMidi->GetInstrumentList()->NewInstrument();
        b.pStale->CopySettings(*b.pRuling);
        b.pStale->SetProgram(40);
        auto* pChange = new CMidiProgramChange(m_pMidi->NextObjectId(), 0);
        m_pPart->GetTrack(1)->MoveEventTo(pChange, 0, false);
        pChange->ChangeInstrument(nullptr, b.pRuling);
        b.pNote = AddNote(1, nNoteTick, 120);
        b.pNote->ChangeInstrument(nullptr, b.pStale);
        return b;
    }

    // The view painted into an image of its client size.
    static QImage Paint(CMidiViewBase& view)
    {
        const CSize size = view.GetClientSize();
        QImage image(size.cx, size.cy, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        view.OnDraw(&dc);
        painter.end();
        return image;
    }

    int m_argc = 1;
    char m_name[16] = "quavermont";
    char* m_argv[2] = { m_name, nullptr };
    std::unique_ptr<MidiViewApp> m_app;
    bool m_bStarted = false;
    CMultiDocTemplate* m_pTemplate = nullptr;
    CQuavermont4Doc* m_pDoc = nullptr;
    CMidi* m_pMidi = nullptr;
    CMidiPart* m_pPart = nullptr;
};

template <class W> W* Child(QWidget* pModal, const char* name)
{
    return pModal->findChild<W*>(QString::fromLatin1(name));
}

inline void PressOk(QWidget* pModal)
{
    auto* pButtons = Child<QDialogButtonBox>(pModal, "buttonBox");
    ASSERT_NE(pButtons, nullptr);
    pButtons->button(QDialogButtonBox::Ok)->click();
}

} // namespace qm::test
