/*
 * Checks CString from its shared blocks up to formatting: copying, conversion to and from Qt and
 * wide text, joining, searching, changes in place and loading of resource strings, and then
 * CopyToTextField for fixed-size fields. Many tests compare block addresses, GetRefCount and
 * GetAllocLength, because the text alone does not show whether a block was shared, reused or
 * replaced. A count of -1 marks the one static block of empty strings. Most of the rest are tables
 * of inputs with the expected text, and often the length or position as well.
 */
#include "framework/core/afxstr.h"
#include "framework/core/textfield.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

std::string StringBytes(const CString& s)
{
    // Takes the length from the string, so bytes behind a NUL are compared too; a C-string
    // comparison would stop at the first one.
    return std::string(s.GetString(), std::size_t(s.GetLength()));
}

// ---------------------------------------------------------------------------------------------
// Sharing and the buffer block

TEST(CStringSharing, CopiesShareOneBlockUntilOneChanges)
{
    // Each entry changes "abcde" in a different way, and the arguments are chosen to hit
    // something: 'a' is there to replace and 'e' is there to trim. A change that found nothing to
    // do could leave the block shared.
    const std::vector<std::pair<const char*, std::function<void(CString&)>>> changes = {
        { "SetAt", [](CString& s) { s.SetAt(0, 'X'); } },
        { "append text", [](CString& s) { s += "!"; } },
        { "append char", [](CString& s) { s += '!'; } },
        { "MakeUpper", [](CString& s) { s.MakeUpper(); } },
        { "Delete", [](CString& s) { s.Delete(0); } },
        { "Replace", [](CString& s) { s.Replace('a', 'z'); } },
        { "GetBuffer", [](CString& s) { s.GetBuffer(10)[0] = 'X'; } },
        { "TrimRight", [](CString& s) { s.TrimRight('e'); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        CString original("abcde");
        CString copy(original);
        EXPECT_EQ(original.GetString(), copy.GetString());
        EXPECT_EQ(original.GetRefCount(), 2);

        // The copy has to move to a block of its own before it writes. That leaves one owner for
        // each block, so both counts are 1 and the original keeps its text.
        change(copy);
        EXPECT_STREQ(original, "abcde");
        EXPECT_NE(original.GetString(), copy.GetString());
        EXPECT_EQ(original.GetRefCount(), 1);
        EXPECT_EQ(copy.GetRefCount(), 1);
    }
}

TEST(CStringSharing, EmptyStringsUseTheStaticBlock)
{
    const CString def;
    const CString copy(def);
    // The static block is not counted, so copying an empty string leaves the -1 as it is.
    EXPECT_EQ(def.GetRefCount(), -1);
    EXPECT_EQ(copy.GetString(), def.GetString());
    EXPECT_EQ(copy.GetRefCount(), -1);
    EXPECT_EQ(def.GetAllocLength(), 0);

    // Each of these becomes empty in another way: an empty or null source, a zero count, a
    // negative Left and a join of two empty texts. All must end at the same static block.
    for (const CString& s : { CString(""), CString(static_cast<const char*>(nullptr)), CString("abc", 0),
             CString('x', 0), CString("abc").Left(-1), CString() + "" }) {
        EXPECT_EQ(s.GetString(), def.GetString());
        EXPECT_EQ(s.GetRefCount(), -1);
    }
    CString emptied("abc");
    emptied.Empty();
    EXPECT_EQ(emptied.GetString(), def.GetString());
    EXPECT_EQ(def.GetRefCount(), -1); // never counted
}

TEST(CStringSharing, AssigningEmptyKeepsAnUnsharedBlockButDropsASharedOne)
{
    CString unshared("abcdef");
    const char* block = unshared.GetString();
    // The block has one owner, so it is kept with its room for 6 characters and only the length
    // becomes 0.
    unshared = CString();
    EXPECT_EQ(unshared.GetString(), block);
    EXPECT_EQ(unshared.GetLength(), 0);
    EXPECT_EQ(unshared.GetAllocLength(), 6);
    EXPECT_EQ(unshared.GetRefCount(), 1);
    unshared = "";
    EXPECT_EQ(unshared.GetString(), block);
    unshared = "xyz"; // fits: copied into the same block
    EXPECT_EQ(unshared.GetString(), block);
    EXPECT_STREQ(unshared, "xyz");

    CString shared("abcdef");
    const CString other(shared);
    // Writing into the shared block would empty the other string as well, so this one gives up its
    // reference and moves to the static block.
    shared = CString();
    EXPECT_EQ(shared.GetRefCount(), -1);
    EXPECT_STREQ(other, "abcdef");
    EXPECT_EQ(other.GetRefCount(), 1);
}

TEST(CStringSharing, NewBlocksHoldExactlyTheNeededLength)
{
    CString s("abc");
    EXPECT_EQ(s.GetAllocLength(), 3);
    // Growing adds no spare room: 3 + 2 gives 5, then 6 and 7 for one character each. The join
    // below makes a block for 7 + 2 = 9.
    s += "de";
    EXPECT_EQ(s.GetAllocLength(), 5);
    s += 'f';
    EXPECT_EQ(s.GetAllocLength(), 6);
    s.AppendChar('g');
    EXPECT_EQ(s.GetAllocLength(), 7);
    EXPECT_STREQ(s, "abcdefg");
    EXPECT_EQ((s + "xy").GetAllocLength(), 9);
    EXPECT_EQ(CString('q', 4).GetAllocLength(), 4);

    // Four characters are left in a block for 7, so the three appended next fill it exactly
    // without a new one.
    s.Delete(0, 3); // shrinking keeps the block
    EXPECT_EQ(s.GetAllocLength(), 7);
    s += "hij"; // fits in place
    EXPECT_EQ(s.GetAllocLength(), 7);
    EXPECT_STREQ(s, "defghij");
}

TEST(CStringSharing, ReferenceCountsSurviveCopiesOnManyThreads)
{
    const CString shared("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                // Every round takes two references to the shared block and drops both. With four
                // threads doing 20000 rounds each, a count that was not updated atomically would
                // most likely end at something other than 1.
                CString copy(shared);
                CString another;
                another = copy;
            }
        });
    }
    // All threads must have ended before the count is read, or copies still alive would be
    // included.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.GetRefCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Construction, assignment and conversions

