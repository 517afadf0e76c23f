// Whole score files: the save-load fixed point of a score built in code, the fields that depend on
// the format version (512 to 586), the files that are refused and how, safe saving, and damaged
// copies of the fixture (truncated and bit-flipped): an error or a whole grid, never a crash.
#include "framework/core/globals.h"
#include "framework/core/rangeworkers.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "framework/progress/progressinterface.h"
#include "midi/model/tests/midifixture.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/stemchunk.h"
#include "testappservices.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

// Records the message boxes instead of showing them: the score model must open none.
class ScoreFileTestApp : public test::CTestAppServices
{
public:
    ScoreFileTestApp()
        : test::CTestAppServices("ScoreFileTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT nType, UINT /*nIDPrompt*/) override
    {
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        types.push_back(nType);
        return IDOK;
    }
    std::vector<std::string> messages;
    std::vector<UINT> types;
};

// Records the problems the score reports to its document, as the user-interface document would
// show them.
class ScoreFileReportingDocument : public CStandaloneScoreDocument
{
public:
    void ReportFileProblem(UINT nMessageId, UINT nStyle) override
    {
        CString text;
        text.LoadString(nMessageId);
        messages.emplace_back(text.GetString());
        types.push_back(nStyle);
    }
    std::vector<std::string> messages;
    std::vector<UINT> types;
};

class ScoreFileTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override
    {
        EXPECT_TRUE(app.messages.empty()) << "the score model opened a message box";
        QLoggingCategory::setFilterRules(QString());
    }

    // Loads through the reader entry, with the message boxes recorded.
    bool LoadWithMessages(const std::vector<BYTE>& bytes, CScore& score, IScoreDocument& document)
    {
        CZAVReader reader("", nullptr);
        reader.LoadFromBytes(bytes.data(), int(bytes.size()));
        return score.Load(&document, reader);
    }

    ScoreFileTestApp app;
    CScoreObjectRegistry::CScopedOverride m_text { MakeZAVTag("text"), &test::CPlainPosChunk::Make,
        SCORE_ROLE_RECORD };
};

std::unique_ptr<CScore> LoadOrFail(const std::vector<BYTE>& bytes, IScoreDocument& document)
{
    auto pScore = test::LoadScoreBytes(bytes, document);
    EXPECT_NE(pScore, nullptr);
    return pScore;
}

TEST_F(ScoreFileTest, AFileReadBackAndSavedAgainKeepsItsBytes)
{
    CStandaloneScoreDocument documentA;
    auto pBuilt = test::MakeFixtureScore(documentA);
    std::string why;
    ASSERT_TRUE(test::ScoreGridsHold(*pBuilt, &why)) << why;
    CScoreObjectList builtObjects;
    pBuilt->CollectObjects(builtObjects);
    std::vector<DWORD> builtIds;
    for (const CScoreObject* pObject : builtObjects)
        builtIds.push_back(pObject->GetObjectId());
    const std::vector<BYTE> a = test::SaveScoreBytes(*pBuilt);
    // The file numbers the records; the score in memory keeps its own ids.
    for (std::size_t i = 0; i < builtObjects.size(); ++i)
        EXPECT_EQ(builtObjects[i]->GetObjectId(), builtIds[i]);

    // Read into a new document and into one that has drawn ids before: the same bytes again.
    for (DWORD counterBefore : { 0u, 5000u }) {
        CStandaloneScoreDocument documentB;
        documentB.GetObjectIdCounter() = counterBefore;
        auto pFromA = LoadOrFail(a, documentB);
        ASSERT_TRUE(pFromA);
        ASSERT_TRUE(test::ScoreGridsHold(*pFromA, &why)) << why;
        // Reading renews the ids in record order from the document's counter.
        EXPECT_EQ(pFromA->GetPart(0)->GetObjectId(), counterBefore + 1);
        EXPECT_EQ(pFromA->GetPart(0)->GetSystemManager()->GetStaff(0)->GetObjectId(), counterBefore + 2);
        EXPECT_EQ(test::SaveScoreBytes(*pFromA), a) << counterBefore;
    }
}

// A file numbers its objects by the order of their records, whatever ids they have in memory: a score
// whose ids are shifted or run backwards saves the bytes of the same score numbered in that order,
// and keeps its own ids. Scores of every kind of record and link: the fixture, files of spanners,
// pedals, tablature and MIDI chunks, and old files as imported.
TEST_F(ScoreFileTest, IdsThatDoNotFollowTheRecordsSaveAsIdsThatDo)
{
    std::vector<std::pair<QString, std::vector<BYTE>>> sources;
    {
        CStandaloneScoreDocument document;
        sources.emplace_back("fixture", test::SaveScoreBytes(*test::MakeFixtureScore(document)));
    }
    QStringList paths;
    for (const QString& folder : { QStringLiteral("../../fuzz/corpus/chunklist_fuzzer"),
             QStringLiteral("../scorefile/oldzav/tests/data") }) {
        const QDir dir(test::testDataPath(folder));
        for (const QString& name : dir.entryList({ "*.zav" }, QDir::Files, QDir::Name)) {
            if (!name.startsWith("damaged") && !name.contains("unterminated"))
                paths << dir.filePath(name);
        }
    }
    ASSERT_GT(paths.size(), 20);
    for (const QString& path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray data = file.readAll();
        sources.emplace_back(path, std::vector<BYTE>(data.begin(), data.end()));
    }
    for (const auto& [name, bytes] : sources) {
        SCOPED_TRACE(name.toStdString());
        CStandaloneScoreDocument document;
        CScore score;
        ASSERT_TRUE(LoadWithMessages(bytes, score, document));
        const std::vector<BYTE> inOrder = test::SaveScoreBytes(score);
        CScoreObjectList objects;
        score.CollectObjects(objects);
        std::vector<DWORD> loadedIds;
        for (const CScoreObject* pObject : objects)
            loadedIds.push_back(pObject->GetObjectId());
        for (const bool bBackwards : { false, true }) {
            std::vector<DWORD> ids;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                ids.push_back(bBackwards ? DWORD(objects.size() - i) : DWORD(70001 + i));
                objects[i]->SetObjectId(ids.back());
            }
            EXPECT_EQ(test::SaveScoreBytes(score), inOrder) << (bBackwards ? "backwards" : "shifted");
            for (std::size_t i = 0; i < objects.size(); ++i)
                ASSERT_EQ(objects[i]->GetObjectId(), ids[i]);
        }
        // Ids put back in record order after saves that had to change them, and then a save
        // whose records kept them: the same bytes each time.
        for (std::size_t i = 0; i < objects.size(); ++i)
            objects[i]->SetObjectId(loadedIds[i]);
        EXPECT_EQ(test::SaveScoreBytes(score), inOrder) << "put back";
        EXPECT_EQ(test::SaveScoreBytes(score), inOrder) << "saved again";
    }
}

