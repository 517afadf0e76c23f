// Files of the layout before the record stream (versions below 512): the fixtures written by
// tools/oldzav/make_old_zav.py import as current scores (parts, staves, bar columns, barlines,
// measures and symbols), the record and text-block fields read as their versions stored them, and
// damaged copies give "File corrupted" or a whole score, never a crash.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "resources/resourcestrings.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/textstylemgr.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scorefile/oldzav/oldobjectrecord.h"
#include "scorefile/oldzav/zavimporter.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace qm {
namespace {

QString OldZavDataPath(const QString& name)
{
    return test::testDataPath("../scorefile/oldzav/tests/data/" + name);
}

std::vector<BYTE> OldZavFixture(const QString& name)
{
    QFile file(OldZavDataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::vector<BYTE>(data.begin(), data.end());
}

// Records what the score reports instead of showing it.
class OldZavDocument : public CStandaloneScoreDocument
{
public:
    void ReportFileProblem(UINT nMessageId, UINT /*nStyle*/) override
    {
        CString text;
        text.LoadString(nMessageId);
        messages.emplace_back(text.GetString());
    }
    std::vector<std::string> messages;
};

// Loads through the score's opener; null when it fails.
std::unique_ptr<CScore> OldZavLoad(const std::vector<BYTE>& bytes, OldZavDocument& document)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    auto pScore = std::make_unique<CScore>();
    if (!pScore->Load(&document, reader))
        return nullptr;
    return pScore;
}

class OldZavTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// A line per bar column and chunk: the content of a part, for comparing imports.
std::string OldZavDescribe(const CScore& score)
{
    std::string out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int c = 0; c < pManager->GetSystemCount(); ++c) {
            const CSystem* pSystem = pManager->GetSystem(c);
            out += "column " + std::to_string(c) + " width " + std::to_string(pSystem->GetWidth())
                + " barlines "
                + std::to_string(pSystem->GetStartBarline() ? pSystem->GetStartBarline()->GetKind() : -1)
                + "/" + std::to_string(pSystem->GetEndBarline() ? pSystem->GetEndBarline()->GetKind() : -1)
                + " rest " + std::to_string(pSystem->GetMultiRestCount())
                + (pSystem->GetTimeSignature() ? " time" : "") + "\n";
            for (int s = 0; s < pManager->GetStaffCount(); ++s) {
                const CMeasure* pMeasure = pSystem->GetMeasure(s);
                if (!pMeasure)
                    continue;
                out += " staff " + std::to_string(s) + (pMeasure->GetKeySignature() ? " key" : "") + "\n";
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    out += "  " + ScoreTagText(pChunk->GetTag()).toStdString() + " "
                        + std::to_string(pChunk->GetPosition());
                    if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk)) {
                        for (int v = 0; v < 4; ++v) {
                            const CDurationChunk* pVoice = pEvent->GetVoice(v);
                            if (!pVoice)
                                continue;
                            out += " " + ScoreTagText(pVoice->GetTag()).toStdString()
                                + std::to_string(pVoice->GetDurationCode());
                            if (const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice)) {
                                for (const CNoteChunk* pNote : pStem->GetNotes())
                                    out += " n" + std::to_string(pNote->GetParam(2) & 0xFFFF);
                            }
                        }
                        for (const CLyric& lyric : pEvent->GetLyrics())
                            out += " '" + std::string(lyric.GetText().GetString())
                                + char(lyric.GetSeparator()) + "'";
                    } else if (const auto* pText = dynamic_cast<const CTextChunk*>(pChunk)) {
                        out += " \"" + U32StringToStdString(pText->GetData().GetLine(0)) + "\" style "
                            + std::to_string(pText->GetStyleIndex());
                    }
                    out += "\n";
                }
            }
        }
    }
    return out;
}

// The description without what files before text blocks and stored curves cannot hold: lyrics
// and texts.
std::string OldZavWithoutLyrics(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.rfind("  text ", 0) == 0) {
            at = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        const std::size_t quote = line.find(" '");
        if (quote != std::string::npos)
            line.erase(quote);
        out += line + "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

std::vector<BYTE> OldZavSave(CScore& score)
{
    return test::SaveScoreBytes(score);
}

// The position of the first difference of two saves, with the bytes around it.
std::string OldZavFirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto around = [at](const std::vector<BYTE>& bytes) {
        std::string text;
        for (std::size_t i = at > 16 ? at - 16 : 0; i < std::min(bytes.size(), at + 16); ++i)
            text
                += (std::isprint(bytes[i]) ? std::string(1, char(bytes[i])) : "\\" + std::to_string(bytes[i]))
                + " ";
        return text;
    };
    return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size())
        + "\n" + around(a) + "\n" + around(b);
}

