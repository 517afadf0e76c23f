#include "score/model/inlinevector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qm {
namespace {

using TList = CInlineVector<int, 2>;

TList Filled(const std::vector<int>& values)
{
    TList list;
    for (int n : values)
        list.push_back(n);
    return list;
}

// Each case runs on a list still inside itself and on one grown to the heap, and across the edge.
TEST(InlineVectorTest, EditsKeepTheOrderInsideAndOnTheHeap)
{
    struct Case
    {
        const char* what;
        std::vector<int> start;
    };
    const Case cases[] = {
        { "empty", {} },
        { "one inside", { 1 } },
        { "full inside", { 1, 2 } },
        { "on the heap", { 1, 2, 3 } },
        { "grown twice", { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TList list = Filled(c.start);
        std::vector<int> expected = c.start;
        EXPECT_EQ(list, expected);
        EXPECT_EQ(std::vector<int>(list), expected);

        // Front, middle and back insertions; the list grows past its inside room here.
        for (std::size_t nPos : { std::size_t(0), expected.size() / 2, expected.size() + 1 }) {
            list.insert(list.begin() + nPos, int(10 + nPos));
            expected.insert(expected.begin() + std::ptrdiff_t(nPos), int(10 + nPos));
            EXPECT_EQ(list, expected);
        }
        // An entry pushed from the list itself survives the block it lies in being replaced.
        while (list.size() < list.capacity()) {
            list.push_back(0);
            expected.push_back(0);
        }
        list.push_back(list.front());
        expected.push_back(expected.front());
        EXPECT_EQ(list, expected);

        list.erase(list.begin() + 1);
        expected.erase(expected.begin() + 1);
        list.erase(list.end() - 2, list.end());
        expected.erase(expected.end() - 2, expected.end());
        EXPECT_EQ(list, expected);

        // Runs of copies, of an entry of the list itself too, across the edge of the inside room.
        for (std::size_t nPos : { std::size_t(0), expected.size() / 2, expected.size() }) {
            const int nValue = expected.empty() ? 5 : expected.back();
            list.insert(list.begin() + nPos, 3, expected.empty() ? 5 : list.back());
            expected.insert(expected.begin() + std::ptrdiff_t(nPos), 3, nValue);
            EXPECT_EQ(list, expected);
        }
        list.erase(list.begin() + 1, list.begin() + 4);
        expected.erase(expected.begin() + 1, expected.begin() + 4);
        EXPECT_EQ(list, expected);
        // Growing for overwrite keeps the entries there were.
        const std::size_t nKept = expected.size();
        int* pData = list.resize_for_overwrite(nKept + 4);
        for (std::size_t i = nKept; i < nKept + 4; ++i)
            pData[i] = int(i);
        for (std::size_t i = nKept; i < nKept + 4; ++i)
            expected.push_back(int(i));
        EXPECT_EQ(list, expected);

        // Copies are independent; moves and swaps carry inside and heap contents alike.
        const TList copy = list;
        TList other = Filled(c.start);
        list.swap(other);
        EXPECT_EQ(list, c.start);
        EXPECT_EQ(other, expected);
        TList moved = std::move(other);
        EXPECT_EQ(moved, copy);
        EXPECT_TRUE(other.empty());
        other.push_back(7);
        EXPECT_EQ(other, std::vector<int> { 7 });
        moved = std::move(list);
        EXPECT_EQ(moved, c.start);
        moved = copy;
        EXPECT_EQ(moved, expected);
        EXPECT_NE(moved, std::vector<int> { 7 });
        moved.assign(4, moved.back());
        EXPECT_EQ(moved, std::vector<int>(4, expected.back()));
        moved.clear();
        EXPECT_TRUE(moved.empty());
    }
}

} // namespace
} // namespace qm
