// Random sequences of structure edits (split, merge, stack, delete, ossia staves, kind conversions,
// column copies) on a small score: after every step the grids hold and a loaded copy saves and
// reloads to the same bytes; undoing every step gives the original file back.
#include "editing/pasteassociationsmap.h"
#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <random>
#include <string>

namespace qm {
namespace {

struct CStructureSequenceFixture : test::CEditContext
{
    std::mt19937 random;

    explicit CStructureSequenceFixture(unsigned nSeed)
        : random(nSeed)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        AddChunk(Measure(0, 0, 2), 9000);
        AddChunk(Measure(1, 0, 5), 3000);
    }
    ~CStructureSequenceFixture() { QLoggingCategory::setFilterRules(QString()); }

    int Pick(int nCount)
    {
        return nCount <= 1 ? 0 : std::uniform_int_distribution<int>(0, nCount - 1)(random);
    }
    CSystemManager& AnyPart() { return Manager(Pick(Score().GetPartCount())); }
    CSystem* AnyColumn(CSystemManager& m) { return m.GetSystem(Pick(m.GetSystemCount())); }
    CStaff* AnyMainStaff(CSystemManager& m) { return m.GetMainStaff(Pick(m.GetMainStaffCount())); }

    // One edit of a random kind; its name for the trace.
    std::string Step()
    {
        CSystemManager& m = AnyPart();
        CSystem* pColumn = AnyColumn(m);
        CSystem* pNext = pColumn ? pColumn->GetNext() : nullptr;
        transaction.BeginGroup(44040);
        std::string what;
        switch (Pick(8)) {
        case 0:
            what = "split";
            pColumn->Split(1 + Pick(std::max(pColumn->GetWidth() - 1, 1)), &transaction);
            break;
        case 1:
            what = "merge";
            if (pNext) {
                pColumn->MergeFrom(pNext, &transaction, Pick(2));
                pNext->Delete(&transaction);
            }
            break;
        case 2:
            what = "stack";
            if (pNext)
                pNext->StackInto(pColumn, &transaction);
            break;
        case 3:
            what = "delete";
            pColumn->Delete(&transaction);
            break;
        case 4: {
            what = "ossia";
            CStaff* pStaff = AnyMainStaff(m);
            if (Pick(2) == 0)
                pStaff->GetOrCreateOssiaAbove(&transaction, pStaff->CountOssiaAbove(), pStaff);
            else
                pStaff->GetOrCreateOssiaBelow(&transaction, pStaff->CountOssiaBelow(), pStaff);
            break;
        }
        case 5: {
            what = "convert";
            CStaff* pStaff = AnyMainStaff(m);
            const int nKind = Pick(3);
            if (nKind == 0)
                pStaff->ConvertToTablature(&transaction, 4 + Pick(3), nullptr, true);
            else if (nKind == 1)
                pStaff->ConvertToPercussion(&transaction);
            else
                pStaff->ConvertToStandard(&transaction);
            break;
        }
        case 6: {
            what = "copy";
            CSystemManager& target = AnyPart();
            int nBar = Pick(target.GetSystemCount() + 1);
            TPasteOptions options;
            options.bInsertNewBars = Pick(2) == 0;
            options.bWholeColumns = Pick(2) == 0;
            options.bIncludeTimeSignatures = true;
            pColumn->CopyInto(&target, &nBar, &transaction, &options);
            break;
        }
        default:
            what = "multi-rest";
            pColumn->SetMultiRest(&transaction, Pick(4));
            break;
        }
        transaction.EndGroup();
        return what;
    }
};

TEST(StructureSequenceTest, GridsHoldAndFilesStayStableThroughRandomEdits)
{
    for (unsigned nSeed = 1; nSeed <= 10; ++nSeed) {
        SCOPED_TRACE(nSeed);
        CStructureSequenceFixture f(nSeed);
        const std::vector<BYTE> original = f.Save();
        for (int nStep = 0; nStep < 25; ++nStep) {
            const std::string what = f.Step();
            SCOPED_TRACE(what + " at step " + std::to_string(nStep));
            std::string reason;
            ASSERT_TRUE(test::ScoreGridsHold(f.Score(), &reason)) << reason;
            // Loading numbers the ids afresh in file order and gives a staff whose track name went
            // with a cleared first bar a new one, numbered last: the second load numbers that in
            // file order too, and from then on the bytes stay the same.
            CStandaloneScoreDocument document;
            std::unique_ptr<CScore> pLoaded = test::LoadScoreBytes(f.Save(), document);
            ASSERT_NE(pLoaded, nullptr);
            CStandaloneScoreDocument secondDocument;
            std::unique_ptr<CScore> pSecond
                = test::LoadScoreBytes(test::SaveScoreBytes(*pLoaded), secondDocument);
            ASSERT_NE(pSecond, nullptr);
            const std::vector<BYTE> saved = test::SaveScoreBytes(*pSecond);
            CStandaloneScoreDocument otherDocument;
            std::unique_ptr<CScore> pReloaded = test::LoadScoreBytes(saved, otherDocument);
            ASSERT_NE(pReloaded, nullptr);
            ASSERT_TRUE(test::SaveScoreBytes(*pReloaded) == saved);
        }
        while (f.stack.Undo()) { }
        EXPECT_TRUE(f.Save() == original);
    }
}

} // namespace
} // namespace qm
