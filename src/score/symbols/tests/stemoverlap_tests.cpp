#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Whether two opposite stems of one new event over the same note may share their heads, in the
// first bar of the context's score.
bool StemOverlapSharesHeads(CEditContext& context)
{
    auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
    pEvent->SetPositionDirect(0);
    context.Measure(0, 0, 0)->AddChunk(pEvent);
    CStemChunk* stems[2] = {};
    for (int i = 0; i < 2; ++i) {
        stems[i] = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        stems[i]->SetVoiceDirect(i);
        EXPECT_TRUE(stems[i]->AttachToVerticalEvent(pEvent));
        stems[i]->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x87FFE);
        stems[i]->SortNoteHeads();
        stems[i]->SetStemHeight(i == 0 ? 1792 : -1792);
    }
    return stems[0]->CanShareNoteHeads(*stems[1]);
}

TEST(StemOverlapTest, EachScoreFollowsTheOverlapSettingOfItsOwnDocument)
{
    CEditContext overlapping;
    CEditContext apart;
    apart.document.SetPropertyInt(8225, 0);
    EXPECT_TRUE(StemOverlapSharesHeads(overlapping));
    EXPECT_FALSE(StemOverlapSharesHeads(apart));
    // The other document's setting does not reach this one.
    EXPECT_TRUE(StemOverlapSharesHeads(overlapping));
}

} // namespace
} // namespace qm::test
