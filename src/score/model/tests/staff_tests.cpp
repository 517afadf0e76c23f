// The staff: its record read back field by field, the names it shows, its voices' MIDI settings
// and the percussion and tablature tests.
#include "editing/edittransaction.h"
#include "midi/model/midiinstrument.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/beamchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

class StaffTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        score.SetOwner(&document);
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    CStandaloneScoreDocument document;
    CScore score;
};

TEST_F(StaffTest, TheRecordReadsBackAsWrittenWithNoBytesLeftOver)
{
    CSystemManager& grid = *test::AddFixturePart(score, 2, 2)->GetSystemManager();
    CStaff& staff = *grid.GetStaff(1);
    staff.SetName("Viola d'amore");
    staff.SetShortName("Vla.");
    staff.SetInstrumentTemplate(12);
    staff.SetGroupFlags(0x505);
    staff.SetKind(CStaff::KIND_OSSIA_BELOW);
    TStaffVoice voice;
    voice.port = 7;
    voice.channel = 15;
    voice.bFixedChannel = true;
    voice.nTransposition = -12;
    voice.program = 41;
    voice.bHasPan = true;
    voice.pan = 20;
    voice.bMute = true;
    staff.SetVoice(2, voice);
    staff.GetDrumSet().SetDrumKey(3, CDrumSet::FIRST_POSITION + 10, 99);

    CZAVWriter writer;
    staff.Write(writer, false);
    ASSERT_FALSE(writer.HasError());
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(
        writer.GetData() + ZAV_RECORD_FRAME_SIZE, writer.GetLength() - ZAV_RECORD_FRAME_SIZE);
    reader.SetVersion(ZAV_CURRENT_VERSION);
    CStaff copy(staff.GetObjectId());
    copy.Read(reader);
    EXPECT_FALSE(reader.IsCorrupt());
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_EQ(copy.GetLinkId(CStaff::ROW_PART, 0), grid.GetPart()->GetObjectId());
    EXPECT_EQ(copy.GetRowIndex(), 1);
    EXPECT_EQ(copy.GetOwnName(), CString("Viola d'amore"));
    EXPECT_EQ(copy.GetOwnShortName(), CString("Vla."));
    EXPECT_EQ(copy.GetInstrumentTemplate(), 12);
    EXPECT_EQ(copy.GetGroupFlags(), 0x505u);
    EXPECT_EQ(copy.GetKind(), int(CStaff::KIND_OSSIA_BELOW));
    for (int v = 0; v < CStaff::VOICE_COUNT; ++v)
        EXPECT_EQ(copy.GetVoice(v), staff.GetVoice(v)) << v;
    EXPECT_TRUE(copy.GetDrumSet() == staff.GetDrumSet());
    EXPECT_EQ(copy.GetLinkRow(CStaff::ROW_MEASURES),
        (std::vector<DWORD> { staff.GetMeasure(0)->GetObjectId(), staff.GetMeasure(1)->GetObjectId() }));
    EXPECT_TRUE(copy.GetLinkRow(CStaff::ROW_SPANNERS).empty());
}

