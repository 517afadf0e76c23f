// CMeasureSimplePosChunk: a measure chunk that also has a vertical position word and stores its
// hidden flag in its record (texts, rehearsal marks, guitar chords, tempo marks and the simple
// symbols).
#pragma once

#include "score/model/measurechunk.h"

namespace qm {

class CMeasureSimplePosChunk : public CMeasureChunk
{
public:
    // The bits of a vertical position word that name the staff it counts on.
    static constexpr DWORD STAFF_BITS = 0x2F000000;
    static constexpr DWORD OWN_STAFF = 0x08000000;
    // From this format version on the record carries the hidden byte.
    static constexpr int HIDDEN_BYTE_VERSION = 582;

    CMeasureSimplePosChunk(DWORD tag, DWORD id, int nPitch);

    // The measure-chunk body, the pitch (given the own-staff bit when it has no staff bit) and,
    // from version 582, the hidden byte.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Kind 7: a move in both directions, carried into the previous or next measure of the line
    // when the pointer leaves the measure.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // Registers one placement (kind 3, the pitch, the drawn object's reference x, category 7).
    void Layout(CChunkAnchorPool& pool, std::vector<int>& indices, CDrawnObject* pDrawnObject) override;
    // Recording: the pitch and the visible flag are recorded first, so that undoing the deletion
    // gives them back.
    bool Delete(CEditTransaction* pTransaction) override;
    int GetPitch() const override { return m_nPitch; }
    bool ChangePitch(CEditTransaction* pTransaction, int nPitch) override;

    void SetPitchDirect(int nPitch) { m_nPitch = nPitch; }

private:
    int m_nPitch;
};

} // namespace qm
