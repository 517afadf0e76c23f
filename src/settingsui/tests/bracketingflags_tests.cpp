/*
 * Checks how bracketing flags are grouped, written to staves and changed by commands, and how a
 * string property is loaded and saved. Each flag word holds three kinds, one hex digit each:
 * barline groups in the lowest, braces in the next, grand staves above. Within a digit 1 marks a
 * member, 2 the top and 4 the bottom of a group, so 3, 1, 5 is a group of three staves and 7 a
 * staff on its own.
 */
#include "settingsui/bracketingflags.h"

#include "editing/edittransaction.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"
#include "score/model/staff.h"
#include "settings/propertiesowner.h"
#include "settings/propertystringmanager.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

CBracketingFlags BracketingOf(const std::vector<DWORD>& flags, CStaff* pStaff = nullptr)
{
    CBracketingFlags bracketing;
    for (DWORD nFlags : flags)
        bracketing.AddEntry(pStaff, nFlags);
    return bracketing;
}

std::vector<DWORD> BracketingFlagsOf(const CBracketingFlags& bracketing)
{
    std::vector<DWORD> result;
    for (const auto& entry : bracketing.GetEntries())
        result.push_back(entry.nFlags);
    return result;
}

TEST(BracketingFlags, NormalizeMarksTheTopAndBottomOfEveryGroup)
{
    struct Case
    {
        const char* label;
        std::vector<DWORD> input;
        std::vector<DWORD> expected;
    };
    // In { 5, 1, 1 } the bottom bit closes the first staff's group, which becomes 7, and the other
    // two form 3, 5. The mixed case works digit by digit: the lowest digits 1, 1, 0 become 3, 5,
    // 0, the middle ones 0, 1, 1 become 0, 3, 5, and the highest 1, 1, 0 become 3, 5, 0, which
    // gives 0x303, 0x535, 0x050.
    const Case cases[] = {
        { "three barline members", { 1, 1, 1 }, { 3, 1, 5 } },
        { "single member gets all three bits", { 1 }, { 7 } },
        { "single brace and grand staff", { 0x110 }, { 0x770 } },
        { "gap splits groups", { 1, 1, 0, 1 }, { 3, 5, 0, 7 } },
        { "existing bottom starts a new group", { 5, 1, 1 }, { 7, 3, 5 } },
        { "existing top ends the group above", { 1, 3, 1 }, { 7, 3, 5 } },
        { "kinds are independent", { 0x101, 0x111, 0x010 }, { 0x303, 0x535, 0x050 } },
        { "no members", { 0, 0 }, { 0, 0 } },
        { "no staves", {}, {} },
    };
    for (const Case& c : cases) {
        CBracketingFlags bracketing = BracketingOf(c.input);
        bracketing.Normalize();
        EXPECT_EQ(BracketingFlagsOf(bracketing), c.expected) << c.label;
    }
}