// A staff of many spanners answers from a lookup; every change of its list must reach it.
TEST_F(StaffTest, ManySpannersAreFoundThroughEveryChangeOfTheList)
{
    CSystemManager& grid = *test::AddFixturePart(score, 2, 2)->GetSystemManager();
    CStaff& a = *grid.GetStaff(0);
    CStaff& b = *grid.GetStaff(1);
    std::vector<CBeamChunkData*> beams;
    for (int i = 0; i < 40; ++i)
        beams.push_back(CBeamChunkData::Create(nullptr, &a));
    // Which staff holds the spanner, checked also by its id: a staff that holds it finds it by
    // its id, and the other does not.
    const auto holders = [&](const CLongChunkData* pSpanner) {
        const std::pair<bool, bool> held(a.HoldsSpanner(pSpanner), b.HoldsSpanner(pSpanner));
        const DWORD id = pSpanner->GetObjectId();
        EXPECT_EQ(
            std::make_pair(a.FindLongChunkData(id) == pSpanner, b.FindLongChunkData(id) == pSpanner), held)
            << "id " << id;
        return held;
    };
    for (const CBeamChunkData* pBeam : beams)
        EXPECT_EQ(holders(pBeam), std::make_pair(true, false));

    beams[5]->SetStaff(&b);
    a.RemoveSpanner(beams[7]);
    a.MoveSpanner(beams[9], 0);
    EXPECT_EQ(holders(beams[5]), std::make_pair(false, true));
    EXPECT_EQ(holders(beams[7]), std::make_pair(false, false));
    EXPECT_EQ(holders(beams[9]), std::make_pair(true, false));
    EXPECT_TRUE(a.AddSpanner(beams[7]));
    EXPECT_EQ(holders(beams[7]), std::make_pair(true, false));
    EXPECT_EQ(a.GetSpanners().size(), 39u);

    // A spanner that takes another id is found by its new id only; a spanner given the id of one
    // listed before it is found once that one leaves.
    const DWORD oldId = beams[3]->GetObjectId();
    beams[3]->SetObjectId(oldId + 100000);
    EXPECT_EQ(holders(beams[3]), std::make_pair(true, false));
    EXPECT_EQ(a.FindLongChunkData(oldId), nullptr);
    const DWORD sharedId = beams[4]->GetObjectId();
    beams[6]->SetObjectId(sharedId);
    EXPECT_EQ(a.FindLongChunkData(sharedId), beams[4]);
    a.RemoveSpanner(beams[4]);
    EXPECT_EQ(a.FindLongChunkData(sharedId), beams[6]);
    EXPECT_TRUE(a.AddSpanner(beams[4]));
    EXPECT_EQ(a.FindLongChunkData(sharedId), beams[6]);
    a.MoveSpanner(beams[4], 0);
    EXPECT_EQ(a.FindLongChunkData(sharedId), beams[4]);
    beams[6]->SetObjectId(sharedId + 200000);

    // Spanners added after the lookup was made, more than it searches one by one before merging
    // them in; one leaves before the merge and one after it.
    std::vector<CBeamChunkData*> later;
    for (int i = 0; i < 20; ++i) {
        later.push_back(CBeamChunkData::Create(nullptr, &a));
        if (i == 3)
            a.RemoveSpanner(later[1]);
    }
    a.RemoveSpanner(later[5]);
    for (std::size_t i = 0; i < later.size(); ++i) {
        const bool bRemoved = i == 1 || i == 5;
        EXPECT_EQ(holders(later[i]), std::make_pair(!bRemoved, false)) << i;
    }
    for (const CBeamChunkData* pBeam : beams)
        EXPECT_EQ(holders(pBeam), std::make_pair(pBeam != beams[5], pBeam == beams[5]));
    EXPECT_TRUE(a.AddSpanner(later[1]));
    EXPECT_TRUE(a.AddSpanner(later[5]));
    beams.insert(beams.end(), later.begin(), later.end());

    a.MoveContentTo(b);
    for (const CBeamChunkData* pBeam : beams)
        EXPECT_EQ(holders(pBeam), std::make_pair(false, true));
    EXPECT_TRUE(a.GetSpanners().empty());
    EXPECT_EQ(b.GetSpanners().size(), 60u);
}

