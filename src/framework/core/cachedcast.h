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

namespace cachedcast_detail {

// What a conversion gave for one dynamic type reached from one place in its object: the result's
// distance from the source, or kNoResult.
struct TSeen
{
    const std::type_info* pType = nullptr;
    std::ptrdiff_t nSourceOffset = 0;
    std::ptrdiff_t nResultDelta = 0;
};
constexpr std::ptrdiff_t kNoResult = PTRDIFF_MIN;
constexpr std::size_t kSlots = 16;

template <class T, class S> std::array<TSeen, kSlots>& SeenOf()
{
    thread_local std::array<TSeen, kSlots> seen {};
    return seen;
}

template <class T, class S>
[[gnu::noinline]] T* CastAndRemember(
    S* pSource, TSeen& slot, const std::type_info* pType, std::ptrdiff_t nSourceOffset)
{
    T* pCast = dynamic_cast<T*>(pSource);
    slot.pType = pType;
    slot.nSourceOffset = nSourceOffset;
    slot.nResultDelta
        = pCast ? reinterpret_cast<const char*>(pCast) - reinterpret_cast<const char*>(pSource) : kNoResult;
    return pCast;
}

} // namespace cachedcast_detail

template <class T, class S> [[gnu::always_inline]] inline T* CachedCast(S* pSource)
{
    static_assert(std::is_polymorphic_v<S>, "a polymorphic source class");
    using namespace cachedcast_detail;
    if (!pSource)
        return nullptr;
    // An object may hold the source class more than once: the place of the source within its
    // object is part of the key, as the conversion may depend on it.
    const void* pObject = dynamic_cast<const void*>(pSource);
    const std::ptrdiff_t nSourceOffset
        = reinterpret_cast<const char*>(pSource) - static_cast<const char*>(pObject);
    const std::type_info* pType = &typeid(*pSource);
    TSeen& slot = SeenOf<T, S>()[(reinterpret_cast<std::uintptr_t>(pType) >> 4) % kSlots];
    if (slot.pType != pType || slot.nSourceOffset != nSourceOffset)
        return CastAndRemember<T>(pSource, slot, pType, nSourceOffset);
    if (slot.nResultDelta == kNoResult)
        return nullptr;
    using TByte = std::conditional_t<std::is_const_v<S>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<TByte*>(pSource) + slot.nResultDelta);
}

} // namespace qm