// What the fixture holds comes back from its file.
TEST_F(ScoreFileTest, TheFixtureReadsBackFieldByField)
{
    CStandaloneScoreDocument built;
    auto pBuilt = test::MakeFixtureScore(built);
    CStandaloneScoreDocument document;
    auto pScore = LoadOrFail(test::SaveScoreBytes(*pBuilt), document);
    ASSERT_TRUE(pScore);
    CScore& score = *pScore;
    EXPECT_EQ(score.GetTitle(), CString("Fixture Sonata"));
    EXPECT_EQ(score.GetComposer(), CString("Anon."));
    EXPECT_TRUE((score.GetDefaultTempo() == CScore::TDefaultTempo { 3, 1, 72 }));
    EXPECT_EQ(score.GetDefaultQuarterTempo(), 216);
    EXPECT_EQ(score.GetParam(0), 1);
    EXPECT_EQ(score.GetMidiProgram(9), 0u);
    EXPECT_EQ(score.GetMidiBank(9), 128u);
    EXPECT_EQ(score.GetMidiProgram(8), 0xFFFFu);
    EXPECT_EQ(score.GetDrumPan(), 70);
    EXPECT_EQ(score.GetDrumVolume(), 90);
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetDrumPart(), score.GetPart(1));
    EXPECT_EQ(score.GetTextStyles().GetCount(), 6);
    EXPECT_EQ(score.GetInstrumentTemplates().GetCount(), 69);

    CPart& piano = *score.GetPart(0);
    EXPECT_EQ(piano.GetName(), CString("Piano"));
    EXPECT_EQ(piano.GetParam(0), 1);
    EXPECT_EQ(piano.GetParam(3), -4516);
    EXPECT_EQ(piano.GetPageImages().GetCount(), 2);
    CString path;
    int nPage = 0;
    ASSERT_TRUE(piano.GetImage(1, path, nPage));
    EXPECT_EQ(path, CString("scans/page1.tif"));
    EXPECT_EQ(nPage, 1);
    const CSystemManager& grid = *piano.GetSystemManager();
    ASSERT_EQ(grid.GetStaffCount(), 2);
    ASSERT_EQ(grid.GetSystemCount(), 8);
    EXPECT_EQ(grid.GetStaff(0)->GetName(), CString("Right hand"));
    EXPECT_EQ(grid.GetStaff(1)->GetShortName(), CString("L.H."));
    EXPECT_EQ(grid.GetStaff(0)->GetGroupFlags(), 0x307u);
    EXPECT_EQ(grid.GetStaff(1)->GetGroupFlags(), 0x507u);
    for (int b = 0; b < 8; ++b) {
        const CSystem* pSystem = grid.GetSystem(b);
        ASSERT_NE(pSystem->GetTimeSignature(), nullptr);
        int nNumerator = 0;
        int nDenominator = 0;
        pSystem->GetTimeSignature()->GetFraction(nNumerator, nDenominator);
        EXPECT_EQ(nNumerator, b < 4 ? 4 : 3) << b;
        EXPECT_EQ(pSystem->HasOwnTimeSignature(), b == 0 || b == 4) << b;
        EXPECT_EQ(pSystem->GetStartBarline()->GetBarNumber(), b + 1);
        // The key signature of the first bar is in force on the whole staff.
        ASSERT_NE(grid.GetStaff(0)->GetMeasure(b)->GetKeySignature(), nullptr);
        EXPECT_EQ(grid.GetStaff(0)->GetMeasure(b)->GetKeySignature()->GetMidiKey(), 2);
        EXPECT_TRUE(grid.GetStaff(0)->GetMeasure(b)->IsVisible());
    }
    EXPECT_EQ(grid.GetSystem(2)->GetWidth(), 15450);
    EXPECT_EQ(grid.GetSystem(0)->GetParam(1), 6705);
    EXPECT_EQ(grid.GetSystem(7)->GetParam(3), -4516);
    const CBarlineChunk* pRepeat = grid.GetSystem(3)->GetEndBarline();
    EXPECT_EQ(pRepeat->GetKind(), int(CBarlineChunk::KIND_END_REPEAT));
    EXPECT_EQ(pRepeat->GetRepeatCount(), 3);
    EXPECT_TRUE(grid.GetSystem(4)->MustStayOnLine());
    EXPECT_EQ(grid.GetSystem(3)->GetJoinedWidth(), 2 * CSystem::DEFAULT_WIDTH);
    const CBarlineChunk* pLast = grid.GetLastSystem()->GetEndBarline();
    EXPECT_EQ(pLast->GetKind(), int(CBarlineChunk::KIND_FINAL));
    ASSERT_EQ(pLast->GetJumps().size(), 1u);
    EXPECT_EQ(pLast->GetJumps().front()->GetKind(), 5);
    // The clef chain: bass from the first bar, treble from the middle of bar 6 on.
    const CStaff& left = *grid.GetStaff(1);
    EXPECT_EQ(left.GetMeasure(3)->GetStartClef()->GetKind(), int(CClefChunk::KIND_BASS));
    EXPECT_EQ(left.GetMeasure(5)->GetStartClef()->GetKind(), int(CClefChunk::KIND_BASS));
    EXPECT_EQ(left.GetMeasure(5)->GetEndClef()->GetKind(), int(CClefChunk::KIND_TREBLE));
    EXPECT_EQ(left.GetMeasure(6)->GetStartClef()->GetKind(), int(CClefChunk::KIND_TREBLE));

    const CStaff& voice = *score.GetPart(1)->GetSystemManager()->GetStaff(0);
    EXPECT_EQ(voice.GetName(), CString("Soprano"));
    // No own abbreviation: the instrument template's.
    EXPECT_EQ(voice.GetShortName(), CString("Sop"));
    EXPECT_EQ(voice.GetInstrumentTemplate(), 60);
    const TStaffVoice& midi = voice.GetVoice(0);
    EXPECT_EQ(midi.port, 1u);
    EXPECT_EQ(midi.channel, 3);
    EXPECT_EQ(midi.program, 53);
    EXPECT_TRUE(midi.bHasVolume);
    EXPECT_EQ(midi.volume, 100);
    EXPECT_FALSE(midi.bHasPan);
    EXPECT_TRUE(midi.bSolo);
    EXPECT_TRUE(voice.GetVoice(1) == TStaffVoice());
    EXPECT_EQ(voice.GetDrumSet().GetDrumKey(5, CDrumSet::FIRST_POSITION + 12), 81);
    EXPECT_TRUE(voice.GetMeasure(7)->IsRepeatLast());
}

// What the clef chain gives a staff: each measure's start and end clef, each event's clef and each
// note's pitch and alteration, in bar and chunk order.
std::vector<int> ClefChainState(const CStaff& staff)
{
    std::vector<int> state;
    for (int b = 0; b < staff.GetMeasureCount(); ++b) {
        const CMeasure* pMeasure = staff.GetMeasure(b);
        state.push_back(pMeasure->GetStartClef() ? pMeasure->GetStartClef()->GetKind() : -1);
        state.push_back(pMeasure->GetEndClef() ? pMeasure->GetEndClef()->GetKind() : -1);
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
            if (!pEvent)
                continue;
            state.push_back(pEvent->GetClef()->GetKind());
            const auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoice(0));
            for (const CNoteChunk* pNote : pStem ? pStem->GetNotes() : std::vector<CNoteChunk*>()) {
                state.push_back(pNote->GetMidiPitch());
                state.push_back(pNote->GetAlteration());
            }
        }
    }
    return state;
}

// A load derives the clefs, clef contexts and accidentals of every staff once, after every object
// is complete: the loaded staff stands as a fresh relink leaves it, and as the saved one stood.
// Parameters 0 and 1 hold 0 or 1, 2 and 3 any number, other indexes nothing. A part saved with only
// its marked content (none here) still lists every staff and bar column.
TEST_F(ScoreFileTest, APartsParametersAndTheIdsItsRecordLists)
{
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    CPart* pPart = test::AddFixturePart(score, 2, 3);
    const struct
    {
        int nIndex;
        int nValue;
        int nRead;
    } params[] = { { 0, 7, 1 }, { 1, -3, 1 }, { 1, 0, 0 }, { 2, -4516, -4516 }, { 3, 6705, 6705 },
        { 4, 9, 0 }, { -1, 9, 0 } };
    for (const auto& p : params) {
        pPart->SetParam(p.nIndex, p.nValue);
        EXPECT_EQ(pPart->GetParam(p.nIndex), p.nRead) << p.nIndex << " set to " << p.nValue;
    }

    CZAVWriter writer;
    pPart->Save(writer, true);
    CZAVReader reader("", nullptr);
    reader.ViewBytes(writer.GetData(), writer.GetLength());
    reader.SetVersion(ZAV_CURRENT_VERSION);
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    const auto* pRead = objects.empty() ? nullptr : dynamic_cast<const CPart*>(objects.front());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetLinkRow(CPart::ROW_STAVES).size(), 2u);
    EXPECT_EQ(pRead->GetLinkRow(CPart::ROW_SYSTEMS).size(), 3u);
    for (CScoreObject* pObject : objects)
        delete pObject;
}

TEST_F(ScoreFileTest, ALoadedStaffCarriesItsClefsAndAccidentalsAsAFreshRelinkGivesThem)
{
    CStandaloneScoreDocument built;
    auto pBuilt = std::make_unique<CScore>();
    pBuilt->SetOwner(&built);
    CPart* pPart = test::AddFixturePart(*pBuilt, 1, 3);
    CStaff& staff = *pPart->GetSystemManager()->GetStaff(0);
    const auto addClef = [&](int nBar, int nPosition, int nKind) {
        auto* pClef = new CClefChunk(test::FixtureNewId(*pBuilt), nKind);
        pClef->SetPositionDirect(nPosition);
        staff.GetMeasure(nBar)->AddChunk(pClef);
    };
    const auto addNote = [&](int nBar, int nPosition, int nAccidental) {
        auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(*pBuilt));
        pEvent->SetPositionDirect(nPosition);
        staff.GetMeasure(nBar)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(test::FixtureNewId(*pBuilt), 3, 0);
        pStem->SetVoiceDirect(0);
        pStem->AttachToVerticalEvent(pEvent);
        CNoteChunk* pNote = pStem->CreateNote(test::FixtureNewId(*pBuilt));
        pNote->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        if (nAccidental != 0)
            pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, nAccidental);
    };
    // Bass clef, a sharp and the same step after it; a change to treble inside bar 2, with a note
    // on each side; bar 3 under the carried treble clef.
    addClef(0, 0, CClefChunk::KIND_BASS);
    addNote(0, 4000, CNoteChunk::ACC_SHARP);
    addNote(0, 12000, 0);
    addNote(1, 8000, 0);
    addClef(1, 16384, CClefChunk::KIND_TREBLE);
    addNote(1, 20000, 0);
    addNote(2, 4000, 0);
    pPart->GetSystemManager()->RelinkAllStaves();
    test::SyncFixtureTrackNames(*pPart);

    CStandaloneScoreDocument document;
    auto pScore = LoadOrFail(test::SaveScoreBytes(*pBuilt), document);
    ASSERT_TRUE(pScore);
    CSystemManager& loaded = *pScore->GetPart(0)->GetSystemManager();
    const CStaff& loadedStaff = *loaded.GetStaff(0);
    const std::vector<int> afterLoad = ClefChainState(loadedStaff);
    loaded.RelinkAllStaves();
    EXPECT_EQ(ClefChainState(loadedStaff), afterLoad);
    // Per bar: start and end clef, then clef, pitch and alteration of each note. The sharp
    // carries to the same step later in its bar, not into the next; bass up to the change,
    // treble after it and in the next bar.
    const int bass = CClefChunk::KIND_BASS;
    const int treble = CClefChunk::KIND_TREBLE;
    const std::vector<int> expected { bass, bass, bass, 48, 1, bass, 48, 1, bass, treble, bass, 47, 0, treble,
        67, 0, treble, treble, treble, 67, 0 };
    EXPECT_EQ(afterLoad, expected);
}

