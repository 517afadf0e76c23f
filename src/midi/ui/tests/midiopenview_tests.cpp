// Opening MIDI views through the score document's view commands, and a view whose part loses
// every track.
#include "midi/model/miditrack.h"
#include "midi/ui/midinewview.h"
#include "midiviewtestfixture.h"

#include <QListWidget>

namespace qm::test {

namespace {

class MidiOpenViewTest : public MidiViewBaseTest
{
protected:
    // Runs the document's handler of the command, as the action dispatch does.
    void RunDocumentCommand(int nCommandId)
    {
        QMQtAction* pAction = QMQtActionManager::Instance()->FindAction(nCommandId);
        ASSERT_NE(pAction, nullptr) << nCommandId;
        for (const TCommandHandler& handler : pAction->GetHandlers()) {
            if (handler.level == kCommandLevelDocument && handler.isTarget(m_pDoc)) {
                handler.command(m_pDoc);
                return;
            }
        }
        ADD_FAILURE() << "no document handler for " << nCommandId;
    }
    // The document's views in a list, newest last.
    std::vector<CView*> Views() const
    {
        std::vector<CView*> views;
        for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;)
            views.push_back(m_pDoc->GetNextView(pos));
        return views;
    }
    // The view the command added, null when it added none or more than one.
    CView* RunAndFindNewView(int nCommandId)
    {
        const std::vector<CView*> before = Views();
        RunDocumentCommand(nCommandId);
        MidiViewSettle();
        CView* pNew = nullptr;
        for (CView* pView : Views()) {
            if (std::find(before.begin(), before.end(), pView) != before.end())
                continue;
            if (pNew)
                return nullptr;
            pNew = pView;
        }
        return pNew;
    }
};

TEST_F(MidiOpenViewTest, ViewCommandsOpenTheKindChosenInTheDialogOnItsTrack)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CMidiTrack* pMusic = m_pPart->GetTrack(1);
    struct Case
    {
        int nCommand;
        int nShownKind;
        const CRuntimeClass* pViewClass;
    };
    for (const Case& c : { Case { 22411, CMidiNewView::kPianoRoll, RUNTIME_CLASS(CMidiPianoRoll) },
             Case { 33131, CMidiNewView::kPianoRoll, RUNTIME_CLASS(CMidiPianoRoll) },
             Case { 33132, CMidiNewView::kEventList, RUNTIME_CLASS(CMidiEventList) } }) {
        SCOPED_TRACE(c.nCommand);
        int nShownKind = -1;
        test::ModalCloser closer([&](QWidget* pModal) {
            nShownKind = Child<QComboBox>(pModal, "comboBoxType")->currentIndex();
            auto* pRows = Child<QListWidget>(pModal, "listWidgetTracks");
            for (int i = 0; i < pRows->count(); ++i) {
                if (pRows->item(i)->text() == QString::fromUtf8(pMusic->GetTitle(0).GetString()))
                    pRows->setCurrentRow(i);
            }
            PressOk(pModal);
        });
        CView* pView = RunAndFindNewView(c.nCommand);
        EXPECT_EQ(nShownKind, c.nShownKind);
        ASSERT_NE(pView, nullptr);
        EXPECT_TRUE(pView->IsKindOf(c.pViewClass));
        auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(pView);
        ASSERT_NE(pTrackView, nullptr);
        EXPECT_EQ(pTrackView->GetTrack(), pMusic);
    }

    // Cancel opens nothing.
    {
        test::ModalCloser closer;
        EXPECT_EQ(RunAndFindNewView(33131), nullptr);
        EXPECT_TRUE(closer.acted());
    }

    // The overview of a one-part document opens at once, on that part.
    {
        test::ModalCloser closer([](QWidget* pModal) { ModalCloser::closeWidget(pModal); }, 300);
        auto* pOverview = dynamic_cast<CMidiOverView*>(RunAndFindNewView(33133));
        EXPECT_FALSE(closer.acted());
        ASSERT_NE(pOverview, nullptr);
        EXPECT_EQ(pOverview->GetPart(), m_pPart);
    }
}

TEST_F(MidiOpenViewTest, AViewWhosePartLosesEveryTrackStillPaints)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    AddNote(1, 0, 600);
    m_pPart->RangeSelectAll(true);
    pView->OnUpdate(nullptr, 0, nullptr);
    EXPECT_FALSE(Paint(*pView).isNull());
    while (m_pPart->GetTrackCount() > 0)
        m_pPart->RemoveTrack(m_pPart->GetTrack(0), true);
    // The removed measures are gone from the layout: painting reads none of them.
    EXPECT_FALSE(Paint(*pView).isNull());
    EXPECT_EQ(pView->FindViewRect(nullptr), nullptr);
}

} // namespace
} // namespace qm::test
