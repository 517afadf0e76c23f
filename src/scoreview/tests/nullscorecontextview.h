// A score context view that draws nowhere and ignores every request: for timings and tests that
// drive the context without a window.
#pragma once

#include "scoreview/scorecontextview.h"

namespace qm::test {

class CNullScoreContextView : public IScoreContextView
{
public:
    CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(CDC*) override { }
    void InvalidateView() override { }
    void ScrollTo(const CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
};

} // namespace qm::test
