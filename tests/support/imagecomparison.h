// Image tests: a rendered QImage against a PNG reference committed under tests/data/images/ of
// the layer. A channel may differ by up to 16 on at most 0.2 % of the pixels (font hinting). On a
// failure the actual image and a difference image are written beside the test executable; with
// QM_UPDATE_REFERENCE_IMAGES=1 the reference is rewritten from the actual image instead.
#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace qm::test {

::testing::AssertionResult MatchesReferenceImage(const QImage& actual, const QString& name);

// The share of pixels (0..1) with a channel differing by more than the tolerance; 1 for images
// of different sizes. The difference image marks them red on a faded copy of the expected one.
// With a radius, a pixel only counts when either image has no close pixel that near to it in the
// other (edges rasterised a unit apart, as a printer driver and the screen do).
double ImageDifference(
    const QImage& actual, const QImage& expected, int nTolerance, QImage* pDifference, int nRadius = 0);

} // namespace qm::test
