// Whether a small object left over by the location managers is a trill sign (the letters tr above
// a staff): its body as a connected component with its tail and a small cap, tested for size and
// ink distribution, kept apart from recognised words, and classified by the trill net.
#pragma once

#include "recognition/classify/learnednet.h"

#include "framework/core/shortrect.h"

namespace qm {

class CLocPage;
struct TLocStaveParams;

class CTrillCheck
{
public:
    explicit CTrillCheck(CLocPage* pLocPage);

    // The trill net's answer for the candidate with its rectangle set to the body; all zero when the
    // check stops early.
    void Check(prodigy::SymbolData& result, const TRectXYWH& candidate);
    // The component right of a narrow body, or an empty rectangle.
    TRectXYWH FindTail(const TRectXYWH& body, const TLocStaveParams& params) const;

private:
    CLocPage* m_pLocPage;
};

// The trill check of a free candidate box: code 201 with the trill's box when the box holds a trill
// sign; an empty result when the box is not inside the page.
prodigy::SymbolData ScanForTrill(CLocPage& page, const TRectXYWH& box);

} // namespace qm
