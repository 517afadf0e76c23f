/*
 * Tests of the path from the system-template table to a finished score, in three stages. The table
 * is parsed and copied into a layout and settings, the generated template files are checked byte
 * by byte and record by record, and scores are built or extended from settings. CNewScoreFixture
 * serves the last stage by holding a document, score, undo stack and transaction wired to one
 * another. Saved bytes stand in for score equality there: a test saves, edits, undoes and
 * compares, so a state that reaches the file and is not restored shows up as a difference.
 */
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "layout/pagetemplate.h"
#include "layout/pagetemplatelist.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/textchunk.h"
#include "scoresetup/newscoresettings.h"
#include "scoresetup/stafftemplatebuilder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Reads one shipped file out of the Qt resources, which have to be set up before the path can be
// opened. A file that will not open gives an empty vector instead of a failure here, so the caller
// has to assert that the result is not empty.
std::vector<BYTE> NewScoreResourceBytes(const CString& strPath)
{
    EnsureScoreSetupResources();
    QFile file(strPath.ToQString());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

TEST(SystemTemplateListTest, TheShippedTableHoldsTheEighteenScoreTypes)
{
    // A default-constructed list already holds the shipped table, with no call to Parse.
    const CSystemTemplateList templates;
    ASSERT_EQ(templates.GetCount(), 18);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_SOLO_PART"), 0);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_DRUM"), 16);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_CUSTOM"), 17);
    // Names match as a whole: this one is a prefix of the others and is still not found.
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM"), -1);
    const TSystemTemplate& piano = *templates.Get(1);
    EXPECT_EQ(piano.file, "Piano.tpl");
    EXPECT_EQ(piano.systemsLetter, 4);
    EXPECT_EQ(piano.systemsA4, 5);
    EXPECT_EQ(piano.staves[1].bracketFlags, 0x0505);
    EXPECT_EQ(piano.staves[1].clef, 2);
    EXPECT_TRUE(templates.Get(5)->isTablature);
    EXPECT_TRUE(templates.Get(16)->isPercussion);
    EXPECT_FALSE(templates.Get(16)->isTablature);
    const TSystemTemplate& orchestra = *templates.Get(15);
    EXPECT_EQ(orchestra.staffCount, 16);
    EXPECT_EQ(orchestra.staves[9].bracketFlags, 0x0331);
    EXPECT_EQ(orchestra.staves[3].keySignature, 1);
}

TEST(SystemTemplateListTest, ParsingClampsTheCountAndReadsFlagsByTheirDigits)
{
    // The header asks for 25 records and the text supplies 22, so both exceed the limit of 20 and
    // neither can be what stops the list. Index 19 is then the last entry kept, and its lower-case
    // 0x00a7 reads as 0xA7.
    QByteArray text = "25\n";
    for (int i = 0; i < 22; ++i)
        text += "IDR_X" + QByteArray::number(i) + " x.tpl 1 1 1 4 - -\n\t\t40 40 0 300 300 0x00a7 1 0\n";
    CSystemTemplateList templates;
    templates.Parse(text);
    EXPECT_EQ(templates.GetCount(), 20);
    EXPECT_EQ(templates.Get(19)->staves[0].bracketFlags, 0xA7);

    // A second Parse replaces the first result, taking the list from 20 entries to 1. In record A
    // the third number, 2, is the staff count, and two groups of eight fields follow, ending in
    // flags, clef and key. Record B announces one staff but the text ends before it, so B is
    // dropped whole. The flags word needs four digits after 0x: 0x07 is too short and gives 0,
    // while 0x0G03 has its G read as 0 and gives 0x0003.
    templates.Parse("2 A a.tpl 1 1 2 4 T P 1 1 0 1 1 0x07 1 0 1 1 0 1 1 0x0G03 2 -3 B b.tpl 1 1 1 4 - -");
    ASSERT_EQ(templates.GetCount(), 1) << "a record cut short ends the list";
    const TSystemTemplate& a = *templates.Get(0);
    EXPECT_TRUE(a.isTablature && a.isPercussion);
    EXPECT_EQ(a.staves[0].bracketFlags, 0) << "four characters";
    EXPECT_EQ(a.staves[1].bracketFlags, 0x0003) << "a bad digit counts as 0";
    EXPECT_EQ(a.staves[1].keySignature, -3);

    templates.Parse("0");
    EXPECT_EQ(templates.GetCount(), 0);
    TNewScoreLayout layout;
    // Index 0 lies outside an empty table, and the fill reports that by returning 0.
    EXPECT_EQ(FillStaffListFromTemplate(layout, templates, 0, 0), 0);
}

