// CExpressionChunk: an expression text ("expr"), a playing direction whose words are its uncommon
// name; its width follows the text.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/simplemeasurechunk.h"

namespace qm {

class CExpressionChunk : public CSimpleMeasureChunk
{
public:
    static const DWORD TAG;

    explicit CExpressionChunk(DWORD id, int nKind = 0);

    // The simple-symbol body, then the text (encoding 3).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // Forced; tool 16563 or 0 in delete mode, 16563 in insert mode; select and properties mode;
    // tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // Width = the text's length.
    void UpdateWidth() override { SetWidth(m_text.GetLength()); }
    void SetUncommonNameDirect(const CString& text) override
    {
        m_text = text;
        UpdateWidth();
    }
    CString GetUncommonName() const override { return m_text; }
    // One group "Delete expression": the text emptied first, so that undo gives it back, then the
    // deletion as every simple symbol's.
    bool Delete(CEditTransaction* pTransaction) override;
    // The simple symbol's copy, then the text.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // A new expression (kind 0) at the position; null when it could not be inserted.
    static CExpressionChunk* Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition);

private:
    CString m_text;
};

} // namespace qm