TEST(CStringConstruction, CopiesTheGivenBytes)
{
    // An explicit length keeps the NUL and what follows it. The conversion from std::string below
    // stops at the NUL, so the same five bytes give a length of 2.
    EXPECT_EQ(StringBytes(CString("ab\0cd", 5)), std::string("ab\0cd", 5));
    EXPECT_EQ(CString("ab\0cd", 5).GetLength(), 5);
    EXPECT_EQ(CString(std::string("ab\0cd", 5)).GetLength(), 2);
    EXPECT_EQ(CString("abc", -4).GetLength(), 0);
    EXPECT_STREQ(CString('z', 3), "zzz");
    // Wide text is stored as UTF-8, so the two characters take three bytes.
    EXPECT_STREQ(CString(L"w\u00e4"), "w\xc3\xa4");
    EXPECT_STREQ(CString(static_cast<const wchar_t*>(nullptr)), "");

    CString s("abcdef");
    // "abcdef" becomes "cdef", so the source must be read before its bytes are overwritten or the
    // block is released.
    s = s.GetString() + 2; // source inside the own block
    EXPECT_STREQ(s, "cdef");
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s, "");
    s = 'q';
    EXPECT_STREQ(s, "q");
}

TEST(CStringConversion, Utf8RoundTripThroughQt)
{
    // The characters take from one to four bytes in UTF-8, and the last one lies outside the
    // 16-bit range and needs a surrogate pair in UTF-16. Lengths therefore differ between the
    // forms, and a conversion that handled units one by one would not come back to the same text.
    const QString text = QString::fromUtf8(u8"Grüße ♪ 𝄞");
    const CString s(text);
    // The length counts UTF-8 bytes, not characters.
    EXPECT_EQ(s.GetLength(), text.toUtf8().size());
    EXPECT_EQ(s.ToQString(), text);
    EXPECT_EQ(s.ToStdWString(), text.toStdWString());
    EXPECT_EQ(CString(text.toStdWString().c_str()).ToQString(), text);
    EXPECT_EQ(CString(QString::fromUtf8("ab\0cd", 5)).GetLength(), 2);

    const std::string utf8 = s.ToStdString();
    EXPECT_EQ(U32StringToStdString(StdStringToU32String(utf8)), utf8);
    // UTF-32 has one unit for each code point, which is also what toUcs4 counts.
    EXPECT_EQ(StdStringToU32String(utf8).size(), std::size_t(text.toUcs4().size()));
    EXPECT_EQ(StdStringToStdWString(utf8), text.toStdWString());
    std::wstring wide;
    EXPECT_TRUE(Utf8ToStdWString(utf8.data(), utf8.size(), &wide));
    EXPECT_EQ(wide, text.toStdWString());
    std::string back;
    EXPECT_TRUE(WideToStdString(wide.data(), wide.size(), &back));
    EXPECT_EQ(back, utf8);
}