// A score that loaded has whole grids; its save loads as the same content, and from then on
// saving, loading and saving again gives the same bytes. (The import numbers its objects in the
// order it makes them, a save in tree order, so the first save's ids differ from the second's.)
void ExpectOldZavRoundTrip(CScore& score, const std::string& what)
{
    std::string why;
    ASSERT_TRUE(test::ScoreGridsHold(score, &why)) << what << ": " << why;
    const std::vector<BYTE> first = OldZavSave(score);
    CStandaloneScoreDocument document;
    auto pAgain = test::LoadScoreBytes(first, document);
    ASSERT_TRUE(pAgain) << what;
    ASSERT_TRUE(test::ScoreGridsHold(*pAgain, &why)) << what << ": " << why;
    EXPECT_EQ(OldZavDescribe(*pAgain), OldZavDescribe(score)) << what;
    const std::vector<BYTE> second = OldZavSave(*pAgain);
    CStandaloneScoreDocument thirdDocument;
    auto pThird = test::LoadScoreBytes(second, thirdDocument);
    ASSERT_TRUE(pThird) << what;
    const std::vector<BYTE> third = OldZavSave(*pThird);
    EXPECT_TRUE(third == second) << what << ": the third save differs at "
                                 << OldZavFirstDifference(second, third);
}

TEST_F(OldZavTest, TheCommittedFixturesAreWhatTheGeneratorWrites)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString script = test::testDataPath("../../tools/oldzav/make_old_zav.py");
    QProcess process;
    process.start(
        QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", { script, folder.path() });
    ASSERT_TRUE(process.waitForFinished(60000)) << "the generator did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList made = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    const QStringList committed = QDir(OldZavDataPath("")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(made, committed);
    for (const QString& name : made) {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), OldZavFixture(name)) << name.toStdString();
    }
}

