#include "midi/model/midinotegroup.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"

#include <algorithm>

namespace qm {

CMidiNoteGroup::~CMidiNoteGroup()
{
    Clear();
    while (!m_measures.empty())
        m_measures.back()->RemoveNoteGroup(this);
}

void CMidiNoteGroup::AddNote(CMidiNote* pNote)
{
    if (!pNote || HoldsNote(pNote))
        return;
    m_notes.push_back(pNote);
    pNote->m_groups.push_back(this);
}

void CMidiNoteGroup::RemoveNote(CMidiNote* pNote)
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    if (it == m_notes.end())
        return;
    m_notes.erase(it);
    auto& groups = pNote->m_groups;
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
}

void CMidiNoteGroup::Clear()
{
    while (!m_notes.empty())
        RemoveNote(m_notes.back());
}

bool CMidiNoteGroup::HoldsNote(const CMidiNote* pNote) const
{
    return std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end();
}

void CMidiNoteGroup::InvalidateMeasures()
{
    std::vector<CMidiMeasure*> measures;
    for (CMidiNote* pNote : m_notes) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        if (pMeasure && std::find(measures.begin(), measures.end(), pMeasure) == measures.end())
            measures.push_back(pMeasure);
    }
    for (CMidiMeasure* pMeasure : measures)
        pMeasure->Invalidate(false);
}

void CMidiNoteGroup::ForgetNote(const CMidiNote* pNote)
{
    m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), pNote), m_notes.end());
}

CMidiArticulationGroup::CMidiArticulationGroup(int nFamily, int nKind)
    : m_nFamily(nFamily)
    , m_nKind(nKind)
{
}

CMidiArticulationGroup::~CMidiArticulationGroup() = default;

void CMidiArticulationGroup::Reapply(const std::vector<CMidiNote*>& notes)
{
    Clear();
    for (CMidiNote* pNote : notes)
        AddNote(pNote);
    InvalidateMeasures();
}

bool CMidiArticulationGroup::Less(const CMidiArticulationGroup* a, const CMidiArticulationGroup* b)
{
    if (a->m_nFamily != b->m_nFamily)
        return a->m_nFamily < b->m_nFamily;
    return a->m_nKind < b->m_nKind;
}

CMidiArpeggio::~CMidiArpeggio()
{
    Clear();
    delete m_pOwnNote;
}

void CMidiArpeggio::Rebuild()
{
    Clear();
    delete m_pOwnNote;
    m_pOwnNote = new CMidiNote();
    AddNote(m_pOwnNote);
    ++m_nRebuilds;
    InvalidateMeasures();
}

} // namespace qm
