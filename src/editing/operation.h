// The operation framework. Every change to a score or MIDI document is an operation that applies
// itself (Do), builds the operation that undoes it (CreateInverse) and may absorb a later change of
// the same kind on the same target (CanMerge, Merge). Atoms never hold on to the objects they
// change: they address them by a path of persistent ids and find them again before every run, so
// objects may be deleted and re-created under the same ids between undo steps. The atoms of one
// editing command are collected in a named group (CMultiOperation).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <list>
#include <memory>

namespace qm {

class CBarlineChunk;
class CMeasure;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiSyncObject;
class CPart;
class CScore;
class CScoreObject;
class CStaff;
class CSystem;
class IMidiPathRoot;
class IScoreDocument;

class COperation
{
public:
    // Merge kinds of the classes that merge (0: never merges).
    enum MergeKind : UINT {
        MERGE_NONE = 0,
        MERGE_CHUNK_MOVE = 1,
        MERGE_SYSTEM_RESIZE = 2,
        MERGE_STEM_HEIGHT = 4,
        MERGE_BASE_PITCH = 5,
        MERGE_POINT = 6,
        MERGE_LONG_CHUNK_PROPERTY = 7,
        MERGE_NOTE_PARAM = 8,
    };

    COperation() = default;
    explicit COperation(UINT nNameId)
        : m_nNameId(nNameId)
    {
    }
    explicit COperation(const CString& strName)
        : m_strName(strName)
    {
    }
    virtual ~COperation() = default;
    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;

    // A new operation that undoes this one; null when none can be built.
    virtual std::unique_ptr<COperation> CreateInverse() const = 0;
    // Applies the change; false when it could not be made (nothing is then changed).
    virtual bool Do() = 0;
    // Whether the later operation may be folded into this one.
    virtual bool CanMerge(const COperation& /*later*/) const { return false; }
    // Folds the later operation into this one; the later operation is destroyed in any case.
    virtual bool Merge(std::unique_ptr<COperation> /*pLater*/) { return false; }
    // Forgets the cached target so that the next Do finds it again by ids.
    virtual void ResetTarget() { }
    // A hash of the merge kind and target: operations whose hashes are both non-zero and differ
    // never merge, so a group only asks the members of the same hash (0: may merge with any).
    virtual std::size_t GetMergeHash() const { return 0; }

    const CString& GetName() const { return m_strName; }
    UINT GetNameId() const { return m_nNameId; }
    UINT GetMergeKind() const { return m_nMergeKind; }

protected:
    void SetMergeKind(UINT nKind) { m_nMergeKind = nKind; }
    void SetName(const CString& strName) { m_strName = strName; }

private:
    CString m_strName;
    UINT m_nNameId = 0;
    UINT m_nMergeKind = MERGE_NONE;
};

class CAtomOperation : public COperation
{
public:
    // Binds the operation to the document it changes (null: no document).
    virtual void Attach(IScoreDocument* pDocument) = 0;
    // Both merge kinds equal and not 0.
    virtual bool SameTarget(const CAtomOperation& other) const;
};

// A change to a score, addressed by up to seven ids: 0 part, 1 bar column, 2 staff, 3 measure,
// 4 a chunk of the measure, 5 a chunk held by that chunk, 6 a chunk held by that one.
class CScoreAtomOperation : public CAtomOperation
{
public:
    enum Level {
        LEVEL_PART = 0,
        LEVEL_SYSTEM = 1,
        LEVEL_STAFF = 2,
        LEVEL_MEASURE = 3,
        LEVEL_CHUNK = 4,
        LEVEL_SUBCHUNK = 5,
        LEVEL_SUBSUBCHUNK = 6,
        LEVEL_COUNT = 7
    };
    using TPathIds = std::array<DWORD, LEVEL_COUNT>;
    using TPathPointers = std::array<CScoreObject*, LEVEL_COUNT>;

    // The score root becomes the document's score when the document has one; without one the
    // root the path builders took from the live objects stays.
    void Attach(IScoreDocument* pDocument) override;
    // Clears the resolved flag and every cached pointer, so nothing stale is used afterwards.
    void ResetTarget() override;
    // Same non-zero merge kind, a score atom, and all seven ids equal.
    bool SameTarget(const CAtomOperation& other) const override;
    std::size_t GetMergeHash() const override;

