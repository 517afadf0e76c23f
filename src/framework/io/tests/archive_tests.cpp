/*
 * Checks the archive's byte format and its behaviour on damaged input, using expected streams
 * written out by hand. StoreWith captures what an archive writes, a MemoryFile feeds bytes back to
 * a loading archive, and ArchiveCauseOf turns a thrown exception into a number to compare. In
 * these streams classes and objects share one run of indices from 1, and numbers are stored low
 * byte first. Lists do not own their elements, so the tests delete what they load, taking care
 * with objects that occur twice.
 */
#include "framework/io/archive.h"

#include "framework/core/collections.h"
#include "framework/core/exception.h"
#include "framework/io/file.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<BYTE>;

// A tree node that owns its children; its schema is remembered when it is loaded.
class CArchiveTestNode : public CObject
{
    DECLARE_SERIAL(CArchiveTestNode)
public:
    ~CArchiveTestNode() override
    {
        // CObList holds bare pointers, so the node has to delete its children itself. GetNext
        // moves pos on before the child is deleted. A child may occur only once in the tree, or it
        // would be deleted twice.
        for (POSITION pos = m_children.GetHeadPosition(); pos;)
            delete m_children.GetNext(pos);
    }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_strName;
        } else {
            m_nLoadedSchema = ar.GetObjectSchema();
            ar >> m_strName;
        }
        // Stores the child count and then each child as an object, which leads back into this
        // method one level deeper. Name and children must be read in the order they were written.
        m_children.Serialize(ar);
    }

    CString m_strName;
    CObList m_children;
    UINT m_nLoadedSchema = 0;
};
// The 5 is the schema number: it appears as 05 00 after the new-class tag in the expected streams
// and comes back through GetObjectSchema.
IMPLEMENT_SERIAL(CArchiveTestNode, CObject, 5)

// A leaf that counts its live objects, to see what a failed read leaves behind.
class CArchiveTestCounted : public CObject
{
    DECLARE_SERIAL(CArchiveTestCounted)
public:
    CArchiveTestCounted() { ++s_nLive; }
    ~CArchiveTestCounted() override { --s_nLive; }
    void Serialize(CArchive& ar) override
    {
        // The value is a single word, so an object cut short has already been constructed when
        // ReadWord throws. That is the case in which a reader could leak it.
        if (ar.IsStoring())
            ar.WriteWord(m_wValue);
        else
            m_wValue = ar.ReadWord();
    }

    WORD m_wValue = 7;
    static int s_nLive;
};
IMPLEMENT_SERIAL(CArchiveTestCounted, CObject, 1)
int CArchiveTestCounted::s_nLive = 0;

// A serialisable class whose objects cannot be created.
class CArchiveTestUncreatable : public CObject
{
    DECLARE_SERIAL(CArchiveTestUncreatable)
public:
    // Throws a user exception, which is no archive exception; the table of corrupt streams expects
    // the reader to answer badClass for it all the same.
    CArchiveTestUncreatable() { AfxThrowUserException(); }
};
IMPLEMENT_SERIAL(CArchiveTestUncreatable, CObject, 1)

// Runs f and answers the cause of the archive exception it throws; -1 when nothing is thrown,
// -2 for another framework exception.
template <class F> int ArchiveCauseOf(F&& f)
{
    // Framework exceptions are thrown as pointers and must be released with Delete. The archive
    // exception is caught first, because the handler for its base class would otherwise take it
    // and its cause would be lost.
    try {
        f();
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    } catch (CException* e) {
        e->Delete();
        return -2;
    }
    return -1;
}

template <class F> Bytes StoreWith(F&& f)
{
    test::MemoryFile file;
    CArchive ar(&file, CArchive::store);
    f(ar);
    // The archive buffers its output, so it has to be closed before the file's bytes are taken.
    // When f throws, this line is skipped and the exception reaches the caller.
    ar.Close();
    return file.Bytes();
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const char* text)
{
    // Neither a length nor a terminating zero is included; the expected streams spell the length
    // out in front.
    return Bytes(text, text + std::strlen(text));
}

