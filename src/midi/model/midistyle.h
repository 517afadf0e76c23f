// Performance styles: CMidiStyle, a note group that changes the playing of whole passages (swing,
// the randomizer), and CMidiStylesGroup, the styles held by a document, a part or a track. A style
// is shared by every group holding it and counts them; it goes with the last one. When a measure is
// rendered, its track's styles prepare it (ApplyStyle) before the measure's note groups render and
// finish it (FinishStyle) after them.
#pragma once

#include "midi/model/midinotegroup.h"

#include <vector>

namespace qm {

class CMidiStyle : public CMidiNoteGroup
{
public:
    explicit CMidiStyle(int nKind)
        : CMidiNoteGroup(nKind)
    {
    }
    int GetRefCount() const { return m_nRefCount; }

    virtual void ApplyStyle(CMidiMeasure* /*pMeasure*/) { }
    virtual void FinishStyle(CMidiMeasure* /*pMeasure*/) { }

private:
    friend class CMidiStylesGroup;
    int m_nRefCount = 0;
};

class CMidiStylesGroup : public CMidiNoteGroup
{
public:
    static constexpr int kKind = KIND_STYLES;

    CMidiStylesGroup()
        : CMidiNoteGroup(KIND_STYLES)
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
