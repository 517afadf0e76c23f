// A recording edit context for the editing tests: a document holding a score, its undo stack and
// its transaction, and a plain measure chunk registered for insertion and reading under the "sysx"
// tag, one that measures take but no editing test needs as its real class (a test that does
// registers the real one over it).
#pragma once

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"

#include <memory>

namespace qm::test {

inline const DWORD kEditingPlainTag = MakeZAVTag("sysx");

struct CEditContext
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    CScoreObjectRegistry::CScopedOverride plainChunks { kEditingPlainTag, &CPlainMeasureChunk::Make,
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD };

    // The two-part fixture score.
    CEditContext()
    {
        pScore = MakeFixtureScore(document);
        document.SetScore(pScore.get());
    }
    ~CEditContext()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }

    CScore& Score() { return *pScore; }
    CSystemManager& Manager(int nPart) { return *pScore->GetPart(nPart)->GetSystemManager(); }
    CMeasure* Measure(int nPart, int nStaff, int nBar)
    {
        return Manager(nPart).GetStaff(nStaff)->GetMeasure(nBar);
    }
    std::vector<BYTE> Save() { return SaveScoreBytes(*pScore); }
    // A plain chunk with a new id at the position, put into the measure directly.
    CPlainMeasureChunk* AddChunk(CMeasure* pMeasure, int nPosition)
    {
        auto* pChunk = new CPlainMeasureChunk(kEditingPlainTag, transaction.NewObjectId(), nPosition);
        pMeasure->AddChunk(pChunk);
        return pChunk;
    }
};

// An empty score of the document type, owned by and shown in the document, with the undo stack
// and a recording transaction: the start of tests that build their own parts.
template <class TDocument = CStandaloneScoreDocument> struct TRecordingScore
{
    TDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };

    TRecordingScore()
    {
        score.SetOwner(&document);
        document.SetScore(&score);
    }
    ~TRecordingScore()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
};

} // namespace qm::test
