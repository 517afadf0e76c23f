// CTimeSignatureChunk: a time signature ("tmsg"), one object shared by the consecutive bar columns
// that use it; the first of them is where it is written. It gives the bar length.
#pragma once

#include "score/model/chunk.h"

#include <vector>

namespace qm {

class CDrawnObjectPool;
class CPasteAssociationsMap;
class CSystem;

class CTimeSignatureChunk : public CChunk
{
public:
    static const DWORD TAG;
    // A whole note in score ticks: the bar length without a denominator.
    static constexpr int WHOLE_NOTE = 172032;

    explicit CTimeSignatureChunk(DWORD id);
    // Every column forgets it.
    ~CTimeSignatureChunk() override;

    // Numerator and denominator (signed 32-bit), courtesy flag, hidden flag.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // Sorts the columns into bar order.
    void AfterLoad() override;
    bool IsOwned() const override { return !m_systems.empty(); }
    // Recorded: shown and default values first, so that undo restores them; the columns take
    // the time signature of the column before.
    bool Delete(CEditTransaction* pTransaction) override;
    // At the middle of the placement; on tablature only in the editing view (colour flag 8),
    // greyed and above the staff.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // The time tools (16474..16481, 16497) in insert and delete mode, tool 0 in delete mode,
    // select and properties mode, tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

    int GetNumerator() const { return m_nNumerator; }
    // 0: the symbol form (4/0 common time, 2/0 cut time), which counts as numerator/numerator.
    int GetDenominator() const { return m_nDenominator; }
    void SetFraction(int nNumerator, int nDenominator)
    {
        m_nNumerator = nNumerator;
        m_nDenominator = nDenominator;
    }
    // The fraction with a denominator of 0 read as the numerator.
    void GetFraction(int& nNumerator, int& nDenominator) const;
    bool GetShowCourtesy() const { return m_bShowCourtesy; }
    void SetShowCourtesy(bool bShow) { m_bShowCourtesy = bShow; }
    // Stores the values and re-times the measures of every column that uses it.
    void Set(int nNumerator, int nDenominator, bool bShowCourtesy);
    // The direct form COpTimeSignatureChg runs.
    bool SetDirect(int nNumerator, int nDenominator, bool bShowCourtesy)
    {
        Set(nNumerator, nDenominator, bShowCourtesy);
        return true;
    }
    // A time signature with default values from the column on (recorded through
    // COpTimeSignatureIns when the transaction records); the column's time signature.
    static CTimeSignatureChunk* Insert(CEditTransaction* pTransaction, CSystem* pSystem, DWORD id);
    // Recorded through COpTimeSignatureChg when the transaction records, directly otherwise.
    static void Change(CTimeSignatureChunk* pTimeSignature, CEditTransaction* pTransaction, int nNumerator,
        int nDenominator, bool bShowCourtesy);
    // Its own undo group "Change chunk visibility" (the score view's ChangeVisibility).
    static void SetHiddenRecorded(
        CTimeSignatureChunk* pTimeSignature, CEditTransaction* pTransaction, bool bHidden);
    // The column writes a time signature with these values (a new one unless it writes one
    // already); the map learns it.
    void PasteCopy(CSystem* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap) const;

    // numerator × 172032 / denominator (integer division); 172032 when the denominator is 0.
    int GetBarLength() const;
    // The same, as the length of a measure under the signature.
    int GetMeasureDuration() const { return GetBarLength(); }

    // Its drawn object at a column that writes it: x to x + 2 units, one step below the bottom
    // line to one step above the top line of a five-line staff.
    virtual void PlaceDrawnObject(CDrawnObjectPool& pool, int x, int nUnit, std::vector<int>& indices);
    static constexpr int DRAWN_BOTTOM = 0x87FFF00;
    static constexpr int DRAWN_TOP = 0x8800900;

    // The column uses it (leaving the one it used), is listed, re-sorted into bar order when
    // asked, and its MIDI bar takes the meter.
    void AddSystem(CSystem* pSystem, bool bResort);
    // A column being linked to the signature its record names: it named none before, so no list
    // holds it yet and it is appended without a search (the load sorts the lists afterwards).
    void AppendLinkedSystem(CSystem* pSystem) { m_systems.push_back(pSystem); }
    // The column stops using it; with bDeleteWhenUnused a time signature left without columns is
    // deleted.
    static void RemoveSystem(CTimeSignatureChunk* pTimeSignature, CSystem* pSystem, bool bDeleteWhenUnused);
    const std::vector<CSystem*>& GetSystems() const { return m_systems; }
    // The columns into bar order (after adding several without re-sorting).
    void SortSystems();

private:
    int m_nNumerator = 4;
    int m_nDenominator = 0;
    bool m_bShowCourtesy = true;
    std::vector<CSystem*> m_systems;
};

} // namespace qm