// The new-class item of a class with schema 0.
Bytes NewClass(const char* name)
{
    // The tag FF FF, the schema word 0, the name's length as a word and the name. The high byte of
    // the length is fixed at 0, which limits names to 255 bytes; "CStringArray" gives 0C 00.
    return Concat({ { 0xFF, 0xFF, 0x00, 0x00, BYTE(std::strlen(name)), 0x00 }, Text(name) });
}

void DeleteElements(CObList& list)
{
    // A loaded list can hold the same object twice, as the golden stream does, and the set reduces
    // that to one deletion. A null element is harmless to delete.
    std::set<CObject*> unique;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        unique.insert(list.GetNext(pos));
    for (CObject* object : unique)
        delete object;
    list.RemoveAll();
}

// A CObList of CStringArrays: {"a", "bc"}, an empty array, the first array again and null.
const Bytes kListOfStringArrays = Concat({
    { 0x04, 0x00 }, // count
    NewClass("CStringArray"), // class index 1
    { 0x02, 0x00, 0x01, 0x00, 'a', 0x02, 0x00, 'b', 'c' }, // object 2
    { 0x01, 0x80, 0x00, 0x00 }, // class reference 1, object 3: no strings
    { 0x02, 0x00 }, // object reference 2
    { 0x00, 0x00 }, // null
});

TEST(ArchiveTest, CountsUseAWordOrAnEscapedDoubleWord)
{
    const struct
    {
        // Counts below 0xFFFF take one word. 0xFFFF itself is the escape mark, so from there on
        // the mark is followed by a double word: 0xFFFF becomes FF FF FF FF 00 00.
        DWORD_PTR count;
        Bytes bytes;
    } cases[] = {
        { 0, { 0x00, 0x00 } },
        { 0x1234, { 0x34, 0x12 } },
        { 0xFFFE, { 0xFE, 0xFF } },
        { 0xFFFF, { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00 } },
        { 0x12345678, { 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoreWith([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        test::MemoryFile file(c.bytes);
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
        // Nothing left over shows that the reader consumed the escape and the double word, not
        // merely the first word.
        EXPECT_EQ(ar.GetBytesLeft(), 0u);
    }
    // 0x100000000 is the first count that no longer fits the double word; it must be refused
    // rather than cut to 0.
    EXPECT_EQ(ArchiveCauseOf([] { StoreWith([](CArchive& ar) { ar.WriteCount(0x100000000ull); }); }),
        CArchiveException::genericException);
}

TEST(ArchiveTest, ListOfStringArraysMatchesTheGoldenStreamThroughAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CString path(dir.filePath("list.bin"));

    CStringArray first;
    first.Add("a");
    first.Add("bc");
    CStringArray empty;
    CObList list;
    // The list merely points to these stack objects. Adding "first" twice makes the second
    // occurrence a reference, and the null gets a tag of its own.
    list.AddTail(&first);
    list.AddTail(&empty);
    list.AddTail(&first);
    list.AddTail(nullptr);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 128);
        list.Serialize(ar);
        // The archive closes before the file because closing writes out its buffer; the golden
        // stream has 37 bytes and fits into the 128 of the buffer.
        ar.Close();
        file.Close();
    }
    QFile written(path.ToQString());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), kListOfStringArrays);

    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CObList loaded;
    loaded.Serialize(ar);
    ASSERT_EQ(loaded.GetCount(), 4);
    POSITION pos = loaded.GetHeadPosition();
    auto* a = DynamicDownCast(RUNTIME_CLASS(CStringArray), loaded.GetNext(pos));
    auto* b = DynamicDownCast(RUNTIME_CLASS(CStringArray), loaded.GetNext(pos));
    CObject* again = loaded.GetNext(pos);
    CObject* null = loaded.GetNext(pos);
    ASSERT_TRUE(a && b);
    const auto& strings = *static_cast<CStringArray*>(a);
    ASSERT_EQ(strings.GetSize(), 2);
    EXPECT_STREQ(strings[0], "a");
    EXPECT_STREQ(strings[1], "bc");
    EXPECT_EQ(static_cast<CStringArray*>(b)->GetSize(), 0);
    // The reference must lead to the very same object, not to an equal copy.
    EXPECT_EQ(again, a);
    EXPECT_EQ(null, nullptr);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    DeleteElements(loaded);
}