TEST(SystemTemplateListTest, TheLayoutTakesThePageKindsColumnsAndFreshEntriesBeyond)
{
    const CSystemTemplateList templates;
    TNewScoreLayout layout;
    // A leftover value beyond the piano's two staves. The fill must put it back to the default
    // clef 1, or a staff from an earlier choice would survive in the list.
    layout.staves[5].clef = 9;
    // The last argument chooses the page column: 1 takes the piano's 5 systems for A4, where 0
    // would take the 4 for letter.
    ASSERT_EQ(FillStaffListFromTemplate(layout, templates, 1, 1), 1);
    EXPECT_EQ(layout.systems, 5);
    EXPECT_EQ(layout.staffCount, 2);
    EXPECT_EQ(layout.staves[1].spacing, 392);
    EXPECT_EQ(layout.staves[1].instrumentIndex, 1);
    EXPECT_EQ(layout.staves[5].clef, 1);
    EXPECT_EQ(layout.staves[5].spacing, 200);
    CNewScoreSettings settings;
    ApplySystemTemplate(settings, layout, templates, 0, 0);
    EXPECT_EQ(settings.systems, 8);
    EXPECT_EQ(settings.stavesPerSystem, 1);
    EXPECT_EQ(settings.measuresPerSystem, 4);
    EXPECT_EQ(settings.staffSpacing, 490);
    EXPECT_EQ(settings.systemSpacing, 490);
    EXPECT_EQ(settings.lineSpacing, 47);
}

// The committed templates are what the generator makes, each loads as one part and saves back as
// it loaded.
TEST(StaffTemplateTest, TheShippedFilesAreWhatTheGeneratorMakesAndLoad)
{
    const CSystemTemplateList templates;
    int nFiles = 0;
    for (int i = 0; i < templates.GetCount(); ++i) {
        const std::vector<BYTE> generated = BuildStaffTemplateFile(templates, i);
        // The custom entry has a row in the table but no file, so the generator must return
        // nothing for it. The other 17 of the 18 entries are counted, which keeps the loop from
        // passing by skipping too much.
        if (templates.Get(i)->file == "custom") {
            EXPECT_TRUE(generated.empty());
            continue;
        }
        ++nFiles;
        SCOPED_TRACE(templates.Get(i)->file.GetString());
        const std::vector<BYTE> shipped
            = NewScoreResourceBytes(CString(CSystemTemplateList::TEMPLATE_FOLDER) + templates.Get(i)->file);
        ASSERT_FALSE(shipped.empty());
        EXPECT_EQ(generated, shipped) << "run the stafftemplates tool on resources/templates";
        // A new document for each template gives every load its own id counter, so ids from one
        // file cannot affect the next.
        CStandaloneScoreDocument document;
        auto pScore = LoadScoreBytes(shipped, document);
        ASSERT_NE(pScore, nullptr);
        ASSERT_EQ(pScore->GetPartCount(), 1);
        EXPECT_EQ(pScore->GetDrumPart(), nullptr);
        // Every channel's program and bank are unset, the drum template's too; with no drum part,
        // pan and volume keep their defaults.
        for (int nChannel = 0; nChannel < 32; ++nChannel) {
            EXPECT_EQ(pScore->GetMidiProgram(nChannel), CScore::UNSET_PROGRAM) << nChannel;
            EXPECT_EQ(pScore->GetMidiBank(nChannel), CScore::UNSET_PROGRAM) << nChannel;
        }
        EXPECT_EQ(pScore->GetDrumPan(), 64);
        EXPECT_EQ(pScore->GetDrumVolume(), 100);
        const CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        EXPECT_EQ(manager.GetStaffCount(), templates.Get(i)->staffCount);
        // A CSystem here is one bar column, not one line of music. The solo template has 8 lines
        // of 4 bars on letter paper and therefore 32 systems.
        EXPECT_EQ(
            manager.GetSystemCount(), templates.Get(i)->systemsLetter * templates.Get(i)->measuresPerSystem);
        EXPECT_FALSE(pScore->GetPart(0)->HasImages());
        // Saved again under the ids it loaded with, then loaded and saved once more: unchanged.
        const std::vector<BYTE> once = SaveScoreBytes(*pScore);
        CStandaloneScoreDocument again;
        auto pAgain = LoadScoreBytes(once, again);
        ASSERT_NE(pAgain, nullptr);
        // The comparison is between two saves, not with the shipped bytes, because loading can
        // close gaps in the file's numbering.
        EXPECT_EQ(SaveScoreBytes(*pAgain), once);
    }
    EXPECT_EQ(nFiles, 17);
}

