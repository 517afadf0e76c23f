// CTextChunk: free text in a measure ("text"), lines in one of the document's text styles placed
// at a position and a vertical position word. CRehearsalChunk ("fing"): a rehearsal mark, a text
// whose style is always the rehearsal-mark style.
#pragma once

#include "score/model/measuresimpleposchunk.h"
#include "score/symbols/textdata.h"
#include "score/symbols/textsymbol.h"

namespace qm {

class CTextChunk : public CMeasureSimplePosChunk, public ITextSymbol, public IMeasuredText
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_ID = 16529;

    explicit CTextChunk(DWORD id);

    // The positioned-symbol body, then the text (style index, lines).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Nothing while the in-place editor shows it; otherwise the text in its style's colour.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // One group "Delete text": the content recorded again (so that undo restores it), then the
    // deletion of a positioned symbol.
    bool Delete(CEditTransaction* pTransaction) override;
    // Forced; the own tool (GetToolId) in insert mode; select mode; the own tool or tool 0 in
    // delete mode.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    int GetToolId(int nPaletteState) const override;
    // From x to x + the measured width, from the position word down the measured height.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;
    // A text of the own tag at the own position plus the offset (carried into the following
    // measures; nothing past the staff's end) with the own lines in the style the options map the
    // own style to, and the own position word; the map learns the copy.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // The direct form COpTextChangeData runs: the lines and the style of the text.
    virtual void SetData(const CTextData& text);
    const CTextData& GetData() const { return m_text; }
    // Recorded (COpTextChangeData in its own group "Change text"); directly without a recording
    // transaction.
    bool ChangeData(CEditTransaction* pTransaction, const CTextData& text);
    // The text editor's new text for a text it created.
    bool SetText(CEditTransaction* pTransaction, const CTextData& text)
    {
        return ChangeData(pTransaction, text);
    }
    // The same lines in another style, when the style differs.
    bool SetStyle(CEditTransaction* pTransaction, int nStyle);
    // Style 0 when the text uses exactly that style (the style is leaving the document).
    bool ResetStyle(CEditTransaction* pTransaction, int nStyle);

    // The drawn width and height at zoom 100 in the document's styles (the defaults without one).
    void MeasureText(const CDC& dc) override;
    int GetCachedWidth() const { return m_nWidth; }
    int GetCachedHeight() const { return m_nHeight; }
    // The direct form COpTextMeasuredSize runs.
    void SetMeasuredSize(int nWidth, int nHeight)
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    // A measured text whose style lies past the standard ones (the styles the score scales) takes
    // the measured size times the percent: its box stays true to its grown or shrunk lines until
    // the texts are measured again. Recorded, so that undoing the scaling gives the old size back.
    bool ScaleMeasuredSize(CEditTransaction* pTransaction, int nPercent) override;
    // While set the in-place editor draws the text and the chunk does not.
    void SetBeingEdited(bool bEditing) { m_bEditing = bEditing; }
    bool IsBeingEdited() const { return m_bEditing; }

    int GetStyleIndex() const override { return m_text.GetStyle(); }
    bool DropStyle(CEditTransaction* pTransaction, int nStyle) override
    {
        return ResetStyle(pTransaction, nStyle);
    }
    bool ApplyStyle(CEditTransaction* pTransaction, int nStyle) override
    {
        return SetStyle(pTransaction, nStyle);
    }
    bool ChangeContentStyle(CEditTransaction* pTransaction, int nStyle) override;

    // A new text with the id at the position; null when it could not be inserted.
    static CTextChunk* Insert(CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id);

protected:
    CTextChunk(DWORD tag, DWORD id);
    // The measure's content at the id: the chunk inserted by the own tag.
    static CTextChunk* InsertTagged(
        CEditTransaction* pTransaction, CMeasure* pMeasure, DWORD tag, int nPosition, DWORD id);

    CTextData m_text;

private:
    int m_nWidth = -1;
    int m_nHeight = 0;
    bool m_bEditing = false;
};

class CRehearsalChunk : public CTextChunk
{
public:
    static const DWORD TAG;
    static constexpr int TOOL_ID = 16577;
    // From this version on the record is the text's with the hidden byte again.
    static constexpr int TEXT_RECORD_VERSION = 586;

    // An empty mark in the rehearsal-mark style.
    explicit CRehearsalChunk(DWORD id);
    // The mark of the older records: the one character of code v + 49 ("1" for 0, "A" for 16).
    CRehearsalChunk(DWORD id, int nValue);

    // From 586: the text's record, then the hidden byte again (the one that counts); before: the
    // positioned-symbol body, the 16-bit value and the hidden byte.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    int GetToolId(int nPaletteState) const override;
    // The lines; the style is always the rehearsal-mark style.
    void SetData(const CTextData& text) override;

    static CRehearsalChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id);
};

} // namespace qm
