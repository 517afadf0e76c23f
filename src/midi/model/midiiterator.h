// The MIDI iterators: every consumer that needs events in playing order walks them through one.
// CMidiTrackIterator walks one track across its systems, in document order or along its part's
// play order (repeats and jumps unfolded), forward or backward, and resolves measures marked as
// repeating the previous one. CMidiFlatIterator merges one track iterator per track into a single
// stream ordered by time with a fixed tie-break. CMidiPosition says where an iterator stands: an
// event, or a boundary marker (no event) where a play-order jump enters a system.
#pragma once

#include <memory>
#include <vector>

namespace qm {

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPlayOrder;

class CMidiPosition
{
public:
    void Clear()
    {
        m_pMeasure = nullptr;
        m_pEvent = nullptr;
        m_nStep = 0;
    }
    bool Set(CMidiTrackEvent* pEvent, int nStep)
    {
        m_pMeasure = nullptr;
        m_pEvent = pEvent;
        m_nStep = nStep;
        return pEvent != nullptr;
    }
    // The measure is kept only when it gives the time base: no event, or an event of another
    // measure (one repeated from an earlier bar).
    bool SetInMeasure(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nStep);
    // The measure's system start plus the event's tick, or the event's absolute tick.
    long long GetTime() const;
    CMidiMeasure* GetMeasure() const;
    CMidiPart* GetPart() const;
    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    int GetStep() const { return m_nStep; }

private:
    CMidiMeasure* m_pMeasure = nullptr;
    CMidiTrackEvent* m_pEvent = nullptr;
    int m_nStep = 0;
};

class IMidiIterator
{
public:
    virtual ~IMidiIterator() = default;
    // Positions by play time: the next MoveNext yields, forward, the first event at or after the
    // tick and, backward, the last event before it. A tick below 0 rewinds to before the start.
    virtual void Seek(int nTimeBase, int nTick) = 0;
    virtual void SeekWithDirection(bool bForward, int nTimeBase, int nTick) = 0;
    virtual bool MoveNext() = 0;
    virtual CMidiSystem* GetSystem() const = 0;
    virtual int GetTime(int nTimeBase) const = 0;
    int GetTime0() const { return GetTime(0); }
    virtual bool IsBeforeStart() const = 0;
    virtual bool IsAtEnd() const = 0;
    bool IsValid() const { return !IsBeforeStart() && !IsAtEnd(); }
    virtual bool IsForward() const = 0;
};

class CMidiTrackIterator : public IMidiIterator
{
public:
    CMidiTrackIterator(bool bForward, CMidiTrack* pTrack, CPlayOrder* pPlayOrder, bool bOwnsPlayOrder);
    ~CMidiTrackIterator() override;
    CMidiTrackIterator(const CMidiTrackIterator&) = delete;
    CMidiTrackIterator& operator=(const CMidiTrackIterator&) = delete;

    void Seek(int nTimeBase, int nTick) override;
    void SeekWithDirection(bool bForward, int nTimeBase, int nTick) override;
    // Positions by document time (a system's own start plus the tick inside it).
    virtual void SeekDocumentTime(int nTimeBase, int nTick);
    virtual void SeekDocumentTimeWithDirection(bool bForward, int nTimeBase, int nTick);
    bool MoveNext() override;
    CMidiSystem* GetSystem() const override { return m_pSystem; }
    int GetTime(int nTimeBase) const override;
    bool IsBeforeStart() const override { return m_bBeforeStart; }
    bool IsAtEnd() const override
    {
        return !m_bBeforeStart && !m_position.GetEvent() && !m_position.GetMeasure();
    }
    bool IsForward() const override { return m_bForward; }
    // Before start and at end trade places; a valid position stays.
    void SetDirection(bool bForward);