TEST(BracketingFlags, SetFlagsJoinsTheStaffBelowOrAbove)
{
    struct Case
    {
        const char* label;
        bool bFromAbove;
        int nIndex;
        DWORD nMember;
        std::vector<DWORD> input;
        std::vector<DWORD> expected;
    };
    // In these cases a call changes the given staff and at most the neighbour it joins: { 0, 7 }
    // becomes { 3, 5 } because the top moves from the lower staff to the new one. Leaving a group
    // does not touch the rest, so { 3, 5 } becomes { 3, 0 }; marking tops and bottoms anew is left
    // to Normalize.
    const Case cases[] = {
        { "joins the member below and takes its top", false, 0, 1, { 0, 7 }, { 3, 5 } },
        { "below in the middle of a group", false, 0, 1, { 0, 1 }, { 1, 1 } },
        { "no member below leaves the group", false, 0, 1, { 7, 0 }, { 0, 0 } },
        { "last staff leaves the group", false, 1, 1, { 3, 5 }, { 3, 0 } },
        { "brace kind", false, 0, 0x10, { 1, 0x71 }, { 0x31, 0x51 } },
        { "joins the member above and takes its bottom", true, 1, 1, { 7, 0 }, { 3, 5 } },
        { "first staff leaves the group", true, 0, 1, { 3, 5 }, { 0, 5 } },
        { "no member above leaves the group", true, 1, 0x100, { 0, 0x700 }, { 0, 0 } },
        { "index outside is ignored", false, 5, 1, { 1, 1 }, { 1, 1 } },
        { "negative index is ignored", true, -1, 1, { 1, 1 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        CBracketingFlags bracketing = BracketingOf(c.input);
        const DWORD nMember = c.nMember;
        // The top and bottom bits are the member bit shifted by one and two: for 0x10 they are
        // 0x20 and 0x40.
        if (c.bFromAbove)
            bracketing.SetFlagsFromAbove(c.nIndex, nMember, nMember << 1, nMember << 2);
        else
            bracketing.SetFlags(c.nIndex, nMember, nMember << 1, nMember << 2);
        EXPECT_EQ(BracketingFlagsOf(bracketing), c.expected) << c.label;
    }
}

TEST(BracketingFlags, OssiaStaffJoinsAGroupTopOnlyAsItsOwnBarlineGroup)
{
    CStaff ossia(1);
    ossia.SetKind(CStaff::KIND_OSSIA_ABOVE);
    struct Case
    {
        DWORD nMember;
        std::vector<DWORD> input;
        std::vector<DWORD> expected;
    };
    // Above a group's top staff, an ossia gets a barline group of its own (7) and leaves the 7
    // below intact, while for a brace it gets nothing. When the staff below is a plain member, the
    // ossia joins as one, and its old 6 is replaced by 1.
    for (const Case& c : { Case { 1, { 0, 7 }, { 7, 7 } }, Case { 0x10, { 0, 0x70 }, { 0, 0x70 } },
             Case { 1, { 6, 1 }, { 1, 1 } } }) {
        CBracketingFlags bracketing;
        bracketing.AddEntry(&ossia, c.input[0]);
        bracketing.AddEntry(nullptr, c.input[1]);
        bracketing.SetFlags(0, c.nMember, c.nMember << 1, c.nMember << 2);
        EXPECT_EQ(BracketingFlagsOf(bracketing), c.expected) << c.nMember;
    }
}

TEST(BracketingFlags, ApplyWritesChangedFlagsInsideOneClosedGroup)
{
    CStaff first(1);
    CStaff second(2);
    first.SetGroupFlags(7);
    second.SetGroupFlags(7);
    CBracketingFlags bracketing;
    bracketing.AddEntry(&first, 1);
    bracketing.AddEntry(&second, 1);
    bracketing.Normalize();
    CEditTransaction transaction(nullptr, nullptr);
    bracketing.Apply(&transaction);
    EXPECT_EQ(first.GetGroupFlags(), 3u);
    EXPECT_EQ(second.GetGroupFlags(), 5u);
    EXPECT_EQ(transaction.GetGroupDepth(), 0);
    bracketing.Apply(nullptr); // nothing changed, no context: no effect
    EXPECT_EQ(first.GetGroupFlags(), 3u);
    EXPECT_STREQ(bracketing.GetStaffName(5), "");
}

TEST(BracketingFlags, InsertStaffJoinsTheGroupsOnTheReferenceSide)
{
    CStaff existing(1);
    CStaff added(2);
    added.SetGroupFlags(7);
    CBracketingFlags bracketing;
    bracketing.AddEntry(&existing, 3);
    bracketing.AddEntry(nullptr, 5);
    // Staves held by no manager have equal list indices: the new one joins the staff below.
    bracketing.InsertStaff(99, &added, nullptr);
    EXPECT_EQ(bracketing.GetCount(), 3);
    // Position 99 is past the end, so the staff lands last, at index 2, and keeps its own 7.
    EXPECT_EQ(bracketing.GetFlags(2), 7u);
    bracketing.InsertStaff(1, &added, &existing);
    // Between the top 3 and the bottom 5 the new staff becomes a plain member, 1, and the group
    // grows to three staves.
    EXPECT_EQ(BracketingFlagsOf(bracketing), (std::vector<DWORD> { 3, 1, 5, 7 }));
}

// A value kept as text in the hidden map.
class PropertyStringTestValue : public CPropertyStringManager
{
public:
    using CPropertyStringManager::CPropertyStringManager;
    void FromString(const std::string& text) override { value = text; }
    void ToString(std::string& text) const override { text = value; }
    std::string value;
};

TEST(PropertyStringManager, LoadsAndSavesThroughTheHiddenMap)
{
    const char* pszName = "PropertyStringManagerTest";
    auto app = std::make_unique<CWinApp>(pszName);
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(true);
    owner.AddString(0x7001, false, "stored");
    SetSettingsApp(&owner);

    PropertyStringTestValue known(0x7001);
    known.Load();
    EXPECT_EQ(known.value, "stored");
    known.value = "a=1;b=2";
    EXPECT_TRUE(known.Save());
    EXPECT_STREQ(owner.GetHiddenString(0x7001), "a=1;b=2");
    // The stored key is the id in hexadecimal without a prefix.
    EXPECT_STREQ(app->GetProfileString("Settings", "7001", ""), "a=1;b=2");

    PropertyStringTestValue unknown(0x7002);
    unknown.Load();
    // An id that was never added loads as this text, and saving it is refused.
    EXPECT_EQ(unknown.value, "error");
    EXPECT_FALSE(unknown.Save());

    SetSettingsApp(nullptr);
    known.Load();
    EXPECT_EQ(known.value, "error");
    // The path is taken first because it needs the application's registry key, which is out of
    // reach after reset().
    const QString path = CMacPreferences(app->GetRegistryKey(), pszName).GetStorePath();
    app.reset();
    QFile::remove(path);
}

TEST(BracketingFlags, CommandsSetBracesAndGrandStavesOverThePartAndKeepBarlineGroups)
{
    test::CEditContext edit;
    CSystemManager& piano = edit.Manager(0);
    piano.InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 2);
    ASSERT_EQ(piano.GetStaffCount(), 3);
    const DWORD barlineBits[] = { 0x3, 0x1, 0x5 };
    // Every staff starts as a brace of its own, 0x070, which the commands have to replace while
    // keeping the barline digits 3, 1, 5.
    for (int s = 0; s < 3; ++s)
        piano.GetStaff(s)->SetGroupFlags(barlineBits[s] | 0x070);
    const auto flagsOf = [](CSystemManager& manager) {
        std::vector<DWORD> flags;
        for (int s = 0; s < manager.GetStaffCount(); ++s)
            flags.push_back(manager.GetStaff(s)->GetGroupFlags());
        return flags;
    };
    const struct
    {
        UINT nCommand;
        std::vector<DWORD> piano;
        std::vector<DWORD> voice;
    } cases[] = {
        { ID_BRACKETING_GRAND_STAFF, { 0x303, 0x101, 0x505 }, { 0x707 } },
        { ID_BRACKETING_BRACE, { 0x033, 0x011, 0x055 }, { 0x077 } },
        { ID_BRACKETING_NONE, { 0x3, 0x1, 0x5 }, { 0x007 } },
    };
    // The cases build on each other, as each command runs on the flags the one before it left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCommand);
        ASSERT_TRUE(CBracketingFlags::RunCommand(edit.Score().GetPart(0), c.nCommand, &edit.transaction));
        ASSERT_TRUE(CBracketingFlags::RunCommand(edit.Score().GetPart(1), c.nCommand, &edit.transaction));
        EXPECT_EQ(flagsOf(piano), c.piano);
        EXPECT_EQ(flagsOf(edit.Manager(1)), c.voice);
    }
    // The same command again changes nothing and leaves no step; undo gives the words back.
    const int nSteps = edit.stack.GetCount();
    ASSERT_TRUE(CBracketingFlags::RunCommand(edit.Score().GetPart(0), ID_BRACKETING_NONE, &edit.transaction));
    EXPECT_EQ(edit.stack.GetCount(), nSteps);
    // The newest step belongs to part 1 and the one before it to part 0, so two undos are needed
    // to bring back the braces that ID_BRACKETING_NONE removed from the piano.
    ASSERT_TRUE(edit.stack.Undo());
    ASSERT_TRUE(edit.stack.Undo());
    EXPECT_EQ(flagsOf(piano), std::vector<DWORD>({ 0x033, 0x011, 0x055 }));
    EXPECT_EQ(edit.stack.GetGroup(nSteps - 1)->GetNameId(), IDS_CHANGE_BRACKETING);
    EXPECT_FALSE(CBracketingFlags::RunCommand(edit.Score().GetPart(0), 32954, &edit.transaction));
}

} // namespace
} // namespace qm
