// Decimal numbers typed by the user, read the same under every locale.
#pragma once

class QString;

namespace qm {

enum DecimalPointRule {
    DECIMAL_POINT_ONLY, // only "." separates the fraction; a "," ends the number
    DECIMAL_COMMA_OR_POINT, // "," separates the fraction as "." does
};

// The longest leading decimal number of the trimmed text ([sign] digits [point digits]
// [e [sign] digits]); 0 when there is none, or when it overflows. Read by hand rather than with
// strtod, which follows the user's locale (a German one stops "1.25" at the point) and takes "inf",
// "nan" and hexadecimal forms. A second point ends the number, so "1.2.3" reads as 1.2.
double LeadingDecimal(const QString& text, DecimalPointRule rule = DECIMAL_POINT_ONLY);

} // namespace qm
