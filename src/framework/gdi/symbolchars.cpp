/*
 * Widens a counted run of bytes one for one, so a zero byte does not end the text.
 */
#include "framework/gdi/symbolchars.h"

namespace qm {

QString SymbolBytesToString(const char* lpszText, int nLength)
{
    QString text;
    if (!lpszText || nLength <= 0)
        return text;
    text.resize(nLength);
    QChar* pOut = text.data();
    for (int i = 0; i < nLength; ++i)
        pOut[i] = SymbolByteToChar(static_cast<unsigned char>(lpszText[i]));
    return text;
}

} // namespace qm