TEST_F(ScoreFileTest, AFileOnDiskLoadsWithoutMessages)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/fixture.zav").toUtf8();
    CStandaloneScoreDocument built;
    auto pBuilt = test::MakeFixtureScore(built);
    ASSERT_TRUE(pBuilt->SaveToFile(path.constData()));
    CZAVReader reader(path.constData(), nullptr);
    ASSERT_TRUE(reader.LoadFile());
    ScoreFileReportingDocument document;
    CScore score;
    ASSERT_TRUE(score.Load(&document, reader));
    EXPECT_TRUE(document.messages.empty());
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(test::SaveScoreBytes(score).size(), test::SaveScoreBytes(*pBuilt).size());
}

// The layout of every spanner of the score: each segment's extent, and the stems' lengths, which
// a beam sets.
std::vector<int> SpannerGeometry(const CScore& score)
{
    std::vector<int> geometry;
    const CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    for (int r = 0; r < manager.GetStaffCount(); ++r) {
        for (const CLongChunkData* pSpanner : manager.GetStaff(r)->GetSpanners()) {
            std::vector<CLongChunk*> segments;
            pSpanner->CollectSegments(segments);
            for (const CLongChunk* pSegment : segments)
                geometry.insert(geometry.end(), { pSegment->GetFromX(), pSegment->GetToX() });
            if (const auto* pBeam = dynamic_cast<const CBeamChunkData*>(pSpanner))
                for (const CDurationChunk* pStem : pBeam->GetStems())
                    geometry.push_back(static_cast<const CStemChunk*>(pStem)->GetStemLength());
        }
    }
    return geometry;
}

// A load breaks the score into pages at once, and the breaking lays out the spanners at the
// bars' final widths: the load does not lay them out before, yet leaves none of them unlaid.
TEST_F(ScoreFileTest, ALoadedScoresSpannersAreLaidOutAtTheBarsWidthsOfItsPages)
{
    CStandaloneScoreDocument built;
    auto pBuilt = test::MakeLargeScore(built, 2, 24);
    CSystemManager& builtManager = *pBuilt->GetPart(0)->GetSystemManager();
    for (int r = 0; r < builtManager.GetStaffCount(); ++r)
        test::AddFixtureBeamGroups(*pBuilt, builtManager.GetStaff(r), 2, true);
    const std::vector<BYTE> bytes = test::SaveScoreBytes(*pBuilt);
    CStandaloneScoreDocument document;
    CScore score;
    ASSERT_TRUE(LoadWithMessages(bytes, score, document));
    ASSERT_GT(score.GetPart(0)->GetPageCount(), 0);
    const std::vector<int> loaded = SpannerGeometry(score);
    ASSERT_FALSE(loaded.empty());
    EXPECT_GT(*std::max_element(loaded.begin(), loaded.end()), 0) << "no spanner was laid out";
    const std::vector<BYTE> loadedBytes = test::SaveScoreBytes(score);
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    for (int r = 0; r < manager.GetStaffCount(); ++r)
        manager.GetStaff(r)->LayoutSpanners();
    EXPECT_EQ(SpannerGeometry(score), loaded);
    EXPECT_EQ(test::SaveScoreBytes(score), loadedBytes);
}

// A progress display that notes what it was asked to show and waits for the task, as the
// dialog does.
std::vector<std::string> g_shownProgressTexts;
void NoteProgressAndWait(CProgressState& state)
{
    g_shownProgressTexts.emplace_back(state.GetMessageText().GetString());
    while (!state.IsDone())
        std::this_thread::yield();
}

TEST_F(ScoreFileTest, AFileLoadsBehindAProgressDialogNamingIt)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/named.zav").toUtf8();
    CStandaloneScoreDocument built;
    ASSERT_TRUE(test::MakeFixtureScore(built)->SaveToFile(path.constData()));
    CZAVReader reader(path.constData(), nullptr);
    ASSERT_TRUE(reader.LoadFile());
    g_shownProgressTexts.clear();
    SetProgressDisplay(&NoteProgressAndWait);
    ScoreFileReportingDocument document;
    CScore score;
    const bool bLoaded = score.Load(&document, reader);
    SetProgressDisplay(nullptr);
    ASSERT_TRUE(bLoaded);
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(g_shownProgressTexts, (std::vector<std::string> { "Loading file\nnamed.zav\nplease wait..." }));
}

// While a file reads on the worker, the GUI thread shows the dialog and may play: the document's
// instruments are the GUI thread's until the reading ends, and take the file's drum mix then.
const CMidiInstrument* g_pWatchedPercussion = nullptr;
std::vector<int> g_pansSeenWhileReading;
void WatchPercussionUntilDone(CProgressState& state)
{
    while (!state.IsDone()) {
        g_pansSeenWhileReading.push_back(g_pWatchedPercussion->GetPan());
        std::this_thread::yield();
    }
}

TEST_F(ScoreFileTest, TheDocumentsInstrumentsAreLeftAloneUntilTheReadingEnds)
{
    CStandaloneScoreDocument source;
    const std::vector<BYTE> bytes = test::SaveScoreBytes(*test::MakeFixtureScore(source));
    test::CFakeMidiHost host;
    const CMidiInstrument* pPercussion = host.GetInstrumentList()->GetPercussionInstrument();
    const int nPanBefore = pPercussion->GetPan();
    ASSERT_NE(nPanBefore, 70);
    g_pWatchedPercussion = pPercussion;
    g_pansSeenWhileReading.clear();
    SetProgressDisplay(&WatchPercussionUntilDone);
    CZAVReader reader("", nullptr);
    reader.ViewBytes(bytes.data(), int(bytes.size()));
    CScore score;
    const bool bLoaded = score.Load(&host, reader);
    SetProgressDisplay(nullptr);
    ASSERT_TRUE(bLoaded);
    EXPECT_EQ(std::count(g_pansSeenWhileReading.begin(), g_pansSeenWhileReading.end(), nPanBefore),
        long(g_pansSeenWhileReading.size()));
    EXPECT_EQ(pPercussion->GetPan(), 70);
}