    const CMidiPosition& GetPosition() const { return m_position; }
    CMidiTrack* GetTrack() const { return m_pTrack; }
    CPlayOrder* GetPlayOrder() const { return m_pPlayOrder; }
    int GetPlayOrderIndex() const { return m_nIndex; }
    // The system walked just before the current one (the file writer recognises ties by it).
    CMidiSystem* GetPreviousVisitedSystem() const;

private:
    int EntryCount() const { return int(m_entrySystems.size()); }
    CMidiSystem* EntrySystem(int nIndex) const;
    long long EntryStart(int nIndex) const;
    // The last entry starting at or before the play time.
    int IndexAtTime(long long time) const;
    // The measure walked for a system: the track's measure there, or the nearest earlier one
    // not marked as repeating the previous measure.
    CMidiMeasure* ResolveMeasure(CMidiSystem* pSystem) const;
    CMidiMeasure* OwnMeasure(CMidiSystem* pSystem) const;
    bool StepNextSystem();
    bool StepPrevSystem();
    bool FailStep();
    void PositionInSystem(int nTimeBase, long long relative);
    int EventCount() const;
    CMidiTrackEvent* EventAt(int nNode) const;
    // Finds the position's event again after events before it left or joined its measure.
    void SyncNode();

    static constexpr int kEnd = -1;

    CMidiPosition m_position;
    CMidiTrack* m_pTrack;
    CPlayOrder* m_pPlayOrder;
    bool m_bOwnsPlayOrder;
    bool m_bPending = false;
    // A seek stood at the end of the entry before its target: entering the target is no jump.
    bool m_bEnteringSeekTarget = false;
    int m_nIndex = -1;
    CMidiSystem* m_pSystem = nullptr;
    CMidiMeasure* m_pMeasure = nullptr;
    int m_nNode = kEnd;
    bool m_bBeforeStart = true;
    bool m_bForward;
    long long m_base = 0;
    // The play order's entries as systems of the track's part, and their play-time starts.
    std::vector<CMidiSystem*> m_entrySystems;
    std::vector<long long> m_entryStarts;
};

class CMidiFlatIterator : public IMidiIterator
{
public:
    // Every track of the document, with the parts' play orders when asked.
    CMidiFlatIterator(bool bForward, CMidi& midi, bool bWithPlayOrder);
    // The tracks of one part, along the given play order (may be null).
    CMidiFlatIterator(bool bForward, CMidiPart& part, CPlayOrder* pPlayOrder, bool bOwnsPlayOrder);
    // The listed tracks (of any parts); the list is emptied.
    CMidiFlatIterator(bool bForward, std::vector<CMidiTrack*>& tracks, bool bWithPlayOrder);
    ~CMidiFlatIterator() override;
    CMidiFlatIterator(const CMidiFlatIterator&) = delete;
    CMidiFlatIterator& operator=(const CMidiFlatIterator&) = delete;

    void Seek(int nTimeBase, int nTick) override;
    void SeekWithDirection(bool bForward, int nTimeBase, int nTick) override;
    void SeekDocumentTime(int nTimeBase, int nTick);
    bool MoveNext() override;
    CMidiSystem* GetSystem() const override;
    int GetTime(int nTimeBase) const override;
    bool IsBeforeStart() const override;
    bool IsAtEnd() const override;
    bool IsForward() const override { return m_bForward; }
    void SetDirection(bool bForward);

    const CMidiPosition& GetPosition() const { return m_position; }
    CMidiTrackIterator* GetHead() const;
    CPlayOrder* GetPlayOrder(int nPartIndex) const;
    void AddTrack(CMidiTrack* pTrack);
    void RemoveTrack(CMidiTrack* pTrack);
    // Called before an event is deleted while the iterator walks.
    void OnEventRemoved(CMidiTrackEvent* pEvent);

private:
    void AddTrackIterator(CMidiTrack* pTrack);
    CPlayOrder* PlayOrderFor(CMidiPart* pPart);
    // The event order: time, then play-order entry or system within a part, then track number.
    bool ComesBefore(const CMidiTrackIterator& x, const CMidiTrackIterator& y) const;
    void SortAll();
    void SortAllButHead();
    void CopyHead();

    CMidiPosition m_position;
    std::vector<std::unique_ptr<CMidiTrackIterator>> m_iterators;
    int m_nTimeBase = 0;
    std::vector<CPlayOrder*> m_playOrders;
    bool m_bOwnsPlayOrders = false;
    bool m_bWithPlayOrders = false;
    bool m_bForward;
};

} // namespace qm
