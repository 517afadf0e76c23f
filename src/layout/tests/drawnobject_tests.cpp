// A drawn object's own geometry: normalised bounds, the rubber band's overlap test (touching
// counts, whatever the parity of the sizes) and the answers of a record without a chunk; the
// flags a record adds when it has its chunk drawn.
#include "framework/core/rect.h"
#include "framework/io/zavformat.h"
#include "layout/drawnobject.h"
#include "layout/layoutpools.h"
#include "layout/scorepainter.h"
#include "score/model/chunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(DrawnObjectTest, BoundsAreNormalisedAndARecordWithoutChunkAcceptsNoTool)
{
    const struct
    {
        int x1, y1, x2, y2;
    } corners[] = { { 10, 5, 30, 25 }, { 30, 25, 10, 5 }, { 30, 5, 10, 25 }, { 10, 25, 30, 5 } };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.x1);
        CDrawnObject object;
        object.Set(nullptr, c.x1, c.y1, c.x2, c.y2, 17);
        EXPECT_EQ(object.GetLeft(), 10);
        EXPECT_EQ(object.GetTop(), 5);
        EXPECT_EQ(object.GetRight(), 30);
        EXPECT_EQ(object.GetBottom(), 25);
        EXPECT_EQ(object.GetRefX(), 17);
        for (int nTool : { 16400, 16425, 16577 })
            EXPECT_FALSE(object.AcceptsTool(0x30BF58, nTool, 0));
    }
}

TEST(DrawnObjectTest, RectanglesThatTouchOrOverlapIntersect)
{
    CDrawnObject object;
    object.Set(nullptr, 10, 100, 20, 110, 0);
    const struct
    {
        CRect rect;
        bool bIntersects;
    } cases[] = {
        { CRect(12, 102, 18, 108), true }, // inside
        { CRect(0, 0, 40, 200), true }, // around
        { CRect(20, 100, 25, 110), true }, // touches the right edge
        { CRect(7, 100, 10, 110), true }, // an odd width touching the left edge
        { CRect(7, 100, 9, 110), false }, // one unit short
        { CRect(10, 95, 20, 100), true }, // touches the top
        { CRect(10, 111, 20, 116), false }, // just below
        { CRect(10, 110, 10, 110), true }, // a point on the corner
        { CRect(15, 105, 15, 105), true }, // a point inside
        { CRect(21, 105, 21, 105), false }, // a point beside
        { CRect(25, 100, 20, 110), true }, // corners in reverse order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.rect.left << "," << c.rect.top << " " << c.rect.right << "," << c.rect.bottom);
        EXPECT_EQ(object.Intersects(c.rect), c.bIntersects);
    }
}

// Records the flags it is drawn with.
class CFlagProbeChunk : public CChunk
{
public:
    explicit CFlagProbeChunk(DWORD id)
        : CChunk(MakeZAVTag("flgp"), id)
    {
    }
    void Draw(CScorePainter&, CDrawnObject*, int nFlags, int) override { flags.push_back(nFlags); }
    int GetToolId(int) const override { return 0; }
    bool AcceptsTool(DWORD, int, int) const override { return true; }
    std::vector<int> flags;
};

TEST(DrawnObjectTest, ARecordAddsTheSelectionHighlightAndHiddenFlagsOfItsChunk)
{
    CScorePainter painter;
    CFlagProbeChunk chunk(1);
    CDrawnObject object;
    object.SetOverlay(&chunk, 0, 0, 10, 10, 0);
    object.Draw(painter, 8, nullptr, 0);
    chunk.Select();
    object.Draw(painter, 8, nullptr, 0);
    chunk.Highlight();
    chunk.SetHidden(true);
    object.Draw(painter, 0x20, nullptr, 0);
    EXPECT_EQ(chunk.flags, (std::vector<int> { 8, 8 | 1, 0x20 | 0x10 | 2 | 1 }));

    CDrawnObject empty;
    empty.Draw(painter, 0, nullptr, 0); // no chunk: nothing to draw
    object.SetOverlay(&chunk, 0, 10, 10, 21, 0);
    EXPECT_TRUE(object.CenterBelow(16));
    EXPECT_FALSE(object.CenterBelow(15)) << "the centre (10 + 21) / 2 is 15";
}

// A record from its pool: allocation clears what belongs to the last user and keeps the geometry
// until it is set; Set lists the record with its chunk, Release takes it off again; a record asks
// its chunk about tools; a span outside the clip is not drawn.
TEST(DrawnObjectTest, APooledRecordJoinsAndLeavesItsChunk)
{
    CDrawnObjectPool pool;
    CFlagProbeChunk chunk(1);
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    pObject->Set(&chunk, 10, 20, 30, 40, 15);
    pObject->SetFlags(0x40);
    pObject->SetContext(7);
    ASSERT_EQ(chunk.GetDrawnObjectIndices().size(), 1u);
    EXPECT_EQ(chunk.GetDrawnObjectIndices()[0], nIndex);
    EXPECT_TRUE(pObject->AcceptsTool(0x30BF58, 16400, 0));

    pObject->Release();
    EXPECT_TRUE(chunk.GetDrawnObjectIndices().empty());
    EXPECT_EQ(pObject->GetChunk(), nullptr);
    EXPECT_EQ(pObject->GetPool(), nullptr);
    pool.Free(nIndex);

    ASSERT_EQ(pool.Allocate(), nIndex);
    EXPECT_EQ(pObject->GetPool(), &pool);
    EXPECT_EQ(pObject->GetIndex(), nIndex);
    EXPECT_EQ(pObject->GetFlags(), 0u);
    EXPECT_EQ(pObject->GetContext(), 0u);
    EXPECT_EQ(pObject->GetStaff(), nullptr);
    EXPECT_EQ(pObject->GetLeft(), 10) << "the bounds stay until the record is set again";
    EXPECT_EQ(pObject->GetRefX(), 15);

    CScorePainter painter;
    const CRect clip(100, 0, 200, 100);
    pObject->Set(&chunk, 0, 0, 10, 10, 0);
    pObject->Draw(painter, 8, &clip, 0);
    EXPECT_TRUE(chunk.flags.empty()) << "the span 0..10 lies well left of the clip";
    pObject->Set(&chunk, 90, 0, 100, 10, 0);
    pObject->Draw(painter, 8, &clip, 0);
    EXPECT_EQ(chunk.flags, std::vector<int> { 8 });
    pObject->Release();
}

} // namespace
} // namespace qm
