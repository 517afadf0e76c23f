// CSimpleMeasureChunk: base of the simple one-glyph measure symbols (breath mark, dynamic mark,
// expression, pedal mark, tempo symbol): a symbol kind and a width in glyph units.
#pragma once

#include "score/model/measuresimpleposchunk.h"

namespace qm {

class CSimpleMeasureChunk : public CMeasureSimplePosChunk
{
public:
    CSimpleMeasureChunk(DWORD tag, DWORD id, int nPitch);

    // The positioned-symbol body, then the kind (16 bits).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The width is rebuilt from the kind.
    void AfterLoad() override { UpdateWidth(); }
    bool IsSimpleSymbol() const override { return true; }
    // One group "Delete symbol": the pitch is recorded again, then the deletion.
    bool Delete(CEditTransaction* pTransaction) override;
    // The rectangle from x − unit/2 to x + unit × width and from GetStepsBelow to GetStepsAbove
    // staff steps around the pitch.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    virtual int GetStepsAbove() const { return 1; }
    virtual int GetStepsBelow() const { return 1; }
    // Recomputes the width from the kind or the custom text.
    virtual void UpdateWidth() = 0;

    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind & 0xFFFF; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth) { m_nWidth = nWidth; }

private:
    int m_nWidth = 2;
    int m_nKind = 0;
};

} // namespace qm