TEST_F(OldZavTest, EveryLayoutVersionImportsTheSameSmallScore)
{
    OldZavDocument lastDocument;
    auto pLast = OldZavLoad(OldZavFixture("score-511.zav"), lastDocument);
    ASSERT_TRUE(pLast);
    const std::string expected = OldZavDescribe(*pLast);
    // Two bar columns (the barline of code 131 kind 2 between them), the clef, the key signature in
    // the measure and the time signature in the bar column, the tied quarters (the second a chord),
    // the beamed eighths, the rest, the tuplet and the lyrics of two verses.
    EXPECT_NE(expected.find("column 0 width 9144 barlines 1/2 rest 0 time\n staff 0 key\n  clef 0\n"),
        std::string::npos)
        << expected;
    EXPECT_NE(expected.find("stem4 n32772 'la-' 'lo '"), std::string::npos) << expected;
    EXPECT_NE(expected.find("stem4 n32772 n32776\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("text 1561 \"Allegro\" style 1\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("column 1 width 4572 barlines 2/1"), std::string::npos) << expected;
    for (const char* tag :
        { "tie~", "bea~", "slu[", "slu]", "tup[", "tup]", "cre[", "cre]", "dyns", "pedl", "rest4" })
        EXPECT_NE(expected.find(tag), std::string::npos) << tag << "\n" << expected;

    for (int nVersion : { 264, 265, 266, 267, 271, 273, 274, 275, 276, 278, 279, 280, 282, 283, 284, 285, 286,
             287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299 }) {
        const QString name = QString("score-%1.zav").arg(nVersion);
        OldZavDocument document;
        auto pScore = OldZavLoad(OldZavFixture(name), document);
        ASSERT_TRUE(pScore) << nVersion;
        EXPECT_TRUE(document.messages.empty()) << nVersion;
        const std::string text = OldZavDescribe(*pScore);
        if (nVersion < OldZav::LYRICS_VERSION)
            EXPECT_EQ(text, OldZavWithoutLyrics(expected)) << nVersion;
        else
            EXPECT_EQ(text, expected) << nVersion;
        EXPECT_EQ(pScore->GetTitle(), CString("Title")) << nVersion;
        EXPECT_EQ(pScore->GetPart(0)->GetName(), CString("Part 1")) << nVersion;
        ExpectOldZavRoundTrip(*pScore, name.toStdString());
    }
}

// The tuplet of the small score has the box y 0 to 5 pixels on a staff 48 pixels high at 300 dpi:
// the middle of the box, 76 units under the top line, is 106 steps of 1/512 line spacing above the
// middle word, on the tuplet's own staff.
TEST_F(OldZavTest, TupletBracketKeepsItsHeightOnThePage)
{
    for (const char* pszFile : { "score-264.zav", "score-511.zav" }) {
        OldZavDocument document;
        auto pScore = OldZavLoad(OldZavFixture(pszFile), document);
        ASSERT_TRUE(pScore) << pszFile;
        const CTupletChunkData* pTuplet = nullptr;
        const CSystemManager* pManager = pScore->GetPart(0)->GetSystemManager();
        for (const CLongChunkData* pSpanner : pManager->GetStaff(0)->GetSpanners()) {
            if (const auto* p = dynamic_cast<const CTupletChunkData*>(pSpanner))
                pTuplet = p;
        }
        ASSERT_NE(pTuplet, nullptr) << pszFile;
        EXPECT_EQ(pTuplet->GetStartHeight(), 0x8000000 | (0x800800 - 106)) << pszFile;
        EXPECT_EQ(pTuplet->GetEndHeight(), 0x8000000 | (0x800800 - 106)) << pszFile;
    }
}

TEST_F(OldZavTest, TextStylesFollowTheVersion)
{
    const CETextStyleMgr defaults = CScore().GetTextStyles();
    struct Case
    {
        const char* file;
        std::vector<std::string> names; // empty: the defaults stay
    };
    const std::string def = GetResourceString(24580).GetString();
    const std::string lyric = GetResourceString(24581).GetString();
    const Case cases[] = {
        { "styles-266.zav", {} },
        { "styles-297.zav",
            { def, lyric, defaults.GetName(2).GetString(), defaults.GetName(3).GetString(),
                defaults.GetName(4).GetString(), "Three" } },
        { "styles-298.zav", { "One", "Two", "Three" } },
    };
    for (const Case& c : cases) {
        OldZavDocument document;
        auto pScore = OldZavLoad(OldZavFixture(c.file), document);
        ASSERT_TRUE(pScore) << c.file;
        const CETextStyleMgr& styles = pScore->GetTextStyles();
        if (c.names.empty()) {
            EXPECT_TRUE(styles == defaults) << c.file;
            continue;
        }
        ASSERT_EQ(styles.GetSize(), int(c.names.size())) << c.file;
        for (int i = 0; i < styles.GetSize(); ++i) {
            EXPECT_EQ(std::string(styles.GetName(i).GetString()), c.names[std::size_t(i)])
                << c.file << " " << i;
            EXPECT_LE(styles.GetAt(i).lf.lfHeight, 0) << c.file << " " << i;
            EXPECT_EQ(styles.GetAt(i).lf.lfWidth, 0) << c.file << " " << i;
        }
    }
    // A name and a face filling their fields without a terminator end at the field.
    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("style-unterminated.zav"), document);
    ASSERT_TRUE(pScore);
    std::string name;
    while (name.size() < 63)
        name += "Long";
    EXPECT_EQ(std::string(pScore->GetTextStyles().GetName(0).GetString()), name.substr(0, 63));
    EXPECT_EQ(std::string(pScore->GetTextStyles().GetAt(0).lf.lfFaceName), std::string(31, 'F'));
}

TEST_F(OldZavTest, StaffNamesPagesAndImagesFollowTheFile)
{
    {
        OldZavDocument document;
        auto pOld = OldZavLoad(OldZavFixture("staff-names-275.zav"), document);
        ASSERT_TRUE(pOld);
        const CStaff* pStaff = pOld->GetPart(0)->GetSystemManager()->GetStaff(0);
        EXPECT_EQ(pStaff->GetName(), CString("Flute"));
    }
    {
        OldZavDocument document;
        auto pNew = OldZavLoad(OldZavFixture("staff-names-280.zav"), document);
        ASSERT_TRUE(pNew);
        const CStaff* pStaff = pNew->GetPart(0)->GetSystemManager()->GetStaff(0);
        EXPECT_EQ(pStaff->GetInstrumentTemplate(), 3);
        EXPECT_EQ(pStaff->GetName(), CString("Piccolo"));
    }
    {
        // An index past the file's instrument table is not taken: a staff never points past it.
        OldZavDocument document;
        auto pPast = OldZavLoad(OldZavFixture("staff-index-past-table.zav"), document);
        ASSERT_TRUE(pPast);
        ASSERT_EQ(pPast->GetInstrumentTemplates().GetCount(), 4);
        const CStaff* pStaff = pPast->GetPart(0)->GetSystemManager()->GetStaff(0);
        EXPECT_EQ(pStaff->GetInstrumentTemplate(), 0);
    }
    {
        // Loaded from disk: the image path is taken relative to the file's folder.
        const QString path = OldZavDataPath("page-dpi400.zav");
        CZAVReader reader(CString(path.toUtf8().constData()), nullptr);
        ASSERT_TRUE(reader.LoadFile());
        OldZavDocument document;
        CScore score;
        ASSERT_TRUE(score.Load(&document, reader));
        const CPart* pPart = score.GetPart(0);
        ASSERT_EQ(pPart->GetPageTemplates().GetPageCount(), 1);
        EXPECT_EQ(pPart->GetPageTemplates().GetPage(0).m_nWidth, 77724);
        ASSERT_EQ(pPart->GetPageImages().GetCount(), 1);
        const QString expected = QDir::cleanPath(QFileInfo(path).absolutePath() + "/scans/page1.tif");
        EXPECT_EQ(QString::fromUtf8(pPart->GetPageImages().GetEntry(0)->strPath.GetString()), expected);
    }
    {
        OldZavDocument document;
        auto pScore = OldZavLoad(OldZavFixture("page-no-folder.zav"), document);
        ASSERT_TRUE(pScore);
        EXPECT_EQ(pScore->GetPart(0)->GetPageImages().GetCount(), 0);
    }
}

TEST_F(OldZavTest, BarColumnsAndBarlinesComeFromTheFirstStaffBlock)
{
    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("bars.zav"), document);
    ASSERT_TRUE(pScore);
    // Line 1: 'sbeg', notes, 'barl' (code 135), notes, 'barl' (code 141, endings 2 and 3), 'send';
    // line 2 opens with the first line's last barline and closes at 'send', the block's width.
    const CSystemManager* pManager = pScore->GetPart(0)->GetSystemManager();
    ASSERT_EQ(pManager->GetSystemCount(), 3);
    EXPECT_EQ(pManager->GetSystem(0)->GetEndBarline()->GetKind(), 5);
    EXPECT_EQ(pManager->GetSystem(1)->GetEndBarline()->GetKind(), 1);
    EXPECT_EQ(pManager->GetSystem(1)->GetEndBarline()->GetEndingNumbers(), DWORD(0x6));
    EXPECT_EQ(pManager->GetSystem(2)->GetStartBarline(), pManager->GetSystem(1)->GetEndBarline());
    EXPECT_EQ(pManager->GetSystem(0)->GetWidth(), 200 * 9144 / 300);
    EXPECT_EQ(pManager->GetSystem(2)->GetWidth(), 450 * 9144 / 300);
    ExpectOldZavRoundTrip(*pScore, "bars");

    // A rest of code 12 makes a 12-bar rest; a note without stem and a tie end without start go.
    OldZavDocument miscDocument;
    auto pMisc = OldZavLoad(OldZavFixture("misc.zav"), miscDocument);
    ASSERT_TRUE(pMisc);
    const std::string text = OldZavDescribe(*pMisc);
    EXPECT_NE(text.find("rest 12"), std::string::npos) << text;
    EXPECT_EQ(text.find("tie"), std::string::npos) << text;
    EXPECT_NE(text.find("stem4 n32772\n"), std::string::npos) << text;
    // The long pedal: its two ends and the one step whose index lies below the start value less 1.
    std::size_t nSteps = 0;
    for (std::size_t at = text.find("ped^"); at != std::string::npos; at = text.find("ped^", at + 1))
        ++nSteps;
    EXPECT_EQ(nSteps, 3u) << text;
    // A jump on the end barline, the tempo mark, the breath mark and the hairpin; the measure of
    // the repeat-last record is marked.
    for (const char* tag : { "temk", "brth", "dyn[", "dyn]" })
        EXPECT_NE(text.find(tag), std::string::npos) << tag << "\n" << text;
    const CSystem* pColumn = pMisc->GetPart(0)->GetSystemManager()->GetSystem(0);
    EXPECT_NE(pColumn->GetEndBarline()->FindJumpByKind(3), nullptr);
    EXPECT_TRUE(pColumn->GetMeasure(0)->IsRepeatLast());
    ExpectOldZavRoundTrip(*pMisc, "misc");
}

