/*
 * Scans a format from left to right and reduces each conversion to a short token, so that two
 * formats can be compared as lists of tokens. The scan follows printf's own order: position,
 * flags, width, precision, length modifier, letter.
 */
#include "resources/printfdirectives.h"

#include <cstring>

namespace qm {

namespace {

bool PrintfDirectiveIsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Skips a field width or precision; a "*" takes an argument ("*"), a "*n$" names one ("*$").
const char* PrintfDirectiveSkipNumber(const char* p, std::string& token)
{
    if (*p == '*') {
        token += '*';
        ++p;
        const char* digits = p;
        while (PrintfDirectiveIsDigit(*p))
            ++p;
        if (p != digits && *p == '$') {
            token += '$';
            ++p;
        }
        return p;
    }
    // A width written as digits takes no argument and so adds nothing to the token.
    while (PrintfDirectiveIsDigit(*p))
        ++p;
    return p;
}

} // namespace

std::vector<std::string> PrintfArgumentDirectives(const char* pszFormat)
{
    std::vector<std::string> directives;
    if (!pszFormat)
        return directives;

    const char* p = pszFormat;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        if (*q == '%') {
            p = q + 1;
            continue;
        }

        const char* digits = q;
        while (PrintfDirectiveIsDigit(*q))
            ++q;
        // In "%12$s" the digits lead up to "$"; the scan then resumes at "s" as plain text.
        if (q != digits && *q == '$') {
            directives.emplace_back("$");
            p = q + 1;
            continue;
        }
        // Without "$" the digits are a zero flag or a width, so they are read again below.
        q = digits;

        std::string token;
        // strchr also finds the terminating null, so the end of the text must be tested first,
        // here and at the conversion letter.
        while (*q && std::strchr("-+ #0'I", *q))
            ++q;
        q = PrintfDirectiveSkipNumber(q, token);
        if (*q == '.')
            q = PrintfDirectiveSkipNumber(q + 1, token);

        // The two-letter modifiers come first; otherwise "hhd" would match "h" and leave "hd",
        // which is no conversion.
        static const char* const kLengths[] = { "hh", "ll", "h", "l", "L", "q", "j", "z", "Z", "t" };
        for (const char* length : kLengths) {
            const std::size_t n = std::strlen(length);
            if (std::strncmp(q, length, n) == 0) {
                token += length;
                q += n;
                break;
            }
        }

        if (*q && std::strchr("diouxXeEfFgGaAcspnCS", *q)) {
            token += *q;
            directives.push_back(token);
            p = q + 1;
        } else if (*q == 'm') {
            p = q + 1; // the text of errno: takes no argument
        } else {
            // Resuming at q and not after it keeps a following "%" in play: "%5%d" still gives
            // "d". It also keeps the scan from passing the terminating null.
            p = q; // not a conversion: printf shows it as it stands
        }
    }
    return directives;
}

bool SamePrintfDirectives(const char* pszOriginal, const char* pszTranslated)
{
    return PrintfArgumentDirectives(pszOriginal) == PrintfArgumentDirectives(pszTranslated);
}

} // namespace qm
