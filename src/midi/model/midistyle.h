// Performance styles: CMidiStyle, a note group that changes the playing of whole passages (swing,
// the randomizer), and CMidiStylesGroup, the styles held by a document, a part or a track. A style
// is shared by every group holding it and counts them; it goes with the last one. When a measure is
// rendered, its track's styles prepare it (ApplyStyle) before the measure's note groups render and
// finish it (FinishStyle) after them.
#pragma once

#include "midi/model/midinotegroup.h"

#include <functional>
#include <vector>

namespace qm {

class CMidiStyle : public CMidiNormalEventAddingGroup
{
public:
    explicit CMidiStyle(int nKind)
        : CMidiNormalEventAddingGroup(nKind)
    {
    }
    int GetRefCount() const { return m_nRefCount; }

    virtual void ApplyStyle(CMidiMeasure* /*pMeasure*/) { }
    virtual void FinishStyle(CMidiMeasure* /*pMeasure*/) { }

private:
    friend class CMidiStylesGroup;
    int m_nRefCount = 0;
};

// Swing: the first of each pair of beamed eighths (not in a tuplet, not tied) plays 4/3 of its
// length, the second 2/3 of its own, delayed by what the first gained.
class CStyleSwing : public CMidiStyle
{
public:
    CStyleSwing()
        : CMidiStyle(KIND_SWING)
        , m_added(*this)
    {
    }
    void ApplyStyle(CMidiMeasure* pMeasure) override;
    void OnMeasureChanged(CMidiMeasure* pMeasure) override;
    void ReleaseEvent(CMidiTrackEvent* pEvent) override { m_added.Release(pEvent); }

private:
    CMidiAddedNotes m_added;
};

// The randomizer: every note that starts a tie chain moves by up to the time range in ticks and
// changes its velocity by up to 1.27 times the velocity range. Its numbers come from a generator
// of 0..32767 of its own, seeded at construction, so the shared C library generator is left alone.
class CMidiRandomStyle : public CMidiStyle
{
public:
    using Generator = std::function<int()>;

    // A generator seeded with the seed.
    CMidiRandomStyle(int nTimeRange, int nVelocityRange, unsigned nSeed);
    // A generator seeded from the clock.
    CMidiRandomStyle(int nTimeRange, int nVelocityRange);
    void SetRanges(int nTimeRange, int nVelocityRange);
    int GetTimeRange() const { return m_nTimeRange; }
    int GetVelocityRange() const { return m_nVelocityRange; }
    // Draws from another source of 0..32767 (tests give fixed sequences).
    void SetGenerator(Generator generator) { m_generator = std::move(generator); }
    void ApplyStyle(CMidiMeasure* pMeasure) override;
    void OnMeasureChanged(CMidiMeasure* pMeasure) override;

private:
    int m_nTimeRange;
    int m_nVelocityRange;
    Generator m_generator;
};

class CMidiStylesGroup : public CMidiNormalEventAddingGroup
{
public:
    static constexpr int kKind = KIND_STYLES;

    CMidiStylesGroup()
        : CMidiNormalEventAddingGroup(KIND_STYLES)
    {
    }
    // Releases every style.
    ~CMidiStylesGroup() override;

    // Takes a share of the style: a randomizer goes to the end, every other style to the front,
    // so swing always plays before the randomizer.
    void AddStyle(CMidiStyle* pStyle);
    CMidiStyle* FindStyle(int nKind) const;
    // Releases the first style of the kind; false when there is none.
    bool RemoveStyle(int nKind);
    void RemoveAllStyles();
    // Holds the other group's styles (shared) in place of its own.
    void CopyStyles(const CMidiStylesGroup& other);
    const std::vector<CMidiStyle*>& GetStyles() const { return m_styles; }
    bool IsEmpty() const { return m_styles.empty(); }

    void Render(CMidiMeasure* pMeasure) override;
    void ApplyStyle(CMidiMeasure* pMeasure);
    void FinishStyle(CMidiMeasure* pMeasure);

private:
    static void Release(CMidiStyle* pStyle);

    std::vector<CMidiStyle*> m_styles;
};

} // namespace qm
