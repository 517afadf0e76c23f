// CPasteAssociationsMap: during one paste, which destination object came from which copied object,
// so that pasted spanners find their pasted notes, stems and measures again. TPasteOptions: the
// option bytes that the measure, chunk and staff paste operations test, and what a bar column copy
// takes over with its template mapping.
#pragma once

#include "framework/core/wintypes.h"

#include <array>
#include <map>
#include <set>
#include <vector>

namespace qm {

class CEditTransaction;
class CMeasure;
class CScoreObject;
class CStaff;

struct TPasteOptions
{
    // Byte 0: new bars go before the barline; byte 1: the copied columns are inserted as new
    // bars; byte 3: pasting at a barline; byte 4: the measure settings are copied too; byte 6:
    // pasted content replaces what is there instead of merging with it.
    static constexpr int BEFORE_BARLINE = 0;
    static constexpr int INSERT_NEW_BARS = 1;
    static constexpr int BAR_PASTE = 3;
    static constexpr int COPY_MEASURE_SETTINGS = 4;
    static constexpr int REPLACE = 6;
    static constexpr int SIZE = 8;

    static constexpr int TEMPLATE_COUNT = 256;

    std::array<BYTE, SIZE> bytes {};
    bool IsSet(int nByte) const { return nByte >= 0 && nByte < SIZE && bytes[std::size_t(nByte)] != 0; }
    void Set(int nByte, bool bOn)
    {
        if (nByte >= 0 && nByte < SIZE)
            bytes[std::size_t(nByte)] = bOn ? 1 : 0;
    }

    // What a bar column or staff copy takes over. A default record copies whole columns.
    bool bBeforeBarline = false;
    bool bInsertNewBars = false;
    bool bIncludeHiddenMeasures = false;
    bool bIncludeTimeSignatures = false;
    bool bWholeColumns = true;
    bool bCopyBarFormat = false;
    bool bClearTargetMeasures = false;
    // A part copied into another gets its clefs repaired where the copy meets the target's bars.
    bool bRepairClefsAtSeams = false;
    // A paste at a position puts the copy's first event there: where that event lies in the copy,
    // counted from the start of its first bar (32768 a bar). A clef before it is the clef in force
    // at the paste point, not an edit of what lies before that point.
    int nCopyStart = 0;
    // The target instrument template of each source template (identity by default), and how many
    // target staves of each template the current column has used.
    std::array<int, TEMPLATE_COUNT> templateMap = IdentityTemplateMap();
    std::array<int, TEMPLATE_COUNT> templateUses {};
    // The destination's text style of each clipboard text style (an unmapped style stays), and
    // the styles the pasted texts use (filled while pasting).
    std::map<int, int> textStyleMap;
    mutable std::set<int> usedTextStyles;

    // A template index as the map gives it; an index outside the map (from a damaged file) maps
    // to itself.
    int MapTemplate(int nSource) const
    {
        return nSource >= 0 && nSource < TEMPLATE_COUNT ? templateMap[std::size_t(nSource)] : nSource;
    }
    static std::array<int, TEMPLATE_COUNT> IdentityTemplateMap()
    {
        std::array<int, TEMPLATE_COUNT> map {};
        for (int i = 0; i < TEMPLATE_COUNT; ++i)
            map[std::size_t(i)] = i;
        return map;
    }
};

class CPasteAssociationsMap
{
public:
    // Records the pair unless the object is a measure or the source id is present already.
    void AddPastedObject(DWORD sourceId, CScoreObject* pObject);
    // The destination recorded for the source id, or null.
    CScoreObject* FindPastedObject(DWORD sourceId) const;
    void RemovePastedObject(DWORD sourceId) { m_objects.erase(sourceId); }
    // Adds the destination measure for the part of the source measure from the start position on,
    // unless that start is present already.
    void AddPastedMeasure(DWORD sourceMeasureId, int nStart, CMeasure* pMeasure);
    // The destination of the entry with the largest start at or below the position, or null.
    CMeasure* FindPastedMeasure(DWORD sourceMeasureId, int nPosition) const;
    // Where a spanner end at the position of a source measure lands when pasted with the offset:
    // the destination of the measure's start, carried over every barline the shifted position
    // passes; null when there is no such measure. (The destination found by the end's own
    // position has the barline behind it already.)
    CMeasure* FindPastedEnd(DWORD sourceMeasureId, int nPosition, int nOffset, int* pnPosition) const;
    // Empties the associations and the noted voice-order starts.
    void Clear();

    // While deferring, a pasted measure only notes that its staff's voices need ordering from it
    // on, and the paste orders each staff once, from its earliest pasted measure, when its
    // measures are in: ordering runs on through every following measure of the staff, so
    // ordering after each pasted measure would cost the rest of the staff for every one.
    void SetDeferVoiceOrder(bool bDefer) { m_bDeferVoiceOrder = bDefer; }
    bool DefersVoiceOrder() const { return m_bDeferVoiceOrder; }
    void NoteVoiceOrderFrom(CMeasure* pMeasure);
    // The earliest noted measure of each staff, in the order the staves were first noted; the
    // notes are emptied.
    std::vector<CMeasure*> TakeVoiceOrderStarts();
    // Ends deferring: each noted staff orders its voices once, from its earliest pasted measure.
    void OrderDeferredVoices(CEditTransaction* pTransaction);

private:
    std::map<DWORD, CScoreObject*> m_objects;
    std::map<DWORD, std::map<int, CMeasure*>> m_measures;
    bool m_bDeferVoiceOrder = false;
    std::vector<std::pair<CStaff*, CMeasure*>> m_voiceOrderStarts;
};

} // namespace qm