TEST_F(StaffTest, NamesComeFromTheKindTheStaffOrItsInstrumentTemplate)
{
    CSystemManager& grid = *test::AddFixturePart(score, 1, 1)->GetSystemManager();
    CStaff& staff = *grid.GetStaff(0);
    staff.SetInstrumentTemplate(2);
    EXPECT_EQ(staff.GetName(), CString("Electric Piano"));
    EXPECT_EQ(staff.GetShortName(), CString("ElPiano"));
    staff.SetName("Rhodes");
    EXPECT_EQ(staff.GetName(), CString("Rhodes"));
    EXPECT_EQ(staff.GetShortName(), CString("ElPiano"));
    staff.SetInstrumentTemplate(500);
    staff.SetName("");
    EXPECT_EQ(staff.GetName(), CString());

    struct Case
    {
        int nKind;
        const char* name;
    };
    for (const Case& c : { Case { CStaff::KIND_OSSIA_ABOVE, "Ossia (top)" },
             Case { CStaff::KIND_OSSIA_BELOW, "Ossia (bottom)" }, Case { 7, "Ossia (bottom)" } }) {
        staff.SetKind(c.nKind);
        EXPECT_EQ(staff.GetName(), CString(c.name));
        EXPECT_EQ(staff.GetShortName(), CString());
        EXPECT_EQ(staff.GetIndex(), -1);
    }
    // A staff in no part has no template to fall back on.
    CStaff alone(5);
    EXPECT_EQ(alone.GetName(), CString());
    EXPECT_EQ(alone.GetListIndex(), INT_MAX);
}

TEST_F(StaffTest, TheFirstClefMakesAStaffPercussionOrTablature)
{
    CSystemManager& grid = *test::AddFixturePart(score, 1, 2)->GetSystemManager();
    CStaff& staff = *grid.GetStaff(0);
    EXPECT_FALSE(staff.IsPercussion());
    EXPECT_FALSE(staff.IsTablature());
    auto* pClef = new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_PERCUSSION);
    staff.GetMeasure(0)->AddChunk(pClef);
    staff.RelinkClefs();
    EXPECT_TRUE(staff.IsPercussion());
    pClef->SetKind(CClefChunk::KIND_TABLATURE);
    EXPECT_TRUE(staff.IsTablature());
    CStaff empty(9);
    EXPECT_FALSE(empty.IsPercussion());
}

// A document that holds MIDI instruments.
class StaffInstrumentDocument : public CStandaloneScoreDocument
{
public:
    CMidiInstrumentList* GetInstrumentList() const override { return &m_list; }

private:
    mutable CMidiInstrumentList m_list { this };
};

