// zavnotes: the notes and beams of a score file as JSON, read with the program's own loader, so that
// a scripted session can compare what it saved with what it expected.
//   zavnotes FILE              {"staves": [{"bars": [[{"pos", "voice", "code", "dots", "notes",
//                              "accidentals", "midi", "velocities", "beam"}]]}]}
//   zavnotes --write-score FILE  writes the session score: one treble staff, bar 1 four quarters,
//                              bar 2 two groups of four beamed eighths
//   zavnotes --write-hairpin-score FILE  the session score with a crescendo hairpin over bar 1 and
//                              a pedal line under bar 2
//   zavnotes --write-slur-score FILE  the session score with a slur over bar 2's second group
//   zavnotes --write-long-score FILE BARS  writes a score of two staves of BARS bars, each bar with
//                              two beamed groups of three eighths (many pages)
// Each staff also lists its hairpins {"kind", "base", "opening"}, pedal lines {"line", "hook"},
// slurs {"start", "end", "startHeight", "endHeight"} (the ends' positions in their bars) and beams
// {"startHeight", "endHeight"} in the order of the events' "beam" indexes.
// A rest has "rest": true and no notes; "beam" is the beam's index on its staff, -1 when unbeamed;
// note codes are staff positions without the staff selector bits (0x88000 the bottom line), each
// note's accidental its written flags (0 none, 8 natural, 32 flat, 128 sharp, +4 in parentheses) and
// "midi" its sounding MIDI pitch and "velocities" the velocity each note plays with.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/io/zavreader.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the low 20 bits: 0x88002 passes unchanged, and whatever is set above them is dropped.
constexpr int kNoteCodeWithoutSelector = 0xFFFFF;
constexpr int kQuarterCode = 4;
constexpr int kEighthCode = 5;

// Swallows reports of file problems, so a failed load shows only in the result of Load and the
// line ZavNotesPrint writes to stderr.
class CZavNotesDocument : public qm::CStandaloneScoreDocument
{
public:
    void ReportFileProblem(qm::UINT /*nMessageId*/, qm::UINT /*nStyle*/) override { }
};

// One voice of one event as a JSON object. The map must be the one ZavNotesScore built for the
// same staff, as beam indexes count from 0 on each staff.
QJsonObject ZavNotesVoice(
    const qm::CDurationChunk& voice, int nPosition, const std::map<const qm::CBeamChunkData*, int>& beams)
{
    QJsonObject entry;
    entry["pos"] = nPosition;
    entry["voice"] = voice.GetVoice();
    entry["code"] = voice.GetDurationCode();
    entry["dots"] = voice.GetDots();
    if (voice.IsRest())
        entry["rest"] = true;
    // These four arrays run in parallel: index i is the same note in each.
    QJsonArray notes, accidentals, sounding, velocities;
    // Where AsStem gives null the arrays stay empty, but they are written all the same, so a
    // reader finds the keys on every event.
    if (const qm::CStemChunk* pStem = voice.AsStem())
        for (const qm::CNoteChunk* pNote : pStem->GetNotes()) {
            // Written as hexadecimal text without a prefix, such as "88002", while the other three
            // values are JSON numbers.
            notes.append(QString::number(pNote->GetCode() & kNoteCodeWithoutSelector, 16));
            accidentals.append(pNote->GetAccidentalFlags());
            sounding.append(pNote->GetMidiPitch());
            velocities.append(pNote->GetPlayingVelocity());
        }
    entry["notes"] = notes;
    entry["accidentals"] = accidentals;
    entry["midi"] = sounding;
    entry["velocities"] = velocities;
    // An unbeamed voice is not found, as the map holds only beams from the staff's own spanners
    // and never a null key.
    const auto beam = beams.find(voice.GetBeamData());
    entry["beam"] = beam == beams.end() ? -1 : beam->second;
    return entry;
}

