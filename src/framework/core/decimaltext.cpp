/*
 * Scans by hand for the stretch of text that forms a number, then hands only that stretch to the C
 * locale for conversion, so trailing text such as a unit cannot make the conversion fail.
 */
#include "framework/core/decimaltext.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cctype>
#include <cmath>

namespace qm {

namespace {

bool IsDigit(char c)
{
    // The cast keeps a byte above 127 from reaching std::isdigit as a negative value, which is
    // undefined.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

double LeadingDecimal(const QString& text, DecimalPointRule rule)
{
    QByteArray bytes = text.trimmed().toLatin1();
    if (rule == DECIMAL_COMMA_OR_POINT)
        bytes.replace(',', '.');
    int n = 0;
    const int nSize = bytes.size();
    if (n < nSize && (bytes[n] == '+' || bytes[n] == '-'))
        ++n;
    const int nDigitsStart = n;
    while (n < nSize && IsDigit(bytes[n]))
        ++n;
    int nDigits = n - nDigitsStart;
    if (n < nSize && bytes[n] == '.') {
        const int nFraction = ++n;
        while (n < nSize && IsDigit(bytes[n]))
            ++n;
        nDigits += n - nFraction;
    }
    // A lone sign or point ends here, while "5." and ".5" each have one digit and go on.
    if (nDigits == 0)
        return 0.0;
    int nEnd = n;
    if (n < nSize && (bytes[n] == 'e' || bytes[n] == 'E')) {
        // An exponent counts only with a digit in it: "2e+" leaves nEnd at 1 and reads as 2.
        int nExponent = n + 1;
        if (nExponent < nSize && (bytes[nExponent] == '+' || bytes[nExponent] == '-'))
            ++nExponent;
        const int nExponentDigits = nExponent;
        while (nExponent < nSize && IsDigit(bytes[nExponent]))
            ++nExponent;
        if (nExponent > nExponentDigits)
            nEnd = nExponent;
    }
    bool bOk = false;
    const double fValue = QLocale::c().toDouble(bytes.left(nEnd), &bOk);
    return bOk && std::isfinite(fValue) ? fValue : 0.0;
}

} // namespace qm