// A document that notes the threads that prepared it for an edit.
class EditWatchingDocument : public CStandaloneScoreDocument
{
public:
    void OnEditGroupBegins() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> TakeThreads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_threads, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

// A file read on the worker edits a score that is not the document's yet (an old file loses its
// useless clefs, an import builds its parts): the document is never prepared for an edit then.
TEST_F(ScoreFileTest, ReadingAFileNeverPreparesTheDocumentForAnEdit)
{
    QTemporaryDir dir;
    const QString xmlPath = dir.filePath("one-note.musicxml");
    QFile xml(xmlPath);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"><part-name>A"
              "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes>"
              "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G"
              "</sign><line>2</line></clef></attributes><note><pitch><step>C</step><octave>4</octave>"
              "</pitch><duration>4</duration><type>whole</type></note></measure></part></score-partwise>");
    xml.close();
    {
        EditWatchingDocument document;
        CScore score;
        ASSERT_TRUE(score.ImportMusicXml(&document, CString(xmlPath.toUtf8().constData())));
        EXPECT_EQ(score.GetPartCount(), 1);
        EXPECT_TRUE(document.TakeThreads().empty()) << "the import";
    }
    QFile oldFile(test::testDataPath("../scorefile/oldzav/tests/data/bars.zav"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldData = oldFile.readAll();
    EditWatchingDocument document;
    CScore score;
    CZAVReader reader("", nullptr);
    reader.ViewBytes(reinterpret_cast<const BYTE*>(oldData.constData()), oldData.size());
    ASSERT_TRUE(score.Load(&document, reader));
    EXPECT_GT(score.GetPartCount(), 0);
    EXPECT_TRUE(document.TakeThreads().empty()) << "an old file";
}

// A failed save reports the failure and leaves the previous file as it was.
TEST_F(ScoreFileTest, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/kept.zav";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous content");
    }
    ScoreFileReportingDocument document;
    auto pScore = test::MakeFixtureScore(document);
    // A staff record longer than the 16-bit record length can say.
    pScore->GetPart(0)->GetSystemManager()->GetStaff(0)->SetName(CString(std::string(70000, 'x').c_str()));
    EXPECT_FALSE(pScore->SaveToFile(path.toUtf8().constData()));
    ASSERT_EQ(document.messages.size(), 1u);
    EXPECT_EQ(document.messages[0], "Warning: File save failed\n");
    EXPECT_EQ(document.types[0] & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("previous content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "kept.zav" });

    // A folder that cannot be written to.
    pScore->GetPart(0)->GetSystemManager()->GetStaff(0)->SetName("short");
    EXPECT_FALSE(pScore->SaveToFile((dir.path() + "/missing/folder.zav").toUtf8().constData()));
    EXPECT_EQ(document.messages.size(), 2u);
}

TEST_F(ScoreFileTest, AScoreClonedForAnotherDocumentKeepsItsSettingsButNotItsPrograms)
{
    CStandaloneScoreDocument source;
    auto pSource = test::MakeFixtureScore(source);
    CStandaloneScoreDocument target;
    std::unique_ptr<CScore> pWhole = pSource->CloneForDocument(&target, nullptr);
    ASSERT_EQ(pWhole->GetPartCount(), 2);
    EXPECT_EQ(pWhole->GetDrumPart(), pWhole->GetPart(1));
    EXPECT_EQ(pWhole->GetTitle(), pSource->GetTitle());
    EXPECT_TRUE(pWhole->GetDefaultTempo() == pSource->GetDefaultTempo());
    EXPECT_EQ(pWhole->GetParam(0), 1);
    EXPECT_EQ(pWhole->GetMidiBank(9), 0xFFFFu);
    EXPECT_NE(pWhole->GetChangeCounter(), CScore().GetChangeCounter());
    EXPECT_TRUE(test::ScoreGridsHold(*pWhole));
    // The copy is laid out, ready to show.
    EXPECT_GT(pWhole->GetPageCount(), 0);
    EXPECT_EQ(
        pWhole->GetPageCount(), pWhole->GetPart(0)->GetPageCount() + pWhole->GetPart(1)->GetPageCount());
    // The clone's ids come from the target document.
    EXPECT_LE(pWhole->GetPart(1)->GetObjectId(), target.GetObjectIdCounter());

    std::unique_ptr<CScore> pPiano = pSource->CloneForDocument(&target, pSource->GetPart(0));
    ASSERT_EQ(pPiano->GetPartCount(), 1);
    EXPECT_EQ(pPiano->GetDrumPart(), nullptr);
    EXPECT_EQ(pPiano->GetPart(0)->GetName(), CString("Piano"));
}

// --- Refused files --------------------------------------------------------------------------------

std::vector<BYTE> FixtureBytes()
{
    CStandaloneScoreDocument document;
    auto pScore = test::MakeFixtureScore(document);
    return test::SaveScoreBytes(*pScore);
}

TEST_F(ScoreFileTest, HeadersAreCheckedBeforeAnythingIsRead)
{
    const std::vector<BYTE> good = FixtureBytes();
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool bLoads;
        const char* message; // null: none
    };
    std::vector<BYTE> emnf = good;
    std::memcpy(emnf.data(), "EMNF", 4);
    std::vector<BYTE> tooNew = good;
    tooNew[4] = 587 >> 8;
    tooNew[5] = 587 & 0xFF;
    std::vector<BYTE> unknown = good;
    std::memcpy(unknown.data(), "RIFF", 4);
    std::vector<BYTE> old = good;
    old[4] = 511 >> 8;
    old[5] = 511 & 0xFF;
    const Case cases[] = {
        { "EMNF is read like ZAV", emnf, true, nullptr },
        { "587 is too new", tooNew, false, "Incorrect file version" },
        { "an unknown tag is no score file", unknown, false, nullptr },
        { "a head cut short", std::vector<BYTE>(good.begin(), good.begin() + 5), false, "File corrupted" },
        // A record stream labelled 511 goes to the old-layout importer, which finds no old layout.
        { "511 goes to the old-layout importer", old, false, "File corrupted" },
    };
    for (const Case& c : cases) {
        ScoreFileReportingDocument document;
        CScore score;
        EXPECT_EQ(LoadWithMessages(c.bytes, score, document), c.bLoads) << c.name;
        if (c.message) {
            ASSERT_EQ(document.messages.size(), 1u) << c.name;
            EXPECT_EQ(document.messages[0], c.message) << c.name;
            EXPECT_EQ(document.types[0] & MB_ICONMASK, UINT(MB_ICONERROR)) << c.name;
        } else {
            EXPECT_TRUE(document.messages.empty()) << c.name;
        }
    }
}

// The reading advances its progress through all its steps and closes them, also when it stops
// at a damaged record: the caller's level is as it was.
TEST_F(ScoreFileTest, ReadingAFileAdvancesItsProgressToTheEndAndClosesItsSteps)
{
    const std::vector<BYTE> good = FixtureBytes();
    std::vector<BYTE> zeroRecord = good;
    const std::size_t nPart = std::size_t(ZAV_FILE_HEADER_SIZE + ((good[10] << 8) | good[11]));
    zeroRecord[nPart + 4] = 0;
    zeroRecord[nPart + 5] = 0;
    QFile oldFile(test::testDataPath("../scorefile/oldzav/tests/data/bars.zav"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly)) << oldFile.fileName().toStdString();
    const QByteArray oldData = oldFile.readAll();
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool bReads;
    };
    const Case cases[] = {
        { "a whole file", good, true },
        { "a file of the layout before records", std::vector<BYTE>(oldData.begin(), oldData.end()), true },
        { "a record of length 0", zeroRecord, false },
    };
    for (const Case& c : cases) {
        CZAVReader reader("", nullptr);
        reader.ViewBytes(c.bytes.data(), int(c.bytes.size()));
        const ZAVHeaderCheck check = reader.CheckHeader();
        ASSERT_TRUE(check == ZAVHeaderCheck::Records || check == ZAVHeaderCheck::OldLayout) << c.name;
        CProgressInterface progress;
        progress.BeginSteps(2);
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        const bool bRead = check == ZAVHeaderCheck::OldLayout ? score.ReadOldBody(reader, &progress)
                                                              : score.ReadBody(reader, &progress);
        EXPECT_EQ(bRead, c.bReads) << c.name;
        EXPECT_EQ(progress.GetLevelDepth(), 1u) << c.name;
        EXPECT_EQ(progress.GetStepCount(), 2) << c.name;
        // The loading's share is the first of the caller's two steps.
        if (c.bReads) {
            EXPECT_GT(score.GetPartCount(), 0) << c.name;
            EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.5) << c.name;
        } else {
            EXPECT_LT(progress.GetShownPosition(), 0.5) << c.name;
        }
    }
}

// A cancelled reading stops at its next step, the first here, with nothing of the file kept and
// the caller's level as it was.
TEST_F(ScoreFileTest, ACancelledReadingStopsAtItsNextStepKeepingNothing)
{
    QFile oldFile(test::testDataPath("../scorefile/oldzav/tests/data/bars.zav"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly)) << oldFile.fileName().toStdString();
    const QByteArray oldData = oldFile.readAll();
    const struct
    {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        { "a file of records", FixtureBytes() },
        { "a file of the layout before records", std::vector<BYTE>(oldData.begin(), oldData.end()) },
    };
    for (const auto& c : cases) {
        CZAVReader reader("", nullptr);
        reader.ViewBytes(c.bytes.data(), int(c.bytes.size()));
        const ZAVHeaderCheck check = reader.CheckHeader();
        CProgressInterface progress;
        progress.BeginSteps(2);
        progress.Cancel();
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        const bool bRead = check == ZAVHeaderCheck::OldLayout ? score.ReadOldBody(reader, &progress)
                                                              : score.ReadBody(reader, &progress);
        EXPECT_FALSE(bRead) << c.name;
        EXPECT_EQ(score.GetPartCount(), 0) << c.name;
        EXPECT_EQ(progress.GetLevelDepth(), 1u) << c.name;
        // One of the reading's eight steps, inside the first of the caller's two.
        EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 0.5 / 8) << c.name;
    }
}

// The dialog's Cancel pressed while the file reads.
void CancelAndWait(CProgressState& state)
{
    state.OnCancelRequested();
    while (!state.IsDone())
        std::this_thread::yield();
}

