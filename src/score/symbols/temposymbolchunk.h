// CTempoSymbolChunk: a tempo word ("temp": Lento .. Prestissimo, a tempo) with a tempo of its own;
// tempo 0 plays at the score's default tempo. A custom text replaces the word.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/simplemeasurechunk.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/temposymbol.h"

namespace qm {

class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoSymbol, public ITempoChange
{
public:
    static const DWORD TAG;
    enum { KIND_LENTO = 1, KIND_A_TEMPO = 9 };

    // The kind is brought into 1..9; the tempo starts at the kind's default.
    CTempoSymbolChunk(DWORD id, int nKind);

    // The simple-symbol body, the tempo (16 bits), the custom text (encoding 3) and the hidden
    // flag again (the one that counts).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // Forced; tool 0, the tempo-word tools (16518..16525) or 16562 in delete mode; select and
    // properties mode; tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The custom text's length, else the word's.
    void UpdateWidth() override;
    void SetUncommonNameDirect(const CString& text) override
    {
        m_customText = text;
        UpdateWidth();
    }
    CString GetUncommonName() const override { return m_customText; }
    // Recorded: place, tempo, an empty text and the shown state first, so that undo restores them.
    bool Delete(CEditTransaction* pTransaction) override;
    // The simple symbol's copy, then the custom text and the tempo.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // The word of the kind and its factory tempo (0 for "a tempo").
    static const char* Word(int nKind);
    static int DefaultTempo(int nKind);

    // The own tempo, or the score's default tempo when it is 0; at least 1.
    int GetTempo() const override;
    // Recorded through COpChangeTempo when the transaction records, directly otherwise.
    bool SetTempo(CEditTransaction* pTransaction, int nTempo) override;
    bool ChangeTempo(CEditTransaction* pTransaction, int nTempo) override
    {
        return SetTempo(pTransaction, nTempo);
    }
    int GetTime() const override { return CMeasureChunk::GetTime(); }
    int GetTempoKind() const override { return GetKind(); }
    // The stored tempo (0: the score's default); the direct form COpChangeTempo runs.
    int GetSymbolValue() const { return m_nTempo; }
    void SetSymbolValue(int nTempo)
    {
        m_nTempo = nTempo;
        InvalidateMidiMeasure();
    }
    bool HasUncommonName() const { return !m_customText.IsEmpty(); }

    // A new tempo word of the kind with the id at the position; null when it could not be inserted.
    static CTempoSymbolChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nKind, int nPosition, DWORD id);

private:
    int m_nTempo = 0;
    CString m_customText;
};

} // namespace qm