// An old file's clef that repeats the clef in force at the start of its bar goes as the file loads;
// the clef the staff starts with stays.
TEST_F(OldZavTest, ARepeatedClefAtTheStartOfABarGoesOnLoading)
{
    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("clefs.zav"), document);
    ASSERT_TRUE(pScore);
    const CSystemManager* pManager = pScore->GetPart(0)->GetSystemManager();
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    std::vector<std::vector<const CClefChunk*>> clefs(2);
    for (int c = 0; c < 2; ++c) {
        for (const CMeasureChunk* pChunk : pManager->GetSystem(c)->GetMeasure(0)->GetChunks())
            if (const auto* pClef = dynamic_cast<const CClefChunk*>(pChunk))
                clefs[std::size_t(c)].push_back(pClef);
    }
    ASSERT_EQ(clefs[0].size(), 1u) << OldZavDescribe(*pScore);
    EXPECT_TRUE(clefs[1].empty()) << OldZavDescribe(*pScore);
    // The second bar goes on in the first bar's clef.
    EXPECT_EQ(pManager->GetSystem(1)->GetMeasure(0)->GetStartClef(), clefs[0][0]);
    ExpectOldZavRoundTrip(*pScore, "clefs");
}

// The first chunk of the tag in the part's first staff, line by line.
template <class T> T* OldZavFirstChunk(const CScore& score, const char (&tag)[5])
{
    const CSystemManager* pManager = score.GetPart(0)->GetSystemManager();
    for (int c = 0; c < pManager->GetSystemCount(); ++c) {
        for (CMeasureChunk* pChunk : pManager->GetSystem(c)->GetMeasure(0)->GetChunks()) {
            if (pChunk->GetTag() == MakeZAVTag(tag))
                return dynamic_cast<T*>(pChunk);
        }
    }
    return nullptr;
}

