// Test doubles for the score model tests: chunk kinds whose own classes come later (positioned
// symbols, MIDI-event chunks, stems and rests), a painter that records its calls, and helpers to
// build measures and record bytes.
#pragma once

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "scorefile/chunklistreader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// A measure chunk with no body of its own ("meta", "ctrl", "text"... stand-ins).
class CPlainMeasureChunk : public CMeasureChunk
{
public:
    CPlainMeasureChunk(DWORD tag, DWORD id, int nPosition = 0)
        : CMeasureChunk(tag, id)
    {
        SetPositionDirect(nPosition);
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void BuildDrawnObject(CDrawnObjectPool&, int, int, std::vector<int>&, int) override { }

    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CPlainMeasureChunk>(args.tag, args.id);
    }
};

// A positioned symbol ("text" stand-in).
class CPlainPosChunk : public CMeasureSimplePosChunk
{
public:
    CPlainPosChunk(DWORD tag, DWORD id, int nPitch = 0x08800400)
        : CMeasureSimplePosChunk(tag, id, nPitch)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void BuildDrawnObject(CDrawnObjectPool&, int, int, std::vector<int>&, int) override { }

    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CPlainPosChunk>(args.tag, args.id);
    }
};

// A simple symbol ("brth" stand-in) whose width is its kind plus one.
class CPlainSymbol : public CSimpleMeasureChunk
{
public:
    CPlainSymbol(DWORD tag, DWORD id)
        : CSimpleMeasureChunk(tag, id, 0x08800400)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    void UpdateWidth() override { SetWidth(GetKind() + 1); }

    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        auto pSymbol = std::make_unique<CPlainSymbol>(args.tag, args.id);
        pSymbol->SetKind(args.nValue);
        return pSymbol;
    }
};

// A stem ("stem") or rest ("rest"). Stems take the grace kind of their vertical event; a grace
// group and a linked chunk can be given.
class CTestDuration : public CDurationChunk
{
public:
    CTestDuration(DWORD tag, DWORD id, int nCode, int nDots = 0)
        : CDurationChunk(tag, id, nCode, nDots)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int, int) override { }
    int GetToolId(int) const override { return 0; }
    bool HasNoteHeads() const override { return !IsRest(); }
    int GraceKind() const override
    {
        return !IsRest() && GetVerticalEvent() ? GetVerticalEvent()->GetGraceKind() : 0;
    }
    CDurationChunk* LinkedChunk() const override { return m_pLinked; }
    bool GetGraceGroupEvents(
        const CVerticalEventChunk* pTarget, std::vector<CVerticalEventChunk*>& events) const override
    {
        if (m_graceGroup.empty() || pTarget != m_pGraceTarget)
            return false;
        events = m_graceGroup;
        return true;
    }

    CDurationChunk* m_pLinked = nullptr;
    std::vector<CVerticalEventChunk*> m_graceGroup;
    const CVerticalEventChunk* m_pGraceTarget = nullptr;

    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CTestDuration>(args.tag, args.id, 4);
    }
};

// Records which staff is current each time the chunks draw.
class CRecordingPainter : public CScorePainter
{
public:
    CZAVStaff* SetStaff(CZAVStaff* pStaff) override
    {
        calls.push_back(pStaff);
        return CScorePainter::SetStaff(pStaff);
    }
    std::vector<CZAVStaff*> calls;
};

inline std::vector<BYTE> WrittenBytes(const CZAVWriter& writer)
{
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// Reads every shorter body of one written record, its length field saying so, and deletes what
// is read: a damaged record must be an error or an object, never a crash.
inline void ReadEveryTruncatedRecord(const std::vector<BYTE>& record)
{
    for (std::size_t n = 10; n < record.size(); ++n) {
        std::vector<BYTE> cut(record.begin(), record.begin() + std::ptrdiff_t(n));
        cut[4] = BYTE(n >> 8);
        cut[5] = BYTE(n);
        CZAVReader reader(CString(), nullptr);
        reader.LoadFromBytes(cut.data(), int(cut.size()));
        reader.SetVersion(586);
        CScoreObjectList objects;
        ReadScoreObjects(objects, reader);
        for (CScoreObject* pObject : objects)
            delete pObject;
    }
}

// Appends big-endian values to a byte vector (hand-made streams).
class CByteBuilder
{
public:
    CByteBuilder& Tag(const char (&text)[5]) { return U32(MakeZAVTag(text)); }
    CByteBuilder& U8(DWORD value) { return Put(value, 1); }
    CByteBuilder& U16(DWORD value) { return Put(value, 2); }
    CByteBuilder& U32(DWORD value) { return Put(value, 4); }
    // A record frame with the length of the whole record.
    CByteBuilder& Frame(const char (&tag)[5], int nLength, DWORD id)
    {
        return Tag(tag).U16(DWORD(nLength)).U32(id);
    }
    std::vector<BYTE> bytes;

private:
    CByteBuilder& Put(DWORD value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bytes.push_back(BYTE(value >> (8 * i)));
        return *this;
    }
};

} // namespace qm::test