// Reads a layout parameter of one bar column in the first part. The bar index counts from 0
// through the whole part, not within a line, and must be in range.
int TemplateBarParam(const CScore& score, int nBar, int nParam)
{
    return score.GetPart(0)->GetSystemManager()->GetSystem(nBar)->GetParam(nParam);
}

TEST(StaffTemplateTest, TheSoloAndPianoTemplatesHoldTheDocumentedFirstBars)
{
    const CSystemTemplateList templates;
    CStandaloneScoreDocument document;
    // The part is the first record after the score and carries id 6, so the counter is set to 5
    // before loading.
    document.GetObjectIdCounter() = 5;
    auto pSolo = LoadScoreBytes(BuildStaffTemplateFile(templates, 0), document);
    ASSERT_NE(pSolo, nullptr);
    // Loading after id 5 keeps the file's numbering where it has no gaps.
    const CSystemManager& solo = *pSolo->GetPart(0)->GetSystemManager();
    const CSystem& first = *solo.GetSystem(0);
    EXPECT_EQ(first.GetWidth(), 15450);
    EXPECT_EQ(solo.GetSystem(1)->GetWidth(), 14596);
    EXPECT_EQ(first.GetParam(1), 6705);
    EXPECT_EQ(first.GetParam(3), -4516);
    EXPECT_EQ(TemplateBarParam(*pSolo, 1, 1), 0);
    // These are pointers, so the second bar must return the very object the first one does, not an
    // equal copy.
    EXPECT_EQ(first.GetTimeSignature(), solo.GetSystem(1)->GetTimeSignature());
    const CMeasure& soloMeasure = *first.GetMeasure(0);
    EXPECT_EQ(soloMeasure.GetLineCount(), 5);
    ASSERT_NE(soloMeasure.GetClefAt(0), nullptr);

    CStandaloneScoreDocument pianoDocument;
    auto pPiano = LoadScoreBytes(BuildStaffTemplateFile(templates, 1), pianoDocument);
    ASSERT_NE(pPiano, nullptr);
    const CSystemManager& piano = *pPiano->GetPart(0)->GetSystemManager();
    EXPECT_EQ(piano.GetStaff(0)->GetGroupFlags(), 0x303u);
    EXPECT_EQ(piano.GetStaff(1)->GetGroupFlags(), 0x505u);
    EXPECT_EQ(piano.GetStaff(1)->GetVoice(3).channel, 7);
    EXPECT_EQ(piano.GetStaff(0)->GetVoice(0).port, 1u);
    EXPECT_EQ(TemplateBarParam(*pPiano, 0, 4), 6675);
    EXPECT_EQ(piano.GetStaff(1)->GetMeasure(0)->GetClefAt(0)->GetKind(), CClefChunk::KIND_BASS);
    ASSERT_NE(piano.GetStaff(0)->GetMeasure(0)->GetKeySignature(), nullptr);
    // Clef, key and pan are stored at the start of the staff only, which leaves the second measure
    // without chunks.
    EXPECT_EQ(piano.GetStaff(0)->GetMeasure(1)->GetChunks().size(), 0u);
    // Each staff's first measure starts with its track name, then its clef and, panned right for
    // the upper staff and left for the lower, a pan controller for each voice.
    for (int nStaff = 0; nStaff < 2; ++nStaff) {
        const CStaff& staff = *piano.GetStaff(nStaff);
        const std::vector<CMeasureChunk*> chunks = staff.GetMeasure(0)->GetChunks();
        // Six is the name, the clef and four pan controllers. The key signature is absent from
        // this list although the measure has one; it is reached through GetKeySignature.
        ASSERT_EQ(chunks.size(), 6u);
        EXPECT_EQ(chunks[0], staff.FindTrackNameChunk());
        EXPECT_EQ(staff.FindTrackNameChunk()->GetText(), staff.GetName());
        EXPECT_EQ(chunks[1]->GetTag(), CClefChunk::TAG);
        for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice) {
            auto* pPan = dynamic_cast<CControlEvChunk*>(chunks[std::size_t(2 + nVoice)]);
            ASSERT_NE(pPan, nullptr);
            EXPECT_EQ(pPan->GetEventVoice(0), nVoice);
            EXPECT_EQ(pPan->GetController(0), 10);
            // Controller 10 is pan in MIDI, with 64 as the centre. The staves sit 50 to either
            // side, at 114 and 14, and the factor 128 puts the seven-bit value in the upper half
            // of a fourteen-bit one, so 114 is stored as 14592 and 14 as 1792.
            EXPECT_EQ(pPan->GetEventValue(0), (nStaff == 0 ? 114 : 14) * 128);
        }
    }
}