TEST_F(OldZavTest, TextsMarksChordsAndThePageValuesReachTheirSymbols)
{
    OldZavDocument miscDocument;
    auto pMisc = OldZavLoad(OldZavFixture("misc.zav"), miscDocument);
    ASSERT_TRUE(pMisc);
    // Rehearsal-mark kind 3 is the value 2: "3" in the rehearsal-mark style, hidden as stored.
    const auto* pMark = OldZavFirstChunk<CRehearsalChunk>(*pMisc, "fing");
    ASSERT_NE(pMark, nullptr);
    EXPECT_EQ(pMark->GetData(), CTextData(U"3", CETextStyleMgr::STYLE_REHEARSAL));
    EXPECT_TRUE(pMark->IsHidden());
    // The chord keeps the stored record: C# "ma" 7 over G, four strings and five rows from fret 3.
    const auto* pChord = OldZavFirstChunk<CGuitarChordChunk>(*pMisc, "guch");
    ASSERT_NE(pChord, nullptr);
    CString name;
    CGuitarChordChunk::FormatName(pChord->GetChord(), true, name);
    EXPECT_STREQ(name.GetString(), "C#maj7/G");
    EXPECT_EQ(pChord->GetChord().stringsAndFrets, 0x45);
    EXPECT_EQ(pChord->GetChord().firstFret, 3);
    EXPECT_EQ(pChord->GetChord().strings[2], 0x3181);
    EXPECT_EQ(pChord->GetDisplayMode(), 0);
    EXPECT_EQ(OldZavFirstChunk<CTextChunk>(*pMisc, "text"), nullptr)
        << "its offset lies outside the text block";
    // The trill's accidental (kind 2: a sharp), and the metronome mark's distance from the note
    // area: x1 150 px less the margin the key signature's right edge (90 px) set.
    const auto* pTrillStart = OldZavFirstChunk<CLongChunkEnd>(*pMisc, "tri[");
    ASSERT_NE(pTrillStart, nullptr);
    const auto* pTrill = dynamic_cast<const CTrillChunkData*>(pTrillStart->GetPartner());
    ASSERT_NE(pTrill, nullptr);
    EXPECT_EQ(pTrill->GetAccidental(), CTrillChunkData::SHARP);
    const auto* pTempo = OldZavFirstChunk<CTempoMarkChunk>(*pMisc, "temk");
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetPageOffset(), OldZav::ToPageUnits(150, 300) - OldZav::ToPageUnits(90, 300));

    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("score-296.zav"), document);
    ASSERT_TRUE(pScore);
    // The slur's end records its measure's margin (the time signature's right edge) and column.
    const auto* pSlurEnd = OldZavFirstChunk<CLongChunkEnd>(*pScore, "slu]");
    ASSERT_NE(pSlurEnd, nullptr);
    EXPECT_EQ(pSlurEnd->GetPageMargin(), OldZav::ToPageUnits(90, 300));
    EXPECT_EQ(pSlurEnd->GetPageColumn(), 0);
    const auto* pCrescendoEnd = OldZavFirstChunk<CLongChunkEnd>(*pScore, "cre]");
    ASSERT_NE(pCrescendoEnd, nullptr);
    EXPECT_EQ(pCrescendoEnd->GetPageColumn(), 1);
    EXPECT_EQ(OldZavFirstChunk<CLongChunkEnd>(*pScore, "slu[")->GetPageColumn(), -1) << "starts keep none";
    const CSystemManager* pManager = pScore->GetPart(0)->GetSystemManager();
    for (int c = 0; c < pManager->GetSystemCount(); ++c) {
        EXPECT_TRUE(pManager->GetSystem(c)->GetMeasure(0)->IsNewLine()) << c;
        EXPECT_EQ(pManager->GetSystem(c)->GetMeasure(0)->GetLeftIndent(), 0) << c;
    }
    // The stored first control point lies below the tie's start: the tie bends down. Files before
    // stored curves get control points above it.
    for (const auto& [file, bBelow] :
        { std::pair<const char*, bool>("score-296.zav", true), { "score-265.zav", false } }) {
        SCOPED_TRACE(file);
        OldZavDocument tieDocument;
        auto pTied = OldZavLoad(OldZavFixture(file), tieDocument);
        ASSERT_TRUE(pTied);
        int nTies = 0;
        for (CLongChunkData* pObject : pTied->GetPart(0)->GetSystemManager()->GetStaff(0)->GetSpanners()) {
            if (const auto* pData = dynamic_cast<const CTieChunkData*>(pObject)) {
                EXPECT_EQ(pData->IsBelowFlag(), bBelow);
                ++nTies;
            }
        }
        EXPECT_EQ(nTies, 1);
    }
}

