// The fixtures of tests/data against MuseScore 3: per staff, the notes our import builds (onset from
// the bar column start in play order (repeats and jumps unfolded) plus the event time, sounding MIDI pitch,
// duration less any time grace notes take from it, tied notes merged) equal the notes MuseScore plays from
// the same file (tools/musicxmlref writes them beside each fixture).
#include "scorefile/musicxml/musicxmlimport.h"

#include "scorefile/musicxml/tests/importedscore.h"

#include "editing/edittransaction.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/tests/midifixture.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/playorder.h"
#include "score/model/repeatwalker.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

struct TReferenceNote
{
    int nStaff;
    double dOnset;
    int nPitch;
    double dDuration;
    bool operator<(const TReferenceNote& other) const
    {
        return std::tie(nStaff, dOnset, nPitch) < std::tie(other.nStaff, other.dOnset, other.nPitch);
    }
};

constexpr double kTicksPerQuarter = CTimeSignatureChunk::WHOLE_NOTE / 4.0;

std::vector<TReferenceNote> ImportedNotes(CPart& part)
{
    const CSystemManager& manager = *part.GetSystemManager();
    CPlayOrder order;
    CRepeatWalker(&part).Run(order);
    std::vector<TReferenceNote> notes;
    for (int s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff* pStaff = manager.GetStaff(s);
        // The entry of the note each open tie started from, by pitch.
        std::map<int, std::size_t> openTies;
        double dBarStart = 0;
        for (const CPlayOrderEntry& entry : order.GetEntries()) {
            const int b = entry.nBarIndex;
            const CMeasure* pMeasure = pStaff->GetMeasure(b);
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
                // A grace note without a time of its own (none to take it from) does not sound.
                if (!pEvent || pEvent->GetStartTime() < 0)
                    continue;
                for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                    const double dOnset = dBarStart + pEvent->GetStartTime() / kTicksPerQuarter;
                    if (auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pEvent->GetVoice(v))) {
                        for (const CTabulatureNoteChunk* pNote : pTab->GetNotes())
                            notes.push_back({ s, dOnset, pNote->GetMidiPitch(),
                                pTab->GetDuration(true) / kTicksPerQuarter });
                        continue;
                    }
                    auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoice(v));
                    if (!pStem)
                        continue;
                    // Grace notes on the beat take their time from the note they lead to.
                    const double dDuration = pStem->GetDuration(false) / kTicksPerQuarter;
                    // A transposing instrument sounds away from its written pitch.
                    const int nTransposition = pStaff->GetVoice(v).nTransposition;
                    const int nSounding
                        = nTransposition != TStaffVoice::STAFF_TRANSPOSITION ? nTransposition : 0;
                    for (const CNoteChunk* pNote : pStem->GetNotes()) {
                        const int nPitch = pNote->GetMidiPitch() + nSounding;
                        auto open = openTies.find(nPitch);
                        if (pNote->GetTie(CNoteChunk::LINK_INCOMING) && open != openTies.end()) {
                            notes[open->second].dDuration += dDuration;
                            if (!pNote->GetTie(CNoteChunk::LINK_OUTGOING))
                                openTies.erase(open);
                            continue;
                        }
                        notes.push_back({ s, dOnset, nPitch, dDuration });
                        if (pNote->GetTie(CNoteChunk::LINK_OUTGOING))
                            openTies[nPitch] = notes.size() - 1;
                    }
                }
            }
            const CTimeSignatureChunk* pTime = manager.GetSystem(b)->GetTimeSignature();
            dBarStart += (pTime ? pTime->GetBarLength() : CTimeSignatureChunk::WHOLE_NOTE) / kTicksPerQuarter;
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

std::vector<TReferenceNote> ParseNotes(const std::string& text)
{
    std::vector<TReferenceNote> notes;
    std::istringstream lines(text);
    TReferenceNote note {};
    while (lines >> note.nStaff >> note.dOnset >> note.nPitch >> note.dDuration)
        notes.push_back(note);
    std::sort(notes.begin(), notes.end());
    return notes;
}