// A load the user cancels is no damaged file: nothing is reported, nothing of the file is kept,
// and the file itself is as it was.
TEST_F(ScoreFileTest, ALoadCancelledInItsDialogReportsNothingAndKeepsNothing)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/cancelled.zav").toUtf8();
    CStandaloneScoreDocument built;
    ASSERT_TRUE(test::MakeFixtureScore(built)->SaveToFile(path.constData()));
    QFile file(QString::fromUtf8(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    CZAVReader reader(path.constData(), nullptr);
    ASSERT_TRUE(reader.LoadFile());
    SetProgressDisplay(&CancelAndWait);
    ScoreFileReportingDocument document;
    CScore score;
    const bool bLoaded = score.Load(&document, reader);
    SetProgressDisplay(nullptr);
    EXPECT_FALSE(bLoaded);
    EXPECT_TRUE(document.messages.empty());
    EXPECT_EQ(score.GetPartCount(), 0);
    EXPECT_FALSE(score.GetLoadDamage().IsDamaged());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(ScoreFileTest, ARecordOfLengthZeroMakesTheWholeFileCorrupted)
{
    std::vector<BYTE> bytes = FixtureBytes();
    // The first record after the score record (the first part's) gets length 0.
    const int nScoreLength = (bytes[10] << 8) | bytes[11];
    const std::size_t nPart = std::size_t(ZAV_FILE_HEADER_SIZE + nScoreLength);
    ASSERT_EQ(std::string(bytes.begin() + long(nPart), bytes.begin() + long(nPart) + 4), "part");
    bytes[nPart + 4] = 0;
    bytes[nPart + 5] = 0;
    ScoreFileReportingDocument document;
    CScore score;
    EXPECT_FALSE(LoadWithMessages(bytes, score, document));
    ASSERT_EQ(document.messages.size(), 1u);
    EXPECT_EQ(document.messages[0], "File corrupted");
    EXPECT_EQ(score.GetPartCount(), 0);
}

// A staff record that names a measure no record has loses only that link: the loading goes on, the
// missing id is noted, and the staff gets the measure its bar column holds.
TEST_F(ScoreFileTest, AStaffNamingAMeasureNoRecordHasLoadsWithoutThatLink)
{
    CStandaloneScoreDocument owner;
    CScore whole;
    whole.SetOwner(&owner);
    test::AddFixturePart(whole, 1, 3);
    std::vector<BYTE> bytes = test::SaveScoreBytes(whole);
    // The staff record ends with its measure ids (count, then one id per bar) and an empty
    // spanner list.
    std::size_t nStaffEnd = 0;
    for (std::size_t nAt = ZAV_FILE_HEADER_SIZE; nAt + ZAV_RECORD_FRAME_SIZE <= bytes.size();) {
        const std::size_t nLength = std::size_t((bytes[nAt + 4] << 8) | bytes[nAt + 5]);
        ASSERT_GE(nLength, std::size_t(ZAV_RECORD_FRAME_SIZE));
        if (std::string(bytes.begin() + long(nAt), bytes.begin() + long(nAt) + 4) == "staf")
            nStaffEnd = nAt + nLength;
        nAt += nLength;
    }
    ASSERT_GT(nStaffEnd, 0u);
    ASSERT_EQ(bytes[nStaffEnd - 2], 0);
    ASSERT_EQ(bytes[nStaffEnd - 1], 0);
    const std::size_t nFirstId = nStaffEnd - 2 - 4 * 3;
    ASSERT_EQ(bytes[nFirstId - 2], 0); // the count of the ids: 3
    ASSERT_EQ(bytes[nFirstId - 1], 3);
    const std::size_t nSecondId = nFirstId + 4;
    const DWORD nMissing = 0x00ABCDEF;
    for (int i = 0; i < 4; ++i)
        bytes[nSecondId + std::size_t(i)] = BYTE(nMissing >> (24 - 8 * i));

    TScoreLoadDamage damage;
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore;
    {
        CScoreLoadDamageScope scope(damage);
        pScore = test::LoadScoreBytes(bytes, document);
    }
    ASSERT_NE(pScore, nullptr);
    EXPECT_EQ(damage.missingIds, std::vector<DWORD> { nMissing });
    ASSERT_EQ(pScore->GetPartCount(), 1);
    const CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    const CStaff& staff = *manager.GetStaff(0);
    ASSERT_EQ(staff.GetMeasureCount(), 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(staff.GetMeasure(b), manager.GetSystem(b)->GetMeasure(0)) << b;
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(*pScore, &reason)) << reason;
}

// A measure whose record is gone from its bar column and its staff is made again on loading: an
// empty measure with an id no loaded object has.
TEST_F(ScoreFileTest, AMeasureNoRecordHoldsIsMadeAgainEmptyWithAFreshId)
{
    CStandaloneScoreDocument owner;
    CScore whole;
    whole.SetOwner(&owner);
    test::AddFixturePart(whole, 1, 3);
    std::vector<BYTE> bytes = test::SaveScoreBytes(whole);
    // Renaming the second measure's record leaves the column and the staff naming an id no record
    // has; the renamed record belongs to nothing and drops out.
    int nMeasures = 0;
    DWORD nLost = 0;
    for (std::size_t nAt = ZAV_FILE_HEADER_SIZE; nAt + ZAV_RECORD_FRAME_SIZE <= bytes.size();) {
        const std::size_t nLength = std::size_t((bytes[nAt + 4] << 8) | bytes[nAt + 5]);
        ASSERT_GE(nLength, std::size_t(ZAV_RECORD_FRAME_SIZE));
        if (std::string(bytes.begin() + long(nAt), bytes.begin() + long(nAt) + 4) == "meas"
            && ++nMeasures == 2) {
            for (int i = 0; i < 4; ++i) {
                nLost = (nLost << 8) | bytes[nAt + 6 + std::size_t(i)];
                bytes[nAt + 6 + std::size_t(i)] = BYTE(0x7E);
            }
        }
        nAt += nLength;
    }
    ASSERT_EQ(nMeasures, 3);

    TScoreLoadDamage damage;
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore;
    {
        CScoreLoadDamageScope scope(damage);
        pScore = test::LoadScoreBytes(bytes, document);
    }
    ASSERT_NE(pScore, nullptr);
    ASSERT_EQ(pScore->GetPartCount(), 1);
    const CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    const CStaff& staff = *manager.GetStaff(0);
    ASSERT_EQ(staff.GetMeasureCount(), 3);
    const CMeasure* pMade = staff.GetMeasure(1);
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pMade, manager.GetSystem(1)->GetMeasure(0));
    EXPECT_EQ(pMade->GetStaff(), &staff);
    EXPECT_TRUE(pMade->GetChunks().empty());
    for (int b : { 0, 2 })
        EXPECT_NE(pMade->GetObjectId(), staff.GetMeasure(b)->GetObjectId()) << b;
    EXPECT_NE(pMade->GetObjectId(), 0x7E7E7E7Eu);
    EXPECT_FALSE(pMade->IsVisible()) << "hidden, as every newly attached measure";
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(*pScore, &reason)) << reason;
}

// A file of an empty score whose one part record has the given body, followed by more records.
std::vector<BYTE> OnePartFileBytes(CStandaloneScoreDocument& document, DWORD nPartId,
    const std::function<void(CZAVWriter&)>& writePartBody, const std::function<void(CZAVWriter&)>& writeMore)
{
    CScore empty;
    empty.SetOwner(&document);
    CZAVWriter header;
    empty.Save(header);
    std::vector<BYTE> bytes(header.GetData(), header.GetData() + header.GetLength());
    // One part id in the score record.
    bytes.insert(
        bytes.begin() + ZAV_FILE_HEADER_SIZE + ZAV_RECORD_FRAME_SIZE + 2, { 0, 0, 0, BYTE(nPartId) });
    bytes[ZAV_FILE_HEADER_SIZE + ZAV_RECORD_FRAME_SIZE + 1] = 1;
    const std::size_t nScoreLength = bytes.size() - ZAV_FILE_HEADER_SIZE;
    bytes[ZAV_FILE_HEADER_SIZE + 4] = BYTE(nScoreLength >> 8);
    bytes[ZAV_FILE_HEADER_SIZE + 5] = BYTE(nScoreLength);

    CZAVWriter records;
    records.BeginRecord(CPart::TAG, nPartId);
    records.WriteCString("", ZAV_ENCODING_NATIVE);
    records.Write(0, 1);
    records.Write(0, 1);
    records.Write(0, 4);
    records.Write(0, 4);
    writePartBody(records);
    records.EndRecord();
    writeMore(records);
    EXPECT_FALSE(records.HasError());
    bytes.insert(bytes.end(), records.GetData(), records.GetData() + records.GetLength());
    return bytes;
}

// A part that names 1,200 staves and 1,200 bar columns, all with records but without a single
// measure, would need 1.44 million new measures: such a file is damaged, not a score to complete.
TEST_F(ScoreFileTest, AGridFarLargerThanTheFileIsRefused)
{
    constexpr DWORD kCount = 1200;
    std::vector<DWORD> staves;
    std::vector<DWORD> columns;
    for (DWORD i = 0; i < kCount; ++i) {
        staves.push_back(100 + i);
        columns.push_back(100 + kCount + i);
    }
    ScoreFileReportingDocument document;
    const std::vector<BYTE> bytes = OnePartFileBytes(
        document, 1,
        [&](CZAVWriter& records) {
            CPageTemplateList().Write(records);
            records.WriteIntVector(staves);
            records.WriteIntVector(columns);
            CPageImageList().Write(records);
        },
        [&](CZAVWriter& records) {
            for (DWORD id : staves) {
                CStaff staff(id);
                staff.Write(records, false);
            }
            for (DWORD id : columns) {
                CSystem column(id, 0, 0);
                column.Write(records, false);
            }
        });
    CScore score;
    EXPECT_FALSE(LoadWithMessages(bytes, score, document));
    ASSERT_EQ(document.messages.size(), 1u);
    EXPECT_EQ(document.messages[0], "File corrupted");
    EXPECT_EQ(score.GetPartCount(), 0);
}

