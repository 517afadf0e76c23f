// CachedCast: dynamic_cast for code that converts objects of the same few classes by the hundred
// thousand (loading a score, building its MIDI data). A failing dynamic_cast walks the class tree
// and compares type names; here the result of a dynamic type, from the same place in its object,
// is remembered per conversion and thread, so that a repeated one costs a few loads and compares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace qm {

template <class T, class S> T* CachedCast(S* pSource)
{
    static_assert(std::is_polymorphic_v<S>, "a polymorphic source class");
    if (!pSource)
        return nullptr;
    // An object may hold the source class more than once: the place of the source within its
    // object is part of the key, as the conversion may depend on it.
    struct TSeen
    {
        const std::type_info* pType = nullptr;
        std::ptrdiff_t nSourceOffset = 0;
        // Of the result within the object; kNoResult when the conversion fails.
        std::ptrdiff_t nResultOffset = 0;
    };
    constexpr std::ptrdiff_t kNoResult = PTRDIFF_MIN;
    constexpr std::size_t kSlots = 16;
    thread_local std::array<TSeen, kSlots> seen {};
    using TByte = std::conditional_t<std::is_const_v<S>, const char, char>;
    TByte* pObject = static_cast<TByte*>(
        dynamic_cast<std::conditional_t<std::is_const_v<S>, const void, void>*>(pSource));
    const std::ptrdiff_t nSourceOffset = reinterpret_cast<TByte*>(pSource) - pObject;
    const std::type_info* pType = &typeid(*pSource);
    TSeen& slot
        = seen[(reinterpret_cast<std::uintptr_t>(pType) >> 4 ^ std::uintptr_t(nSourceOffset)) % kSlots];
    if (slot.pType != pType || slot.nSourceOffset != nSourceOffset) {
        T* pCast = dynamic_cast<T*>(pSource);
        slot.pType = pType;
        slot.nSourceOffset = nSourceOffset;
        slot.nResultOffset = pCast ? reinterpret_cast<const char*>(pCast) - pObject : kNoResult;
        return pCast;
    }
    return slot.nResultOffset == kNoResult ? nullptr : reinterpret_cast<T*>(pObject + slot.nResultOffset);
}

} // namespace qm
