// The recognition exceptions: their texts, and which handler receives which family.
#include "recognition/detect/locexc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qm {
namespace {

struct ExcText
{
    // A callable lets each row build its own exception type, with its own arguments, in one table.
    // The text is returned by value and so outlives the temporary exception.
    std::function<CString()> describe;
    const char* text;
};

TEST(LocExc, DescribesItselfWithItsIndexOrRectangle)
{
    // Types carrying an index append it in brackets, negative values included, and the rectangle
    // type lists left, top, right and bottom. The rectangle here has zero width and is still
    // printed unchanged.
    const ExcText cases[] = {
        { [] { return CLocExc().GetDescription(); }, "CLocExc - unknown" },
        { [] { return CLocExc_NoEmptyNote().GetDescription(); }, "CLocExc_NoEmptyNote" },
        { [] { return CLocExc_NoEmptyNoteTry().GetDescription(); }, "CLocExc_NoEmptyNoteTry" },
        { [] { return CLocExc_NoTakenNote().GetDescription(); }, "CLocExc_NoTakenNote" },
        { [] { return CLocExc_NoEmptyStem().GetDescription(); }, "CLocExc_NoEmptyStem" },
        { [] { return CLocExc_NoStemsInBeam().GetDescription(); }, "CLocExc_NoStemsInBeam" },
        { [] { return CLocExc_NotRecognizedBeam().GetDescription(); }, "CLocExc_NotRecognizedBeam" },
        { [] { return CLocExc_BadStaveParams().GetDescription(); }, "CLocExc_BadStaveParams" },
        { [] { return CLocExc_BadStaveParamsCut().GetDescription(); }, "CLocExc_BadStaveParamsCut" },
        { [] { return CLocExc_BadStaveParamsTrBuf().GetDescription(); }, "CLocExc_BadStaveParamsTrBuf" },
        { [] { return CLocExc_BadRect(CRect(10, 20, 10, 40)).GetDescription(); },
            "CLocExc_BadRect(10,20,10,40)" },
        { [] { return CLocExc_BadNum(7).GetDescription(); }, "CLocExc_BadNum(7)" },
        { [] { return CLocExc_BadNumStem(256).GetDescription(); }, "CLocExc_BadNumStem(256)" },
        { [] { return CLocExc_BadNumNote(-1).GetDescription(); }, "CLocExc_BadNumNote(-1)" },
        { [] { return CLocExc_BadStaveParamsTrBufNum(11).GetDescription(); },
            "CLocExc_BadStaveParamsTrBufNum(11)" },
        { [] { return CLocExc_BadNumStave(64).GetDescription(); }, "CLocExc_BadNumStave(64)" },
    };
    for (const ExcText& c : cases)
        EXPECT_STREQ(c.describe().GetString(), c.text);
}

// Which root catches a thrown exception: "loc", "num" or "none".
std::string CaughtBy(const std::function<void()>& thrower)
{
    try {
        // The inner try stops whatever derives from CLocExc, so the outer handler sees only what
        // got past it. If the index family were ever derived from CLocExc, its rows would report
        // "loc" and the test would fail.
        try {
            thrower();
        } catch (const CLocExc&) {
            return "loc";
        }
    } catch (const CLocExc_BadNum&) {
        return "num";
    }
    // Reached only when the thrower returns normally; an exception outside both families leaves
    // this function instead.
    return "none";
}

TEST(LocExc, IndexFamilyPassesTheRecordHandlers)
{
    struct Case
    {
        const char* name;
        std::function<void()> thrower;
        const char* caughtBy;
    };
    const Case cases[] = {
        { "NoEmptyNote", [] { throw CLocExc_NoEmptyNote(); }, "loc" },
        { "BadRect", [] { throw CLocExc_BadRect(CRect(1, 2, 3, 4)); }, "loc" },
        { "NoStemsInBeam", [] { throw CLocExc_NoStemsInBeam(); }, "loc" },
        { "NoMemory", [] { throw CLocExc_NoMemory(); }, "loc" },
        { "BadNumStem", [] { throw CLocExc_BadNumStem(3); }, "num" },
        { "BadNumNote", [] { throw CLocExc_BadNumNote(3); }, "num" },
        { "BadStaveParamsTrBufNum", [] { throw CLocExc_BadStaveParamsTrBufNum(3); }, "num" },
        { "BadNumStave", [] { throw CLocExc_BadNumStave(64); }, "num" },
    };
    // Code that handles only CLocExc does not stop a bad index, which travels on to a handler for
    // CLocExc_BadNum. Moving a type from one family to the other therefore changes which callers
    // recover from it.
    for (const Case& c : cases)
        EXPECT_EQ(CaughtBy(c.thrower), c.caughtBy) << c.name;
}

TEST(LocExc, HandlerReceivesTheIndex)
{
    try {
        // Thrown as the derived type and caught by reference to its base, so the index must be
        // stored in CLocExc_BadNum itself. The negative value arrives unclamped.
        throw CLocExc_BadNumStem(-5);
    } catch (const CLocExc_BadNum& e) {
        EXPECT_EQ(e.m_nIndex, -5);
    }
}

} // namespace
} // namespace qm