// A voice instrument is made on first use, with the voice's stored settings, in the list of the
// document asked with, else of the score's document, else free-standing; making it leaves the saved
// file as it was. A percussion staff answers every voice with the list's drum instrument.
TEST_F(StaffTest, VoiceInstrumentsAreMadeOnFirstUse)
{
    StaffInstrumentDocument listed;
    CMidiInstrumentList& list = *listed.GetInstrumentList();
    CSystemManager& grid = *test::AddFixturePart(score, 3, 1)->GetSystemManager();
    CStaff& staff = *grid.GetStaff(0);
    TStaffVoice voice;
    voice.port = 1;
    voice.channel = 6;
    voice.bFixedChannel = true;
    voice.program = 41;
    voice.bHasPan = true;
    voice.pan = 114;
    voice.bMute = true;
    staff.SetVoice(2, voice);
    const std::vector<BYTE> before = test::SaveScoreBytes(score);

    EXPECT_EQ(staff.PeekVoiceInstrument(2), nullptr);
    CMidiInstrument* pVoice = staff.GetMidiInstrument(2, &listed);
    ASSERT_NE(pVoice, nullptr);
    EXPECT_EQ(pVoice->GetList(), &list);
    int nSlot = -1;
    EXPECT_EQ(pVoice->GetStaff(&nSlot), &staff);
    EXPECT_EQ(nSlot, 2);
    EXPECT_EQ(pVoice->GetPort(), 1);
    EXPECT_EQ(pVoice->GetChannel(), 6);
    EXPECT_TRUE(pVoice->IsFixedChannel());
    EXPECT_EQ(pVoice->GetProgram(), 41);
    EXPECT_TRUE(pVoice->IsPanSet());
    EXPECT_EQ(pVoice->GetPan(), 114);
    EXPECT_FALSE(pVoice->IsVolumeSet());
    EXPECT_TRUE(pVoice->IsMuted());
    EXPECT_EQ(staff.GetMidiInstrument(2), pVoice) << "made once";
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(staff.GetMidiInstrument(-1), nullptr);
    EXPECT_EQ(staff.GetMidiInstrument(CStaff::VOICE_COUNT), nullptr);

    // Without a document's list the staff makes and owns a free-standing one.
    CMidiInstrument* pFree = staff.GetMidiInstrument(0);
    ASSERT_NE(pFree, nullptr);
    EXPECT_EQ(pFree->GetList(), nullptr);
    EXPECT_EQ(pFree->GetStaff(), &staff);
    EXPECT_EQ(test::SaveScoreBytes(score), before) << "making instruments is no edit";
    CMidiInstrument* pReplacement = list.NewInstrument();
    staff.SetVoiceInstrument(pReplacement, 0);
    EXPECT_EQ(staff.GetMidiInstrument(0), pReplacement);

    // Percussion: one drum instrument for every voice, from the score's document.
    CScore drums;
    drums.SetOwner(&listed);
    CStaff& drumStaff = *test::AddFixturePart(drums, 1, 1)->GetSystemManager()->GetStaff(0);
    drumStaff.GetMeasure(0)->AddChunk(new CClefChunk(test::FixtureNewId(drums), CClefChunk::KIND_PERCUSSION));
    drumStaff.RelinkClefs();
    ASSERT_TRUE(drumStaff.IsPercussion());
    for (int v = 0; v < CStaff::VOICE_COUNT; ++v) {
        EXPECT_EQ(drumStaff.GetMidiInstrument(v), list.GetPercussionInstrument()) << v;
        EXPECT_EQ(drumStaff.PeekVoiceInstrument(v), nullptr) << v;
    }
    drums.SetOwner(&document);
    EXPECT_EQ(drumStaff.GetMidiInstrument(0), nullptr) << "no document, no drum instrument";

    // Loaded into a document that holds instruments, every voice of every staff has its own there.
    StaffInstrumentDocument loadedInto;
    const std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(before, loadedInto);
    ASSERT_NE(pLoaded, nullptr);
    const CSystemManager& loaded = *pLoaded->GetPart(0)->GetSystemManager();
    EXPECT_EQ(loadedInto.GetInstrumentList()->GetCount(), loaded.GetStaffCount() * CStaff::VOICE_COUNT);
    const CMidiInstrument* pLoadedVoice = loaded.GetStaff(0)->PeekVoiceInstrument(2);
    ASSERT_NE(pLoadedVoice, nullptr);
    EXPECT_EQ(pLoadedVoice->GetList(), loadedInto.GetInstrumentList());
    EXPECT_EQ(pLoadedVoice->GetChannel(), 6);
    EXPECT_EQ(test::SaveScoreBytes(*pLoaded), before);
}