TEST(ArchiveTest, ObjectTreeRoundTripsWithSchemaAndClassReferences)
{
    auto* root = new CArchiveTestNode;
    root->m_strName = "root";
    for (const char* name : { "left", "right" }) {
        auto* child = new CArchiveTestNode;
        child->m_strName = name;
        root->m_children.AddTail(child);
    }
    // Writing the root a second time must produce just its tag, 02 00, without its contents.
    const Bytes bytes = StoreWith([&](CArchive& ar) {
        ar.WriteObject(root);
        ar.WriteObject(root);
    });
    delete root;

    // An object takes its index before its contents are handled: the root is 2 although its
    // children, 3 and 4, are complete first. The class name appears once; the children refer to it
    // by 01 80, the class bit 0x8000 plus index 1.
    const Bytes expected = Concat({
        { 0xFF, 0xFF, 0x05, 0x00, 0x10, 0x00 }, Text("CArchiveTestNode"), // class 1
        { 0x04, 0x00 }, Text("root"), { 0x02, 0x00 }, // object 2 with two children
        { 0x01, 0x80, 0x04, 0x00 }, Text("left"), { 0x00, 0x00 }, // object 3
        { 0x01, 0x80, 0x05, 0x00 }, Text("right"), { 0x00, 0x00 }, // object 4
        { 0x02, 0x00 }, // the root again
    });
    EXPECT_EQ(bytes, expected);

    test::MemoryFile file(bytes);
    CArchive ar(&file, CArchive::load);
    auto* loaded = static_cast<CArchiveTestNode*>(ar.ReadObject(RUNTIME_CLASS(CArchiveTestNode)));
    ASSERT_NE(loaded, nullptr);
    // Any base class is accepted as the required class, and the repeated root comes back as the
    // same pointer. It is therefore deleted once below, and its destructor takes the children
    // along.
    EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(CObject)), loaded);
    EXPECT_STREQ(loaded->m_strName, "root");
    EXPECT_EQ(loaded->m_nLoadedSchema, 5u);
    EXPECT_EQ(ar.GetObjectSchema(), 0xFFFFFFFFu); // restored after each object
    ASSERT_EQ(loaded->m_children.GetCount(), 2);
    EXPECT_STREQ(static_cast<CArchiveTestNode*>(loaded->m_children.GetTail())->m_strName, "right");
    delete loaded;
}

TEST(ArchiveTest, IndicesFrom32767UseTheEscapedTags)
{
    std::vector<CStringArray> placeholders(32766); // indices 1 .. 32766
    CStringArray a;
    a.Add("x");
    CStringArray b;
    // A short tag is a single word, and 0x7FFF marks an escaped one with a double word behind it.
    // Index 32767 equals that mark, so it is the first that cannot be written short. The
    // placeholders use up the indices below it without adding a byte to the stream.
    const Bytes bytes = StoreWith([&](CArchive& ar) {
        for (const CStringArray& placeholder : placeholders)
            ar.MapObject(&placeholder);
        ar.WriteObject(&a); // class 32767, object 32768
        ar.WriteObject(&a);
        ar.WriteObject(&b); // object 32769
    });
    // In the escaped form the class bit moves to the top of the double word: class 32767 is
    // 0x80007FFF, stored as FF 7F 00 80, while object 32768 is plain 0x00008000.
    const Bytes expected = Concat({
        NewClass("CStringArray"),
        { 0x01, 0x00, 0x01, 0x00, 'x' },
        { 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00 }, // object reference 32768
        { 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80 }, // class reference 32767
        { 0x00, 0x00 },
    });
    EXPECT_EQ(bytes, expected);

    test::MemoryFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // The loading side must use up the same number of indices, otherwise the references in the
    // stream would point to other entries.
    for (CStringArray& placeholder : placeholders)
        ar.MapObject(&placeholder);
    CObject* first = ar.ReadObject(nullptr);
    EXPECT_EQ(ar.ReadObject(nullptr), first);
    CObject* second = ar.ReadObject(RUNTIME_CLASS(CStringArray));
    ASSERT_TRUE(first && second);
    EXPECT_STREQ((*static_cast<CStringArray*>(first))[0], "x");
    EXPECT_EQ(static_cast<CStringArray*>(second)->GetSize(), 0);
    delete first;
    delete second;
}