// The documented ids of the first bars, read from the files' records.
TEST(StaffTemplateTest, TheFilesNumberTheirRecordsAsDocumented)
{
    const CSystemTemplateList templates;
    // Lists the tag and id of the first nCount records in file order, without building a score.
    // The walk starts after a six-byte file header. Each record opens with a four-character tag, a
    // two-byte length and a four-byte id, both numbers with the high byte first. The length
    // includes these ten bytes, so adding it to the offset lands on the next tag.
    const auto recordIds = [](const std::vector<BYTE>& bytes, std::size_t nCount) {
        CZAVReader reader("", nullptr);
        reader.LoadFromBytes(bytes.data(), int(bytes.size()));
        std::vector<std::pair<std::string, DWORD>> records;
        int nAt = 6;
        while (nAt + 10 <= int(bytes.size()) && records.size() < nCount) {
            const std::string tag(reinterpret_cast<const char*>(&bytes[std::size_t(nAt)]), 4);
            // Length bytes 0x01 and 0x2C, for example, give 256 + 44 = 300.
            const int nLength = bytes[std::size_t(nAt + 4)] << 8 | bytes[std::size_t(nAt + 5)];
            DWORD id = 0;
            for (int i = 6; i < 10; ++i)
                id = id << 8 | bytes[std::size_t(nAt + i)];
            records.emplace_back(tag, id);
            nAt += nLength;
        }
        return records;
    };
    const std::vector<std::pair<std::string, DWORD>> expectedSolo = { { "scor", 0 }, { "part", 6 },
        { "staf", 7 }, { "brln", 8 }, { "syst", 9 }, { "meas", 10 }, { "meta", 11 }, { "clef", 12 },
        { "kysg", 13 }, { "tmsg", 14 }, { "brln", 15 }, { "syst", 16 } };
    // A file with too few records gives a shorter list, which also fails the comparison. Bar two
    // starts at id 15, straight after the time signature's 14.
    EXPECT_EQ(recordIds(BuildStaffTemplateFile(templates, 0), expectedSolo.size()), expectedSolo);
    // The piano's first measure: its track name, the clef, a pan controller per voice, the key.
    const std::vector<std::pair<std::string, DWORD>> expectedPiano = { { "scor", 0 }, { "part", 6 },
        { "staf", 11 }, { "staf", 12 }, { "brln", 13 }, { "syst", 14 }, { "meas", 15 }, { "meta", 16 },
        { "clef", 17 }, { "ctrl", 18 }, { "ctrl", 19 }, { "ctrl", 20 }, { "ctrl", 21 }, { "kysg", 22 },
        { "meas", 23 }, { "meta", 24 }, { "clef", 25 }, { "ctrl", 26 } };
    // Numbering has gaps that must be kept: the piano's staves start at 11 although its part is 6,
    // where the solo staff follows its part at 7. All of the upper staff's first measure, 15 to
    // 22, comes before the lower staff's at 23.
    EXPECT_EQ(recordIds(BuildStaffTemplateFile(templates, 1), expectedPiano.size()), expectedPiano);
}

