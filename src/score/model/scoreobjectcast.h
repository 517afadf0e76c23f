// LinkCast: dynamic_cast for the score objects a load links, where the same few classes come by
// tens of thousands (see CachedCast).
#pragma once

#include "framework/core/cachedcast.h"
#include "score/model/scoreobject.h"

#include <type_traits>

namespace qm {

template <class T> T* LinkCast(CScoreObject* pObject)
{
    static_assert(std::is_base_of_v<CScoreObject, T>, "a score object class");
    return CachedCast<T>(pObject);
}

} // namespace qm
