/*
 * Checks the Windows-style memory, string, rectangle and counter calls declared in
 * memoryfunctions.h against fixed tables and known byte patterns. One global block is followed
 * through its life: allocated, locked, grown, shrunk, emptied and freed, with its size and content
 * compared along the way. The allocation and resize hooks outlive the block they are tried on, so
 * the test puts the previous hook back after each use. The string test depends on id 128 loading
 * as a ten-character title and on id 502 not loading.
 */
#include "framework/winapi/memoryfunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

namespace qm {
namespace {

TEST(WinMemoryTest, MulDivRoundsHalvesAwayFromZero)
{
    const struct
    {
        // A result of -1 also reports failure: a zero divisor or a quotient outside int gives it,
        // while -2 * 1 / 3 reaches -1 by rounding -0.67. Halves move away from zero, so 7 * 1 / 2
        // = 3.5 becomes 4 and -3.5 becomes -4.
        int a, b, c, expected;
    } cases[] = {
        { 10, 3, 2, 15 }, { 7, 1, 2, 4 }, { -7, 1, 2, -4 }, { 7, 1, -2, -4 }, { -7, -1, 2, 4 },
        { 5, 5, 0, -1 }, { 1, 1, 3, 0 }, { 2, 1, 3, 1 }, { -2, 1, 3, -1 }, { 0, 9, -4, 0 },
        { 100000, 100000, 3, -1 }, // 3333333333 does not fit
        { INT_MAX, INT_MAX, INT_MAX, INT_MAX }, { INT_MIN, INT_MIN, INT_MIN, INT_MIN }, { INT_MAX, 2, 1, -1 },
        { INT_MIN, 1, -1, -1 },
        { 46341, 46341, 2, 1073744141 }, // 2147488281 / 2: past 32 bits before dividing
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(WinMemoryTest, GlobalBlocksAllocateResizeAndFree)
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 16), std::vector<unsigned char>(16, 0));
    EXPECT_EQ(GlobalUnlock(block), 0);
    // A non-zero pattern lets the checks after the growth tell kept bytes from cleared ones.
    std::memset(data, 0xAB, 16);

    // Growth keeps the content and, with GMEM_ZEROINIT, clears the new bytes.
    ASSERT_EQ(GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
    // A resize may move the bytes even though the handle stays the same, so the pointer is fetched
    // again.
    data = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(GlobalSize(block), 4096u);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 16), std::vector<unsigned char>(16, 0xAB));
    EXPECT_EQ(std::vector<unsigned char>(data + 16, data + 4096), std::vector<unsigned char>(4080, 0));

    // The same size changes nothing; shrinking keeps the head.
    EXPECT_EQ(GlobalReAlloc(block, 4096, 0), block);
    EXPECT_EQ(GlobalLock(block), data);
    ASSERT_EQ(GlobalReAlloc(block, 3, 0), block);
    data = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(data[2], 0xAB);

    // Size zero drops the bytes but not the handle, which still answers calls and is still freed.
    ASSERT_EQ(GlobalReAlloc(block, 0, 0), block);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);

    HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    GlobalFree(empty);

    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalReAlloc(nullptr, 8, 0), nullptr);

    // The allocation hook sees the flags and size and can refuse the block.
    static SIZE_T s_nAsked = 0;
    // s_nAsked is static, so the lambda can write to it without a capture. Returning false refuses
    // the block: 40 bytes fail, 41 pass.
    const TGlobalAllocHook pPrevious = SetGlobalAllocHook([](UINT, SIZE_T nBytes) {
        s_nAsked = nBytes;
        return nBytes != 40;
    });
    EXPECT_EQ(GlobalAlloc(GHND, 40), nullptr);
    EXPECT_EQ(s_nAsked, 40u);
    HGLOBAL allowed = GlobalAlloc(GHND, 41);
    EXPECT_NE(allowed, nullptr);
    GlobalFree(allowed);
    // Left in place, the hook would go on refusing 40-byte blocks in later code.
    SetGlobalAllocHook(pPrevious);

    // The resize hook sees the new size; a refused resize keeps the block and its bytes.
    HGLOBAL resized = GlobalAlloc(GHND, 8);
    ASSERT_NE(resized, nullptr);
    static_cast<BYTE*>(GlobalLock(resized))[0] = 7;
    const TGlobalAllocHook pPreviousReAlloc = SetGlobalReAllocHook([](UINT, SIZE_T nBytes) {
        s_nAsked = nBytes;
        return nBytes != 64;
    });
    EXPECT_EQ(GlobalReAlloc(resized, 64, GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(s_nAsked, 64u);
    EXPECT_EQ(GlobalSize(resized), 8u);
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(resized))[0], 7);
    EXPECT_EQ(GlobalReAlloc(resized, 65, GMEM_ZEROINIT), resized);
    EXPECT_EQ(GlobalSize(resized), 65u);
    GlobalFree(resized);
    SetGlobalReAllocHook(pPreviousReAlloc);
}

TEST(WinMemoryTest, LoadStringCutsToTheBuffer)
{
    const struct
    {
        UINT id;
        int size;
        const char* expected;
        int copied;
    } cases[] = {
        { 128, 5, "Quav", 4 }, // the product title has 10 characters
        { 128, 10, "Quavermon", 9 }, { 128, 11, "Quavermont", 10 }, { 128, 1, "", 0 },
        { 502, 20, "", 0 }, // does not load
    };
    for (const auto& c : cases) {
        // The x filling shows how far the call writes. The size counts the terminator, so size 5
        // leaves room for four characters; an id that does not load still produces an empty
        // string.
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(nullptr, c.id, buffer, c.size), c.copied) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.copied + 1], 'x'); // nothing written past the terminator
    }
    char untouched = 'x';
    EXPECT_EQ(LoadString(nullptr, 128, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(LoadString(nullptr, 128, nullptr, 10), 0);
}

TEST(WinMemoryTest, CopiesAndCounters)
{
    RECT source { 1, 2, 3, 4 };
    RECT target { 0, 0, 0, 0 };
    EXPECT_EQ(CopyRect(&target, &source), TRUE);
    EXPECT_EQ(CRect(target), CRect(1, 2, 3, 4));
    EXPECT_EQ(CopyRect(nullptr, &source), FALSE);
    EXPECT_EQ(CopyRect(&target, nullptr), FALSE);

    char bytes[] = "abcdef";
    // Bytes 0 to 2 must reach 1 to 3 with their old values, giving aabc; a plain forward byte loop
    // would smear the first one into aaaa.
    CopyMemory(bytes + 1, bytes, 3); // overlapping
    EXPECT_STREQ(bytes, "aabcef");
    ZeroMemory(bytes + 3, 3);
    EXPECT_EQ(std::memcmp(bytes, "aab\0\0\0", 7), 0);
    CopyMemory(nullptr, bytes, 0);
    ZeroMemory(nullptr, 0);

    LONG counter = 0;
    EXPECT_EQ(InterlockedIncrement(&counter), 1);
    EXPECT_EQ(InterlockedDecrement(&counter), 0);
    EXPECT_EQ(InterlockedDecrement(&counter), -1);
    EXPECT_EQ(InterlockedIncrement(nullptr), 0);

    // Counters shared between threads lose no step.
    counter = 0;
    // Each pass adds two and takes one away, so 4 threads of 100000 passes must end at 400000.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 100000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    // Joining before the plain read of counter makes the final value of all four threads visible
    // to it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 400000);
}

} // namespace
} // namespace qm