// The page count is checked against the record before any template is made; the damaged part record
// is dropped as every record whose body runs past its end.
TEST_F(ScoreFileTest, APartWithAPageTemplateCountFarBeyondItsRecordIsDropped)
{
    ScoreFileReportingDocument document;
    const std::vector<BYTE> bytes = OnePartFileBytes(
        document, 1,
        [](CZAVWriter& records) {
            // The list as written, its page count claiming 0x7FFFFFFF templates.
            CZAVWriter list;
            CPageTemplateList().Write(list);
            std::vector<BYTE> body(list.GetData(), list.GetData() + list.GetLength());
            const BYTE count[4] = { 0x7F, 0xFF, 0xFF, 0xFF };
            std::copy(count, count + 4, body.end() - 4);
            for (BYTE b : body)
                records.Write(b, 1);
            records.WriteIntVector({});
            records.WriteIntVector({});
            CPageImageList().Write(records);
        },
        [](CZAVWriter&) {});
    CScore score;
    EXPECT_TRUE(LoadWithMessages(bytes, score, document));
    EXPECT_TRUE(document.messages.empty());
    EXPECT_EQ(score.GetPartCount(), 0);
}

// --- Damaged copies ---------------------------------------------------------------------------------

// Loading damaged bytes gives no score or a whole one; a whole one saves, loads and saves again
// to the same bytes. What follows the first save depends on its bytes alone, and most damaged
// copies save as an earlier copy did: those already in `saved` are not loaded again.
void ExpectDamagedCopyIsHandled(
    const std::vector<BYTE>& bytes, const std::string& what, std::set<std::vector<BYTE>>& saved)
{
    CStandaloneScoreDocument first;
    auto pScore = test::LoadScoreBytes(bytes, first);
    if (!pScore)
        return;
    std::string why;
    ASSERT_TRUE(test::ScoreGridsHold(*pScore, &why)) << what << ": " << why;
    const std::vector<BYTE> x = test::SaveScoreBytes(*pScore);
    if (!saved.insert(x).second)
        return;
    CStandaloneScoreDocument second;
    auto pAgain = test::LoadScoreBytes(x, second);
    ASSERT_TRUE(pAgain) << what;
    ASSERT_TRUE(test::ScoreGridsHold(*pAgain, &why)) << what << ": " << why;
    const std::vector<BYTE> y = test::SaveScoreBytes(*pAgain);
    CStandaloneScoreDocument third;
    auto pThird = test::LoadScoreBytes(y, third);
    ASSERT_TRUE(pThird) << what;
    EXPECT_EQ(test::SaveScoreBytes(*pThird), y) << what;
}

TEST_F(ScoreFileTest, EveryTruncatedCopyOfTheFixtureIsAnErrorOrAWholeScore)
{
    const std::vector<BYTE> good = FixtureBytes();
    std::set<std::vector<BYTE>> saved;
    for (std::size_t n = 0; n < good.size(); n += 3) {
        ExpectDamagedCopyIsHandled(
            std::vector<BYTE>(good.begin(), good.begin() + long(n)), "cut at " + std::to_string(n), saved);
        if (HasFatalFailure())
            return;
    }
}

// A file cut short loads what it holds and counts what is missing, so that the user can be asked;
// a cut inside the score's head leaves every part it names missing.
TEST_F(ScoreFileTest, AFileCutShortLoadsWhatItHoldsAndCountsWhatIsMissing)
{
    CStandaloneScoreDocument owner;
    CScore whole;
    whole.SetOwner(&owner);
    owner.SetScore(&whole);
    std::vector<DWORD> partIds;
    for (int i = 0; i < 3; ++i)
        partIds.push_back(whole.AddNewPart()->GetObjectId());
    const std::vector<BYTE> good = test::SaveScoreBytes(whole);
    // The file header, the score record's frame, its part count and ids, and the title's encoding
    // byte: the head ends inside the title.
    const std::size_t nInHead = 6 + ZAV_RECORD_FRAME_SIZE + 2 + 4 * partIds.size() + 1;
    const struct
    {
        std::size_t nLength;
        bool bDamaged;
        bool bEveryPartMissing;
    } cases[] = {
        { good.size(), false, false },
        { nInHead, true, true },
        { good.size() / 2, true, false },
        { good.size() - 1, true, false },
    };
    for (const auto& c : cases) {
        CStandaloneScoreDocument document;
        CScore score;
        ASSERT_TRUE(LoadWithMessages(
            std::vector<BYTE>(good.begin(), good.begin() + long(c.nLength)), score, document))
            << c.nLength;
        const TScoreLoadDamage& damage = score.GetLoadDamage();
        EXPECT_EQ(damage.IsDamaged(), c.bDamaged) << c.nLength;
        if (c.bEveryPartMissing) {
            EXPECT_EQ(damage.missingIds, partIds) << c.nLength;
            EXPECT_EQ(score.GetPartCount(), 0);
        } else if (c.bDamaged) {
            EXPECT_FALSE(damage.missingIds.empty() && damage.nCutRecords == 0) << c.nLength;
        }
    }
}

// What a load of a file gives, to compare loads: whether it loaded, the damage it noted, the
// bytes the score then saves and the times it derived (not stored): per measure its length and
// timing error, and the start of each of its events.
struct TLoadOutcome
{
    bool bLoaded = false;
    std::size_t nCutRecords = 0;
    std::vector<DWORD> missingIds;
    std::vector<BYTE> saved;
    std::vector<long long> times;

    bool operator==(const TLoadOutcome& other) const
    {
        return bLoaded == other.bLoaded && nCutRecords == other.nCutRecords && missingIds == other.missingIds
            && saved == other.saved && times == other.times;
    }
};

std::vector<long long> DerivedTimes(const CScore& score)
{
    std::vector<long long> times;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager& manager = *score.GetPart(p)->GetSystemManager();
        for (int r = 0; r < manager.GetStaffCount(); ++r) {
            const CStaff& staff = *manager.GetStaff(r);
            for (int b = 0; b < staff.GetMeasureCount(); ++b) {
                const CMeasure* pMeasure = staff.GetMeasure(b);
                if (!pMeasure)
                    continue;
                times.push_back(pMeasure->GetActualLength());
                times.push_back(pMeasure->HasTimingError() ? 1 : 0);
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
                        times.push_back(pEvent->GetStartTime());
                }
            }
        }
    }
    return times;
}

TLoadOutcome LoadOutcome(const std::vector<BYTE>& bytes)
{
    TLoadOutcome outcome;
    TScoreLoadDamage damage;
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore;
    {
        CScoreLoadDamageScope scope(damage);
        pScore = test::LoadScoreBytes(bytes, document);
    }
    outcome.bLoaded = pScore != nullptr;
    outcome.nCutRecords = std::size_t(damage.nCutRecords);
    outcome.missingIds = damage.missingIds;
    if (pScore) {
        outcome.saved = test::SaveScoreBytes(*pScore);
        outcome.times = DerivedTimes(*pScore);
    }
    return outcome;
}

// The records of a file are read, and its columns timed, in ranges on several threads: whole or
// damaged, a file loads on any number of them as on one, to the same objects, the same damage,
// the same saved bytes and the same times.
TEST_F(ScoreFileTest, AFileReadOnSeveralThreadsLoadsAsOnOne)
{
    CStandaloneScoreDocument built;
    auto pBuilt = test::MakeLargeScore(built, 2, 32);
    CSystemManager& manager = *pBuilt->GetPart(0)->GetSystemManager();
    for (int r = 0; r < manager.GetStaffCount(); ++r)
        test::AddFixtureBeamGroups(*pBuilt, manager.GetStaff(r), 1, true);
    const std::vector<BYTE> good = test::SaveScoreBytes(*pBuilt);
    const auto flipped = [&good](std::size_t at) {
        std::vector<BYTE> bytes = good;
        bytes[at] ^= 0x10;
        return bytes;
    };
    // The frames of the records, to damage one in the file's second half (a range a worker reads).
    std::vector<std::size_t> frames;
    for (std::size_t at = ZAV_FILE_HEADER_SIZE; at + ZAV_RECORD_FRAME_SIZE <= good.size();
         at += std::size_t((good[at + 4] << 8) | good[at + 5]))
        frames.push_back(at);
    ASSERT_GT(frames.size(), 500u);
    const auto lengthened = [&good, &frames](std::size_t nFrame, int nBy) {
        std::size_t at = frames[nFrame];
        while (((good[at + 4] << 8) | good[at + 5]) < ZAV_RECORD_FRAME_SIZE + 8)
            at = frames[++nFrame];
        std::vector<BYTE> bytes = good;
        const int nLength = ((bytes[at + 4] << 8) | bytes[at + 5]) + nBy;
        bytes[at + 4] = BYTE(nLength >> 8);
        bytes[at + 5] = BYTE(nLength & 0xFF);
        return bytes;
    };
    std::vector<BYTE> zeroLength = good;
    zeroLength[frames[frames.size() * 4 / 5] + 4] = 0;
    zeroLength[frames[frames.size() * 4 / 5] + 5] = 0;
    const struct
    {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        { "whole", good },
        { "cut in its last third",
            std::vector<BYTE>(good.begin(), good.begin() + long(good.size() * 2 / 3)) },
        { "a flip in its middle", flipped(good.size() / 2) },
        { "a flip at a third", flipped(good.size() / 3) },
        { "a flip near its end", flipped(good.size() - 40) },
        { "a body cut short by its record's length", lengthened(frames.size() * 3 / 5, -4) },
        { "a record longer than its body", lengthened(frames.size() * 2 / 3, 3) },
        { "a record of length 0", zeroLength },
    };
    for (const auto& c : cases) {
        SetRangeWorkerLimit(1);
        const TLoadOutcome serial = LoadOutcome(c.bytes);
        for (const int nThreads : { 2, 3, 7 }) {
            SetRangeWorkerLimit(nThreads, 8);
            EXPECT_TRUE(LoadOutcome(c.bytes) == serial) << c.name << " on " << nThreads << " threads";
        }
    }
    SetRangeWorkerLimit(0);
    EXPECT_EQ(LoadOutcome(good).saved, good);
}