TEST(ArchiveTest, CorruptStreamsThrowTheirCause)
{
    const Bytes stringArray = Concat({ NewClass("CStringArray"), { 0x00, 0x00 } }); // class 1, object 2
    // Cases that append to stringArray rely on its indices: 02 80 asks for a class at 2, where the
    // object is, and 01 00 asks for an object at 1, where the class is. The oversized counts and
    // lengths must fail because the stream is too short for them, not by an attempt to allocate
    // that much.
    const struct
    {
        const char* what;
        Bytes bytes;
        int reads; // the last read must throw
        const CRuntimeClass* required;
        int cause;
    } cases[] = {
        { "empty stream", {}, 1, nullptr, CArchiveException::endOfFile },
        { "half a tag", { 0x01 }, 1, nullptr, CArchiveException::endOfFile },
        { "object tag not read yet", { 0x01, 0x00 }, 1, nullptr, CArchiveException::badIndex },
        { "escaped object tag not read yet", { 0xFF, 0x7F, 0x05, 0x00, 0x00, 0x00 }, 1, nullptr,
            CArchiveException::badIndex },
        { "class index 0", { 0x00, 0x80 }, 1, nullptr, CArchiveException::badIndex },
        { "class index not read yet", { 0x05, 0x80 }, 1, nullptr, CArchiveException::badIndex },
        { "unknown class", Concat({ NewClass("Xyz") }), 1, nullptr, CArchiveException::badClass },
        { "class not serialisable", NewClass("CFile"), 1, nullptr, CArchiveException::badClass },
        { "class name of 64 bytes", { 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x00 }, 1, nullptr,
            CArchiveException::badClass },
        { "class name cut short", { 0xFF, 0xFF, 0x00, 0x00, 0x0C, 0x00, 'C', 'S' }, 1, nullptr,
            CArchiveException::endOfFile },
        { "uncreatable class", NewClass("CArchiveTestUncreatable"), 1, nullptr, CArchiveException::badClass },
        { "wrong class", stringArray, 1, RUNTIME_CLASS(CObList), CArchiveException::badClass },
        { "reference of the wrong class", Concat({ stringArray, { 0x02, 0x00 } }), 2, RUNTIME_CLASS(CObList),
            CArchiveException::badClass },
        { "class reference to an object", Concat({ stringArray, { 0x02, 0x80 } }), 2, nullptr,
            CArchiveException::badIndex },
        { "object reference to a class", Concat({ stringArray, { 0x01, 0x00 } }), 2, nullptr,
            CArchiveException::badIndex },
        { "string count beyond the stream",
            Concat({ NewClass("CStringArray"), { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } }), 1, nullptr,
            CArchiveException::endOfFile },
        { "string length beyond the stream",
            Concat({ NewClass("CStringArray"), { 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a' } }), 1,
            nullptr, CArchiveException::endOfFile },
        { "list count beyond the stream",
            Concat({ NewClass("CObList"), { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F } }), 1, nullptr,
            CArchiveException::endOfFile },
    };
    for (const auto& c : cases) {
        test::MemoryFile file(c.bytes);
        CArchive ar(&file, CArchive::load);
        std::vector<CObject*> read;
        // Reads the objects ahead of the faulty item; with reads at 1 there are none and the loop
        // does not run.
        for (int i = 1; i < c.reads; ++i)
            read.push_back(ar.ReadObject(nullptr));
        // When ReadObject throws, push_back is not reached, so the vector holds just the objects
        // that were really returned.
        EXPECT_EQ(ArchiveCauseOf([&] { read.push_back(ar.ReadObject(c.required)); }), c.cause) << c.what;
        // The set guards against deleting an object twice should a reference have returned it
        // again.
        for (CObject* object : std::set<CObject*>(read.begin(), read.end()))
            delete object;
    }
}

// ReadClass answers a class with its schema, and for an object reference the tag instead; without
// a place for the tag an object reference is a bad index.
TEST(ArchiveTest, ReadClassAnswersTheClassOrTheObjectTag)
{
    const Bytes newClass = { 0xFF, 0xFF, 0x05, 0x00, 16, 0x00 };
    // Three items in a row: a new class with schema 5, a reference to that class as index 1, and
    // the object tag 7.
    const Bytes stream = Concat({ newClass, Text("CArchiveTestNode"), { 0x01, 0x80 }, { 0x07, 0x00 } });
    test::MemoryFile file(stream);
    CArchive ar(&file, CArchive::load);
    // 99 is neither of the expected answers 5 and 0, so the checks show that ReadClass really
    // wrote the schema. It is set again before the second read for the same reason.
    UINT nSchema = 99;
    DWORD dwTag = 0;
    EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CObject), &nSchema, &dwTag), RUNTIME_CLASS(CArchiveTestNode));
    EXPECT_EQ(nSchema, 5u);
    nSchema = 99;
    EXPECT_EQ(ar.ReadClass(nullptr, &nSchema, &dwTag), RUNTIME_CLASS(CArchiveTestNode))
        << "a class reference";
    EXPECT_EQ(nSchema, 0u) << "a class reference carries no schema";
    // The tag is handed back without a lookup: nothing has index 7 here, and yet this is no error,
    // whereas ReadObject answers badIndex for an object not read yet.
    EXPECT_EQ(ar.ReadClass(nullptr, nullptr, &dwTag), nullptr);
    EXPECT_EQ(dwTag, 7u) << "an object reference comes back as its tag";

    test::MemoryFile again(stream);
    CArchive second(&again, CArchive::load);
    EXPECT_EQ(ArchiveCauseOf([&] { second.ReadClass(RUNTIME_CLASS(CObList), nullptr, nullptr); }),
        int(CArchiveException::badClass));
    test::MemoryFile reference(Bytes { 0x07, 0x00 });
    CArchive third(&reference, CArchive::load);
    EXPECT_EQ(ArchiveCauseOf([&] { third.ReadClass(nullptr, nullptr, nullptr); }),
        int(CArchiveException::badIndex));
}