// --- New scores ------------------------------------------------------------------------------------

struct CNewScoreFixture
{
    // The order of these members matters. The stack and the transaction take the addresses of
    // members declared above them, and destruction runs in reverse, so both are gone before the
    // score and the document they point to.
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    CSystemTemplateList templates;
    CNewScoreSettings settings;
    TNewScoreLayout layout;

    CNewScoreFixture() { document.SetScore(&score); }
    ~CNewScoreFixture()
    {
        // The undo operations are deleted while the score and document still exist. The document
        // then lets go of the score, which is destroyed first and would otherwise leave it with a
        // dangling pointer.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // Builds the score from whatever the test has put in settings and layout, with default page
    // templates. No transaction is passed in, which is why the tests expect an empty undo stack
    // afterwards.
    bool Build()
    {
        return score.BuildFromSystemTemplate(
            &document, CPageTemplate(), settings, layout, CPageTemplateList(), templates);
    }
};

TEST(NewScoreTest, TheSoloTemplateGivesTheSettingsTitlesDefaultsAndTempo)
{
    CNewScoreFixture f;
    f.settings.title = "Etude";
    f.settings.composer = "Someone";
    f.settings.partName = "ignored";
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(f.score.GetTitle(), "Etude");
    EXPECT_EQ(f.score.GetComposer(), "Someone");
    EXPECT_EQ(f.score.GetDefaultTempo(), (CScore::TDefaultTempo { 4, 0, 120 }));
    EXPECT_EQ(f.score.GetInstrumentTemplates(), CInstrumentTemplates());
    ASSERT_EQ(f.score.GetPartCount(), 1);
    EXPECT_EQ(f.score.GetPart(0)->GetSystemManager()->GetStaffCount(), 1);
    EXPECT_EQ(f.score.GetPart(0)->GetName(), "") << "a template's part keeps its own name";
    EXPECT_GT(f.score.GetPart(0)->GetPageCount(), 0);
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

TEST(NewScoreTest, TheDrumTemplateCarriesTheNoteOnMakingAStyle)
{
    CNewScoreFixture f;
    f.settings.scoreType = f.templates.FindByName(CSystemTemplateList::DRUM_TEMPLATE);
    ASSERT_GE(f.settings.scoreType, 0);
    ASSERT_TRUE(f.Build());
    CMeasure* pMeasure = f.score.GetPart(0)->GetSystemManager()->GetTopMeasure(true);
    ASSERT_NE(pMeasure, nullptr);
    std::vector<CTextChunk*> texts;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks())
        if (auto* pText = dynamic_cast<CTextChunk*>(pChunk))
            texts.push_back(pText);
    ASSERT_EQ(texts.size(), 1u);
    const CTextData& data = texts[0]->GetData();
    ASSERT_EQ(data.GetLineCount(), 6);
    EXPECT_EQ(data.GetLine(0), U"To create a new drum accompaniment style:");
    EXPECT_EQ(data.GetLine(4), U"");
    EXPECT_EQ(
        data.GetLine(5), U"You will then be able to select it from the Automatic Drum Pattern Library.");
    EXPECT_EQ(texts[0]->GetPitch(), 0x8803800);
    // Positions are in 1/32768 of the measure's content width, and the note sits 4000 units left
    // of the measure's origin. With a content start of 1000 and a width of 10000 this gives -5000
    // / 10000 * 32768 = -16384. The lower bound of 1 prevents a division by zero for an empty
    // width.
    const int nWidth = std::max(pMeasure->GetContentWidth(), 1);
    EXPECT_EQ(
        texts[0]->GetPosition(), int((-double(pMeasure->GetContentStart()) - 4000.0) / nWidth * 32768.0));
    EXPECT_NE(texts[0]->GetId(), 0u);
    EXPECT_EQ(pMeasure->FindChunk(texts[0]->GetId()), texts[0]) << "the id names only the note";

    // Other templates carry no such note.
    CNewScoreFixture solo;
    ASSERT_TRUE(solo.Build());
    for (CMeasureChunk* pChunk : solo.score.GetPart(0)->GetSystemManager()->GetTopMeasure(true)->GetChunks())
        EXPECT_EQ(dynamic_cast<CTextChunk*>(pChunk), nullptr);
}

TEST(NewScoreTest, TheLastEntryChoosesTheTemplateByStaffCount)
{
    struct Case
    {
        int nStaves;
        int nExpectedStaves;
        bool bBuilt;
    };
    // With the last table entry chosen, the layout's staff count selects the template: one to four
    // staves lead to a shipped one, and five finds none. A failed build must leave the score
    // without parts.
    const Case cases[] = { { 1, 1, true }, { 2, 2, true }, { 3, 3, true }, { 4, 4, true }, { 5, 0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStaves);
        CNewScoreFixture f;
        f.settings.scoreType = 17;
        f.layout.staffCount = WORD(c.nStaves);
        // Five staves keep the custom entry, which has no file.
        EXPECT_EQ(f.Build(), c.bBuilt);
        if (!c.bBuilt) {
            EXPECT_EQ(f.score.GetPartCount(), 0);
            continue;
        }
        ASSERT_EQ(f.score.GetPartCount(), 1);
        EXPECT_EQ(f.score.GetPart(0)->GetSystemManager()->GetStaffCount(), c.nExpectedStaves);
    }
    CNewScoreFixture negative;
    negative.settings.scoreType = -1;
    EXPECT_FALSE(negative.Build());
}

TEST(NewScoreTest, TypeThirteenBuildsFromTheStaffListWithClefsOfStaffOneAndNoKeys)
{
    CNewScoreFixture f;
    f.settings.scoreType = 13;
    // Two lines of three bars make the six bar columns expected below. The six staves are a
    // separate figure that comes from the score type, as the layout is left at its defaults.
    f.settings.systems = 2;
    f.settings.measuresPerSystem = 3;
    ASSERT_TRUE(f.Build());
    ASSERT_EQ(f.score.GetPartCount(), 1);
    const CSystemManager& manager = *f.score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager.GetStaffCount(), 6);
    EXPECT_EQ(manager.GetSystemCount(), 6);
    EXPECT_EQ(manager.GetStaff(4)->GetGroupFlags(), 0x301u);
    EXPECT_EQ(manager.GetStaff(3)->GetInstrumentTemplate(), 52);
    for (int s = 0; s < 6; ++s) {
        const CMeasure& first = *manager.GetStaff(s)->GetMeasure(0);
        ASSERT_NE(first.GetClefAt(0), nullptr);
        EXPECT_EQ(first.GetClefAt(0)->GetKind(), CClefChunk::KIND_TREBLE) << s;
        // A missing key signature and one with no accidentals both count as no key.
        EXPECT_EQ(first.GetKeySignature() ? first.GetKeySignature()->GetCount() : 0, 0);
    }
    int nNumerator = 0, nDenominator = 0;
    manager.GetFirstSystem()->GetTimeSignature()->GetFraction(nNumerator, nDenominator);
    // Packs the fraction into one number so that a single check covers both halves: 4/4 gives 44,
    // and 3/4 would give 34.
    EXPECT_EQ(nNumerator * 10 + nDenominator, 44);
    EXPECT_EQ(f.stack.GetUndoCount(), 0) << "a new score is built without undo steps";
}

