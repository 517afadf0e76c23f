// Transcoding of stored ZAV strings between their encodings and the UTF-8 text held in memory.
// Every conversion stops at the first zero byte of its input. Encoding 3 is the identity; an
// encoding whose codec the platform lacks converts to the empty string.
#pragma once

#include "framework/core/afxstr.h"

#include <string>

namespace qm {

// UTF-8 text to the bytes of an encoding.
std::string EncodeFromUtf8(const std::string& text, int nEncoding);
CString EncodeCStringFromUtf8(const CString& text, int nEncoding);

// Bytes of an encoding to UTF-8 text. Encoding 2 (Japanese, detected) chooses between
// ISO-2022-JP, EUC-JP and Shift_JIS by the bytes themselves.
std::string DecodeToUtf8(const std::string& text, int nEncoding);
CString DecodeCStringToUtf8(const CString& text, int nEncoding);

// Bytes of one encoding to bytes of another, through UTF-8.
std::string ConvertStringEncoding(const std::string& text, int nFrom, int nTo);
CString ConvertCStringEncoding(const CString& text, int nFrom, int nTo);

} // namespace qm
