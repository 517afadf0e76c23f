// Turns the recognised lines of a text engine into musical directions of the score: dynamics,
// crescendo and accelerando words, tempo words, repeat and coda words, trills and octave signs,
// matched against a compiled-in keyword table (phrases of up to five words) and inserted through
// the engine's page score builder. The engines own one and hand it their lines.
#pragma once

#include "recognition/ocr/textocr.h"

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

#include <cstdint>

namespace qm {

class CLocPage;

// What a keyword inserts.
enum : std::uint32_t {
    OCR_KEY_DYNAMIC = 0x64796E73, // 'dyns'
    OCR_KEY_CRESCENDO = 0x6372652D, // 'cre-'
    OCR_KEY_ACCELERANDO = 0x6163632D, // 'acc-'
    OCR_KEY_TEMPO = 0x74656D70, // 'temp'
    OCR_KEY_REPEAT = 0x72657065, // 'repe'
    OCR_KEY_TRILL = 0x7472692D, // 'tri-'
    OCR_KEY_OCTAVE = 0x616C382D, // 'al8-'
};

struct TOcrKeyword
{
    char word[64];
    std::uint32_t kind;
    std::int32_t subtype;
    std::uint8_t exact; // 1: case and bytes must match
    char text[131];
    std::int32_t extra;
};

// The keyword of the phrase (trimmed; "~*@^$" removed; then again without ".-,_"): false when
// it is none. Each out may be null.
bool LookupKeyword(const CString& phrase, std::uint32_t* pKind, int* pSubtype, CString* pText, int* pExtra);

class COcrInterpreter
{
public:
    explicit COcrInterpreter(CTextOcr* pOcr)
        : m_pOcr(pOcr)
    {
    }
    virtual ~COcrInterpreter() = default;

    // Every line of the engine, in order.
    void Interpret(CLocPage& page);
    void InterpretLine(TOcrTextLine& line, CLocPage& page);
    // Phrases of five down to one word; true when every word of the line was used.
    bool MatchPhrases(TOcrTextLine& line, int nAnchorY, CLocPage& page);
    // Inserts the phrase's keyword: true when a mark was made or a located one already stands there.
    bool InsertKeyword(const CString& phrase, const CRect& box, CLocPage& page);

private:
    CTextOcr* m_pOcr;
};

} // namespace qm
