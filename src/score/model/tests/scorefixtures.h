// Scores built in code for the tests and benchmarks of the score model and its files: a small
// two-part score that uses most of what the records carry, and large plain scores.
#pragma once

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

inline DWORD FixtureNewId(CScore& score)
{
    return NextObjectId(*score.GetIdCounter());
}

// Gives every staff of the part the track-name event that loading would give it, so that a file
// saved from the fixture loads unchanged. Call again after renaming a staff.
inline void SyncFixtureTrackNames(CPart& part)
{
    CSystemManager& manager = *part.GetSystemManager();
    for (int s = 0; s < manager.GetStaffCount(); ++s)
        manager.GetStaff(s)->SyncTrackName(nullptr);
}

// A part of nStaves main staves and nBars visible bars in 4/4, built through the system manager.
inline CPart* AddFixturePart(CScore& score, int nStaves, int nBars)
{
    CPart* pPart = score.AddNewPart();
    CSystemManager& manager = *pPart->GetSystemManager();
    manager.GetFirstSystem()->SetWidth(CSystem::DEFAULT_WIDTH);
    for (int s = 1; s < nStaves; ++s)
        manager.InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, s);
    auto* pTime = new CTimeSignatureChunk(FixtureNewId(score));
    pTime->SetFraction(4, 4);
    manager.GetFirstSystem()->SetTimeSignature(pTime);
    for (int b = 1; b < nBars; ++b)
        manager.InsertSystemUndoable(nullptr, b, false);
    for (CSystem* pSystem : manager.GetSystems()) {
        for (int r = 0; r < pSystem->GetMeasureCount(); ++r)
            pSystem->GetMeasure(r)->SetVisible(true);
    }
    SyncFixtureTrackNames(*pPart);
    return pPart;
}

// Two parts of eight bars: a piano of two staves (treble and bass clef, a key signature of two
// sharps, a 3/4 time signature from bar 5, an end repeat played three times after bar 4, a clef
// change in bar 6, a "Fine" on the last barline, a named part with parameters, page images) and a
// named voice with its own MIDI settings. The document numbers the bars from 1.
inline std::unique_ptr<CScore> MakeFixtureScore(IScoreDocument& document)
{
    auto pScore = std::make_unique<CScore>();
    CScore& score = *pScore;
    score.SetOwner(&document);
    score.SetTitle("Fixture Sonata");
    score.SetComposer("Anon.");
    score.SetDefaultTempo(3, 1, 72);
    score.SetParam(0, 1);
    score.SetMidiProgram(9, 0, 128);
    score.SetDrumMix(70, 90);

    CPart* pPiano = AddFixturePart(score, 2, 8);
    pPiano->SetName("Piano");
    pPiano->SetParam(0, 1);
    pPiano->SetParam(3, -4516);
    pPiano->GetPageImages().AddImage("scans/page1.tif", 0);
    pPiano->GetPageImages().AddImage("scans/page1.tif", 1);
    CSystemManager& piano = *pPiano->GetSystemManager();
    piano.SetGrandStaffGrouping(nullptr);
    piano.GetStaff(0)->SetName("Right hand");
    piano.GetStaff(1)->SetShortName("L.H.");
    CClefChunk* pTreble = new CClefChunk(FixtureNewId(score), CClefChunk::KIND_TREBLE);
    piano.GetStaff(0)->GetMeasure(0)->AddChunk(pTreble);
    piano.GetStaff(1)->GetMeasure(0)->AddChunk(new CClefChunk(FixtureNewId(score), CClefChunk::KIND_BASS));
    auto* pChange = new CClefChunk(FixtureNewId(score), CClefChunk::KIND_TREBLE);
    pChange->SetPositionDirect(16384);
    piano.GetStaff(1)->GetMeasure(5)->AddChunk(pChange);
    auto* pKey = new CKeySignatureChunk(FixtureNewId(score));
    pKey->Set(2, CKeySignatureChunk::KIND_SHARPS, false);
    pKey->AddMeasure(piano.GetStaff(0)->GetMeasure(0));
    auto* pThreeFour = new CTimeSignatureChunk(FixtureNewId(score));
    pThreeFour->SetFraction(3, 4);
    for (int b = 4; b < 8; ++b)
        piano.GetSystem(b)->SetTimeSignature(pThreeFour);
    CBarlineChunk* pRepeat = piano.GetSystem(3)->GetEndBarline();
    pRepeat->SetKind(CBarlineChunk::KIND_END_REPEAT);
    pRepeat->SetRepeatCount(3);
    pRepeat->SetBreakCode(CBarlineChunk::BREAK_NEVER);
    CBarlineChunk* pLast = piano.GetLastSystem()->GetEndBarline();
    pLast->SetKind(CBarlineChunk::KIND_FINAL);
    pLast->AddJump(new CJumpChunk(FixtureNewId(score), 5));
    piano.GetSystem(2)->SetWidth(15450);
    piano.GetSystem(0)->SetParam(1, 6705);
    for (CSystem* pSystem : piano.GetSystems())
        pSystem->SetParam(3, -4516);
    piano.RelinkAllStaves();

    CPart* pVoice = AddFixturePart(score, 1, 8);
    pVoice->SetName("Voice");
    CStaff& voiceStaff = *pVoice->GetSystemManager()->GetStaff(0);
    voiceStaff.SetName("Soprano");
    voiceStaff.SetInstrumentTemplate(60);
    TStaffVoice midi;
    midi.port = 1;
    midi.channel = 3;
    midi.program = 53;
    midi.bHasVolume = true;
    midi.volume = 100;
    midi.bSolo = true;
    voiceStaff.SetVoice(0, midi);
    voiceStaff.GetDrumSet().SetDrumKey(5, CDrumSet::FIRST_POSITION + 12, 81);
    voiceStaff.GetMeasure(0)->AddChunk(new CClefChunk(FixtureNewId(score), CClefChunk::KIND_TREBLE));
    voiceStaff.GetMeasure(7)->SetRepeatLast(true);
    pVoice->GetSystemManager()->RelinkAllStaves();
    SyncFixtureTrackNames(*pPiano);
    SyncFixtureTrackNames(*pVoice);
    score.SetDrumPart(pVoice);
    return pScore;
}

