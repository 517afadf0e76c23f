// The options of bringing a part's signatures, clefs and spacing into line ("Zerav Urevu").
#pragma once

namespace qm {

struct TUnifyOptions
{
    int bKeySignatures = 1;
    int bTimeSignatures = 0;
    int bClefs = 0;
    int bSpacing = 0;
    int nKeyBasis = 1; // 0 topmost staff line, 1 first measure
    int nSpacingBasis = 0; // 0 the active line, 1 the first line
    int bParseForChanges = 0;
};

} // namespace qm