// Inserting and deleting parts as undo steps.
TEST(NewScoreTest, InsertAndDeletePartAreUndoStepsThatRestoreTheFile)
{
    CNewScoreFixture f;
    f.settings.title = "Two parts";
    ASSERT_TRUE(f.Build());
    ApplySystemTemplate(f.settings, f.layout, f.templates, 1, 0);
    f.settings.scoreType = 1;
    f.settings.systems = 1;
    f.settings.partName = "Piano";
    f.settings.staffClefs[1] = 2;
    // Negative keys are flats, so -2 is expected below as a count of 2 with the flat kind.
    f.settings.staffKeys[0] = f.settings.staffKeys[1] = -2;
    ASSERT_NE(
        f.score.InsertPart(1, &f.transaction, CPageTemplate(), f.settings, f.layout, CPageTemplateList()),
        nullptr);
    const std::vector<BYTE> twoParts = SaveScoreBytes(f.score);
    // The whole insertion is one undo step, however many objects it creates.
    ASSERT_EQ(f.stack.GetUndoCount(), 1);

    CPart* pFirst = f.score.InsertPartFromSettings(
        0, &f.transaction, CPageTemplate(), f.settings, f.layout, CPageTemplateList());
    ASSERT_NE(pFirst, nullptr);
    ASSERT_EQ(f.score.GetPartCount(), 3);
    EXPECT_EQ(f.score.GetPart(0), pFirst);
    // Inserting at 0 moves the earlier parts up by one, so the piano goes from index 1 to 2. The
    // index stored in each part has to follow its place in the list.
    EXPECT_EQ(f.score.GetPart(2)->GetName(), "Piano");
    EXPECT_EQ(pFirst->GetIndex(), 0);
    EXPECT_EQ(f.score.GetPart(1)->GetIndex(), 1);
    const CSystemManager& manager = *pFirst->GetSystemManager();
    EXPECT_EQ(manager.GetSystemCount(), 4);
    EXPECT_EQ(manager.GetStaff(1)->GetMeasure(0)->GetClefAt(0)->GetKind(), CClefChunk::KIND_BASS);
    const CKeySignatureChunk* pKey = manager.GetStaff(0)->GetMeasure(0)->GetKeySignature();
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetCount(), 2);
    EXPECT_EQ(pKey->GetAccidentalKind(), CKeySignatureChunk::KIND_FLATS);
    const std::vector<BYTE> threeParts = SaveScoreBytes(f.score);

    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(SaveScoreBytes(f.score), twoParts);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(SaveScoreBytes(f.score), threeParts);

    // Set directly, outside the transaction, so that the part about to be deleted is also the drum
    // part. Deleting it must clear that reference, or the score would keep pointing at a part it
    // no longer lists.
    f.score.SetDrumPart(f.score.GetPart(1));
    ASSERT_TRUE(f.score.DeletePart(f.score.GetPart(1), f.transaction));
    EXPECT_EQ(f.score.GetPartCount(), 2);
    EXPECT_EQ(f.score.GetDrumPart(), nullptr);
    EXPECT_EQ(f.score.GetPart(1)->GetIndex(), 1);
    ASSERT_TRUE(f.stack.Undo());
    ASSERT_EQ(f.score.GetPartCount(), 3);
    // The bytes in threeParts were saved with no drum part, so the reference is cleared before
    // comparing.
    f.score.SetDrumPart(nullptr);
    EXPECT_EQ(SaveScoreBytes(f.score), threeParts);
}