// Walks parts, staves, bars, chunks and voices in the model's order. Staves of all parts go into
// one flat array, and "part" tells them apart. The spanners are visited twice, because the beam
// indexes must exist before the events that refer to them.
QJsonObject ZavNotesScore(const qm::CScore& score)
{
    QJsonArray staves;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const qm::CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            const qm::CStaff* pStaff = pManager->GetStaff(s);
            std::map<const qm::CBeamChunkData*, int> beams;
            QJsonArray beamHeights;
            for (const qm::CLongChunkData* pSpanner : pStaff->GetSpanners())
                if (auto* pBeam = dynamic_cast<const qm::CBeamChunkData*>(pSpanner)) {
                    // The size is read before the insertion, so the first beam gets 0. Its heights
                    // are appended in the same step, which keeps the index equal to the place in
                    // "beams".
                    beams.emplace(pBeam, int(beams.size()));
                    QJsonObject heights;
                    heights["startHeight"] = pBeam->GetStartPitch();
                    heights["endHeight"] = pBeam->GetEndPitch();
                    beamHeights.append(heights);
                }
            QJsonArray bars;
            for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
                QJsonArray events;
                for (qm::CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks()) {
                    // A bar also holds chunks that are not events, such as a clef; they are
                    // skipped.
                    auto* pEvent = dynamic_cast<const qm::CVerticalEventChunk*>(pChunk);
                    if (!pEvent)
                        continue;
                    // Each voice present gets an entry of its own, so two voices sounding together
                    // give two entries with the same "pos".
                    for (int v = 0; v < qm::CVerticalEventChunk::VOICE_COUNT; ++v)
                        if (const qm::CDurationChunk* pVoice = pEvent->GetVoice(v))
                            events.append(ZavNotesVoice(*pVoice, pEvent->GetPosition(), beams));
                }
                // A bar without events is appended as an empty array, so the place in "bars" stays
                // the measure's index.
                bars.append(events);
            }
            QJsonArray hairpins;
            QJsonArray pedals;
            QJsonArray slurs;
            // Spanners of other types, beams among them, match no branch and their empty entry is
            // dropped. A slur that lacks either end is left out too.
            for (const qm::CLongChunkData* pSpanner : pStaff->GetSpanners()) {
                QJsonObject entry;
                if (auto* pHairpin = dynamic_cast<const qm::CHairpinChunkData*>(pSpanner)) {
                    entry["kind"] = pHairpin->GetKind();
                    entry["base"] = pHairpin->GetBasePitch();
                    entry["opening"] = pHairpin->GetOpening();
                    hairpins.append(entry);
                } else if (auto* pPedal = dynamic_cast<const qm::CLongPedalChunkData*>(pSpanner)) {
                    entry["line"] = pPedal->GetBasePitch();
                    entry["hook"] = pPedal->GetProperty0();
                    pedals.append(entry);
                } else if (auto* pSlur = dynamic_cast<const qm::CSlurChunkData*>(pSpanner);
                           pSlur && pSlur->GetStart() && pSlur->GetEnd()) {
                    entry["start"] = pSlur->GetStart()->GetPosition();
                    entry["end"] = pSlur->GetEnd()->GetPosition();
                    entry["startHeight"] = pSlur->GetStartHeight();
                    entry["endHeight"] = pSlur->GetEndHeight();
                    slurs.append(entry);
                }
            }
            QJsonObject staff;
            staff["part"] = p;
            staff["pedals"] = pedals;
            staff["bars"] = bars;
            staff["hairpins"] = hairpins;
            staff["slurs"] = slurs;
            staff["beams"] = beamHeights;
            staves.append(staff);
        }
    }
    QJsonObject result;
    result["staves"] = staves;
    return result;
}

