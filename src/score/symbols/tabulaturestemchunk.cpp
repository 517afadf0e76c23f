#include "score/symbols/tabulaturestemchunk.h"

#include "editing/edittransaction.h"
#include "editing/noteoperations.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace qm {

const DWORD CTabulatureNoteChunk::TAG = MakeZAVTag("tnot");
const DWORD CTabulatureStemChunk::TAG = MakeZAVTag("tstm");

CTabulatureNoteChunk::CTabulatureNoteChunk(DWORD id)
    : CNoteBaseChunk(TAG, id)
{
}

CTabulatureNoteChunk::~CTabulatureNoteChunk()
{
    if (m_pStem) {
        std::vector<CTabulatureNoteChunk*>& notes = m_pStem->m_notes;
        notes.erase(std::remove(notes.begin(), notes.end(), this), notes.end());
    }
}

CDurationChunk* CTabulatureNoteChunk::GetHolder() const
{
    return m_pStem;
}

int CTabulatureNoteChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case PARAM_VELOCITY:
        return GetVelocity();
    case PARAM_FRET:
        return m_nFret;
    case PARAM_STRING:
        return m_nString;
    default:
        return 0;
    }
}

void CTabulatureNoteChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case PARAM_VELOCITY:
        SetVelocityDirect(nValue);
        break;
    case PARAM_FRET:
        m_nFret = nValue;
        break;
    case PARAM_STRING:
        m_nString = nValue;
        break;
    default:
        break;
    }
}

bool CTabulatureNoteChunk::ChangeParam(CEditTransaction* pTransaction, int nIndex, int nValue)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        SetParam(nIndex, nValue);
        return true;
    }
    return pTransaction->Execute(std::make_unique<COpNoteParam>(this, nIndex, nValue));
}

int CTabulatureNoteChunk::GetMidiPitch() const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetStringPitch(m_nString, m_nFret) : m_nFret;
}

int CTabulatureNoteChunk::GetVoice() const
{
    return m_pStem ? m_pStem->GetVoice() : -1;
}

bool CTabulatureNoteChunk::Delete(CEditTransaction* pTransaction)
{
    if (!pTransaction || !pTransaction->IsRecording()) {
        delete this;
        return true;
    }
    ChangeParam(pTransaction, PARAM_STRING, 0);
    ChangeParam(pTransaction, PARAM_FRET, 0);
    return pTransaction->Execute(std::make_unique<COpNoteDel>(this));
}

void CTabulatureNoteChunk::WriteBody(CZAVWriter& writer, bool /*bMarkedOnly*/)
{
    SetCachedMidiPitch(GetMidiPitch());
    writer.Write(m_pStem ? m_pStem->GetObjectId() : 0, 4);
    writer.Write(DWORD(m_nString & 0xFF), 1);
    writer.Write(DWORD(m_nFret & 0xFF), 1);
    writer.Write(DWORD(GetVelocity() & 0xFF), 1);
    writer.Write(DWORD(std::clamp(GetCachedMidiPitch(), -128, 127)), 1);
}

CTabulatureStemChunk::CTabulatureStemChunk(DWORD id, int nCode, int nDots)
    : CDurationChunk(TAG, id, nCode, nDots)
{
}

CTabulatureStemChunk::~CTabulatureStemChunk()
{
    const std::vector<CTabulatureNoteChunk*> notes = std::move(m_notes);
    m_notes.clear();
    for (CTabulatureNoteChunk* pNote : notes) {
        pNote->m_pStem = nullptr;
        delete pNote;
    }
}

void CTabulatureStemChunk::CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    notes.insert(notes.end(), m_notes.begin(), m_notes.end());
}

int CTabulatureStemChunk::GetTablatureValue() const
{
    int nSmallest = INT_MAX;
    for (const CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetFret() != 0)
            nSmallest = std::min(nSmallest, pNote->GetFret());
    }
    return nSmallest;
}

CTabulatureNoteChunk* CTabulatureStemChunk::CreateNote(DWORD id, int nIndex)
{
    if (id == 0 || FindChild(id))
        return nullptr;
    auto pNote = std::make_unique<CTabulatureNoteChunk>(id);
    pNote->m_pStem = this;
    const auto it = nIndex < 0 || nIndex > int(m_notes.size()) ? m_notes.end() : m_notes.begin() + nIndex;
    return *m_notes.insert(it, pNote.release());
}

int CTabulatureStemChunk::IndexOfNote(const CTabulatureNoteChunk* pNote) const
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    return it == m_notes.end() ? -1 : int(it - m_notes.begin());
}

CChunk* CTabulatureStemChunk::FindChild(DWORD id)
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetObjectId() == id)
            return pNote;
    }
    return nullptr;
}

void CTabulatureStemChunk::WriteBody(CZAVWriter& writer, bool bMarkedOnly)
{
    CDurationChunk::WriteBody(writer, bMarkedOnly);
    writer.Write(DWORD(m_notes.size()), 2);
    for (const CTabulatureNoteChunk* pNote : m_notes)
        writer.Write(pNote->GetObjectId(), 4);
    writer.Write(0, 2);
}

void CTabulatureStemChunk::WriteTail(CZAVWriter& writer, bool bMarkedOnly)
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Write(writer, bMarkedOnly);
}

} // namespace qm