TEST(ArchiveTest, ReadingAStoringArchiveOrWritingALoadingOneThrows)
{
    test::MemoryFile storeFile;
    CArchive store(&storeFile, CArchive::store);
    BYTE buffer[4];
    // The cause names what the archive does allow: a storing archive answers writeOnly to a read,
    // a loading one readOnly to a write. The buffer can stay uninitialised because the calls must
    // throw before they use it.
    EXPECT_EQ(ArchiveCauseOf([&] { store.ReadCount(); }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCauseOf([&] { store.ReadObject(nullptr); }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCauseOf([&] { store.Read(buffer, 4); }), CArchiveException::writeOnly);

    test::MemoryFile loadFile(Bytes { 0x00, 0x00 });
    CArchive load(&loadFile, CArchive::load);
    EXPECT_EQ(ArchiveCauseOf([&] { load.WriteCount(1); }), CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCauseOf([&] { load.WriteObject(nullptr); }), CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCauseOf([&] { load.Write(buffer, 4); }), CArchiveException::readOnly);

    // A class that is not registered as serialisable could not be read back: it is not written.
    CPtrArray notSerialisable;
    EXPECT_EQ(ArchiveCauseOf([&] { StoreWith([&](CArchive& ar) { ar.WriteObject(&notSerialisable); }); }),
        CArchiveException::badClass);
}

TEST(ArchiveTest, EveryTruncationAndByteFlipOfTheGoldenStreamIsHandled)
{
    const Bytes& golden = kListOfStringArrays;
    for (std::size_t length = 0; length < golden.size(); ++length) {
        test::MemoryFile file(Bytes(golden.begin(), golden.begin() + std::ptrdiff_t(length)));
        CArchive ar(&file, CArchive::load);
        CObList list;
        // The count promises four elements and the last bytes are the fourth one's tag, so each of
        // the 37 shorter streams, the empty one included, has to end in endOfFile.
        EXPECT_EQ(ArchiveCauseOf([&] { list.Serialize(ar); }), CArchiveException::endOfFile) << length;
        DeleteElements(list);
    }
    for (std::size_t position = 0; position < golden.size(); ++position) {
        // The masks flip the lowest bit, the highest bit and the whole byte, which gives 111
        // damaged streams.
        for (BYTE mask : { 0x01, 0x80, 0xFF }) {
            Bytes corrupt = golden;
            corrupt[position] ^= mask;
            test::MemoryFile file(corrupt);
            CArchive ar(&file, CArchive::load);
            CObList list;
            const int cause = ArchiveCauseOf([&] { list.Serialize(ar); });
            // Some flips leave a readable stream, such as 'a' turning into another letter, so no
            // exception is accepted too. A foreign exception (-2) or a cause of 0 fails the test.
            // After a successful read the list holds new objects, which are deleted next.
            EXPECT_TRUE(cause == -1 || cause > 0) << position << " " << int(mask);
            DeleteElements(list);
        }
    }
}

TEST(ArchiveTest, AListReadThatFailsDeletesWhatItCreatedAndKeepsWhatItDidNot)
{
    // An object read before the list, then a list of: a new object, a list of a new object and a
    // reference to the first, the same reference again, and a last object cut short.
    Bytes bytes;
    {
        CArchiveTestCounted before, first, innerFirst, last;
        CObList inner;
        inner.AddTail(&innerFirst);
        inner.AddTail(&before);
        CObList list;
        for (CObject* element : std::initializer_list<CObject*> { &first, &inner, &before, &last })
            list.AddTail(element);
        // "before" is written first and gets class index 1 and object index 2, so both lists store
        // it as the reference 02 00.
        bytes = StoreWith([&](CArchive& ar) {
            ar.WriteObject(&before);
            list.Serialize(ar);
        });
    }
    ASSERT_EQ(CArchiveTestCounted::s_nLive, 0);
    // Removes half of the last object's value word: that object is created and then fails in its
    // Serialize, after the elements before it have been read completely.
    bytes.pop_back();

    test::MemoryFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CObject* before = ar.ReadObject(RUNTIME_CLASS(CArchiveTestCounted));
    CObList list;
    CArchiveTestCounted kept;
    list.AddTail(&kept);
    // Five counted objects are alive when the read fails: before, kept, first, innerFirst and
    // last. The last three were created by this read and must go, together with the inner list.
    // "before" is referred to twice in the list but was created earlier, so it must survive.
    EXPECT_EQ(ArchiveCauseOf([&] { list.Serialize(ar); }), CArchiveException::endOfFile);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), &kept);
    EXPECT_EQ(CArchiveTestCounted::s_nLive, 2); // kept and before
    delete before;

    // Read as an object, the half-read list itself goes too.
    test::MemoryFile nested(Concat({ NewClass("CObList"), { 0x02, 0x00 }, NewClass("CArchiveTestCounted"),
        { 0x07, 0x00 }, { 0x03, 0x80 } })); // the second element is cut short
    CArchive nestedAr(&nested, CArchive::load);
    // The list is object 2 and its first element object 4 with the value 7; the second element
    // refers to class 3 and has no value. Neither element nor the list may remain, which leaves
    // "kept" as the one live object.
    EXPECT_EQ(ArchiveCauseOf([&] { nestedAr.ReadObject(nullptr); }), CArchiveException::endOfFile);
    EXPECT_EQ(CArchiveTestCounted::s_nLive, 1);
}