TEST_F(OldZavTest, TablesOfTheOldLayout)
{
    const std::pair<int, int> barlines[] = { { 131, 2 }, { 146, 2 }, { 133, 3 }, { 143, 4 }, { 135, 5 },
        { 137, 5 }, { 145, 6 }, { 141, 1 }, { 0, 1 } };
    for (const auto& [nCode, nKind] : barlines)
        EXPECT_EQ(CZAVImporter::BarlineKindFromCode(nCode), nKind) << nCode;
    EXPECT_EQ(CZAVImporter::EndingsMask(2, 2), DWORD(0x6));
    EXPECT_EQ(CZAVImporter::EndingsMask(1, 1), DWORD(0x1));
    EXPECT_EQ(CZAVImporter::EndingsMask(0, 3), DWORD(0));
    const std::tuple<int, int, const char*> tuplets[]
        = { { 3, 2, "3" }, { 3, 4, "3:4" }, { 7, 2, "7" }, { 7, 4, "7:4" }, { 2, 3, "2" } };
    for (const auto& [n, b, text] : tuplets)
        EXPECT_EQ(CZAVImporter::TupletText(n, b), CString(text)) << n << ":" << b;
    // Rest heights: a box whose middle lies near the middle line gives the middle line.
    EXPECT_EQ(CZAVImporter::RestBasePitch(4, 2000, 2000, 1000), 32772 | 0x80000);
    EXPECT_EQ(CZAVImporter::RestBasePitch(4, 1000, 1000, 1000), 32774 | 0x80000);
    EXPECT_EQ(CZAVImporter::RestBasePitch(2, 0, 0, 1000), ((8390775 >> 8)) | 0x80000);
    EXPECT_EQ(OldZav::ToPageUnits(3400, 400), 77724);
    EXPECT_EQ(OldZav::ToPageUnits(300, 0), 9144);
}

// Reads one record of the bytes with the version, at 9144 dpi (pixels are page units).
COldObjectRecord OldZavRecord(
    const std::vector<BYTE>& bytes, int nVersion, int* pnRead = nullptr, int nDpi = 9144)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    COldObjectRecord record;
    record.Read(reader, nVersion, nDpi);
    EXPECT_FALSE(reader.IsCorrupt());
    if (pnRead)
        *pnRead = reader.GetPosition();
    return record;
}

