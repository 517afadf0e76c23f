// Shared by the spanner tests: the answers of a chunk's tool test, one record read back through the
// record reader at a format version, and a bench of chords on the first piano staff.
#pragma once

#include "editing/tests/editingfixtures.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "midi/model/midimeasure.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoreobject.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// One question to a chunk's tool test: the palette mode word, the tool, the extra bits (1: the
// additive Control click) and the answer expected.
struct TToolQuestion
{
    const char* what;
    DWORD mode;
    int nTool;
    int nExtra;
    bool bAccepts;
};

inline void ExpectToolAnswers(const CChunk& chunk, std::initializer_list<TToolQuestion> questions)
{
    for (const TToolQuestion& q : questions)
        EXPECT_EQ(chunk.AcceptsTool(q.mode, q.nTool, q.nExtra), q.bAccepts) << q.what;
}

// The object the record reader makes of the bytes (one record), null when it makes none; any
// further objects are deleted.
inline std::unique_ptr<CScoreObject> ReadOneRecord(const std::vector<BYTE>& bytes, int nVersion)
{
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(nVersion);
    CScoreObjectList objects;
    ReadScoreObjects(objects, reader);
    std::unique_ptr<CScoreObject> pFirst(objects.empty() ? nullptr : objects.front());
    for (std::size_t i = 1; i < objects.size(); ++i)
        delete objects[i];
    return pFirst;
}

// The first piano staff of the editing context; every measure mirrored by a MIDI measure so that
// notes have MIDI partners.
struct CSpannerBench
{
    std::array<CMidiMeasure, 8> midiMeasures;
    CEditContext context;

    CSpannerBench()
    {
        for (int b = 0; b < 8; ++b)
            Staff()->GetMeasure(b)->SetMidiObject(&midiMeasures[std::size_t(b)]);
    }
    ~CSpannerBench()
    {
        for (int b = 0; b < 8; ++b)
            Staff()->GetMeasure(b)->SetMidiObject(nullptr);
    }
    CStaff* Staff() { return context.Manager(0).GetStaff(0); }
    CMeasure* Measure(int nBar) { return Staff()->GetMeasure(nBar); }
    CStemChunk* AddChord(int nBar, int nPosition, int nVoice, const std::vector<int>& codes)
    {
        CMeasure* pMeasure = Measure(nBar);
        CVerticalEventChunk* pEvent = nullptr;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pExisting = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (pExisting && pExisting->GetPosition() == nPosition)
                pEvent = pExisting;
        }
        if (!pEvent) {
            pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
            pEvent->SetPositionDirect(nPosition);
            pMeasure->AddChunk(pEvent);
        }
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nCode : codes)
            pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        return pStem;
    }
    // One undo step around the edit; true when it was pushed.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44054);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
};

// A spanner of the data class from one bar position to another, made in one undo step, with its
// segments built; null when the class refuses the ends.
template <class TData, class... TArgs>
TData* MakeSpanner(
    CSpannerBench& bench, int nStartBar, int nStartPosition, int nEndBar, int nEndPosition, TArgs... args)
{
    TData* pData = nullptr;
    bench.Edit([&] {
        pData = TData::Create(&bench.context.transaction, bench.Measure(nStartBar), nStartPosition,
            bench.Measure(nEndBar), nEndPosition, args...);
    });
    if (pData)
        pData->RebuildSegments();
    return pData;
}

// The bytes a spanner's start record writes.
inline std::vector<BYTE> SpannerRecord(CLongChunkData& data)
{
    CZAVWriter writer;
    data.Write(writer);
    return WrittenBytes(writer);
}

// Lays a spanner's segments out one after the other from x 0 (staff spacing 160) and draws each
// with the flags through a recording painter; the calls of each piece. The pool must outlive the
// segments, which keep their drawn objects in it.
template <class TPainter>
std::vector<std::vector<std::string>> DrawSpannerPieces(
    CDrawnObjectPool& pool, CLongChunkData& data, int nFlags)
{
    std::vector<CLongChunk*> segments;
    data.CollectSegments(segments);
    std::vector<int> indices;
    int nMeasureX = 0;
    for (CLongChunk* pSegment : segments) {
        pSegment->BuildDrawnObject(pool, nMeasureX, 160, indices, 0);
        nMeasureX += pSegment->GetMeasure()->GetWidth();
    }
    std::vector<std::vector<std::string>> pieces;
    for (int nIndex : indices) {
        CDrawnObject* pObject = pool.Get(nIndex);
        pObject->SetStaffSpacing(160);
        TPainter painter;
        pObject->GetChunk()->Draw(painter, pObject, nFlags, 0);
        pieces.push_back(painter.calls);
    }
    return pieces;
}

} // namespace qm::test