TEST(ArchiveTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    auto nested = [](int depth) {
        Bytes bytes
            = Concat({ { 0xFF, 0xFF, 0x05, 0x00, 0x10, 0x00 }, Text("CArchiveTestNode"), { 0x00, 0x00 } });
        // Each round adds 6 bytes: the child count 1 of the node before, the class reference and
        // an empty name. Depth 100 thus takes 24 + 99 * 6 + 2 = 620 bytes.
        for (int i = 1; i < depth; ++i)
            bytes.insert(bytes.end(), { 0x01, 0x00, 0x01, 0x80, 0x00, 0x00 }); // one child, a node, no name
        bytes.insert(bytes.end(), { 0x00, 0x00 }); // the innermost node has no children
        return bytes;
    };
    {
        test::MemoryFile file(nested(100));
        CArchive ar(&file, CArchive::load);
        // A depth of 100 has to load normally. Deleting the outermost node deletes the chain
        // through the nested destructors.
        delete ar.ReadObject(nullptr);
    }
    test::MemoryFile file(nested(100000));
    CArchive ar(&file, CArchive::load);
    // Every level nests ReadObject, the node's Serialize and the list's Serialize, so 100000
    // levels from a stream of about 600 KB must be stopped by a limit on depth and not by the end
    // of the stack.
    EXPECT_EQ(ArchiveCauseOf([&] { ar.ReadObject(nullptr); }), CArchiveException::genericException);
}