// Only the JSON goes to stdout, on one line. Errors go to stderr with the result 1, so a script
// can parse the output whenever the result is 0.
int ZavNotesPrint(const char* pPath)
{
    QFile file(QString::fromLocal8Bit(pPath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zavnotes: cannot read %s\n", pPath);
        return 1;
    }
    const QByteArray data = file.readAll();
    qm::CZAVReader reader(qm::CString(pPath), nullptr);
    reader.LoadFromBytes(data.constData(), data.size());
    // Declared before the score so that it outlives it: locals are destroyed in reverse order.
    CZavNotesDocument document;
    qm::CScore score;
    if (!score.Load(&document, reader)) {
        std::fprintf(stderr, "zavnotes: %s is not a score this program reads\n", pPath);
        return 1;
    }
    document.SetScore(&score);
    std::printf("%s\n", QJsonDocument(ZavNotesScore(score)).toJson(QJsonDocument::Compact).constData());
    // The score is destroyed before the document, which must not keep a pointer to it.
    document.SetScore(nullptr);
    return 0;
}

// Adds an event with a single one-note stem in voice 0 and returns the stem, so that the caller
// can put it under a beam. The event gets its position before it joins the measure, and every new
// object takes its own id from the score.
qm::CStemChunk* ZavNotesAddChord(
    qm::CScore& score, qm::CMeasure* pMeasure, int nPosition, int nCode, int nNote)
{
    auto* pEvent = new qm::CVerticalEventChunk(qm::test::FixtureNewId(score));
    pEvent->SetPositionDirect(nPosition);
    pMeasure->AddChunk(pEvent);
    auto* pStem = new qm::CStemChunk(qm::test::FixtureNewId(score), nCode, 0);
    pStem->SetVoiceDirect(0);
    pStem->AttachToVerticalEvent(pEvent);
    pStem->CreateNote(qm::test::FixtureNewId(score))->SetParam(qm::CNoteChunk::PARAM_CODE, nNote);
    return pStem;
}

// What is added to the session score. kHairpin brings the pedal line as well as the hairpin.
enum class ZavNotesExtras { kNone, kHairpin, kSlur };

// Builds the score from the bottom up: part, clef, notes and beams directly, then the extras
// through a transaction. Relinking and reformatting come once everything is in place, and saving
// comes last.
int ZavNotesWriteScore(const char* pPath, ZavNotesExtras extras)
{
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    // The code below relies on staff 0 having measures 0 and 1.
    qm::CPart* pPart = qm::test::AddFixturePart(score, 1, 2);
    qm::CSystemManager& manager = *pPart->GetSystemManager();
    qm::CStaff* pStaff = manager.GetStaff(0);
    pStaff->GetMeasure(0)->AddChunk(
        new qm::CClefChunk(qm::test::FixtureNewId(score), qm::CClefChunk::KIND_TREBLE));
    const int quarters[] = { 0x88002, 0x88004, 0x88006, 0x88003 };
    // The quarters stand at 2000, 9000, 16000 and 23000.
    for (int i = 0; i < 4; ++i)
        ZavNotesAddChord(score, pStaff->GetMeasure(0), 2000 + i * 7000, kQuarterCode, quarters[i]);
    const int eighths[] = { 0x88002, 0x88004, 0x88003, 0x88005, 0x88006, 0x88004, 0x88005, 0x88003 };
    // Eighths lie 3500 apart, half the step of the quarters: the first group runs from 2000 to
    // 12500, the second from 16000 to 26500.
    for (int g = 0; g < 2; ++g) {
        // No transaction is passed, unlike for the extras below, which go through one.
        qm::CBeamChunkData* pBeam = qm::CBeamChunkData::Create(nullptr, pStaff);
        for (int i = 0; i < 4; ++i)
            pBeam->AddStem(ZavNotesAddChord(
                score, pStaff->GetMeasure(1), 2000 + (g * 4 + i) * 3500, kEighthCode, eighths[g * 4 + i]));
        // Called after the fourth stem, so that the whole group is there when the ends are worked
        // out.
        pBeam->RecalcEndPitches(nullptr);
    }
    // Declared outside the block because the transaction uses it and must end first.
    qm::CUndoStack stack(&document);
    if (extras != ZavNotesExtras::kNone) {
        // The block ends the group and then the transaction before the staves are relinked and the
        // score is saved.
        qm::CEditTransaction transaction(&document, &stack, &document.GetObjectIdCounter());
        qm::CEditGroup group(&transaction, 0);
        if (extras == ZavNotesExtras::kSlur) {
            // From the second group's first eighth at 16000 to 26501, one unit past its last
            // eighth at 26500.
            qm::CSlurChunkData::Create(&transaction, pStaff->GetMeasure(1), 2000 + 4 * 3500,
                pStaff->GetMeasure(1), 2000 + 7 * 3500 + 1);
        } else {
            // The hairpin starts after the first quarter at 2000 and ends past the last at 23000.
            // The pedal line, from 1000 to 31000, encloses all eighths of its bar.
            qm::CHairpinChunkData::Create(&transaction, pStaff->GetMeasure(0), 4000, pStaff->GetMeasure(0),
                28000, qm::CDynamicCommonChunkData::KIND_CRESCENDO);
            qm::CLongPedalChunkData::Create(&transaction, qm::CLongPedalChunkData::STYLE_NOTCHED,
                pStaff->GetMeasure(1), 1000, pStaff->GetMeasure(1), 31000);
        }
    }
    manager.RelinkAllStaves();
    score.Reformat(nullptr);
    // The result is kept rather than tested at once, so that the clean-up below runs after a
    // failed save too.
    const bool bSaved = score.SaveToFile(qm::CString(pPath));
    // The recorded operations are dropped while the score and the document still exist.
    stack.DeleteOperationList();
    document.SetScore(nullptr);
    if (!bSaved) {
        std::fprintf(stderr, "zavnotes: cannot write %s\n", pPath);
        return 1;
    }
    return 0;
}

// The fixture makes the staves and bars, and the beamed groups are then added staff by staff. main
// passes at least 1 for nBars.
int ZavNotesWriteLongScore(const char* pPath, int nBars)
{
    qm::CStandaloneScoreDocument document;
    // Declared after the document, so the score is destroyed first.
    std::unique_ptr<qm::CScore> pScore = qm::test::MakeLargeScore(document, 2, nBars);
    qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    for (int s = 0; s < manager.GetStaffCount(); ++s)
        qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(s), 2, false);
    if (!pScore->SaveToFile(qm::CString(pPath))) {
        std::fprintf(stderr, "zavnotes: cannot write %s\n", pPath);
        return 1;
    }
    return 0;
}

} // namespace

