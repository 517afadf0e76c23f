#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <vector>

namespace qm {

// A vector of plain values (pointers, ids) that keeps its first N entries inside itself. Most lists
// a score object holds have one or two entries, and a heap block for each of thousands of objects
// costs more than its content. Past N the entries move to a heap block that grows like a vector's.
template <typename T, std::size_t N> class CInlineVector
{
    static_assert(std::is_trivially_copyable_v<T>, "entries are moved with memcpy");
    static_assert(N > 0, "an inline vector keeps at least one entry inside");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CInlineVector() = default;
    CInlineVector(const CInlineVector& other) { Append(other.begin(), other.end()); }
    CInlineVector(CInlineVector&& other) noexcept { Take(other); }
    CInlineVector& operator=(const CInlineVector& other)
    {
        if (this != &other) {
            clear();
            Append(other.begin(), other.end());
        }
        return *this;
    }
    CInlineVector& operator=(CInlineVector&& other) noexcept
    {
        if (this != &other) {
            FreeHeap();
            m_pData = m_inline;
            m_nCapacity = N;
            Take(other);
        }
        return *this;
    }
    ~CInlineVector() { FreeHeap(); }

    // A copy for code that keeps a snapshot while the list changes.
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    T* data() { return m_pData; }
    const T* data() const { return m_pData; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_nSize; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_nSize; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    std::size_t size() const { return m_nSize; }
    std::size_t capacity() const { return m_nCapacity; }
    bool empty() const { return m_nSize == 0; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_nSize - 1]; }
    const T& back() const { return data()[m_nSize - 1]; }

    // Keeps the memory.
    void clear() { m_nSize = 0; }
    // Grows at least twofold, so that entries added one by one move a logarithmic number of times.
    void reserve(std::size_t n)
    {
        if (n > m_nCapacity)
            Grow(std::max<std::size_t>(n, 2 * std::size_t(m_nCapacity)));
    }
    // Replaces the contents with n copies of value.
    void assign(std::size_t n, const T& value)
    {
        const T copy = value; // value may lie in the block that is replaced
        clear();
        reserve(n);
        std::fill(begin(), begin() + n, copy);
        m_nSize = std::uint32_t(n);
    }
    // n entries whose values the caller writes; those kept keep theirs.
    T* resize_for_overwrite(std::size_t n)
    {
        reserve(n);
        m_nSize = std::uint32_t(n);
        return data();
    }
    void push_back(const T& value)
    {
        if (m_nSize == m_nCapacity) {
            const T copy = value; // value may lie in the block that is replaced
            reserve(m_nSize + 1);
            data()[m_nSize++] = copy;
            return;
        }
        data()[m_nSize++] = value;
    }
    iterator insert(const_iterator pos, const T& value) { return insert(pos, 1, value); }
    // n copies of value before pos.
    iterator insert(const_iterator pos, std::size_t n, const T& value)
    {
        const std::size_t nIndex = std::size_t(pos - begin());
        const T copy = value;
        reserve(m_nSize + n);
        T* pData = data();
        std::copy_backward(pData + nIndex, pData + m_nSize, pData + m_nSize + n);
        std::fill(pData + nIndex, pData + nIndex + n, copy);
        m_nSize += std::uint32_t(n);
        return pData + nIndex;
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const std::size_t nFirst = std::size_t(first - begin());
        const std::size_t nLast = std::size_t(last - begin());
        std::copy(begin() + nLast, end(), begin() + nFirst);
        m_nSize -= nLast - nFirst;
        return begin() + nFirst;
    }
    void swap(CInlineVector& other) noexcept
    {
        CInlineVector tmp(std::move(other));
        other = std::move(*this);
        *this = std::move(tmp);
    }

    friend bool operator==(const CInlineVector& a, const CInlineVector& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(const CInlineVector& a, const CInlineVector& b) { return !(a == b); }
    friend bool operator==(const CInlineVector& a, const std::vector<T>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const std::vector<T>& a, const CInlineVector& b) { return b == a; }
    friend bool operator!=(const CInlineVector& a, const std::vector<T>& b) { return !(a == b); }
    friend bool operator!=(const std::vector<T>& a, const CInlineVector& b) { return !(b == a); }

private:
    void Grow(std::size_t nCapacity)
    {
        T* pBlock = new T[nCapacity];
        std::copy(begin(), end(), pBlock);
        FreeHeap();
        m_pData = pBlock;
        m_nCapacity = std::uint32_t(nCapacity);
    }
    template <typename It> void Append(It first, It last)
    {
        reserve(m_nSize + std::size_t(std::distance(first, last)));
        std::copy(first, last, end());
        m_nSize += std::uint32_t(std::distance(first, last));
    }
    void FreeHeap()
    {
        if (m_pData != m_inline)
            delete[] m_pData;
    }
    // Takes the other list's entries and heap block, leaving it empty; this one holds no block.
    void Take(CInlineVector& other)
    {
        if (other.m_pData != other.m_inline) {
            m_pData = other.m_pData;
            m_nCapacity = other.m_nCapacity;
            other.m_pData = other.m_inline;
            other.m_nCapacity = N;
        } else {
            std::copy(other.m_inline, other.m_inline + other.m_nSize, m_inline);
        }
        m_nSize = other.m_nSize;
        other.m_nSize = 0;
    }

    T m_inline[N] {};
    // m_inline, or the heap block the entries moved to: read without a test on every access.
    T* m_pData = m_inline;
    std::uint32_t m_nSize = 0;
    std::uint32_t m_nCapacity = N;
};

} // namespace qm