TEST_F(ScoreFileTest, BitFlippedCopiesOfTheFixtureAreAnErrorOrAWholeScore)
{
    const std::vector<BYTE> good = FixtureBytes();
    std::mt19937 random(20240517);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    std::set<std::vector<BYTE>> saved;
    for (int i = 0; i < 3000; ++i) {
        std::vector<BYTE> bytes = good;
        const int nFlips = 1 + i % 3;
        std::string what = "flips";
        for (int f = 0; f < nFlips; ++f) {
            const std::size_t at = position(random);
            const int nBit = bit(random);
            bytes[at] ^= BYTE(1 << nBit);
            what += " " + std::to_string(at) + ":" + std::to_string(nBit);
        }
        ExpectDamagedCopyIsHandled(bytes, what, saved);
        if (HasFatalFailure())
            return;
    }
}

// --- Format versions 512 to 586 ----------------------------------------------------------------------

// Writes a one-part file as the format version stored it: one staff of one bar, a clef and a text
// in the bar, a start repeat before it and an end repeat after it.
class COldFile
{
public:
    enum : DWORD {
        kPart = 20,
        kStaff = 21,
        kStart = 22,
        kSystem = 23,
        kMeasure = 24,
        kClef = 25,
        kText = 26,
        kTime = 27,
        kEnd = 28
    };

    explicit COldFile(int nVersion)
        : v(nVersion)
    {
    }

    std::vector<BYTE> Build() const
    {
        CByteBuilder file;
        file.Tag("ZAV ").U16(DWORD(v));
        Append(file, "scor", 0, ScoreBody());
        Append(file, "part", kPart, PartBody());
        Append(file, "staf", kStaff, StaffBody());
        Append(file, "brln", kStart, BarlineBody(CBarlineChunk::KIND_START_REPEAT, 0, kSystem, 2));
        Append(file, "syst", kSystem, SystemBody());
        Append(file, "meas", kMeasure, MeasureBody());
        CByteBuilder clef;
        clef.U32(kMeasure).U32(0).U8(CClefChunk::KIND_BASS).U8(0);
        if (v >= CClefChunk::TUNING_VERSION)
            clef.U8(0);
        Append(file, "clef", kClef, clef);
        CByteBuilder text;
        text.U32(kMeasure).U32(8192).U32(0x08800400);
        if (v >= CMeasureSimplePosChunk::HIDDEN_BYTE_VERSION)
            text.U8(1);
        Append(file, "text", kText, text);
        CByteBuilder time;
        time.U32(6).U32(8).U8(1).U8(0);
        Append(file, "tmsg", kTime, time);
        Append(file, "brln", kEnd, BarlineBody(CBarlineChunk::KIND_END_REPEAT, kSystem, 0, 3));
        return file.bytes;
    }

    int v;

private:
    static void Append(CByteBuilder& file, const char (&tag)[5], DWORD id, const CByteBuilder& body)
    {
        file.Frame(tag, int(body.bytes.size()) + ZAV_RECORD_FRAME_SIZE, id);
        file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    }

    // A string in the stored form of the version; latin1 is the text's ISO 8859-1 form, utf8 its
    // UTF-8 form.
    void Str(CByteBuilder& b, const std::string& latin1, const std::string& utf8) const
    {
        const std::string& bytes = v >= ZAV_ENCODED_STRINGS_VERSION ? utf8 : latin1;
        if (v >= ZAV_ENCODED_STRINGS_VERSION)
            b.U8(ZAV_ENCODING_NATIVE);
        b.U16(DWORD(bytes.size()));
        for (char c : bytes)
            b.U8(BYTE(c));
    }
    void Str(CByteBuilder& b, const std::string& ascii) const { Str(b, ascii, ascii); }

    void FixedStr(CByteBuilder& b, const std::string& latin1, const std::string& utf8, int nSize) const
    {
        std::string field = v >= ZAV_ENCODED_STRINGS_VERSION ? utf8 : latin1;
        field.resize(std::size_t(nSize), '\0');
        Str(b, field, field);
    }

    CByteBuilder ScoreBody() const
    {
        CByteBuilder b;
        b.U16(1).U32(kPart);
        Str(b, "S\xE9r\xE9nade", "S\xC3\xA9r\xC3\xA9nade");
        Str(b, "Anon.");
        b.U16(4).U8(0).U16(96);
        // Instrument templates: one percussion entry.
        b.U16(1).U16(0).U16(0x8000);
        FixedStr(b, "Fl\xFBte", "Fl\xC3\xBBte", 26);
        FixedStr(b, "Fl.", "Fl.", 12);
        b.U16(73).U16(0).U32(0);
        // Text styles: three.
        b.U32(3);
        for (const char* name : { "Default", "Lyric", " Title" }) {
            Str(b, name);
            b.U32(DWORD(-16)).U32(0).U32(0).U32(0).U32(400);
            for (int i = 0; i < 8; ++i)
                b.U8(0);
            Str(b, "Times New Roman");
            b.U32(0).U32(0);
        }
        // Document properties: the first bar is bar 7; a bool, a string and a command item; then
        // a hidden map with one hundredths value.
        b.U32(8242).U8('i');
        v >= 528 ? b.U32(7) : b.U8(7);
        b.U32(8321).U8('b').U8(0);
        b.U32(0x1234).U8('s');
        Str(b, "note");
        b.U32(30000);
        b.U32(0);
        b.U32(5).U8('d');
        v >= 528 ? b.U32(150) : b.U8(150);
        b.U32(0);
        if (v >= 581) {
            // An extra block in use: skipped whole.
            b.U8(1).U32(9).U32(3).U8(1).U8(2).U8(3).U32(2).U16(4).U16(5);
            b.U32(2).U8(0).U8(1).U32(0x11111111).U32(0x22222222);
            b.U32(1).U8(0);
        }
        // Drum track: one entry.
        b.U16(1).U32(0).U32(0x7FFFFFFF);
        Str(b, "Swing");
        if (v >= CScore::DRUM_PART_VERSION)
            b.U32(kPart);
        if (v < CDrumSet::FULL_MAP_VERSION) {
            for (int i = 0; i < CDrumSet::POSITION_COUNT; ++i)
                b.U8(42);
        }
        if (v >= CScore::PROGRAMS_VERSION) {
            b.U16(5).U16(1);
            for (int i = 1; i < CScore::CHANNEL_COUNT; ++i)
                b.U16(0xFFFF).U16(0xFFFF);
        }
        if (v >= CScore::DRUM_MIX_VERSION)
            b.U32(40).U32(110);
        if (v >= CScore::SCORE_FLAG_VERSION)
            b.U8(1);
        return b;
    }

    void PageTemplate(CByteBuilder& b) const
    {
        b.U32(77724).U32(100584);
        for (int i = 0; i < 4; ++i)
            v < 518 ? b.U16(4572) : b.U32(4572);
        b.U8(0).U8(0);
        Str(b, "T");
        b.U8(1);
        if (v >= 578)
            b.U32(10).U32(20).U32(30).U32(40);
        else if (v >= 518)
            b.U32(10).U32(20);
    }

    CByteBuilder PartBody() const
    {
        CByteBuilder b;
        Str(b, "P\xE4rt", "P\xC3\xA4rt");
        b.U8(1).U8(0);
        if (v >= CPart::PARAMS_2_3_VERSION)
            b.U32(11).U32(DWORD(-22));
        b.U16(1).U16(1).U16(0);
        for (int i = 0; i < 5; ++i) {
            if (i == 4)
                b.U32(1);
            PageTemplate(b);
        }
        b.U16(1).U32(kStaff).U16(1).U32(kSystem);
        b.U16(1);
        Str(b, "a.tif");
        b.U16(2);
        return b;
    }

