// The operations on the containers of a score: measures, bar columns, staves and parts, and on
// the score's own settings. Containers that an insertion creates take their ids from the
// operation, so a deleted container comes back under its old id together with the children its
// insertion creates; everything else is restored by the change operations recorded before the
// deletion (the delete hooks below record them).
#pragma once

#include "editing/operation.h"
#include "layout/drumset.h"
#include "layout/pagetemplatelist.h"
#include "score/model/drumtrack.h"
#include "score/model/pageimagelist.h"
#include "score/model/recogrect.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "scorefile/opaqueblocks.h"

#include <array>
#include <map>

namespace qm {

class CEditTransaction;
class CMeasure;
class CPart;
class CStaff;
class CSystem;
class CTimeSignatureChunk;

// A change of one value of a container found by the path: the old value is read when the
// operation is built, Do applies the new one, the inverse exchanges them. TDerived provides
// Apply (target, value), a public default constructor for its inverses and, where the path does not
// lead to the target by its level, FindValueTarget.
template <class TTarget, class TValue, class TDerived> class CScoreValueOperation : public CScoreAtomOperation
{
public:
    bool Do() override
    {
        TTarget* pTarget = static_cast<TDerived*>(this)->FindValueTarget();
        return pTarget && static_cast<TDerived*>(this)->Apply(*pTarget, m_new);
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        std::unique_ptr<TDerived> pInverse(new TDerived());
        CopyPathTo(*pInverse);
        pInverse->m_nLevel = m_nLevel;
        pInverse->m_nIndex = m_nIndex;
        pInverse->m_new = m_old;
        pInverse->m_old = m_new;
        pInverse->SetMergeKind(GetMergeKind());
        return pInverse;
    }
    const TValue& GetNewValue() const { return m_new; }
    const TValue& GetOldValue() const { return m_old; }
    int GetIndex() const { return m_nIndex; }

protected:
    explicit CScoreValueOperation(int nLevel = LEVEL_MEASURE)
        : CScoreAtomOperation(0)
        , m_nLevel(nLevel)
    {
    }

    // The target by the path at the level; a derived class may find it otherwise.
    TTarget* FindValueTarget() { return EnsureResolved() ? Target<TTarget>(m_nLevel) : nullptr; }

    int m_nLevel;
    int m_nIndex = 0;
    TValue m_new {};
    TValue m_old {};
};

// --- Measures ------------------------------------------------------------------------------------

// Makes a measure with the id directly (staff, bar column): it takes its slots and the context of
// the measure before it. False when the slot is taken or the id is held already.
bool CreateMeasureDirect(CStaff* pStaff, CSystem* pSystem, DWORD id);

// A new measure of a staff in a bar column. Path: levels 0, 1, 2.
class COpMeasureCreate : public CScoreAtomOperation
{
public:
    COpMeasureCreate(CStaff* pStaff, CSystem* pSystem, DWORD measureId);
    // The undo of a deletion: the new measure takes over the deleted one's order of removed chunks.
    COpMeasureCreate(
        const TPathIds& ids, CScore* pScore, DWORD measureId, std::map<DWORD, DWORD> removedSuccessors = {});
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    DWORD m_measureId;
    std::map<DWORD, DWORD> m_removedSuccessors;
};

// Deletes a measure (its chunks with it). Path: levels 0-3.
class COpMeasureDel : public CScoreAtomOperation
{
public:
    explicit COpMeasureDel(CMeasure* pMeasure);
    COpMeasureDel(const TPathIds& ids, CScore* pScore);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    std::map<DWORD, DWORD> m_removedSuccessors;
};

class COpMeasureMakeRepeatLast : public CScoreValueOperation<CMeasure, bool, COpMeasureMakeRepeatLast>
{
public:
    COpMeasureMakeRepeatLast() = default;
    COpMeasureMakeRepeatLast(CMeasure* pMeasure, bool bRepeatLast);
    bool Apply(CMeasure& measure, bool bValue);
};

// One of the seven measure parameters; indexes outside 0-6 change nothing.
class COpMeasureParam : public CScoreValueOperation<CMeasure, int, COpMeasureParam>
{
public:
    COpMeasureParam() = default;
    COpMeasureParam(CMeasure* pMeasure, int nIndex, int nValue);
    bool Apply(CMeasure& measure, int nValue);
};

class COpMeasureRecogRect : public CScoreValueOperation<CMeasure, TRecogRect, COpMeasureRecogRect>
{
public:
    COpMeasureRecogRect() = default;
    COpMeasureRecogRect(CMeasure* pMeasure, const TRecogRect& rect);
    bool Apply(CMeasure& measure, const TRecogRect& rect);
};

// Exchanges the measure of staff A in bar column A with that of staff B in bar column B (one
// part). The second path is looked up at every run; the inverse is the same swap.
class COpSwapMeasures : public CScoreAtomOperation
{
public:
    COpSwapMeasures(CStaff* pStaffA, CSystem* pSystemA, CStaff* pStaffB, CSystem* pSystemB);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTarget() override;

private:
    COpSwapMeasures() = default;
    TPathIds m_secondIds {};
    TPathPointers m_secondPointers {};
    bool m_bSecondLive = false;
};

// --- Bar columns ---------------------------------------------------------------------------------

// A bar column with the id at the index, one empty measure slot per staff, and a new barline with
// the barline id on the flagged side (set: its start). Path: level 0.
class COpSystemIns : public CScoreAtomOperation
{
public:
    COpSystemIns(CPart* pPart, DWORD systemId, DWORD barlineId, int nIndex, bool bStartSide);
    COpSystemIns(const TPathIds& ids, CScore* pScore, DWORD barlineId, int nIndex, bool bStartSide);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    DWORD m_barlineId;
    int m_nIndex;
    bool m_bStartSide;
};

// Removes a bar column with its measures and the barline of the flagged side. Path: levels 0, 1.
class COpSystemDel : public CScoreAtomOperation
{
public:
    COpSystemDel(CSystem* pSystem, bool bStartSide);
    COpSystemDel(const TPathIds& ids, CScore* pScore, DWORD barlineId, int nIndex, bool bStartSide);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    DWORD m_barlineId = 0;
    int m_nIndex = 0;
    bool m_bStartSide = false;
};

class COpSystemFavSysParam : public CScoreValueOperation<CSystem, int, COpSystemFavSysParam>
{
public:
    COpSystemFavSysParam() = default;
    COpSystemFavSysParam(CSystem* pSystem, int nIndex, int nValue);
    bool Apply(CSystem& system, int nValue);
};

// The width of a bar column; a run of resizes of one column in one group merges.
class COpSystemResize : public CScoreValueOperation<CSystem, int, COpSystemResize>
{
public:
    COpSystemResize() = default;
    COpSystemResize(CSystem* pSystem, int nWidth);
    bool Apply(CSystem& system, int nWidth);
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
};

class COpSystemSetMultiRest : public CScoreValueOperation<CSystem, int, COpSystemSetMultiRest>
{
public:
    COpSystemSetMultiRest() = default;
    COpSystemSetMultiRest(CSystem* pSystem, int nCount);
    bool Apply(CSystem& system, int nCount);
};

// --- Staves --------------------------------------------------------------------------------------

// A staff with the id and kind at the index of the part's staves. Path: level 0.
class COpStaffIns : public CScoreAtomOperation
{
public:
    COpStaffIns(CPart* pPart, int nIndex, DWORD staffId, int nKind);
    COpStaffIns(const TPathIds& ids, CScore* pScore, int nIndex, int nKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
    int m_nKind;
};

// Removes a staff with its measures. Path: levels 0, 2.
class COpStaffDel : public CScoreAtomOperation
{
public:
    explicit COpStaffDel(CStaff* pStaff);
    COpStaffDel(const TPathIds& ids, CScore* pScore, int nIndex, int nKind);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex = 0;
    int m_nKind = 0;
};

// The staff's grouping of barlines, brackets and grand staves.
class COpStaffBracketing : public CScoreValueOperation<CStaff, DWORD, COpStaffBracketing>
{
public:
    COpStaffBracketing() = default;
    COpStaffBracketing(CStaff* pStaff, DWORD value);
    bool Apply(CStaff& staff, DWORD value);
};

class COpStaffDrumSet : public CScoreValueOperation<CStaff, CDrumSet, COpStaffDrumSet>
{
public:
    COpStaffDrumSet() = default;
    COpStaffDrumSet(CStaff* pStaff, const CDrumSet& drumSet);
    bool Apply(CStaff& staff, const CDrumSet& drumSet);
};

struct TStaffNames
{
    CString strName;
    CString strAbbreviation;
};

// The staff's own name and abbreviation (empty: the instrument template's).
class COpStaffNameAbbr : public CScoreValueOperation<CStaff, TStaffNames, COpStaffNameAbbr>
{
public:
    COpStaffNameAbbr() = default;
    COpStaffNameAbbr(CStaff* pStaff, const CString& strName, const CString& strAbbreviation);
    bool Apply(CStaff& staff, const TStaffNames& names);
};

// The instrument template; an index outside the score's templates leaves the staff as it is.
class COpStaffTemplate : public CScoreValueOperation<CStaff, int, COpStaffTemplate>
{
public:
    COpStaffTemplate() = default;
    COpStaffTemplate(CStaff* pStaff, int nIndex);
    bool Apply(CStaff& staff, int nTemplate);
};

// The program of one voice (0-3); 255 stands for the staff's default instrument.
class COpStaffVoiceInstr : public CScoreValueOperation<CStaff, int, COpStaffVoiceInstr>
{
public:
    COpStaffVoiceInstr() = default;
    COpStaffVoiceInstr(CStaff* pStaff, int nVoice, int nProgram);
    bool Apply(CStaff& staff, int nProgram);
};

// The MIDI settings of all four voices at once, so that a deleted staff gets them back.
class COpStaffVoices
    : public CScoreValueOperation<CStaff, std::array<TStaffVoice, CStaff::VOICE_COUNT>, COpStaffVoices>
{
public:
    COpStaffVoices() = default;
    // Records the voices as they are (so that a deleted staff gets them back).
    explicit COpStaffVoices(CStaff* pStaff);
    COpStaffVoices(CStaff* pStaff, const std::array<TStaffVoice, CStaff::VOICE_COUNT>& voices);
    bool Apply(CStaff& staff, const std::array<TStaffVoice, CStaff::VOICE_COUNT>& voices);
};

// --- Parts ---------------------------------------------------------------------------------------

// The ids a part is inserted with and deleted under.
struct TPartIds
{
    DWORD partId = 0;
    DWORD systemId = 0;
    DWORD staffId = 0;
    DWORD measureId = 0;
    DWORD startBarlineId = 0;
    DWORD endBarlineId = 0;
};

// A bare part at the index: one staff, one bar column with one measure and its two barlines, all
// under the ids given. They are kept in the path fields and never resolved.
class COpPartIns : public CScoreAtomOperation
{
public:
    COpPartIns(CScore* pScore, int nIndex, const TPartIds& ids);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    TPartIds GetPartIds() const;

private:
    int m_nIndex;
};

// Deletes the part at the index (whatever it holds).
class COpPartDel : public CScoreAtomOperation
{
public:
    COpPartDel(CScore* pScore, int nIndex, const TPartIds& ids);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
};

class COpPartName : public CScoreValueOperation<CPart, CString, COpPartName>
{
public:
    COpPartName() = default;
    COpPartName(CPart* pPart, const CString& strName);
    bool Apply(CPart& part, const CString& strName);
};

class COpPartPageTemplates : public CScoreValueOperation<CPart, CPageTemplateList, COpPartPageTemplates>
{
public:
    COpPartPageTemplates() = default;
    COpPartPageTemplates(CPart* pPart, const CPageTemplateList& list);
    bool Apply(CPart& part, const CPageTemplateList& list);
};

// The part's list of page images (the scans its measures were recognised from).
class COpPartPageImages : public CScoreValueOperation<CPart, CPageImageList, COpPartPageImages>
{
public:
    COpPartPageImages() = default;
    COpPartPageImages(CPart* pPart, const CPageImageList& list);
    bool Apply(CPart& part, const CPageImageList& list);
};

class COpPartParam : public CScoreValueOperation<CPart, int, COpPartParam>
{
public:
    COpPartParam() = default;
    COpPartParam(CPart* pPart, int nIndex, int nValue);
    bool Apply(CPart& part, int nValue);
};

// Breaks the part into lines again, done and undone: a step whose edits leave the breaks to a
// later reformat still restores them when it is undone, and a step of nothing else is kept.
class COpPartReformat : public CScoreValueOperation<CPart, int, COpPartReformat>
{
public:
    COpPartReformat() = default;
    explicit COpPartReformat(CPart* pPart);
    bool Apply(CPart& part, int nValue);
};

// --- The score -----------------------------------------------------------------------------------

// A change of a whole-score setting. No path: the operation keeps the score. Its inverse sets this
// operation's old value and reads its own old value from the score when it is built.
template <class TValue, class TDerived> class CScoreSettingOperation : public CScoreAtomOperation
{
public:
    bool Do() override
    {
        CScore* pScore = GetScoreRoot();
        return pScore && static_cast<TDerived*>(this)->Apply(*pScore, m_new);
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        std::unique_ptr<TDerived> pInverse(new TDerived());
        CopyPathTo(*pInverse);
        pInverse->m_nIndex = m_nIndex;
        pInverse->m_new = m_old;
        if (GetScoreRoot())
            pInverse->m_old = TDerived::Read(*GetScoreRoot(), m_nIndex);
        return pInverse;
    }
    const TValue& GetNewValue() const { return m_new; }
    const TValue& GetOldValue() const { return m_old; }

protected:
    CScoreSettingOperation() = default;
    void Init(CScore* pScore, int nIndex, const TValue& value)
    {
        SetScoreRoot(pScore);
        m_nIndex = nIndex;
        m_new = value;
        if (pScore)
            m_old = TDerived::Read(*pScore, nIndex);
    }

    int m_nIndex = 0;
    TValue m_new {};
    TValue m_old {};
};

class COpScoreDefaultTempo : public CScoreSettingOperation<CScore::TDefaultTempo, COpScoreDefaultTempo>
{
public:
    COpScoreDefaultTempo() = default;
    COpScoreDefaultTempo(CScore* pScore, int nNoteValue, int nDots, int nBpm);
    static CScore::TDefaultTempo Read(const CScore& score, int nIndex);
    bool Apply(CScore& score, const CScore::TDefaultTempo& tempo);
};

class COpScoreParam : public CScoreSettingOperation<int, COpScoreParam>
{
public:
    COpScoreParam() = default;
    COpScoreParam(CScore* pScore, int nIndex, int nValue);
    static int Read(const CScore& score, int nIndex);
    bool Apply(CScore& score, int nValue);
};

class COpScoreTextStylesChange : public CScoreSettingOperation<CETextStyleMgr, COpScoreTextStylesChange>
{
public:
    COpScoreTextStylesChange() = default;
    COpScoreTextStylesChange(CScore* pScore, const CETextStyleMgr& styles);
    static CETextStyleMgr Read(const CScore& score, int nIndex);
    bool Apply(CScore& score, const CETextStyleMgr& styles);
};

// The score's table of instrument voices.
class COpScoreVoicesChange : public CScoreSettingOperation<CInstrumentTemplates, COpScoreVoicesChange>
{
public:
    COpScoreVoicesChange() = default;
    COpScoreVoicesChange(CScore* pScore, const CInstrumentTemplates& voices);
    static CInstrumentTemplates Read(const CScore& score, int nIndex);
    bool Apply(CScore& score, const CInstrumentTemplates& voices);
};

// The automatic drum track settings and the drum part, kept by id (0: none); a drum part that is
// gone by the time the operation runs gives none.
struct TScoreDrumTrack
{
    CDrumTrack settings;
    DWORD drumPartId = 0;
};

class COpScoreDrumTrack : public CScoreSettingOperation<TScoreDrumTrack, COpScoreDrumTrack>
{
public:
    COpScoreDrumTrack() = default;
    COpScoreDrumTrack(CScore* pScore, const CDrumTrack& settings, CPart* pDrumPart);
    static TScoreDrumTrack Read(const CScore& score, int nIndex);
    bool Apply(CScore& score, const TScoreDrumTrack& value);
};

struct TScoreTitles
{
    CString strTitle;
    CString strComposer;
};

// Title and composer; the inverse exchanges the stored texts.
class COpScoreTitleComposer : public CScoreAtomOperation
{
public:
    COpScoreTitleComposer(CScore* pScore, const CString& strTitle, const CString& strComposer);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpScoreTitleComposer() = default;
    TScoreTitles m_new;
    TScoreTitles m_old;
};

// --- Delete hooks --------------------------------------------------------------------------------
// Each records, in one group, the changes that bring the container's values to those of a fresh
// one, the deletions of its children, and its own deletion last, so that undo re-creates it under
// its old ids and then restores its values. Without a recording transaction the container is
// deleted directly. False when the container cannot be deleted (the last bar column or staff).

// The bar column's own time signature: one with default values is inserted undoably (taking over
// the columns that shared the one in force) when it has none. Null when refused.
CTimeSignatureChunk* OwnTimeSignatureUndoable(CEditTransaction& transaction, CSystem& system);
// The column writes a time signature with the source's values and visibility (a new one unless it
// writes one already); null when it could not be inserted.
CTimeSignatureChunk* CopyTimeSignatureUndoable(
    CEditTransaction& transaction, const CTimeSignatureChunk& source, CSystem& target);

bool DeleteMeasureUndoable(CEditTransaction& transaction, CMeasure* pMeasure);
bool DeleteSystemUndoable(CEditTransaction& transaction, CSystem* pSystem, bool bStartSide);
bool DeleteStaffUndoable(CEditTransaction& transaction, CStaff* pStaff);
bool DeletePartUndoable(CEditTransaction& transaction, CPart* pPart);

} // namespace qm
