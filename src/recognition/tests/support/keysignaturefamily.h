// The key-signature recognisers run over a located page as the key-signature location pass will
// run them: each recogniser in the fixed order into a block of its own, every record kept. Until
// the page stems pass fills the staves' stem candidates, the tests stand in for it with the tall
// vertical strokes of each stave's band.
#pragma once

#include "recognition/detect/keysignature.h"

#include <string>
#include <vector>

namespace qm {
class CLocPage;
}

namespace qm::test {

// Tall strokes (an ink run of at least one and a half spacings in a column, neighbouring columns
// joined) of every stave of the page as its stem candidates, rightmost first.
void FillStemCandidatesFromStrokes(CLocPage& located);

struct TKeyFamilyBlock
{
    std::string name;
    std::vector<TLocKeySign> records;
};

// Treble sharps, treble flats, bass sharps, flats of the bass, tenor, alto and soprano clefs,
// C-clef sharps and naturals, each run into a block of its own.
std::vector<TKeyFamilyBlock> RunKeySignatureFamily(CLocPage& located, CKeySignatureInk* pInk);

} // namespace qm::test