TEST(CStringConversion, CaseMappingLeavesUtf8BytesAlone)
{
    CString s(u8"Grüße");
    // Only the ASCII letters change. The bytes of ü and ß must stay as they are, since mapping
    // single bytes of a longer character could break the UTF-8.
    s.MakeUpper();
    EXPECT_STREQ(s, u8"GRüßE");
    s.MakeLower();
    EXPECT_STREQ(s, u8"grüße");
}

// ---------------------------------------------------------------------------------------------
// Concatenation and buffer access

TEST(CStringConcatenation, EveryPairingAndNullTexts)
{
    const CString ab("ab");
    EXPECT_STREQ(ab + CString("cd"), "abcd");
    EXPECT_STREQ(ab + "cd", "abcd");
    EXPECT_STREQ("cd" + ab, "cdab");
    EXPECT_STREQ(ab + 'c', "abc");
    EXPECT_STREQ('c' + ab, "cab");
    EXPECT_STREQ(ab + static_cast<const char*>(nullptr), "ab");

    CString s("xy");
    // The text doubles from 2 to 4 characters and no longer fits, so the old block, which is also
    // the source, has to last until it has been copied.
    s += s; // appending itself
    EXPECT_STREQ(s, "xyxy");
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ(s, "xyxy");
}

TEST(CStringBuffer, GetBufferAndReleaseBuffer)
{
    CString s("abc");
    const CString copy(s);
    // The block is shared and too small, so the string gets its own with room for 8, and the old
    // text and length come along.
    char* p = s.GetBuffer(8);
    EXPECT_EQ(s.GetAllocLength(), 8);
    EXPECT_EQ(s.GetLength(), 3);
    // The 9 covers the 8 characters of capacity and the terminator.
    std::snprintf(p, 9, "%s", "12345");
    // Without a length the text is measured up to its NUL, which gives 5. A write through the
    // buffer is not reflected in the length until this call.
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "12345");
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(copy, "abc");

    EXPECT_EQ(s.GetBuffer(2), s.GetString()); // unshared and large enough: same block
    // An explicit length cuts the text, here "12345" to "12".
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "12");

    // Sets the length at once and puts the terminator at index 4, although the text before it was
    // only "12".
    p = s.GetBufferSetLength(4);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(p[4], '\0');

    // A text that overwrote the NUL at the capacity is measured only up to the capacity.
    CString full("abcd");
    p = full.GetBuffer();
    // Five bytes also cover the NUL at index 4, so a plain strlen would run past the block. The
    // measured length ends at the capacity, 4, and the explicit 100 below is cut to the same
    // value.
    std::memset(p, 'x', 5);
    full.ReleaseBuffer();
    EXPECT_STREQ(full, "xxxx");
    full.ReleaseBuffer(100);
    EXPECT_EQ(full.GetLength(), 4);

    CString empty;
    // The caller may write to this pointer, and the checks below confirm that other empty strings
    // and their static block are unaffected.
    char* pe = empty.GetBuffer(0);
    pe[0] = '\0';
    empty.ReleaseBuffer();
    EXPECT_EQ(CString().GetRefCount(), -1);
    EXPECT_STREQ(CString(), "");
}