// nStaves staves of nBars bars, a clef in every measure and a single barline between bars.
inline std::unique_ptr<CScore> MakeLargeScore(IScoreDocument& document, int nStaves, int nBars)
{
    auto pScore = std::make_unique<CScore>();
    pScore->SetOwner(&document);
    CPart* pPart = AddFixturePart(*pScore, nStaves, nBars);
    CSystemManager& manager = *pPart->GetSystemManager();
    for (int r = 0; r < manager.GetStaffCount(); ++r) {
        CStaff* pStaff = manager.GetStaff(r);
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            const int nKind = r % 2 == 0 ? CClefChunk::KIND_TREBLE : CClefChunk::KIND_BASS;
            pStaff->GetMeasure(b)->AddChunk(new CClefChunk(FixtureNewId(*pScore), nKind));
        }
    }
    manager.RelinkAllStaves();
    return pScore;
}

// nGroups groups of three beamed eighths in every measure of the staff, each group a triplet when
// asked; the last group's first chord is returned.
inline CStemChunk* AddFixtureBeamGroups(CScore& score, CStaff* pStaff, int nGroups, bool bTriplets)
{
    CStemChunk* pLastFirst = nullptr;
    for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
        CMeasure* pMeasure = pStaff->GetMeasure(b);
        for (int g = 0; g < nGroups; ++g) {
            std::vector<CStemChunk*> stems;
            for (int i = 0; i < 3; ++i) {
                auto* pEvent = new CVerticalEventChunk(FixtureNewId(score));
                pEvent->SetPositionDirect(1000 + g * 12000 + i * 3000);
                pMeasure->AddChunk(pEvent);
                auto* pStem = new CStemChunk(FixtureNewId(score), 5, 0);
                pStem->SetVoiceDirect(0);
                pStem->AttachToVerticalEvent(pEvent);
                pStem->CreateNote(FixtureNewId(score))->SetParam(CNoteChunk::PARAM_CODE, 0x88002 + i);
                stems.push_back(pStem);
            }
            CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
            for (CStemChunk* pStem : stems)
                pBeam->AddStem(pStem);
            pBeam->RecalcEndPitches(nullptr);
            if (bTriplets)
                CTupletChunkData::Create(nullptr, pMeasure, 999 + g * 12000, pMeasure, 7001 + g * 12000);
            pLastFirst = stems.front();
        }
    }
    return pLastFirst;
}

inline std::vector<BYTE> SaveScoreBytes(CScore& score)
{
    CZAVWriter writer;
    score.Save(writer);
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// Loads bytes of a whole file without message boxes: null when the header or the body is refused.
inline std::unique_ptr<CScore> LoadScoreBytes(const std::vector<BYTE>& bytes, IScoreDocument& document)
{
    CZAVReader reader("", nullptr);
    reader.ViewBytes(bytes.data(), int(bytes.size()));
    if (reader.CheckHeader() != ZAVHeaderCheck::Records)
        return nullptr;
    auto pScore = std::make_unique<CScore>();
    pScore->SetOwner(&document);
    if (!pScore->ReadBody(reader))
        return nullptr;
    return pScore;
}

// Whether every part's grid is whole; the reason of the first failure otherwise.
// Puts an empty hidden measure, as a load puts one, into every slot a deleted measure left empty.
// The program deletes measures only with their staff or bar column; a test that deletes one alone
// fills its slot so that the score is one a file can hold.
inline void FillEmptySlots(CEditTransaction& transaction, CScore& score)
{
    for (int i = 0; i < score.GetPartCount(); ++i) {
        CSystemManager& manager = *score.GetPart(i)->GetSystemManager();
        for (int r = 0; r < manager.GetStaffCount(); ++r)
            manager.CreateMissingMeasures(r, &transaction);
    }
}

inline bool ScoreGridsHold(const CScore& score, std::string* pReason = nullptr)
{
    for (int i = 0; i < score.GetPartCount(); ++i) {
        const CSystemManager* pManager = score.GetPart(i)->GetSystemManager();
        if (!pManager || !pManager->CheckGrid(pReason))
            return false;
    }
    return true;
}

} // namespace qm::test
