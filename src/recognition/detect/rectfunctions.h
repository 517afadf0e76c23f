// Stateless geometry shared by the detectors and the location managers: gaps and overlaps of
// position-and-size rectangles (inclusive pixel ranges), segment intersection in single
// precision and the text forms of a point and a rectangle. The weighted fuzzy trapezoid score is
// FuzzyTrapezoidScore (recognition/analysis/fuzzyfeatures.h).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

namespace qm {

// Columns between a and b (1 for touching rectangles), 0 when their column ranges share one.
int HorizontalGap(const TRectXYWH& a, const TRectXYWH& b);
int VerticalGap(const TRectXYWH& a, const TRectXYWH& b);
// Columns (rows) shared, 0 when none.
int HorizontalOverlap(const TRectXYWH& a, const TRectXYWH& b);
int VerticalOverlap(const TRectXYWH& a, const TRectXYWH& b);
// Shared columns × shared rows, 0 when they do not overlap.
int RectOverlapArea(const TRectXYWH& a, const TRectXYWH& b);
void InflateXYWH(TRectXYWH& r, int dx, int dy);

// Whether segments a-b and c-d meet; the parallel flag and the meeting point when asked for (the
// point only on a hit).
bool SegmentsIntersect(
    CPoint a, CPoint b, CPoint c, CPoint d, BYTE* pParallel = nullptr, CPoint* pPoint = nullptr);
// Whether p-q crosses one of r's four edges (a segment wholly inside crosses none).
bool SegmentCrossesRect(const TRectXYWH& r, CPoint p, CPoint q);

// "[x y]".
CString PointToText(unsigned int x, unsigned int y);
// "[x y w h]".
CString RectToText(const TRectXYWH& r);

} // namespace qm
