// The logical-font record: laid out as the Win32 one, but with a 256-byte face name. Its bytes reach
// the profile and score files as they are, so the layout is fixed.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

constexpr int LF_FACESIZE = 256;

struct LOGFONT
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE]; // zero-terminated
};

static_assert(sizeof(LOGFONT) == 284, "the font record is stored byte for byte");
using LPLOGFONT = LOGFONT*;

} // namespace qm
