// A plain part built in code for the measure editing tests: one staff of ten 4/4 bars with a
// treble clef in bar 1, a document, an undo stack and a recording transaction (and a direct one),
// with helpers that put clefs, events, stems and rests into measures directly (a voice chunk the
// event refuses is not made: null).
#pragma once

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <initializer_list>
#include <memory>

namespace qm::test {

struct CMeasureEditFixture
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = std::make_unique<CScore>();
    CUndoStack stack { &document };
    CEditTransaction recording { &document, &stack, &document.GetObjectIdCounter() };
    CEditTransaction direct { &document, &document.GetObjectIdCounter() };
    CPart* pPart = nullptr;

    explicit CMeasureEditFixture(int nStaves = 1, int nBars = 10)
    {
        pScore->SetOwner(&document);
        document.SetScore(pScore.get());
        pPart = AddFixturePart(*pScore, nStaves, nBars);
        for (int s = 0; s < nStaves; ++s)
            AddClef(Measure(0, s), 0, CClefChunk::KIND_TREBLE);
        Manager().RelinkAllStaves();
    }
    ~CMeasureEditFixture()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    CSystemManager& Manager() { return *pPart->GetSystemManager(); }
    CStaff* Staff(int nStaff = 0) { return Manager().GetStaff(nStaff); }
    CMeasure* Measure(int nBar, int nStaff = 0) { return Staff(nStaff)->GetMeasure(nBar); }
    DWORD NewId() { return recording.NewObjectId(); }
    std::vector<BYTE> Save() { return SaveScoreBytes(*pScore); }

    CClefChunk* AddClef(CMeasure* pMeasure, int nPosition, int nKind)
    {
        auto* pClef = new CClefChunk(NewId(), nKind);
        pClef->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pClef);
        return pClef;
    }
    CVerticalEventChunk* AddEvent(CMeasure* pMeasure, int nPosition, int nGraceKind = 0)
    {
        auto* pEvent = new CVerticalEventChunk(NewId());
        pEvent->SetPositionDirect(nPosition);
        pEvent->SetGraceKind(nGraceKind);
        pMeasure->AddChunk(pEvent);
        return pEvent;
    }
    // A stem of the duration code in the voice slot with one note per position word.
    CStemChunk* AddStem(CVerticalEventChunk* pEvent, int nVoice, int nCode, std::initializer_list<int> notes)
    {
        auto* pStem = new CStemChunk(NewId(), nCode, 0);
        pStem->SetVoiceDirect(nVoice);
        if (!pStem->AttachToVerticalEvent(pEvent)) {
            delete pStem;
            return nullptr;
        }
        for (int nNote : notes)
            pStem->CreateNote(NewId())->SetParam(CNoteChunk::PARAM_CODE, nNote);
        return pStem;
    }
    CRestChunk* AddRest(CVerticalEventChunk* pEvent, int nVoice, int nCode)
    {
        auto* pRest = new CRestChunk(NewId(), nCode, 0);
        pRest->SetVoiceDirect(nVoice);
        if (!pRest->AttachToVerticalEvent(pEvent)) {
            delete pRest;
            return nullptr;
        }
        return pRest;
    }
    // One recorded group; true when it reached the undo stack.
    template <class TEdit> bool Record(TEdit edit)
    {
        const int nBefore = stack.GetUndoCount();
        recording.BeginGroup(44040);
        edit(recording);
        recording.EndGroup();
        return stack.GetUndoCount() == nBefore + 1;
    }
};

} // namespace qm::test
