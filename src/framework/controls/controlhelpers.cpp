/*
 * Copies UTF-8 text into fixed-size buffers.
 */
#include "framework/controls/controlhelpers.h"

#include <cstring>

namespace qm {

int CopyUtf8ToBuffer(const QByteArray& text, char* lpszBuffer, int nBufferBytes)
{
    if (!lpszBuffer || nBufferBytes <= 0)
        return -1;
    // "aé" is 3 bytes; a 3-byte buffer starts nLength at 2, inside "é", and the loop steps back to
    // 1.
    int nLength = qMin(text.size(), nBufferBytes - 1);
    // Never end inside a multi-byte character.
    while (nLength > 0 && nLength < text.size() && (uchar(text.at(nLength)) & 0xC0) == 0x80)
        --nLength;
    std::memcpy(lpszBuffer, text.constData(), std::size_t(nLength));
    lpszBuffer[nLength] = '\0';
    return nLength;
}

} // namespace qm
