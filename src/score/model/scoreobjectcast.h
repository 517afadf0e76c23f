// LinkCast: dynamic_cast for the score objects a load links, where the same few classes come by
// tens of thousands. Whether a dynamic type converts is remembered per target class and thread,
// so that a repeated type costs a typeid and a short search instead of a walk of the class tree.
#pragma once

#include "score/model/scoreobject.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace qm {

template <class T> T* LinkCast(CScoreObject* pObject)
{
    static_assert(std::is_base_of_v<CScoreObject, T>, "a score object class");
    if (!pObject)
        return nullptr;
    struct TSeen
    {
        const std::type_info* pType = nullptr;
        bool bConverts = false;
    };
    constexpr std::size_t kSeenTypes = 8;
    thread_local std::array<TSeen, kSeenTypes> seen {};
    thread_local std::size_t nNext = 0;
    const std::type_info* pType = &typeid(*pObject);
    for (const TSeen& entry : seen) {
        if (entry.pType == pType)
            return entry.bConverts ? static_cast<T*>(pObject) : nullptr;
    }
    T* pCast = dynamic_cast<T*>(pObject);
    seen[nNext] = TSeen { pType, pCast != nullptr };
    nNext = (nNext + 1) % kSeenTypes;
    return pCast;
}

} // namespace qm