// What the mixer and MIDI edits change lives on the voice instruments of the document's list: a
// save writes that, an unmute included, while a score without such a list keeps what it loaded.
TEST_F(StaffTest, SavingWritesTheVoiceInstrumentsAsTheyNowPlay)
{
    CSystemManager& grid = *test::AddFixturePart(score, 1, 1)->GetSystemManager();
    TStaffVoice muted;
    muted.bMute = true;
    muted.program = 41;
    grid.GetStaff(0)->SetVoice(0, muted);
    TStaffVoice solo;
    solo.channel = 3;
    solo.bSolo = true;
    grid.GetStaff(0)->SetVoice(1, solo);
    const std::vector<BYTE> stored = test::SaveScoreBytes(score);

    CStandaloneScoreDocument plain;
    const std::unique_ptr<CScore> pPlain = test::LoadScoreBytes(stored, plain);
    ASSERT_NE(pPlain, nullptr);
    pPlain->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMidiInstrument(1);
    EXPECT_EQ(test::SaveScoreBytes(*pPlain), stored) << "no instrument list: the stored voices stand";

    StaffInstrumentDocument played;
    const std::unique_ptr<CScore> pPlayed = test::LoadScoreBytes(stored, played);
    ASSERT_NE(pPlayed, nullptr);
    CStaff& staff = *pPlayed->GetPart(0)->GetSystemManager()->GetStaff(0);
    CMidiInstrument& first = *staff.GetMidiInstrument(0);
    first.SetMute(false);
    first.SetPort(2);
    first.SetChannel(5);
    first.SetFixedChannel(true);
    first.SetProgram(73);
    first.SetTranspose(-12);
    first.SetVolume(90);
    first.SetPan(20);
    staff.GetMidiInstrument(1)->SetSolo(false);
    staff.GetMidiInstrument(2)->SetSolo(true);
    TStaffVoice edited = staff.GetVoice(3);
    edited.channel = 11;
    edited.bHasPan = true;
    edited.pan = 99;
    staff.SetVoice(3, edited);

    StaffInstrumentDocument reopened;
    const std::unique_ptr<CScore> pSaved = test::LoadScoreBytes(test::SaveScoreBytes(*pPlayed), reopened);
    ASSERT_NE(pSaved, nullptr);
    const CStaff& saved = *pSaved->GetPart(0)->GetSystemManager()->GetStaff(0);
    const TStaffVoice& voice0 = saved.GetVoice(0);
    EXPECT_EQ(voice0.port, 2u);
    EXPECT_EQ(voice0.channel, 5);
    EXPECT_TRUE(voice0.bFixedChannel);
    EXPECT_EQ(voice0.program, 73);
    EXPECT_EQ(voice0.nTransposition, -12);
    EXPECT_TRUE(voice0.bHasVolume);
    EXPECT_EQ(voice0.volume, 90);
    EXPECT_TRUE(voice0.bHasPan);
    EXPECT_EQ(voice0.pan, 20);
    EXPECT_FALSE(voice0.bSolo);
    EXPECT_TRUE(voice0.bMute) << "unmuted, yet silent while another channel is solo";
    EXPECT_FALSE(saved.GetVoice(1).bSolo);
    EXPECT_TRUE(saved.GetVoice(2).bSolo);
    EXPECT_FALSE(saved.GetVoice(2).bMute);
    EXPECT_EQ(saved.GetVoice(3).channel, 11) << "a stored change reaches the playing instrument";
    EXPECT_EQ(saved.GetVoice(3).pan, 99);
    EXPECT_EQ(saved.GetMidiInstrument(3)->GetChannel(), 11);

    // Without the solo, the unmute is what is saved.
    staff.GetMidiInstrument(2)->SetSolo(false);
    StaffInstrumentDocument unsoloed;
    const std::unique_ptr<CScore> pUnsoloed = test::LoadScoreBytes(test::SaveScoreBytes(*pPlayed), unsoloed);
    ASSERT_NE(pUnsoloed, nullptr);
    EXPECT_FALSE(pUnsoloed->GetPart(0)->GetSystemManager()->GetStaff(0)->GetVoice(0).bMute);
}

// A program change made without undo (no transaction, or one that records nothing) reaches the
// voice's playing instrument, even one the mixer had given a program of its own: what plays and
// what is saved is the new program.
TEST_F(StaffTest, AnUnrecordedProgramChangeReachesThePlayingInstrument)
{
    StaffInstrumentDocument listed;
    CSystemManager& grid = *test::AddFixturePart(score, 1, 1)->GetSystemManager();
    CStaff& staff = *grid.GetStaff(0);
    const int nTemplateProgram = score.GetInstrumentTemplates().GetProgram(staff.GetInstrumentTemplate());
    CEditTransaction unrecorded(nullptr, score.GetIdCounter());
    ASSERT_FALSE(unrecorded.IsRecording());
    for (CEditTransaction* pTransaction : { static_cast<CEditTransaction*>(nullptr), &unrecorded }) {
        SCOPED_TRACE(pTransaction ? "unrecorded transaction" : "no transaction");
        CMidiInstrument* pVoice = staff.GetMidiInstrument(1, &listed);
        ASSERT_NE(pVoice, nullptr);
        pVoice->SetProgram(73);
        ASSERT_TRUE(pVoice->HasOwnProgram());
        const int nProgram = nTemplateProgram == 20 ? 21 : 20;
        staff.ChangeVoiceInstrument(pTransaction, 1, nProgram);
        EXPECT_EQ(pVoice->GetProgram(), nProgram);
        EXPECT_EQ(staff.GetLiveVoice(1).program, nProgram);
        EXPECT_EQ(staff.GetProgram(1), nProgram);
        EXPECT_EQ(staff.GetVoice(1).program, nProgram);
    }
    // The template's own program still means "follow the template".
    staff.ChangeVoiceInstrument(nullptr, 1, nTemplateProgram);
    EXPECT_TRUE(staff.UsesTemplateProgram(1));
    EXPECT_EQ(staff.GetProgram(1), nTemplateProgram);
    EXPECT_EQ(staff.GetProgram(4), -1);
}