// The voice and value of every pan controller in each staff's first measure.
std::vector<std::vector<std::pair<int, int>>> NewScorePans(const CPart& part)
{
    std::vector<std::vector<std::pair<int, int>>> pans;
    const CSystemManager& manager = *part.GetSystemManager();
    for (int nStaff = 0; nStaff < manager.GetStaffCount(); ++nStaff) {
        // Every staff gets its list before its chunks are searched, so a staff without pan
        // controllers still holds its place as an empty entry.
        pans.emplace_back();
        for (const CMeasureChunk* pChunk : manager.GetStaff(nStaff)->GetMeasure(0)->GetChunks()) {
            const auto* pControl = dynamic_cast<const CControlEvChunk*>(pChunk);
            if (pControl && pControl->GetController(0) == 10)
                pans.back().emplace_back(pControl->GetEventVoice(0), pControl->GetEventValue(0));
        }
    }
    return pans;
}

// An inserted piano part pans its staves as a new piano score does; other two-staff parts do not pan.
TEST(NewScoreTest, AnInsertedPianoPartPansLikeANewPianoScore)
{
    CNewScoreFixture f;
    ApplySystemTemplate(f.settings, f.layout, f.templates, 1, 0);
    f.settings.scoreType = 1;
    ASSERT_TRUE(f.Build());
    const auto piano = NewScorePans(*f.score.GetPart(0));
    ASSERT_EQ(piano.size(), 2u);
    ASSERT_EQ(piano[0].size(), std::size_t(CStaff::VOICE_COUNT));
    EXPECT_EQ(piano[0][0], std::make_pair(0, 114 * 128)) << "the upper staff is panned right";
    EXPECT_EQ(piano[1][3], std::make_pair(3, 14 * 128)) << "the lower staff is panned left";

    struct Case
    {
        int nType;
        bool bPanned;
    };
    // Both cases keep the piano's two-staff settings and change the type alone, which shows that
    // the type decides the panning and not the number of staves. The undo at the end of each case
    // returns the score to the same start for the next.
    for (const Case& c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.nType);
        f.settings.scoreType = c.nType;
        const std::vector<BYTE> before = SaveScoreBytes(f.score);
        const CPart* pPart = f.score.InsertPart(
            1, &f.transaction, CPageTemplate(), f.settings, f.layout, CPageTemplateList());
        ASSERT_NE(pPart, nullptr);
        ASSERT_EQ(pPart->GetSystemManager()->GetMainStaffCount(), 2);
        // The unpanned case expects two empty lists, one for each staff, not an empty result.
        EXPECT_EQ(NewScorePans(*pPart), c.bPanned ? piano : decltype(piano)(2));
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(SaveScoreBytes(f.score), before);
    }
}