std::vector<TReferenceNote> MuseScoreNotes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return ParseNotes(file.readAll().toStdString());
}

// The notes of the MIDI file this program writes for the score, read as the reference tool reads
// MuseScore's.
std::vector<TReferenceNote> ExportedNotes(
    CScore& score, test::CFakeMidiHost& host, const QString& path, int& nDivision)
{
    CMidi midi;
    nDivision = midi.GetDivision();
    host.SetMidi(&midi);
    midi.AttachScore(&score);
    CMidiFileWriter writer(midi);
    const bool bWritten = writer.Write(0, CString(path.toUtf8().constData()));
    midi.AttachScore(nullptr);
    host.SetMidi(nullptr);
    EXPECT_TRUE(bWritten) << writer.GetError().GetString();
    QProcess process;
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { test::testDataPath("../../tools/musicxmlref/musescore_reference.py"), "--notes", path });
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return ParseNotes(process.readAllStandardOutput().toStdString());
}

// dOurTick: the time step of ours in quarters, 0 for exact times.
bool SameNotes(
    const std::vector<TReferenceNote>& ours, const std::vector<TReferenceNote>& theirs, double dOurTick)
{
    if (ours.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // MuseScore ends every note one MIDI tick (1/480 quarter) early; both round times that fall
        // between their ticks (tuplets).
        constexpr double kTick = 1.0 / 480;
        const double dRounding = kTick / 2 + dOurTick + 1e-4;
        const double dShort = ours[i].dDuration - theirs[i].dDuration;
        if (ours[i].nStaff != theirs[i].nStaff || std::fabs(ours[i].dOnset - theirs[i].dOnset) >= dRounding
            || ours[i].nPitch != theirs[i].nPitch || dShort <= -dRounding || dShort >= kTick + dRounding)
            return false;
    }
    return true;
}

std::string NotesText(const std::vector<TReferenceNote>& notes)
{
    std::ostringstream text;
    for (const TReferenceNote& note : notes)
        text << note.nStaff << " " << note.dOnset << " " << note.nPitch << " " << note.dDuration << "\n";
    return text.str();
}

// Both the score the import builds and the MIDI file written from it.
TEST(MusicXmlReference, FixturesPlayAsMuseScorePlaysThem)
{
    const QDir folder(test::testDataPath("../scorefile/musicxml/tests/data"));
    const QStringList fixtures = folder.entryList({ "*.musicxml" }, QDir::Files, QDir::Name);
    ASSERT_GE(fixtures.size(), 11);
    QTemporaryDir work;
    for (const QString& name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        test::CImportedScore imported;
        test::CFakeMidiHost& host = imported.host;
        CScore& score = imported.score;
        ASSERT_TRUE(imported.Import(folder.filePath(name)));
        ASSERT_EQ(score.GetPartCount(), 1);
        QString reference = name;
        reference.replace(".musicxml", ".musescore.txt");
        const std::vector<TReferenceNote> theirs = MuseScoreNotes(folder.filePath(reference));
        ASSERT_FALSE(theirs.empty());
        const std::vector<TReferenceNote> ours = ImportedNotes(*score.GetPart(0));
        EXPECT_TRUE(SameNotes(ours, theirs, 0)) << "ours:\n"
                                                << NotesText(ours) << "MuseScore:\n"
                                                << NotesText(theirs);
        QString midiName = name;
        midiName.replace(".musicxml", ".mid");
        int nDivision = 1;
        const std::vector<TReferenceNote> exported
            = ExportedNotes(score, host, work.filePath(midiName), nDivision);
        EXPECT_TRUE(SameNotes(exported, theirs, 1.0 / std::max(nDivision, 1)))
            << "our MIDI file:\n"
            << NotesText(exported) << "MuseScore:\n"
            << NotesText(theirs);
    }
}

} // namespace
} // namespace qm