TEST_F(StaffTest, AStaffReachesItsScoresTemplatesAndIdCounterOnlyInsideAScore)
{
    CStaff loose(7);
    EXPECT_EQ(loose.GetInstrumentTemplates(), nullptr);
    EXPECT_EQ(loose.GetIdCounter(), nullptr);
    CStaff& staff = *test::AddFixturePart(score, 1, 1)->GetSystemManager()->GetStaff(0);
    EXPECT_EQ(staff.GetInstrumentTemplates(), &score.GetInstrumentTemplates());
    EXPECT_EQ(staff.GetIdCounter(), score.GetIdCounter());
}

TEST_F(StaffTest, NeighbouringMeasuresEndInNullAndStrangersHaveNone)
{
    CSystemManager& manager = *test::AddFixturePart(score, 2, 3)->GetSystemManager();
    const CStaff& staff = *manager.GetStaff(0);
    CMeasure* pFirst = staff.GetMeasure(0);
    CMeasure* pMiddle = staff.GetMeasure(1);
    CMeasure* pLast = staff.GetMeasure(2);
    EXPECT_EQ(staff.GetNextMeasure(nullptr), pFirst);
    EXPECT_EQ(staff.GetPrevMeasure(nullptr), pFirst);
    EXPECT_EQ(staff.GetNextMeasure(pFirst), pMiddle);
    EXPECT_EQ(staff.GetNextMeasure(pMiddle), pLast);
    EXPECT_EQ(staff.GetNextMeasure(pLast), nullptr);
    EXPECT_EQ(staff.GetPrevMeasure(pLast), pMiddle);
    EXPECT_EQ(staff.GetPrevMeasure(pFirst), nullptr);
    const CMeasure* pOtherStaff = manager.GetStaff(1)->GetMeasure(1);
    EXPECT_EQ(staff.GetNextMeasure(pOtherStaff), nullptr);
    EXPECT_EQ(staff.GetPrevMeasure(pOtherStaff), nullptr);
}

TEST_F(StaffTest, ADrumSetStartsWithTheDefaultKeysOfEachLineCount)
{
    const CDrumSet drums;
    struct Case
    {
        int nLines;
        int k;
        int nKey;
    };
    // Row r serves r + 1 lines and uses positions 8 - 2r to 16 + 2r of the common sequence.
    for (const Case& c :
        { Case { 5, 0, 36 }, Case { 5, 24, 81 }, Case { 1, 8, 46 }, Case { 1, 16, 54 }, Case { 1, 7, 0 },
            Case { 1, 17, 0 }, Case { 3, 4, 35 }, Case { 3, 3, 0 }, Case { 6, 8, 46 }, Case { 0, 8, 0 } }) {
        EXPECT_EQ(drums.GetDrumKey(c.nLines, CDrumSet::FIRST_POSITION + c.k), c.nKey)
            << c.nLines << "/" << c.k;
    }
    EXPECT_EQ(drums.GetDrumKey(5, CDrumSet::FIRST_POSITION + 25), 0);
    EXPECT_EQ(drums.FindPosition(5, 38), CDrumSet::FIRST_POSITION + 6);
    EXPECT_EQ(drums.FindPosition(1, 38), -1);
}

} // namespace
} // namespace qm
