// Constants of the ZAV record stream shared by its reader, its writer and the record readers.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

// A four-letter tag as the 32-bit value the stream stores: the first letter in the most
// significant byte, so that it is written first.
constexpr DWORD MakeZAVTag(char a, char b, char c, char d)
{
    return (DWORD(BYTE(a)) << 24) | (DWORD(BYTE(b)) << 16) | (DWORD(BYTE(c)) << 8) | DWORD(BYTE(d));
}
constexpr DWORD MakeZAVTag(const char (&text)[5])
{
    return MakeZAVTag(text[0], text[1], text[2], text[3]);
}

constexpr DWORD ZAV_FILE_TAG = MakeZAVTag("ZAV ");
constexpr DWORD ZAV_FILE_TAG_EMNF = MakeZAVTag("EMNF");

// The version every file is written with; readers accept every version below the next one.
constexpr WORD ZAV_CURRENT_VERSION = 586;
// Files below this version are read by the importer of the old layout, not record by record.
constexpr WORD ZAV_FIRST_RECORD_VERSION = 512;
// From this version on every string starts with its encoding byte.
constexpr WORD ZAV_ENCODED_STRINGS_VERSION = 583;

constexpr int ZAV_FILE_HEADER_SIZE = 6;
// Tag, 16-bit length and id: the length of a record with an empty body.
constexpr int ZAV_RECORD_FRAME_SIZE = 10;
// The largest record length, string, raw-block or vector count the 16-bit fields can hold.
constexpr int ZAV_MAX_COUNT = 0xFFFF;

// Encoding bytes of stored strings and the encoding arguments of the string operations. Any value
// not named here means UTF-8 converted through the UTF-8 codec.
enum : int {
    ZAV_ENCODING_LATIN1 = 1,
    ZAV_ENCODING_JAPANESE = 2,
    // The bytes as held in memory (UTF-8), stored without conversion.
    ZAV_ENCODING_NATIVE = 3,
};

// String-table texts the openers of ZAV files show.
enum : UINT {
    ZAV_IDS_INCORRECT_VERSION = 35, // "Incorrect file version"
    ZAV_IDS_FILE_CORRUPTED = 162, // "File corrupted"
};

} // namespace qm