TEST_F(OldZavTest, RecordHeadsAndTagParts)
{
    // Head of 285 on: size, flags, 16-bit offset; before: size of seven bits, one-byte offset.
    int nRead = 0;
    COldObjectRecord wide
        = OldZavRecord({ 's', 'b', 'e', 'g', 0x85, 2, 0, 10, 0, 1, 0, 2, 0, 3, 0, 4 }, 285, &nRead);
    EXPECT_EQ(nRead, 16);
    EXPECT_EQ(wide.nSize, 0x85);
    EXPECT_TRUE(wide.IsHidden());
    EXPECT_EQ(wide.nOffset, 10);
    EXPECT_EQ(wide.x1, 1);
    EXPECT_EQ(wide.y2, 4);
    COldObjectRecord narrow
        = OldZavRecord({ 's', 'b', 'e', 'g', 0x85, 10, 0, 1, 0, 2, 0, 3, 0, 4 }, 284, &nRead);
    EXPECT_EQ(nRead, 14);
    EXPECT_EQ(narrow.nSize, 5);
    EXPECT_FALSE(narrow.IsHidden());
    EXPECT_EQ(narrow.nOffset, 10);
    EXPECT_EQ(narrow.x1, 1);
    // At 300 dpi the wide offset is converted to page units, the narrow one is taken as it is.
    EXPECT_EQ(OldZavRecord({ 's', 'b', 'e', 'g', 0x85, 2, 0, 10, 0, 1, 0, 2, 0, 3, 0, 4 }, 285, nullptr, 300)
                  .nOffset,
        304);
    EXPECT_EQ(
        OldZavRecord({ 's', 'b', 'e', 'g', 0x85, 10, 0, 1, 0, 2, 0, 3, 0, 4 }, 284, nullptr, 300).nOffset,
        10);
    // A continuation has no box.
    for (const DWORD boxed : { MakeZAVTag("sbeg"), MakeZAVTag("barl") })
        EXPECT_FALSE(COldObjectRecord::IsContinuationTag(boxed));
    for (const DWORD unboxed :
        { MakeZAVTag("ped^"), MakeZAVTag("bea~"), MakeZAVTag("not~"), MakeZAVTag("tup~") })
        EXPECT_TRUE(COldObjectRecord::IsContinuationTag(unboxed));
    COldObjectRecord beam = OldZavRecord({ 'b', 'e', 'a', '~', 1, 0, 0, 0, 0, 7, 0, 0 }, 296, &nRead);
    EXPECT_EQ(nRead, 12);
    EXPECT_EQ(beam.nLink, 7);

    // Size, flags, offset and box of a record of 285 on.
    const std::vector<BYTE> box = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const auto withTag = [&box](const char* tag, std::vector<BYTE> part) {
        std::vector<BYTE> bytes(tag, tag + 4);
        bytes.insert(bytes.end(), box.begin(), box.end());
        bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<BYTE> bytes;
        std::function<int(const COldObjectRecord&)> field;
        int expected;
    };
    const Case cases[] = {
        { "kysg 16 is sharps", withTag("kysg", { 0, 0, 0, 0, 16, 3, 0 }), [](auto& r) { return r.nFirst; },
            128 },
        { "kysg count", withTag("kysg", { 0, 0, 0, 0, 16, 3, 0 }), [](auto& r) { return r.nSecond; }, 3 },
        { "kysg 2 is flats", withTag("kysg", { 0, 0, 0, 0, 2, 3, 0 }), [](auto& r) { return r.nFirst; }, 32 },
        { "tril kind 2", withTag("tril", { 0, 1, 2, 0, 0xFF, 0xFF }), [](auto& r) { return r.nAccidental; },
            128 },
        { "tril kind 5", withTag("tril", { 0, 1, 5, 0, 0xFF, 0xFF }), [](auto& r) { return r.nAccidental; },
            0 },
        { "tril voice -1", withTag("tril", { 0, 1, 5, 0, 0xFF, 0xFF }), [](auto& r) { return r.nVoice; },
            -1 },
        { "tril voice -2 reads as all", withTag("tril", { 0, 1, 5, 0, 0xFF, 0xFE }),
            [](auto& r) { return r.nVoice; }, -1 },
        { "tril voice -7 reads as all", withTag("tril", { 0, 1, 5, 0, 0xFF, 0xF9 }),
            [](auto& r) { return r.nVoice; }, -1 },
        { "tril voice 6 is 2", withTag("tril", { 0, 1, 5, 0, 0, 6 }), [](auto& r) { return r.nVoice; }, 2 },
        { "tupl count", withTag("tupl", { 0, 3, 0, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0 }),
            [](auto& r) { return r.nFirst * 10 + r.nSecond; }, 32 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field(OldZavRecord(c.bytes, 296)), c.expected) << c.what;
}

TEST_F(OldZavTest, TiesWithoutStoredCurvesGetTheirControlPoints)
{
    std::array<TOldPoint, 4> points { { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 1000, 0 } } };
    COldObjectRecord::ComputeCurve(points, false);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[1].x, 58);
    EXPECT_EQ(points[1].y, -47);
    EXPECT_EQ(points[2].x, 941);
    EXPECT_EQ(points[2].y, -47);
    EXPECT_EQ(points[3].x, 1000);
    // Right to left is put in order; equal ends compute nothing.
    std::array<TOldPoint, 4> reversed { { { 0, 0 }, { 0, 0 }, { 1000, 0 }, { 0, 0 } } };
    COldObjectRecord::ComputeCurve(reversed, false);
    EXPECT_EQ(reversed[1].x, 58);
    std::array<TOldPoint, 4> same { { { 0, 0 }, { 0, 0 }, { 5, 5 }, { 5, 5 } } };
    COldObjectRecord::ComputeCurve(same, true);
    EXPECT_EQ(same[1].x, 5);
}

// A text block of the given bytes.
COldTextBlock OldZavTextBlock(const std::vector<BYTE>& bytes)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    COldTextBlock block;
    EXPECT_TRUE(block.Load(reader, int(bytes.size())));
    return block;
}

