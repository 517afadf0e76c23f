// Comparison of the printf conversions of a text and of its translation, so that a translated
// format never makes printf read arguments the caller did not pass.
#pragma once

#include <string>
#include <vector>

namespace qm {

// The conversions of a printf format that take an argument or write through one, in order, each
// reduced to what decides the arguments it takes: "*" for a width or precision taken from the
// arguments, the length modifier and the conversion letter ("%-5.2lf" gives "lf", "%*d" gives
// "*d"). A positional conversion ("%1$s") gives "$". "%%", "%m" and sequences that printf does
// not take for a conversion give nothing: "50%" at the end of a text is none, but "50% done" holds
// "% d".
std::vector<std::string> PrintfArgumentDirectives(const char* pszFormat);

// True when both texts take the same printf arguments in the same order (see above); a null
// text counts as empty.
bool SamePrintfDirectives(const char* pszOriginal, const char* pszTranslated);

} // namespace qm