// ---------------------------------------------------------------------------------------------
// Search and extraction

TEST(CStringSearch, IndicesAndOutOfRangeStarts)
{
    const CString s("abcabc");
    struct Case
    {
        int actual;
        int expected;
    };
    // A start below 0 or at the end gives -1 and is not moved into range. With start 2, "bc" is
    // found at 4 because the match at 1 lies before it, and the positions count from the beginning
    // of the text, not from the start.
    const Case cases[] = {
        { s.Find('c'), 2 }, { s.Find('c', 3), 5 }, { s.Find('c', -1), -1 }, { s.Find('c', 6), -1 },
        { s.Find('z'), -1 }, { s.Find("ca"), 2 }, { s.Find("bc", 2), 4 }, { s.Find("bc", 7), -1 },
        { s.Find("bc", -1), -1 }, { s.Find(static_cast<const char*>(nullptr)), -1 }, { s.FindOneOf("xc"), 2 },
        { s.FindOneOf(nullptr), -1 }, { s.ReverseFind('a'), 3 },
        { CString("ab\0cb", 5).Find('c'), -1 }, // C-string searches stop at the first NUL
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;

    // Reading outside 0 to 5 gives a NUL instead of touching memory beyond the text.
    EXPECT_EQ(s.GetAt(-1), '\0');
    EXPECT_EQ(s.GetAt(6), '\0');
    EXPECT_EQ(s[1], 'b');
}

TEST(CStringExtraction, CountsAreClampedToTheText)
{
    const CString abcdef("abcdef");
    const CString abc("abc");
    struct Case
    {
        CString actual;
        const char* expected;
    };
    // Mid moves a negative start to 0 and keeps the count, so Mid(-3, 2) is "ab", and it cuts a
    // count that goes past the end, so Mid(4, 10) is "ef". A negative count gives an empty text.
    // SpanIncluding treats its argument as a set, so the order in "bac" does not matter.
    const Case cases[] = {
        { abcdef.Mid(-3, 2), "ab" },
        { abcdef.Mid(4, 10), "ef" },
        { abcdef.Mid(2), "cdef" },
        { abcdef.Mid(6), "" },
        { abcdef.Mid(-1), "abcdef" },
        { abcdef.Mid(9, 1), "" },
        { abcdef.Mid(2, -1), "" },
        { abcdef.Left(-1), "" },
        { abcdef.Left(2), "ab" },
        { abc.Right(10), "abc" },
        { abc.Right(2), "bc" },
        { abc.Right(-2), "" },
        { abcdef.SpanIncluding("bac"), "abc" },
        { abcdef.SpanIncluding(nullptr), "" },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_STREQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(CStringExtraction, TokenizeWalksTokensAndEndsAtMinusOne)
{
    struct Step
    {
        const char* token;
        int pos;
    };
    struct Case
    {
        const char* text;
        const char* delimiters;
        std::vector<Step> steps;
    };
    // Leading delimiters are skipped, and the position then moves one past the delimiter that
    // ended the token. In ",a,,b" the "a" ends at index 2 and gives 3; "b" ends at the text's end,
    // 5, and gives 6. The next call starts beyond the text and reports -1, so a loop should test
    // the position, not the token.
    const Case cases[] = {
        { ",a,,b", ",", { { "a", 3 }, { "b", 6 }, { "", -1 } } },
        { "one two", " ", { { "one", 4 }, { "two", 8 }, { "", -1 } } },
        { ",,,", ",", { { "", -1 } } },
        { "", ",", { { "", -1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CString s(c.text);
        int pos = 0;
        for (const Step& step : c.steps) {
            EXPECT_STREQ(s.Tokenize(c.delimiters, pos), step.token);
            EXPECT_EQ(pos, step.pos);
        }
    }

    const CString s("a,b");
    int pos = 1;
    // With null delimiters the whole text comes back, not the part from position 1, and the
    // position does not move.
    EXPECT_STREQ(s.Tokenize(nullptr, pos), "a,b");
    EXPECT_EQ(pos, 1);
    // A negative start counts as a finished walk and gives -1.
    pos = -5;
    EXPECT_STREQ(s.Tokenize(",", pos), "");
    EXPECT_EQ(pos, -1);
}

// ---------------------------------------------------------------------------------------------
// Changes in place

TEST(CStringChange, DeleteReturnsThePreviousLength)
{
    struct Case
    {
        int index;
        int count;
        const char* expected;
    };
    // A negative index is moved to 0 and still removes the full count, so (-1, 2) leaves "cdef". A
    // count of 100 is cut to what is there, and an index at the end or a count below 1 removes
    // nothing.
    const Case cases[] = {
        { 2, 100, "ab" },
        { -1, 2, "cdef" },
        { 6, 1, "abcdef" },
        { 2, 0, "abcdef" },
        { 2, -3, "abcdef" },
        { 1, 1, "acdef" },
    };
    for (const Case& c : cases) {
        CString s("abcdef");
        // The return value is the length before the change, 6 in every row, even when four
        // characters were removed.
        EXPECT_EQ(s.Delete(c.index, c.count), 6);
        EXPECT_STREQ(s, c.expected) << c.index << "," << c.count;
        EXPECT_EQ(s.GetLength(), int(std::strlen(c.expected)));
    }
}

TEST(CStringChange, TrimsKeepTheBlock)
{
    struct Case
    {
        const char* text;
        const char* expected;
        int result;
    };
    // The result is the index where the trimmed run began, as 2 in "abxx" and 4 in "xaxbx". It is
    // 0 when nothing was trimmed and also when everything was, so 0 alone does not tell the two
    // apart.
    const Case cases[] = { { "abxx", "ab", 2 }, { "ab", "ab", 0 }, { "xx", "", 0 }, { "xaxbx", "xaxb", 4 } };
    for (const Case& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.TrimRight('x'), c.result) << c.text;
        EXPECT_STREQ(s, c.expected);
    }

    CString s(" \t all \n ");
    const char* block = s.GetString();
    EXPECT_STREQ(s.TrimLeft(), "all \n ");
    EXPECT_STREQ(s.TrimRight(), "all");
    EXPECT_STREQ(CString("xxaxx").TrimLeft('x'), "axx");
    CString blank("   ");
    const char* blankBlock = blank.GetString();
    // Nothing but blanks leaves an empty text in the same block; the string does not move to the
    // static one.
    blank.TrimLeft();
    EXPECT_EQ(blank.GetString(), blankBlock);
    EXPECT_EQ(blank.GetLength(), 0);
    // The address is unchanged after both trims, so TrimLeft moved the remaining text to the front
    // of the block.
    EXPECT_EQ(s.GetString(), block);
}

TEST(CStringChange, SetAtOutsideTheTextChangesNothing)
{
    CString s("abc");
    const CString copy(s);
    s.SetAt(-1, 'x');
    // Index 3 is the terminator, which must not be overwritten, so 2 is the last index that can be
    // set.
    s.SetAt(3, 'x');
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(s.GetRefCount(), 2); // nothing written, nothing unshared
    s.SetAt(2, 'x');
    EXPECT_STREQ(s, "abx");
    EXPECT_STREQ(copy, "abc");
}

TEST(CStringChange, ReplaceCharacters)
{
    CString s("banana");
    const CString copy(s);
    // Replacing a character by itself reports 0 and keeps sharing the block, since the text would
    // not change.
    EXPECT_EQ(s.Replace('a', 'a'), 0);
    EXPECT_EQ(s.GetRefCount(), 2);
    EXPECT_EQ(s.Replace('a', 'o'), 3);
    EXPECT_STREQ(s, "bonono");
    EXPECT_STREQ(copy, "banana");
}

TEST(CStringChange, ReplaceTexts)
{
    struct Case
    {
        const char* text;
        const char* oldText;
        const char* newText;
        int count;
        const char* expected;
    };
    // An empty or null old text matches nothing, and a null new text deletes the matches. The
    // search goes on behind each match and does not look at inserted text: "aaaa" with "aa" to "a"
    // has two matches and ends as "aa". In "banana" each of the three matches adds two characters,
    // so the length grows from 6 to 12.
    const Case cases[] = {
        { "abcab", "", "x", 0, "abcab" },
        { "abcab", nullptr, "x", 0, "abcab" },
        { "abcab", "ab", nullptr, 2, "c" },
        { "banana", "a", "xyz", 3, "bxyznxyznxyz" },
        { "aaaa", "aa", "a", 2, "aa" },
        { "abc", "z", "y", 0, "abc" },
        { "abab", "ab", "ba", 2, "baba" },
    };
    for (const Case& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.text;
        EXPECT_STREQ(s, c.expected) << c.text;
        EXPECT_EQ(s.GetLength(), int(std::strlen(c.expected)));
    }

    CString grown("a-a");
    const CString copy(grown);
    EXPECT_EQ(grown.Replace("a", "long"), 2);
    // "long-long" has 4 + 1 + 4 = 9 characters, and the new block holds exactly that.
    EXPECT_EQ(grown.GetAllocLength(), 9);
    EXPECT_STREQ(copy, "a-a");

    CString self("ab");
    EXPECT_EQ(self.Replace("a", self), 1); // the new text lies in the block being rewritten
    EXPECT_STREQ(self, "abb");

    CString withNul("ab\0ab", 5); // parts behind a NUL are searched too
    EXPECT_EQ(withNul.Replace("ab", "x"), 2);
    EXPECT_EQ(StringBytes(withNul), std::string("x\0x", 3));
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST(CStringCompare, CaseSensitiveAndInsensitive)
{
    EXPECT_EQ(CString("Abc").CompareNoCase("aBC"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    // A null pointer compares like an empty text, which sorts before "b".
    EXPECT_GT(CString("b").CompareNoCase(nullptr), 0);
    // Here 1 means equal, the reverse of CompareNoCase, where equal is 0.
    EXPECT_EQ(StrEqualNoCase("MiDi", "midi"), 1);
    EXPECT_EQ(StrEqualNoCase("midi", "mid"), 0);
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE("a" != CString("b"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("b") >= CString("b"));
}

// ---------------------------------------------------------------------------------------------
// Formatting and resources

TEST(CStringFormat, PrintfOutputWithCarriageReturnsAsLineFeeds)
{
    CString s;
    // The carriage return comes out as a line feed, and %5.2f fills 2.25 up to five places with a
    // leading blank.
    s.Format("%d-%s-%c\r%5.2f|%x%%", 42, "ab", 'z', 2.25, 255u);
    EXPECT_STREQ(s, "42-ab-z\n 2.25|ff%");
    s.Format("%s", "");
    EXPECT_EQ(s.GetLength(), 0);

    s = "abc";
    // Both arguments point into the block that receives the result, so the output has to be
    // complete before that block is changed or released.
    s.Format("%s+%s", s.GetString(), s.GetString()); // arguments taken from the string itself
    EXPECT_STREQ(s, "abc+abc");
}

CString StringFormatThroughList(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // The earlier text shows that FormatV replaces what was there, also for a null format, which
    // gives an empty string.
    CString s("previous");
    s.FormatV(pszFormat, args);
    // The list must be closed in the function that opened it, so this comes before the return.
    va_end(args);
    return s;
}

TEST(CStringFormat, FormatVTakesAnArgumentList)
{
    EXPECT_STREQ(StringFormatThroughList("%s=%d\r", "n", -3), "n=-3\n");
    EXPECT_STREQ(StringFormatThroughList(nullptr), "");
    EXPECT_STREQ(StringFormatThroughList("%s", ""), "");
}

TEST(CStringFormat, LongConversionsAreWrittenWhole)
{
    char expected[512];
    // 1e300 printed in full has 301 digits, a point and six decimals. The C library's own output
    // serves as the reference, so a conversion cut by a fixed buffer would show up.
    const int n = std::snprintf(expected, sizeof expected, "%f", 1e300);
    ASSERT_GT(n, 300);
    CString s;
    s.Format("%f", 1e300);
    EXPECT_EQ(s.GetLength(), n);
    EXPECT_STREQ(s, expected);
    // The block is as long as the text, not as long as some estimate made before formatting.
    EXPECT_EQ(s.GetAllocLength(), n);

    const std::string wide(5000, 'w');
    s.Format("<%s>", wide.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    s.Format("%-300d|", 7);
    // The width pads the 7 to 300 places, and the bar makes 301.
    EXPECT_EQ(s.GetLength(), 301);
}

TEST(CStringFormat, FormatByResourceId)
{
    CString s("old");
    s.Format(128u);
    EXPECT_STREQ(s, "Quavermont");
    // 502 fails to load, and Format then empties the string, whereas LoadString with such an id
    // leaves the old text.
    s.Format(502u, 1, 2);
    EXPECT_STREQ(s, "");
    s.Format(61858u);
    EXPECT_STREQ(s, "File was not found");
}

TEST(CStringResources, LoadStringRules)
{
    CString s("keep");
    // These ids report 0, and "keep" must survive each attempt. 501 lies in the same range but
    // loads, as checked further down.
    for (UINT id : { 500u, 502u, 503u, 507u }) {
        EXPECT_EQ(s.LoadString(id), 0) << id;
        EXPECT_STREQ(s, "keep") << id;
    }
    EXPECT_EQ(s.LoadString(128), 1);
    EXPECT_STREQ(s, "Quavermont");
    EXPECT_EQ(s.LoadString(61858), 1);
    EXPECT_STREQ(s, "File was not found");
    EXPECT_EQ(s.LoadString(501), 1);
    for (UINT id : { 61441u, 61444u, 61698u }) {
        // Set again for each id, so the empty text is known to come from this load and not from
        // the one before.
        s = "keep";
        EXPECT_EQ(s.LoadString(id), 1) << id; // unknown to the table: empty, still a success
        EXPECT_STREQ(s, "") << id;
    }
}

TEST(TextFieldTest, TextIsCutBetweenCharactersAndTheRestZeroed)
{
    struct Case
    {
        std::string text;
        std::string kept;
    };
    // A field of 8 bytes has room for 7 and the terminator. After "abcdef" only one byte is free,
    // so the two-byte character is dropped whole rather than split; after "abcde" it fits exactly.
    const Case cases[] = {
        { "abc", "abc" },
        { "abcdefgh", "abcdefg" },
        { "abcdef\xC3\xA4", "abcdef" },
        { "abcde\xC3\xA4", "abcde\xC3\xA4" },
        { "", "" },
    };
    for (const Case& c : cases) {
        char field[8];
        // The filler makes it visible when a byte behind the text was not set to zero.
        std::memset(field, 'x', sizeof(field));
        CopyToTextField(field, sizeof(field), c.text.c_str());
        EXPECT_EQ(std::string(field), c.kept) << c.text;
        for (std::size_t i = c.kept.size(); i < sizeof(field); ++i)
            EXPECT_EQ(field[i], 0) << c.text << " byte " << i;
    }
    // The field starts full and without a terminator, and a null text must clear all four bytes.
    char field[4] = { 'a', 'b', 'c', 'd' };
    CopyToTextField(field, sizeof(field), nullptr);
    EXPECT_EQ(std::string(field, 4), std::string(4, '\0'));
}

} // namespace
} // namespace qm