TEST_F(OldZavTest, TextBlockEntriesStayInsideTheBlock)
{
    // "Hi\0" at 0, its head at 3: back distance 3 - 0 + 6 = 9, style 3; the block is 7 bytes.
    const COldTextBlock texts = OldZavTextBlock({ 'H', 'i', 0, 9, 0, 3, 0 });
    CString text;
    int nStyle = 0;
    ASSERT_TRUE(texts.GetText(290, 4, text, nStyle));
    EXPECT_EQ(text, CString("Hi"));
    EXPECT_EQ(nStyle, 6);
    ASSERT_TRUE(texts.GetText(298, 4, text, nStyle));
    EXPECT_EQ(nStyle, 3);
    const COldTextBlock first = OldZavTextBlock({ 'H', 'i', 0, 9, 0, 1, 0 });
    ASSERT_TRUE(first.GetText(290, 4, text, nStyle));
    EXPECT_EQ(nStyle, 1);
    // Offsets beyond the block, of 0, and distances reaching before it.
    EXPECT_FALSE(texts.GetText(290, 8, text, nStyle));
    EXPECT_FALSE(texts.GetText(290, 0, text, nStyle));
    EXPECT_FALSE(OldZavTextBlock({ 'H', 'i', 0, 60, 0, 3, 0 }).GetText(290, 4, text, nStyle));
    // A text without its terminator runs into its head and stops at the first zero there.
    ASSERT_TRUE(OldZavTextBlock({ 'H', 'i', 8, 0, 3, 1 }).GetText(298, 4, text, nStyle));
    EXPECT_EQ(text.GetLength(), 3);

    // Five bytes, kind 0x0E, "la", 4, kind 0x01, "lo", 0; the head's back distance is 13.
    const COldTextBlock lyrics
        = OldZavTextBlock({ 0, 0, 0, 0, 0, 0x0E, 'l', 'a', 4, 0x01, 'l', 'o', 0, 13, 0 });
    std::vector<CString> syllables;
    std::vector<char> separators;
    ASSERT_TRUE(lyrics.GetLyrics(2, syllables, separators));
    ASSERT_EQ(syllables.size(), 2u);
    EXPECT_EQ(syllables[0], CString("la"));
    EXPECT_EQ(separators[0], '-');
    EXPECT_EQ(syllables[1], CString("lo"));
    EXPECT_EQ(separators[1], ' ');
    // Empty syllables of kinds 0xC and 0xF draw their separator; an entry without its end byte
    // stops at the block's end.
    const COldTextBlock empty = OldZavTextBlock({ 0, 0, 0, 0, 0, 0x0C, 4, 0x0F, 0, 9, 0 });
    ASSERT_TRUE(empty.GetLyrics(2, syllables, separators));
    ASSERT_EQ(syllables.size(), 2u);
    EXPECT_EQ(syllables[0], CString("-"));
    EXPECT_EQ(syllables[1], CString("_"));
    const COldTextBlock open = OldZavTextBlock({ 0, 0, 0, 0, 0, 0x01, 'l', 'a' });
    EXPECT_FALSE(open.GetLyrics(20, syllables, separators));
}

TEST_F(OldZavTest, DamagedFilesGiveAScoreOrFileCorrupted)
{
    // Most damaged copies import as a score an earlier copy made already: each distinct score (its
    // description and what it saves as) goes through the round trip once, the rest are checked for
    // whole grids only.
    std::set<std::pair<std::string, std::vector<BYTE>>> roundTripped;
    const auto expectHandled = [&roundTripped](const std::vector<BYTE>& bytes, const std::string& what) {
        OldZavDocument document;
        auto pScore = OldZavLoad(bytes, document);
        if (!pScore) {
            ASSERT_EQ(document.messages.size(), 1u) << what;
            EXPECT_EQ(document.messages[0], "File corrupted") << what;
            return;
        }
        EXPECT_TRUE(document.messages.empty()) << what;
        std::string why;
        ASSERT_TRUE(test::ScoreGridsHold(*pScore, &why)) << what << ": " << why;
        if (roundTripped.emplace(OldZavDescribe(*pScore), OldZavSave(*pScore)).second)
            ExpectOldZavRoundTrip(*pScore, what);
    };
    for (const char* name : { "damaged-dpi0.zav", "damaged-staff-height2.zav", "damaged-staff-index200.zav",
             "damaged-text-offset.zav", "damaged-budget.zav", "damaged-lyric-end.zav",
             "style-unterminated.zav" }) {
        expectHandled(OldZavFixture(name), name);
        if (HasFatalFailure())
            return;
    }
    for (const char* name : { "score-296.zav", "bars.zav" }) {
        const std::vector<BYTE> good = OldZavFixture(name);
        ASSERT_FALSE(good.empty());
        for (std::size_t n = 0; n < good.size(); ++n) {
            expectHandled(std::vector<BYTE>(good.begin(), good.begin() + long(n)),
                std::string(name) + " cut at " + std::to_string(n));
            if (HasFatalFailure())
                return;
        }
    }
    const std::vector<BYTE> good = OldZavFixture("score-296.zav");
    for (std::size_t at = 6; at < good.size(); ++at) {
        for (BYTE value : { BYTE(0x00), BYTE(0xFF) }) {
            std::vector<BYTE> bytes = good;
            bytes[at] = value;
            expectHandled(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(value));
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
} // namespace qm