    CScore* GetScoreRoot() const { return m_pScore; }
    void SetScoreRoot(CScore* pScore) { m_pScore = pScore; }
    int GetDepth() const { return m_nDepth; }
    bool IsResolved() const { return m_bResolved; }
    const TPathIds& GetPathIds() const { return m_ids; }
    DWORD GetPathId(int nLevel) const;
    CScoreObject* GetPathPointer(int nLevel) const;

    // Path builders. Those that set the resolved flag do so when they fill the operation's own
    // path, because the pointers then come from live objects.
    void SetPathEntry(int nLevel, CScoreObject* pObject);
    static void SetPathEntry(TPathIds& ids, TPathPointers& pointers, int nLevel, CScoreObject* pObject);
    void SetMeasurePath(CMeasure* pMeasure, TPathIds& ids, TPathPointers& pointers);
    void SetPartPath(CPart* pPart, TPathIds& ids, TPathPointers& pointers);
    void SetStaffPath(CStaff* pStaff, TPathIds& ids, TPathPointers& pointers);
    void SetSystemPath(CSystem* pSystem, TPathIds& ids, TPathPointers& pointers, bool bWithPart);
    // The same on the operation's own path.
    void SetMeasurePath(CMeasure* pMeasure) { SetMeasurePath(pMeasure, m_ids, m_pointers); }
    void SetPartPath(CPart* pPart) { SetPartPath(pPart, m_ids, m_pointers); }
    void SetStaffPath(CStaff* pStaff) { SetStaffPath(pStaff, m_ids, m_pointers); }
    void SetSystemPath(CSystem* pSystem, bool bWithPart)
    {
        SetSystemPath(pSystem, m_ids, m_pointers, bWithPart);
    }

    // Looks the path up from the root as far as the ids and the depth say; writes the pointers of
    // the levels it looks up. False when the root or an object of the path is missing.
    bool Resolve(CScore* pRoot, const TPathIds& ids, TPathPointers& pointers) const;

protected:
    explicit CScoreAtomOperation(int nDepth = 0)
        : m_nDepth(nDepth)
    {
    }
    // The start of every Do: resolves the own path when the resolved flag is clear.
    bool EnsureResolved();
    // The cached pointer of a level as the wanted class, null when missing or of another class.
    template <class T> T* Target(int nLevel) const { return dynamic_cast<T*>(GetPathPointer(nLevel)); }
    // Copies the ids, depth (or the given one when not negative) and score root into an inverse;
    // its pointers stay empty and its resolved flag clear.
    void CopyPathTo(CScoreAtomOperation& inverse, int nDepth = -1) const;
    void SetPathIds(const TPathIds& ids) { m_ids = ids; }
    // A barline's path: level 0 its part, 4 the barline, 5 the sub-chunk id (a jump); the score root
    // is the part's. Barlines are found through their part, so no other level is set.
    void SetBarlinePath(const CBarlineChunk* pBarline, DWORD subChunkId = 0);
    // The path of the given levels of ids, the deeper levels empty.
    void SetPathIdsOf(const TPathIds& ids, std::initializer_list<int> levels)
    {
        m_ids = {};
        for (int nLevel : levels)
            m_ids[size_t(nLevel)] = ids[size_t(nLevel)];
    }
    void SetPathId(int nLevel, DWORD id);
    void SetDepth(int nDepth) { m_nDepth = nDepth; }
    // Whether a later operation of the same class continues this one (SameTarget and kind).
    bool ContinuesFrom(const COperation& later) const;