// Picks the mode by the number of arguments and the first of them. The exit code is 0 on success,
// 1 when a file cannot be read, loaded or written, and 2 for a wrong command line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Silences the logging categories below "qm.", so that their messages do not mix with the
    // tool's own.
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    // These options share one writer and differ only in the extras they ask for.
    const std::map<std::string, ZavNotesExtras> writers
        = { { "--write-score", ZavNotesExtras::kNone }, { "--write-hairpin-score", ZavNotesExtras::kHairpin },
              { "--write-slur-score", ZavNotesExtras::kSlur } };
    if (args.size() == 2 && writers.count(args[0]))
        return ZavNotesWriteScore(args[1].c_str(), writers.at(args[0]));
    // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all write one bar.
    if (args.size() == 3 && args[0] == "--write-long-score")
        return ZavNotesWriteLongScore(args[1].c_str(), std::max(1, std::atoi(args[2].c_str())));
    // rfind from position 0 tests the prefix only. An option given without its file thus falls
    // through to the usage text and is not taken for a file name.
    if (args.size() == 1 && args[0].rfind("--", 0) != 0)
        return ZavNotesPrint(args[0].c_str());
    std::fprintf(stderr,
        "usage: zavnotes FILE | zavnotes --write-score FILE | zavnotes --write-hairpin-score FILE | "
        "zavnotes --write-slur-score FILE | "
        "zavnotes --write-long-score FILE BARS\n");
    return 2;
}
