/*
 * Checks the runtime class records behind CObject: kind tests and down-casts along the base links,
 * creating an object from its record, and finding a serial class by name. The macro a small class
 * is declared with decides whether its record has a create function and a schema number. Two
 * classes throw from their constructors, which shows how CreateObject treats a framework exception
 * and any other one, and that both leave the chain of exception frames as it was.
 */
#include "framework/core/exception.h"
#include "framework/core/object.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qm {
namespace {

class CObjTestBase : public CObject
{
    DECLARE_DYNCREATE(CObjTestBase)
};
IMPLEMENT_DYNCREATE(CObjTestBase, CObject)

class CObjTestDerived : public CObjTestBase
{
    // The dynamic form gives the record a name and a base link but no create function, so
    // CreateObject returns null for it.
    DECLARE_DYNAMIC(CObjTestDerived)
};
IMPLEMENT_DYNAMIC(CObjTestDerived, CObjTestBase)

int gLiveThrowingObjects = 0;

class CObjTestThrowing : public CObject
{
    DECLARE_DYNCREATE(CObjTestThrowing)
public:
    CObjTestThrowing()
    {
        // Counted before the throw. The constructor does not finish, so no destructor runs, and
        // the count shows how often construction was started.
        ++gLiveThrowingObjects;
        // The exception is parked in the creating frame and deleted when it closes.
        AfxThrowUserException();
    }
};
IMPLEMENT_DYNCREATE(CObjTestThrowing, CObject)

class CObjTestThrowingOther : public CObject
{
    DECLARE_DYNCREATE(CObjTestThrowingOther)
public:
    CObjTestThrowingOther() { throw std::runtime_error("not a framework exception"); }
};
IMPLEMENT_DYNCREATE(CObjTestThrowingOther, CObject)

class CObjTestSerial : public CObject
{
    DECLARE_SERIAL(CObjTestSerial)
};
// The 3 is the schema number that the record reports as m_wSchema.
IMPLEMENT_SERIAL(CObjTestSerial, CObject, 3)

TEST(ObjectTest, KindTestsWalkTheBaseLinks)
{
    CObjTestDerived derived;
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObjTestDerived)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObjTestBase)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(derived.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_FALSE(derived.IsKindOf(nullptr));
    EXPECT_FALSE(RUNTIME_CLASS(CObjTestBase)->IsDerivedFrom(nullptr));
    // The walk goes from a class towards its bases only, so a base does not count as derived from
    // its subclass.
    EXPECT_FALSE(RUNTIME_CLASS(CObjTestBase)->IsDerivedFrom(RUNTIME_CLASS(CObjTestDerived)));
    EXPECT_STREQ(derived.GetRuntimeClass()->m_lpszClassName, "CObjTestDerived");
    // A class that is not declared serial has 0xFFFF in place of a schema number.
    EXPECT_EQ(RUNTIME_CLASS(CObjTestDerived)->m_wSchema, 0xFFFFu);
}

TEST(ObjectTest, DynamicDownCast)
{
    CObjTestDerived derived;
    CObjTestBase base;
    EXPECT_EQ(DynamicDownCast(RUNTIME_CLASS(CObjTestDerived), &derived), &derived);
    // The object is a plain base, so the cast gives null; a null object on the next line does too.
    EXPECT_EQ(DynamicDownCast(RUNTIME_CLASS(CObjTestDerived), &base), nullptr);
    EXPECT_EQ(DynamicDownCast(RUNTIME_CLASS(CObject), nullptr), nullptr);
}

TEST(ObjectTest, CreateObjectFromRecord)
{
    // The caller owns the new object, and the unique_ptr deletes it.
    std::unique_ptr<CObject> created(RUNTIME_CLASS(CObjTestBase)->CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRuntimeClass(), RUNTIME_CLASS(CObjTestBase));

    // No create function: null and nothing else.
    EXPECT_EQ(RUNTIME_CLASS(CObjTestDerived)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(ObjectTest, CreateFunctionThatThrowsGivesNullAndLeavesNoFrameBehind)
{
    gLiveThrowingObjects = 0;
    // The head of the frame chain is kept to compare afterwards: a frame left behind by the throw
    // would still be at the head and point into a stack frame that has ended.
    CExceptionLink* before = *AfxGetExceptionContext();
    EXPECT_EQ(RUNTIME_CLASS(CObjTestThrowing)->CreateObject(), nullptr);
    EXPECT_EQ(gLiveThrowingObjects, 1);
    EXPECT_EQ(*AfxGetExceptionContext(), before);
}

TEST(ObjectTest, CreateFunctionThatThrowsAnythingElsePassesItThrough)
{
    CExceptionLink* before = *AfxGetExceptionContext();
    // Only framework exceptions become a null result; this one reaches the caller with its type
    // unchanged.
    EXPECT_THROW(RUNTIME_CLASS(CObjTestThrowingOther)->CreateObject(), std::runtime_error);
    EXPECT_EQ(*AfxGetExceptionContext(), before);
}

TEST(ObjectTest, SerialClassesAreFoundByName)
{
    EXPECT_EQ(CRuntimeClass::FromName("CObjTestSerial"), RUNTIME_CLASS(CObjTestSerial));
    EXPECT_EQ(RUNTIME_CLASS(CObjTestSerial)->m_wSchema, 3u);
    EXPECT_EQ(CRuntimeClass::FromName("CObjTestBase"), nullptr); // not serialisable
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
}

} // namespace
} // namespace qm