    CByteBuilder StaffBody() const
    {
        CByteBuilder b;
        b.U32(kPart).U32(0);
        Str(b, "Viol\xEDn", "Viol\xC3\xADn");
        Str(b, "Vl.");
        b.U32(7).U32(0).U8(0);
        if (v >= CStaff::VOICES_VERSION) {
            for (int i = 0; i < 4; ++i) {
                b.U32(2).U8(5).U8(1).U32(100).U8(40);
                if (v >= CStaff::VOICE_PRESENCE_VERSION)
                    b.U8(1).U8(90);
                else if (v >= CStaff::VOICE_MIX_VERSION)
                    b.U8(90).U8(30);
                if (v >= CStaff::VOICE_MIX_VERSION)
                    b.U8(0).U8(1);
            }
        }
        if (v >= CDrumSet::FULL_MAP_VERSION) {
            for (int i = 0; i < CDrumSet::BYTE_COUNT; ++i)
                b.U8(35);
        }
        b.U16(1).U32(kMeasure).U16(0);
        return b;
    }

    CByteBuilder BarlineBody(int nKind, DWORD before, DWORD after, int nRepeat) const
    {
        CByteBuilder b;
        b.U32(DWORD(nKind)).U32(before).U32(after).U32(kPart).U16(0).U32(0).U8(0);
        if (v >= CBarlineChunk::REPEAT_COUNT_VERSION)
            b.U8(DWORD(nRepeat));
        b.U8(0).U8(0);
        return b;
    }

    CByteBuilder SystemBody() const
    {
        CByteBuilder b;
        b.U32(kPart).U32(kStart).U32(kEnd).U32(kTime).U32(0).U16(1).U32(kMeasure);
        b.U32(12000).U16(DWORD(-420)).U32(6705).U32(0).U32(DWORD(-4516)).U32(0).U8(1);
        return b;
    }

    CByteBuilder MeasureBody() const
    {
        CByteBuilder b;
        b.U32(kSystem).U32(kStaff).U32(0).U32(2286).U32(2286).U16(609);
        if (v >= CMeasure::PARAM_3_VERSION)
            b.U32(0x12345678);
        if (v >= CMeasure::LINES_VERSION)
            b.U32(0x8000).U32(5);
        if (v >= CMeasure::HIDDEN_LINES_VERSION)
            b.U32(2);
        b.U16(0xFFFF).U8(1).U8(0).U16(2).U32(kClef).U32(kText);
        return b;
    }
};

class ScoreFileVersionTest : public ScoreFileTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ScoreFileVersionTest, VersionGatedFieldsReadAsTheirVersionStoredThem)
{
    const int v = GetParam();
    CStandaloneScoreDocument document;
    auto pScore = test::LoadScoreBytes(COldFile(v).Build(), document);
    ASSERT_TRUE(pScore);
    CScore& score = *pScore;
    std::string why;
    ASSERT_TRUE(test::ScoreGridsHold(score, &why)) << why;
    // Strings: ISO 8859-1 before 583, encoded from 583 on; both read as UTF-8.
    EXPECT_EQ(score.GetTitle(), CString("S\xC3\xA9r\xC3\xA9nade"));
    EXPECT_EQ(score.GetInstrumentTemplateName(0, false), CString("Fl\xC3\xBBte"));
    // Score record.
    EXPECT_EQ(score.GetDrumPart(), v >= 513 ? score.GetPart(0) : nullptr);
    EXPECT_EQ(score.GetParam(0), v >= 516 ? 1 : 0);
    EXPECT_EQ(score.GetDrumPan(), v >= 525 ? 40 : 64);
    EXPECT_EQ(score.GetDrumVolume(), v >= 525 ? 110 : 100);
    EXPECT_EQ(score.GetMidiProgram(0), v >= 528 ? 5u : 0xFFFFu);
    EXPECT_EQ(score.GetMidiBank(0), v >= 528 ? 1u : 0xFFFFu);
    EXPECT_EQ(score.GetTextStyles().GetCount(), v <= 585 ? 6 : 3);
    EXPECT_EQ(score.GetDrumTrack().GetCount(), 1);
    // The document's properties, ints one byte wide before 528.
    EXPECT_EQ(document.GetPropertyInt(8242), 7);
    // Part record.
    ASSERT_EQ(score.GetPartCount(), 1);
    const CPart& part = *score.GetPart(0);
    EXPECT_EQ(part.GetName(), CString("P\xC3\xA4rt"));
    EXPECT_EQ(part.GetParam(2), v >= 523 ? 11 : 0);
    EXPECT_EQ(part.GetParam(3), v >= 523 ? -22 : 0);
    EXPECT_EQ(part.GetPageTemplates().GetPageCount(), 1);
    EXPECT_EQ(part.GetPageImages().GetCount(), 1);
    // Staff record.
    const CSystemManager& grid = *part.GetSystemManager();
    const CStaff& staff = *grid.GetStaff(0);
    EXPECT_EQ(staff.GetName(), CString("Viol\xC3\xADn"));
    const TStaffVoice& voice = staff.GetVoice(3);
    EXPECT_EQ(voice.port, v >= 521 ? 2u : 0u);
    EXPECT_EQ(voice.program, v >= 521 ? 40 : 255);
    EXPECT_EQ(voice.bHasVolume, v >= 527);
    EXPECT_EQ(voice.bHasVolume ? int(voice.volume) : -1, v >= 527 ? 90 : -1);
    EXPECT_EQ(voice.bHasPan, v >= 527 && v < 530);
    EXPECT_EQ(voice.bHasPan ? int(voice.pan) : -1, v >= 527 && v < 530 ? 30 : -1);
    EXPECT_EQ(voice.bSolo, v >= 527);
    // Before 576 the staff takes the score's five-line row; the other rows keep their defaults.
    EXPECT_EQ(staff.GetDrumSet().GetDrumKey(5, CDrumSet::FIRST_POSITION), v >= 576 ? 35 : 42);
    EXPECT_EQ(staff.GetDrumSet().GetDrumKey(1, CDrumSet::FIRST_POSITION + 8), v >= 576 ? 35 : 46);
    // Bar column, barlines, measure and its chunks.
    const CSystem& column = *grid.GetSystem(0);
    EXPECT_EQ(column.GetWidth(), 12000);
    EXPECT_EQ(column.GetParam(0), -420);
    EXPECT_EQ(column.GetParam(3), -4516);
    EXPECT_EQ(column.GetStartBarline()->GetKind(), int(CBarlineChunk::KIND_START_REPEAT));
    EXPECT_EQ(column.GetStartBarline()->GetBarNumber(), 7);
    EXPECT_EQ(column.GetEndBarline()->GetRepeatCount(), v >= 518 ? 3 : 2);
    EXPECT_EQ(column.GetTimeSignature()->GetBarLength(), 129024);
    const CMeasure& measure = *column.GetMeasure(0);
    EXPECT_EQ(DWORD(measure.GetParam(CMeasure::PARAM_3)), v >= 518 ? 0x12345678u : 0x087FF900u);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_HIDDEN_LINES), v >= 580 ? 2 : 0);
    // The clef and the text, and the track name the load gives the staff.
    ASSERT_EQ(measure.GetChunks().size(), 3u);
    EXPECT_EQ(measure.GetStartClef()->GetKind(), int(CClefChunk::KIND_BASS));
    ASSERT_NE(measure.GetFirstChunk(MakeZAVTag("text")), nullptr);
    EXPECT_EQ(measure.GetFirstChunk(MakeZAVTag("text"))->IsHidden(), v >= 582);
    ASSERT_NE(staff.FindTrackNameChunk(), nullptr);
    EXPECT_EQ(staff.FindTrackNameChunk()->GetMeasure(), &measure);
    EXPECT_EQ(staff.FindTrackNameChunk()->GetText(), staff.GetName());

    // Saved as the current version, the file keeps what was read and is a fixed point.
    const std::vector<BYTE> saved = test::SaveScoreBytes(score);
    CStandaloneScoreDocument again;
    auto pAgain = test::LoadScoreBytes(saved, again);
    ASSERT_TRUE(pAgain);
    EXPECT_EQ(again.GetPropertyInt(8242), 7);
    EXPECT_EQ(pAgain->GetTextStyles(), score.GetTextStyles());
    EXPECT_EQ(pAgain->GetPart(0)->GetSystemManager()->GetStaff(0)->GetVoice(3), voice);
    EXPECT_EQ(pAgain->GetPart(0)->GetPageTemplates(), part.GetPageTemplates());
    const std::vector<BYTE> savedAgain = test::SaveScoreBytes(*pAgain);
    CStandaloneScoreDocument third;
    auto pThird = test::LoadScoreBytes(savedAgain, third);
    ASSERT_TRUE(pThird);
    EXPECT_EQ(test::SaveScoreBytes(*pThird), savedAgain);
}

INSTANTIATE_TEST_SUITE_P(Versions, ScoreFileVersionTest,
    ::testing::Values(512, 513, 515, 516, 517, 518, 520, 521, 522, 523, 524, 525, 526, 527, 528, 529, 530,
        575, 576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586),
    [](const ::testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); });

} // namespace
} // namespace qm
