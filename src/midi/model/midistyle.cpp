#include "midi/model/midistyle.h"

#include <algorithm>

namespace qm {

CMidiStylesGroup::~CMidiStylesGroup()
{
    RemoveAllStyles();
}

void CMidiStylesGroup::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    ++pStyle->m_nRefCount;
    if (pStyle->GetKind() == CMidiStyle::KIND_RANDOM)
        m_styles.push_back(pStyle);
    else
        m_styles.insert(m_styles.begin(), pStyle);
}

CMidiStyle* CMidiStylesGroup::FindStyle(int nKind) const
{
    const auto it = std::find_if(
        m_styles.begin(), m_styles.end(), [nKind](const CMidiStyle* p) { return p->GetKind() == nKind; });
    return it == m_styles.end() ? nullptr : *it;
}

bool CMidiStylesGroup::RemoveStyle(int nKind)
{
    const auto it = std::find_if(
        m_styles.begin(), m_styles.end(), [nKind](const CMidiStyle* p) { return p->GetKind() == nKind; });
    if (it == m_styles.end())
        return false;
    CMidiStyle* pStyle = *it;
    m_styles.erase(it);
    Release(pStyle);
    return true;
}

void CMidiStylesGroup::RemoveAllStyles()
{
    std::vector<CMidiStyle*> styles;
    styles.swap(m_styles);
    for (CMidiStyle* pStyle : styles)
        Release(pStyle);
}

void CMidiStylesGroup::CopyStyles(const CMidiStylesGroup& other)
{
    if (&other == this)
        return;
    RemoveAllStyles();
    for (CMidiStyle* pStyle : other.m_styles) {
        ++pStyle->m_nRefCount;
        m_styles.push_back(pStyle);
    }
}

void CMidiStylesGroup::Render(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->Render(pMeasure);
}

void CMidiStylesGroup::ApplyStyle(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->ApplyStyle(pMeasure);
}

void CMidiStylesGroup::FinishStyle(CMidiMeasure* pMeasure)
{
    for (CMidiStyle* pStyle : m_styles)
        pStyle->FinishStyle(pMeasure);
}

void CMidiStylesGroup::Release(CMidiStyle* pStyle)
{
    if (--pStyle->m_nRefCount <= 0)
        delete pStyle;
}

} // namespace qm
