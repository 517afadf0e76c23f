// ILinkedItem: the neighbour links of an object in a doubly linked chain (a part's systems, a
// track's measures). The chain's owner sets them; everyone else walks them.
#pragma once

namespace qm {

template <class T> class ILinkedItem
{
public:
    T* GetNext() const { return m_pNext; }
    T* GetPrev() const { return m_pPrev; }

protected:
    ~ILinkedItem() = default;

    T* m_pNext = nullptr;
    T* m_pPrev = nullptr;
};

} // namespace qm
