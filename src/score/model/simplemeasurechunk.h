// CSimpleMeasureChunk: base of the simple one-glyph measure symbols (breath mark, dynamic mark,
// expression, pedal mark, tempo symbol): a symbol kind and a width in glyph units.
#pragma once

#include "framework/core/afxstr.h"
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
    // One group "Delete symbol": the pitch and the shown state are recorded again, then the
    // deletion.
    bool Delete(CEditTransaction* pTransaction) override;
    // The rectangle from x − unit/2 to x + unit × width and from GetStepsBelow to GetStepsAbove
    // staff steps around the pitch.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    virtual int GetStepsAbove() const { return 1; }
    virtual int GetStepsBelow() const { return 1; }
    // Recomputes the width from the kind or the custom text.
    virtual void UpdateWidth() = 0;

    // The custom text recorded (COpMeasureChunkSetUncommonName) when the transaction records,
    // directly otherwise; the width follows it.
    bool SetUncommonName(CEditTransaction* pTransaction, const CString& text);
    // A copy of the tag, kind and vertical position word in the target (see PasteSimpleCopy); kinds
    // that carry more (a custom text, a volume, a tempo) add it on the copy.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;
    // The paste every simple symbol shares: a copy of the tag and kind at the own position plus the
    // offset (carried into the following measures; nothing past the staff's end), entered in the
    // map, with the own vertical position word. The copy, or null.
    CSimpleMeasureChunk* PasteSimpleCopy(CMeasure* pTarget, CEditTransaction* pTransaction,
        CPasteAssociationsMap& pasteMap, int nOffset) const;
    // The colour flags of its drawing (1 added while the first score-object flag is set) pushed
    // with the chunk's voice colour; false (nothing pushed) without a drawn object.
    bool PushSymbolColour(CScorePainter& painter, const CDrawnObject* pDrawnObject, int nFlags) const;

    // The twins of dynamics on another staff of their bar column (a braced staff's copies), in
    // staff order from the last measure holding one; null when there is none. For an end or a
    // drawn piece of a crescendo or hairpin: the same part of an equal spanner beginning and
    // ending at the same places.
    static CMeasureChunk* FindLinkedDynamic(CChunk* pChunk);
    // For a dynamic marking: a marking of the same kind at the same position.
    static CSimpleMeasureChunk* FindLinkedDynamicSymbol(CSimpleMeasureChunk* pSymbol);

    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind & 0xFFFF; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth) { m_nWidth = nWidth; }

private:
    int m_nWidth = 2;
    int m_nKind = 0;
};

} // namespace qm
