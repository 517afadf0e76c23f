// The new MIDI view dialog over a document of two parts, each with a conductor track: which
// tracks each view kind offers, which it preselects and what OK hands back.
#include "midi/ui/midinewview.h"

#include "midi/model/miditrack.h"
#include "midiviewtestfixture.h"

#include <QListWidget>

namespace qm::test {

namespace {

class MidiNewViewTest : public MidiViewBaseTest
{
protected:
    struct Result
    {
        QStringList types, rows;
        int nSelectedRow = -1;
        INT_PTR nAnswer = 0;
        int nType = -1;
        CMidiTrack* pTrack = nullptr;
    };
    // Opens the dialog with the preset type, runs the action inside and presses OK.
    Result Run(int nPreset, const std::function<void(CMidiNewView&, QWidget*)>& action = {})
    {
        Result result;
        CMidiNewView dialog(m_pDocument, nullptr);
        if (nPreset >= 0)
            dialog.SetType(nPreset);
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pTypes = Child<QComboBox>(pModal, "comboBoxType");
            for (int i = 0; i < pTypes->count(); ++i)
                result.types << pTypes->itemText(i);
            if (action)
                action(dialog, pModal);
            auto* pRows = Child<QListWidget>(pModal, "listWidgetTracks");
            for (int i = 0; i < pRows->count(); ++i)
                result.rows << pRows->item(i)->text();
            result.nSelectedRow = pRows->currentRow();
            PressOk(pModal);
        });
        result.nAnswer = dialog.DoModal();
        result.nType = dialog.GetType();
        result.pTrack = dialog.GetTrack();
        return result;
    }
    // A second part of a conductor and a music track.
    CMidiPart* AddSecondPart()
    {
        m_pDocument = m_pDoc;
        CMidiPart* pPart = m_pMidi->NewPart(1);
        while (pPart->GetTrackCount() < 2)
            pPart->AppendTrack(new CMidiTrack(m_pMidi->NextObjectId(), pPart, false));
        return pPart;
    }
    CQuavermont4Doc* m_pDocument = nullptr;
    static QString Title(const CMidiTrack* pTrack)
    {
        return QString::fromUtf8(pTrack->GetTitle(false).GetString());
    }
};

TEST_F(MidiNewViewTest, EachKindOffersItsTracksAndPreselectsItsDefault)
{
    ASSERT_NE(OpenView(), nullptr);
    CMidiPart* pSecond = AddSecondPart();
    ASSERT_GE(pSecond->GetTrackCount(), 2);
    CMidiTrack* pConductor = m_pPart->GetTrack(0);
    CMidiTrack* pFirstMusic = m_pPart->GetTrack(1);
    ASSERT_TRUE(pConductor->IsConductorTrack());
    ASSERT_FALSE(pFirstMusic->IsConductorTrack());

    // Without a preset the piano roll: no conductor track; the first music track selected.
    const Result pianoRoll = Run(-1);
    EXPECT_EQ(pianoRoll.nAnswer, IDOK);
    EXPECT_EQ(pianoRoll.types, QStringList({ "Piano roll", "Event list", "Over view" }));
    EXPECT_EQ(pianoRoll.rows, QStringList({ Title(pFirstMusic), Title(pSecond->GetTrack(1)) }));
    EXPECT_EQ(pianoRoll.nSelectedRow, 0);
    EXPECT_EQ(pianoRoll.nType, CMidiNewView::kPianoRoll);
    EXPECT_EQ(pianoRoll.pTrack, pFirstMusic);

    // The event list lists the first part's conductor track first and selects it; the other
    // parts' conductor tracks never.
    const Result eventList = Run(CMidiNewView::kEventList);
    EXPECT_EQ(
        eventList.rows, QStringList({ Title(pConductor), Title(pFirstMusic), Title(pSecond->GetTrack(1)) }));
    EXPECT_EQ(eventList.nSelectedRow, 0);
    EXPECT_EQ(eventList.pTrack, pConductor);

    // A row chosen in the list is what OK hands back.
    const Result chosen = Run(CMidiNewView::kEventList, [](CMidiNewView&, QWidget* pModal) {
        Child<QListWidget>(pModal, "listWidgetTracks")->setCurrentRow(2);
    });
    EXPECT_EQ(chosen.pTrack, pSecond->GetTrack(1));

    // Changing the kind starts from that kind's default whatever was selected.
    const Result switched = Run(CMidiNewView::kEventList, [](CMidiNewView&, QWidget* pModal) {
        Child<QListWidget>(pModal, "listWidgetTracks")->setCurrentRow(2);
        Child<QComboBox>(pModal, "comboBoxType")->setCurrentIndex(CMidiNewView::kPianoRoll);
    });
    EXPECT_EQ(switched.nType, CMidiNewView::kPianoRoll);
    EXPECT_EQ(switched.nSelectedRow, 0);
    EXPECT_EQ(switched.pTrack, pFirstMusic);

    // The overview lists the parts by title and hands back the chosen part's first track.
    const Result overview = Run(CMidiNewView::kOverview, [](CMidiNewView&, QWidget* pModal) {
        Child<QListWidget>(pModal, "listWidgetTracks")->setCurrentRow(1);
    });
    EXPECT_EQ(overview.rows,
        QStringList({ QString::fromUtf8(m_pPart->GetTitle(false).GetString()),
            QString::fromUtf8(pSecond->GetTitle(false).GetString()) }));
    EXPECT_EQ(overview.pTrack, pSecond->GetTrack(0));
}

TEST_F(MidiNewViewTest, AFirstPartWithoutTracksGivesNoDefaultButListsTheOthers)
{
    // A document of its own, which no view shows.
    CQuavermont4Doc document;
    ASSERT_TRUE(document.NewMidiDocument(false));
    m_pDoc = &document;
    m_pMidi = document.GetMidi();
    m_pPart = m_pMidi->GetPart(0);
    CMidiPart* pSecond = AddSecondPart();
    while (m_pPart->GetTrackCount() > 0)
        m_pPart->RemoveTrack(m_pPart->GetTrack(0), true);
    struct Case
    {
        int nType;
        int nRows;
        CMidiTrack* pExpected;
    };
    // The default is none, so the list's first row becomes the track.
    for (const Case& c : { Case { CMidiNewView::kEventList, 1, pSecond->GetTrack(1) },
             Case { CMidiNewView::kOverview, 1, pSecond->GetTrack(0) } }) {
        const Result result = Run(c.nType);
        EXPECT_EQ(result.rows.size(), c.nRows) << c.nType;
        EXPECT_EQ(result.nSelectedRow, 0) << c.nType;
        EXPECT_EQ(result.pTrack, c.pExpected) << c.nType;
    }
    m_pDoc = nullptr;
}

} // namespace
} // namespace qm::test
