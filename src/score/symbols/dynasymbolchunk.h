// CDynaSymbolChunk: a dynamic marking ("dyns": pppp .. ffff, sf, sfz, fp). Its volume sets the
// velocity of the events after it on its staff until the next marking; it keeps the list of those
// events and of the measures that have it in force at their start or end. A custom text replaces
// its glyphs.
#pragma once

#include "framework/core/afxstr.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/verticaleventchunk.h"

#include <vector>

namespace qm {

class CDynaSymbolChunk : public CSimpleMeasureChunk, public IDynamicContext
{
public:
    static const DWORD TAG;
    static constexpr int MAX_KIND = 15;

    // The kind is brought into 0..15; the volume starts at the kind's default.
    CDynaSymbolChunk(DWORD id, int nKind);
    // Every measure and vertical event that uses the mark forgets it.
    ~CDynaSymbolChunk() override;

    // The simple-symbol body, then the volume (16 bits) and the custom text (encoding 3).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The custom text when there is one, else the kind's glyphs.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // Forced; tool 0 or a dynamics tool in delete or insert mode; select and properties mode.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The custom text's length, else the kind's width; kinds 0..2, 11 and 12 keep theirs.
    void UpdateWidth() override;
    void SetUncommonNameDirect(const CString& text) override
    {
        m_customText = text;
        UpdateWidth();
    }
    CString GetUncommonName() const override { return m_customText; }
    // Recorded: place, shown state, volume and an empty text first, so that undo restores them.
    bool Delete(CEditTransaction* pTransaction) override;
    // The simple symbol's copy, then the custom text and the volume.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // The glyph text of the kind (music font), empty for kinds 0..2.
    static const char* GlyphText(int nKind);
    // The factory volume of the kind.
    static int DefaultVolume(int nKind);

    // The volume; setting it refreshes the dynamics of the measures that have the mark in force.
    int GetSymbolValue() const { return m_nLevel; }
    void SetSymbolValue(int nVolume);
    int GetDynamicLevel() const override { return m_nLevel; }
    // One group "Dynamic symbol properties" with the recorded volume; directly without a
    // recording transaction. (The property dialog's SetVolume.)
    bool ChangeVolume(CEditTransaction* pTransaction, int nLevel);
    // A new marking of the kind at the position; null when it could not be inserted.
    static CDynaSymbolChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nKind, int nPosition);

    void AddEvent(CVerticalEventChunk* pEvent) override;
    void RemoveEvent(CVerticalEventChunk* pEvent) override;
    void AddUser(CMeasure* pMeasure, bool bEndSide) override;
    void RemoveUser(CMeasure* pMeasure, bool bEndSide) override;
    // The same by list number: 0 the measures starting under this marking, 1 those ending under it.
    void AddMeasure(CMeasure* pMeasure, int nList) { AddUser(pMeasure, nList == 1); }
    void RemoveMeasure(CMeasure* pMeasure, int nList) { RemoveUser(pMeasure, nList == 1); }
    const std::vector<CMeasure*>& GetUsers(bool bEndSide) const
    {
        return bEndSide ? m_endUsers : m_startUsers;
    }
    const std::vector<CVerticalEventChunk*>& GetEvents() const { return m_events; }

private:
    int m_nLevel = 0;
    CString m_customText;
    std::vector<CMeasure*> m_startUsers;
    std::vector<CMeasure*> m_endUsers;
    std::vector<CVerticalEventChunk*> m_events;
};

} // namespace qm