    TPathIds m_ids {};
    TPathPointers m_pointers {};
    bool m_bResolved = false;
    CScore* m_pScore = nullptr;
    int m_nDepth = 0;
};

// How MIDI paths are resolved: the MIDI document implements these lookups over its own objects.
class IMidiPathRoot
{
public:
    virtual ~IMidiPathRoot() = default;
    virtual CMidiSyncObject* FindPart(DWORD id) const = 0;
    virtual CMidiSyncObject* FindTrack(CMidiSyncObject* pPart, DWORD id) const = 0;
    virtual CMidiSyncObject* FindSystem(CMidiSyncObject* pPart, DWORD id) const = 0;
    virtual CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject* pSystem, DWORD id) const = 0;
    virtual CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject* pTrack, DWORD id) const = 0;
    virtual CMidiSyncObject* FindEvent(CMidiSyncObject* pMeasure, DWORD id) const = 0;
};

// A change to a MIDI document, addressed by up to five ids: 0 MIDI part, 1 MIDI system, 2 track,
// 3 measure, 4 event. It resolves its path at every Do.
class CMidiAtomOperation : public CAtomOperation
{
public:
    enum Level {
        LEVEL_PART = 0,
        LEVEL_SYSTEM = 1,
        LEVEL_TRACK = 2,
        LEVEL_MEASURE = 3,
        LEVEL_EVENT = 4,
        LEVEL_COUNT = 5
    };
    using TPathIds = std::array<DWORD, LEVEL_COUNT>;
    using TPathPointers = std::array<CMidiSyncObject*, LEVEL_COUNT>;

    void Attach(IScoreDocument* pDocument) override;
    bool SameTarget(const CAtomOperation& other) const override;
    std::size_t GetMergeHash() const override;

    IMidiPathRoot* GetMidiRoot() const { return m_pRoot; }
    void SetMidiRoot(IMidiPathRoot* pRoot) { m_pRoot = pRoot; }
    int GetDepth() const { return m_nDepth; }
    const TPathIds& GetPathIds() const { return m_ids; }
    CMidiSyncObject* GetPathPointer(int nLevel) const;

    bool Resolve(IMidiPathRoot* pRoot, const TPathIds& ids, TPathPointers& pointers) const;
    // Levels 0 to 3 from a measure: its part, system, track and own id (0 where it has none).
    void SetMeasurePath(const CMidiMeasure& measure);
    // Level 0 from a part.
    void SetPartPath(const CMidiPart& part);
    // Level 1 from a system; with bWithPart also level 0 from the system's part.
    void SetSystemPath(const CMidiSystem& system, bool bWithPart);
    // Level 2 from a track, and level 0 from the track's part (0 without one).
    void SetTrackPath(const CMidiTrack& track);

protected:
    explicit CMidiAtomOperation(int nDepth = 4)
        : m_nDepth(nDepth)
    {
    }
    void SetPathId(int nLevel, DWORD id);
    void CopyPathTo(CMidiAtomOperation& inverse) const;

    TPathIds m_ids {};
    TPathPointers m_pointers {};
    IMidiPathRoot* m_pRoot = nullptr;
    int m_nDepth = 4;
};

// A named group of operations, the unit of undo and redo.
class CMultiOperation : public COperation
{
public:
    explicit CMultiOperation(UINT nNameId);
    explicit CMultiOperation(const CString& strName);
    // Destroys the members from first to last.
    ~CMultiOperation() override;

    // Takes the operation: a merging one is folded into the latest member that accepts it,
    // anything else is appended.
    void Add(std::unique_ptr<COperation> pOperation);
    // Runs every member in order; a member that fails is skipped and counted, the rest still run.
    // Always true.
    bool Do() override;
    // Inverses of the members, last to first, merged among themselves; named "<name> - inverted".
    std::unique_ptr<COperation> CreateInverse() const override;

    int GetCount() const { return int(m_members.size()); }
    bool IsEmpty() const { return m_members.empty(); }
    const std::list<std::unique_ptr<COperation>>& GetMembers() const { return m_members; }
    // Members that failed in the latest Do.
    int GetFailedCount() const { return m_nFailed; }

    struct TMergeIndex;

private:
    static void AddMerging(std::list<std::unique_ptr<COperation>>& members, TMergeIndex& index,
        std::unique_ptr<COperation> pOperation);

    std::list<std::unique_ptr<COperation>> m_members;
    std::unique_ptr<TMergeIndex> m_pIndex;
    int m_nFailed = 0;
};

} // namespace qm
