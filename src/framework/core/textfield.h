// Fixed-size text fields of stored records: UTF-8 text cut between characters, zero-filled.
#pragma once

#include <cstddef>

namespace qm {

// The length of the text cut to at most nMaxBytes bytes without splitting a UTF-8 sequence.
std::size_t Utf8CutLength(const char* lpszText, std::size_t nLength, std::size_t nMaxBytes);

// Copies the text into a field of nSize bytes: at most nSize - 1 bytes, cut between characters,
// every byte after the text zero. A null text empties the field.
void CopyToTextField(char* pField, std::size_t nSize, const char* lpszText);

} // namespace qm
