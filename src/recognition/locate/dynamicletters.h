// Dynamics words read letter by letter. The shape recognisers of dynamicsymbols.cpp compare a
// whole marking against one engraving's reference values; music fonts draw their dynamics
// letters at different sizes and spacings, some of them hand-drawn. The letters themselves keep
// their structure in every font: p has a closed bowl above a descender on its left, f is the only
// letter that reaches both above and below the others, m stands on three legs, and s and z are
// small letters without a bowl that only ever flank an f. So the word is cut into its ink
// components (letters that touch are cut apart at their thinnest columns), each component is
// named from those traits, measured against the staff space and the other letters, and the word
// is looked up among the markings the page score knows.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class CRleImage;

// A small window of the page as one byte per pixel (1 ink, 0 white).
struct TInkMask
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;

    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && ink[std::size_t(y) * width + x] != 0;
    }
};

// The part of the page inside `region` (clipped to the page).
TInkMask CutInkMask(const CRleImage& image, const CRect& region);

// The letter one component stands for: 'p', 'f', 'm', 'x' (a small letter without a bowl, the s
// or z of sf and sfz) or 0 when it is none of them. The mask holds that component alone.
char ClassifyDynamicLetter(const TInkMask& letter, int nSpacing);

// The letter the largest ink component of the mask stands for, as ClassifyDynamicLetter names it.
char ClassifyLargestLetter(const TInkMask& mask, int nSpacing);

struct TDynamicWord
{
    int nKind = -1; // LOCMGR_DYN_* of the word, -1 when it is none
    std::string letters; // the letters read, left to right
    CRect box; // page coordinates of the word's ink
};

// The first word of the mask whose ink meets `seed` (page coordinates); nKind -1 when none does.
TDynamicWord ReadDynamicWord(const TInkMask& mask, const CRect& seed, int nSpacing);

// Every dynamics word in the mask, left to right. Components close together on one line are
// read in windows of up to three, the longest word first; a lone letter, and sf, only when no
// other ink stands beside them.
std::vector<TDynamicWord> ReadDynamicWords(const TInkMask& mask, int nSpacing);

// Whether the letters whose middles lie in `box` (page coordinates) are part of a longer word of
// text in the mask around it, as the m and p of "sempre" are.
bool StandsInTextWord(const TInkMask& mask, const CRect& box, int sp);

// Whether the ink of a word, cut out to its box, leaves the top eighth clear in the fifth of the
// columns at each end: the s and z of an sfz stand at the small letters' height beside its f,
// where an f or ff reaches the top at one end at least.
bool EndsBelowTheTallLetters(const TInkMask& word);

// Whether the mask holds a line of text, as of lyrics: at least four pieces of letter size,
// wholly inside it, on one baseline, in two words or more and spread over some five spaces.
// Lyrics stand under their own staff, with that staff's dynamics between them and it, so a
// marking under a line of text belongs to the staff below. (Words of expression stand over a
// staff, so text under a marking says nothing.)
bool HoldsLineOfText(const TInkMask& mask, int nSpacing);

// The marking a word of letters names: LOCMGR_DYN_* or -1.
int DynamicKindOfLetters(const std::string& letters);

} // namespace qm