TEST(ArchiveTest, ArraysStoreTheirCountAndPlainElements)
{
    CArray<int, int> ints;
    for (int value : { 1, -2, 0x01020304 })
        ints.Add(value);
    // The count word 3, then four bytes for each number without tags: -2 is FE FF FF FF and
    // 0x01020304 is 04 03 02 01.
    const Bytes intBytes
        = { 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01 };
    EXPECT_EQ(StoreWith([&](CArchive& ar) { ints.Serialize(ar); }), intBytes);
    {
        test::MemoryFile file(intBytes);
        CArchive ar(&file, CArchive::load);
        CArray<int, int> loaded;
        loaded.Serialize(ar);
        ASSERT_EQ(loaded.GetSize(), 3);
        EXPECT_EQ(loaded[1], -2);
        EXPECT_EQ(loaded[2], 0x01020304);
    }

    CArray<CString> strings;
    strings.Add("x");
    strings.Add("");
    EXPECT_EQ(StoreWith([&](CArchive& ar) { strings.Serialize(ar); }),
        (Bytes { 0x02, 0x00, 0x01, 0x00, 'x', 0x00, 0x00 }));

    // Pointers mean nothing in another process: only the count travels.
    CArray<void*, void*> pointers;
    pointers.Add(&strings);
    EXPECT_EQ(StoreWith([&](CArchive& ar) { pointers.Serialize(ar); }), (Bytes { 0x01, 0x00 }));

    // A count the stream cannot hold is refused before anything is allocated.
    for (const Bytes& bytes :
        { Bytes { 0x05, 0x00, 1, 0, 0, 0, 2, 0, 0, 0 }, Bytes { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F } }) {
        test::MemoryFile file(bytes);
        CArchive ar(&file, CArchive::load);
        CArray<int, int> loaded;
        // The first stream promises 5 numbers, 20 bytes, but has 8 left; the second claims
        // 0x7FFFFFFF numbers and has none.
        EXPECT_EQ(ArchiveCauseOf([&] { loaded.Serialize(ar); }), CArchiveException::endOfFile);
    }
}

TEST(ArchiveTest, BufferedReadsCrossTheBufferAndFlushGivesBackUnreadBytes)
{
    Bytes data(1000);
    // The factor 7 makes the pattern repeat after 256 bytes, not after the 128 of the buffer, so
    // data shifted by one buffer length would be noticed.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i * 7);
    const Bytes stored = StoreWith([&](CArchive& ar) {
        // Two writes of unequal size must join without a gap or a repeated byte.
        ar.Write(data.data(), 3);
        ar.Write(data.data() + 3, 997);
    });
    EXPECT_EQ(stored, data);

    test::MemoryFile file(data);
    CArchive ar(&file, CArchive::load, 128);
    Bytes head(3);
    EXPECT_EQ(ar.Read(head.data(), 3), 3u);
    Bytes middle(600); // beyond the buffer: read partly straight from the file
    EXPECT_EQ(ar.Read(middle.data(), 600), 600u);
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(), data.begin() + 3));
    ar.Flush();
    // The archive may have read ahead of what was asked for; Flush moves the file back to 3 + 600
    // = 603, where other code could go on reading it directly.
    EXPECT_EQ(file.GetPosition(), 603u);
    Bytes rest(500);
    // Of the 1000 bytes 1000 - 603 = 397 remain. Read answers a short count at the end of the
    // file, while ReadWord, which cannot return half a value, throws.
    EXPECT_EQ(ar.Read(rest.data(), 500), 397u); // the file ends
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 397, data.begin() + 603));
    EXPECT_EQ(ArchiveCauseOf([&] { ar.ReadWord(); }), CArchiveException::endOfFile);
}

} // namespace
} // namespace qm
