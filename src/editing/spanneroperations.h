// The operations on spanners: creating and deleting the spanner data of a staff, creating and
// deleting its start and end, binding member chunks to it and releasing them, moving it to another
// staff, and changing its base pitch, a numbered property, its uncommon name, its voice and its
// hidden state. A data operation addresses the data by part (level 0), staff (level 2) and the
// data's id (level 4) and finds it on the staff at every run; the created objects take the ids the
// operations carry, so a deleted spanner comes back under its old ids.
#pragma once

#include "editing/operation.h"

namespace qm {

class CChunk;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class CStaff;

// A new spanner data (tag, creation value) on a staff; level 4 holds the new id.
class COpLongChunkCreate : public CScoreAtomOperation
{
public:
    COpLongChunkCreate(CStaff* pStaff, DWORD tag, DWORD id, int nCreationValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    friend class COpLongChunkDel;
    COpLongChunkCreate() = default;
    DWORD m_tag = 0;
    int m_nCreationValue = 0;
    // The place in the staff's spanner list the data had before it was deleted (-1: at the end),
    // so that undoing a deletion keeps the order of the spanners.
    int m_nListIndex = -1;
};

// Destroys a spanner data; succeeds also when the data is gone already.
class COpLongChunkDel : public CScoreAtomOperation
{
public:
    explicit COpLongChunkDel(CLongChunkData* pData);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    friend class COpLongChunkCreate;
    COpLongChunkDel() = default;
    DWORD m_tag = 0;
    int m_nCreationValue = 0;
    int m_nListIndex = -1;
};

// A new start or end (tag, position) in a measure: levels 0-3 the measure, level 4 the new id,
// level 5 the id of the spanner data, which may live on another staff of the part. Depth 0.
class COpLongChunkEndCreate : public CScoreAtomOperation
{
public:
    COpLongChunkEndCreate(CLongChunkData* pData, CMeasure* pMeasure, DWORD tag, DWORD id, int nPosition);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    friend class COpLongChunkEndDel;
    COpLongChunkEndCreate() = default;
    DWORD m_tag = 0;
    int m_nPosition = 0;
};

// Takes a start or end out of its measure and destroys it. Depth 1.
class COpLongChunkEndDel : public CScoreAtomOperation
{
public:
    explicit COpLongChunkEndDel(CLongChunkEnd* pEnd);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    friend class COpLongChunkEndCreate;
    COpLongChunkEndDel() = default;
    DWORD m_tag = 0;
    int m_nPosition = 0;
};

// Binds a member chunk to a spanner (or releases it). The path is the member's: levels 0-3 its
// measure, 4 a vertical event or pedal step, 5 a stem, 6 a note; the depth is the deepest level
// used less 3. The spanner kind tells which of these members it takes.
class COpLongChunkAssociate : public CScoreAtomOperation
{
public:
    COpLongChunkAssociate(CLongChunkData* pData, CChunk* pMember);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    DWORD GetDataId() const { return m_dataId; }

protected:
    friend class COpLongChunkDeassociate;
    COpLongChunkAssociate() = default;
    // Fills the path from the member; false for a member of no supported kind.
    bool SetMemberPath(CChunk* pMember);
    bool Run(bool bAssociate);
    void CopyTo(COpLongChunkAssociate& inverse) const;
    DWORD m_dataId = 0;
};

class COpLongChunkDeassociate : public COpLongChunkAssociate
{
public:
    COpLongChunkDeassociate(CLongChunkData* pData, CChunk* pMember);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    friend class COpLongChunkAssociate;
    COpLongChunkDeassociate() = default;
};

// Moves the same spanner data to another staff; the destination (levels 0 and 2) is resolved at
// every run.
class COpLongChunkChangeStaff : public CScoreAtomOperation
{
public:
    COpLongChunkChangeStaff(CLongChunkData* pData, CStaff* pDestination);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTarget() override;

private:
    COpLongChunkChangeStaff() = default;
    TPathIds m_destinationIds {};
    TPathPointers m_destinationPointers {};
};

// The base pitch; a run of changes of one spanner merges.
class COpLongChunkBasePitchEx : public CScoreAtomOperation
{
public:
    COpLongChunkBasePitchEx(CLongChunkData* pData, int nPitch);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
    int GetOldValue() const { return m_nOld; }
    int GetNewValue() const { return m_nNew; }

private:
    COpLongChunkBasePitchEx() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

// One numbered property; a run of changes of one index merges.
class COpLongChunkProperty : public CScoreAtomOperation
{
public:
    COpLongChunkProperty(CLongChunkData* pData, int nIndex, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
    int GetOldValue() const { return m_nOld; }
    int GetNewValue() const { return m_nNew; }

private:
    COpLongChunkProperty() = default;
    int m_nIndex = 0;
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpLongChunkUncommonName : public CScoreAtomOperation
{
public:
    COpLongChunkUncommonName(CLongChunkData* pData, const CString& strText);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpLongChunkUncommonName() = default;
    CString m_strOld;
    CString m_strNew;
};

// The voice (-1: all voices); the data is told afterwards.
class COpLongChunkVoice : public CScoreAtomOperation
{
public:
    COpLongChunkVoice(CLongChunkData* pData, int nVoice);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpLongChunkVoice() = default;
    int m_nOld = -1;
    int m_nNew = -1;
};

class COpHideLongChunk : public CScoreAtomOperation
{
public:
    COpHideLongChunk(CLongChunkData* pData, bool bHidden);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpHideLongChunk() = default;
    bool m_bOld = false;
    bool m_bNew = false;
};

} // namespace qm