// A part built from the settings: its values, the layout parameters of every bar column, and lines
// of the asked number of bars.
TEST(NewScoreTest, AnInsertedPartTakesItsBarsLinesAndValuesFromTheSettings)
{
    CNewScoreFixture f;
    ASSERT_TRUE(f.Build());
    f.settings.partName = "Flute";
    f.settings.showTitle = 0;
    f.settings.showComposer = 1;
    f.settings.systems = 2;
    f.settings.measuresPerSystem = 3;
    f.settings.staffSpacing = 72;
    f.settings.systemSpacing = 120;
    CPart* pPart
        = f.score.InsertPart(0, &f.transaction, CPageTemplate(), f.settings, f.layout, CPageTemplateList());
    ASSERT_NE(pPart, nullptr);
    EXPECT_EQ(pPart->GetName(), "Flute");
    EXPECT_EQ(pPart->GetParam(0), 0);
    EXPECT_EQ(pPart->GetParam(1), 1);
    const CSystemManager& manager = *pPart->GetSystemManager();
    ASSERT_EQ(manager.GetSystemCount(), 6);
    for (int b = 0; b < manager.GetSystemCount(); ++b) {
        SCOPED_TRACE(b);
        const CSystem& bar = *manager.GetSystem(b);
        EXPECT_EQ(bar.GetParam(1), b == 0 ? 6705 : 0);
        EXPECT_EQ(bar.GetParam(3), -4572);
        // The spacings 120 and 72 appear here as 1524 and 914, so each bar column gets 610 / 2 =
        // 305.
        EXPECT_EQ(bar.GetParam(0), (1524 - 914) / 2) << "half the spacings' difference";
    }
    // Lines are gathered across all pages, so the check on bars per line does not depend on where
    // a page ends.
    std::vector<int> barsPerLine;
    for (const auto& pPage : pPart->GetPages())
        for (int i = 0; i < pPage->GetLineCount(); ++i)
            barsPerLine.push_back(pPage->GetLine(i)->GetBarCount());
    EXPECT_EQ(barsPerLine, std::vector<int>({ 3, 3 }));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.score.GetPartCount(), 1);
}

} // namespace
} // namespace qm::test
