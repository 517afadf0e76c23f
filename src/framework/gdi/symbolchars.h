// Texts in symbol fonts (character set 2): every byte b stands for the private-use character
// U+F000 + b, where symbol fonts keep their glyphs.
#pragma once

#include <QChar>
#include <QString>

namespace qm {

constexpr unsigned short kSymbolCharBase = 0xF000;

inline QChar SymbolByteToChar(unsigned char b)
{
    return QChar(static_cast<unsigned short>(kSymbolCharBase + b));
}

// The first nLength bytes as symbol characters.
QString SymbolBytesToString(const char* lpszText, int nLength);

} // namespace qm
