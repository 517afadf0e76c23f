#include "framework/core/cachedcast.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

struct IShape
{
    virtual ~IShape() = default;
    int nShape = 0;
};
struct INamed
{
    virtual ~INamed() = default;
    int nName = 0;
};
struct CCircle : IShape
{
    int nRadius = 0;
};
struct CSquare : IShape
{
    int nSide = 0;
};
// Holds IShape twice (through each base) and INamed at a further offset: the same dynamic type
// reaches the cast from two places, and a cross-cast needs its own adjustment.
struct CBadge : CCircle, CSquare, INamed
{
};

template <class T> void ExpectSameAsDynamicCast(const std::vector<IShape*>& sources)
{
    // Three rounds: the first fills the cache, the others read it, alternating dynamic types.
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (IShape* pSource : sources) {
            EXPECT_EQ(CachedCast<T>(pSource), dynamic_cast<T*>(pSource)) << "round " << nRound;
            const IShape* pConst = pSource;
            EXPECT_EQ(CachedCast<const T>(pConst), dynamic_cast<const T*>(pConst)) << "round " << nRound;
        }
    }
}

TEST(CachedCast, GivesWhatDynamicCastGivesFromEveryPlaceOfEveryType)
{
    CBadge badge;
    CCircle circle;
    CSquare square;
    const std::vector<IShape*> sources = { static_cast<CCircle*>(&badge), static_cast<CSquare*>(&badge),
        &circle, &square, static_cast<CSquare*>(&badge), &circle };
    ExpectSameAsDynamicCast<CCircle>(sources);
    ExpectSameAsDynamicCast<CSquare>(sources);
    ExpectSameAsDynamicCast<INamed>(sources);
    ExpectSameAsDynamicCast<CBadge>(sources);
    EXPECT_EQ(CachedCast<INamed>(static_cast<IShape*>(nullptr)), nullptr);
    // The cached adjustment lands on the member of the object asked about, not of the first one.
    CBadge other;
    other.nName = 7;
    EXPECT_EQ(CachedCast<INamed>(static_cast<CSquare*>(&other))->nName, 7);
}

} // namespace
} // namespace qm
