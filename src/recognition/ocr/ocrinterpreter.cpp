/*
 * Turns lines of read text into marks of the score. For each line MatchPhrases first tries runs of
 * five words down to single ones; whatever stays unused is joined into phrases, split at wide
 * gaps, and tried again. Both passes end in InsertKeyword, which finds the phrase's kind through
 * LookupKeyword and has the score builder make the mark. They share the bInserted flags, which
 * keep a word from being used twice, and the builder's staff cursor, which is set from the line's
 * anchor before each pass.
 */
#include "recognition/ocr/ocrinterpreter.h"

#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/model/longchunkdata.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/octavelinechunk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace qm {

namespace {

#define QM_KEY(word, kind, subtype, exact, text)                                                             \
    {                                                                                                        \
        word, kind, subtype, exact, text, 0                                                                  \
    }

// Searched from the top until the empty word, and the first match wins. Entries with exact set
// compare by case, the others do not: "P" finds "p", but "F" finds nothing. An entry containing a
// full stop, hyphen, comma or underscore can match only in LookupKeyword's first attempt, as the
// second strips these from the phrase. The last string is the text given to accelerando and
// crescendo marks; other kinds ignore it.
const TOcrKeyword kOcrKeywords[] = {
    QM_KEY("p", OCR_KEY_DYNAMIC, 5, 0, ""),
    QM_KEY("(p)", OCR_KEY_DYNAMIC, 5, 0, ""),
    QM_KEY("pp", OCR_KEY_DYNAMIC, 4, 0, ""),
    QM_KEY("ppp", OCR_KEY_DYNAMIC, 3, 0, ""),
    QM_KEY("pppp", OCR_KEY_DYNAMIC, 13, 0, ""),
    QM_KEY("f", OCR_KEY_DYNAMIC, 8, 1, ""),
    QM_KEY("(f)", OCR_KEY_DYNAMIC, 8, 1, ""),
    QM_KEY("ff", OCR_KEY_DYNAMIC, 9, 1, ""),
    QM_KEY("fff", OCR_KEY_DYNAMIC, 10, 1, ""),
    QM_KEY("ffff", OCR_KEY_DYNAMIC, 14, 1, ""),
    QM_KEY("fp", OCR_KEY_DYNAMIC, 15, 1, ""),
    QM_KEY("mf", OCR_KEY_DYNAMIC, 7, 1, ""),
    QM_KEY("mp", OCR_KEY_DYNAMIC, 6, 1, ""),
    QM_KEY("cresc", OCR_KEY_CRESCENDO, 1, 1, "cresc."),
    QM_KEY("cresc.", OCR_KEY_CRESCENDO, 1, 1, "cresc."),
    QM_KEY("cresc,", OCR_KEY_CRESCENDO, 1, 1, "cresc."),
    QM_KEY("crescendo", OCR_KEY_CRESCENDO, 1, 1, ""),
    QM_KEY("decrescendo", OCR_KEY_CRESCENDO, 2, 1, ""),
    QM_KEY("decr", OCR_KEY_CRESCENDO, 2, 1, ""),
    QM_KEY("decr.", OCR_KEY_CRESCENDO, 2, 1, ""),
    QM_KEY("dim.", OCR_KEY_CRESCENDO, 2, 1, "dim."),
    QM_KEY("dim", OCR_KEY_CRESCENDO, 2, 1, "dim."),
    QM_KEY("decresc.", OCR_KEY_CRESCENDO, 2, 1, ""),
    QM_KEY("decresc", OCR_KEY_CRESCENDO, 2, 1, ""),
    QM_KEY("accel", OCR_KEY_ACCELERANDO, 3, 0, ""),
    QM_KEY("accel.", OCR_KEY_ACCELERANDO, 3, 0, ""),
    QM_KEY("accelerando", OCR_KEY_ACCELERANDO, 3, 0, ""),
    QM_KEY("descel", OCR_KEY_ACCELERANDO, 4, 0, ""),
    QM_KEY("descel.", OCR_KEY_ACCELERANDO, 4, 0, ""),
    QM_KEY("descelerando", OCR_KEY_ACCELERANDO, 4, 0, ""),
    QM_KEY("poco ritard", OCR_KEY_ACCELERANDO, 9, 0, "poco ritard."),
    QM_KEY("poco rit", OCR_KEY_ACCELERANDO, 9, 0, "poco rit."),
    QM_KEY("poco rit.", OCR_KEY_ACCELERANDO, 9, 0, "poco rit."),
    QM_KEY("rit", OCR_KEY_ACCELERANDO, 9, 0, ""),
    QM_KEY("rit.", OCR_KEY_ACCELERANDO, 9, 0, ""),
    QM_KEY("rit,", OCR_KEY_ACCELERANDO, 9, 0, ""),
    QM_KEY("rit_", OCR_KEY_ACCELERANDO, 9, 0, ""),
    QM_KEY("ritard.", OCR_KEY_ACCELERANDO, 9, 0, "ritard."),
    QM_KEY("ritard", OCR_KEY_ACCELERANDO, 9, 0, "ritard."),
    QM_KEY("Lento", OCR_KEY_TEMPO, 1, 0, ""),
    QM_KEY("Largo", OCR_KEY_TEMPO, 2, 0, ""),
    QM_KEY("Adagio", OCR_KEY_TEMPO, 3, 0, ""),
    QM_KEY("Andante", OCR_KEY_TEMPO, 4, 0, ""),
    QM_KEY("Allegro", OCR_KEY_TEMPO, 5, 0, ""),
    QM_KEY("Allegretto", OCR_KEY_TEMPO, 6, 0, ""),
    QM_KEY("Presto", OCR_KEY_TEMPO, 7, 0, ""),
    QM_KEY("Prestissimo", OCR_KEY_TEMPO, 8, 0, ""),
    QM_KEY("atempo", OCR_KEY_TEMPO, 9, 0, ""),
    QM_KEY("a tempo", OCR_KEY_TEMPO, 9, 0, ""),
    QM_KEY("fine", OCR_KEY_REPEAT, 5, 0, ""),
    QM_KEY("DC", OCR_KEY_REPEAT, 11, 0, ""),
    QM_KEY("D.C.", OCR_KEY_REPEAT, 11, 0, ""),
    QM_KEY("D. C.", OCR_KEY_REPEAT, 11, 0, ""),
    QM_KEY("DS", OCR_KEY_REPEAT, 12, 0, ""),
    QM_KEY("D.S.", OCR_KEY_REPEAT, 12, 0, ""),
    QM_KEY("D. S.", OCR_KEY_REPEAT, 12, 0, ""),
    QM_KEY("To Coda", OCR_KEY_REPEAT, 9, 0, ""),
    QM_KEY("To Coda -", OCR_KEY_REPEAT, 9, 0, ""),
    QM_KEY("ToCoda", OCR_KEY_REPEAT, 9, 0, ""),
    QM_KEY("(l)- Coda", OCR_KEY_REPEAT, 8, 0, ""),
    QM_KEY("(1)- Coda", OCR_KEY_REPEAT, 8, 0, ""),
    QM_KEY("(I)- Coda", OCR_KEY_REPEAT, 8, 0, ""),
    QM_KEY("Coda", OCR_KEY_REPEAT, 8, 0, ""),
    QM_KEY("D.S. Al Coda", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("D.X. Al Coda", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("D.X Al Coda", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("D S Al Coda", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("S al Coda", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("D S. Al C da", OCR_KEY_REPEAT, 2, 0, ""),
    QM_KEY("D. C. Al Coda", OCR_KEY_REPEAT, 1, 0, ""),
    QM_KEY("tr", OCR_KEY_TRILL, 0, 1, ""),
    QM_KEY("Tr", OCR_KEY_TRILL, 0, 1, ""),
    QM_KEY("8va", OCR_KEY_OCTAVE, 5, 1, ""),
    QM_KEY("8 a", OCR_KEY_OCTAVE, 5, 1, ""),
    QM_KEY("8a", OCR_KEY_OCTAVE, 5, 1, ""),
    QM_KEY("8vb", OCR_KEY_OCTAVE, 6, 1, ""),
    QM_KEY("", 0, 0, 0, ""),
};

#undef QM_KEY

std::string OcrKeyTrim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string OcrKeyRemove(std::string s, const char* chars)
{
    std::string out;
    for (char c : s)
        if (!std::strchr(chars, c))
            out += c;
    return out;
}

// Every two blanks become one, in one pass.
std::string OcrKeyHalveBlanks(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        // Runs are halved, not collapsed: two blanks leave one, but three or four leave two.
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ')
            ++i;
    }
    return out;
}

bool OcrKeyEqualNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // can hold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const TOcrKeyword* OcrKeyFind(const std::string& w)
{
    for (const TOcrKeyword* p = kOcrKeywords; p->word[0] != 0; ++p) {
        if (p->exact ? w == p->word : OcrKeyEqualNoCase(w, p->word))
            return p;
    }
    return nullptr;
}

bool OcrKeyHasAlnum(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (std::isalnum(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

} // namespace

bool LookupKeyword(const CString& phrase, std::uint32_t* pKind, int* pSubtype, CString* pText, int* pExtra)
{
    std::string w = OcrKeyHalveBlanks(OcrKeyRemove(OcrKeyTrim(phrase.GetString()), "~*@^$"));
    const TOcrKeyword* pKey = OcrKeyFind(w);
    if (!pKey) {
        // Trimming comes last here, unlike above. From "* rit" the first attempt is left with a
        // leading blank and fails; this one finds "rit".
        w = OcrKeyTrim(OcrKeyHalveBlanks(OcrKeyRemove(w, ".-,_")));
        pKey = OcrKeyFind(w);
    }
    if (!pKey)
        return false;
    if (pKind)
        *pKind = pKey->kind;
    if (pSubtype)
        *pSubtype = pKey->subtype;
    if (pText)
        *pText = CString(pKey->text);
    if (pExtra)
        *pExtra = pKey->extra;
    return true;
}

void COcrInterpreter::Interpret(CLocPage& page)
{
    if (!m_pOcr)
        return;
    for (TOcrTextLine& line : m_pOcr->GetLines())
        InterpretLine(line, page);
}

void COcrInterpreter::InterpretLine(TOcrTextLine& line, CLocPage& page)
{
    if (line.empty() || !m_pOcr)
        return;
    // The first symbol's line number stands for the whole line; -1 remains if no line info has
    // that number.
    int anchorY = -1;
    for (const TOcrLineInfo& info : m_pOcr->GetLineInfos()) {
        if (info.nLine == line.front().Line) {
            // The anchor's own y, without the fallback to the line box: a line is left without an
            // anchor only when every symbol after its first is punctuation, and every keyword placed
            // on the staff below the anchor has two letters or more, so the fallback would never
            // move a mark.
            anchorY = info.AnchorPoint.y;
            break;
        }
    }
    if (MatchPhrases(line, anchorY, page))
        return;
    // Twice the tallest symbol: with heights up to 20, a phrase breaks where more than 40 lies
    // between two words.
    int gap = 0;
    for (const TOcrSymbol& w : line)
        gap = std::max(gap, w.Rect.Height());
    gap *= 2;
    // The gap pass starts from the same cursor position as MatchPhrases did.
    if (CPageScoreBuilder* pBuilder = m_pOcr->GetScoreBuilder())
        pBuilder->SetCursorToStaffBelowY(0, anchorY);
    std::string phrase;
    CRect box(0, 0, 0, 0);
    // The phrase is dropped whether or not a mark was made, and its words are not flagged, since
    // no later pass over the line follows.
    const auto flush = [&] {
        InsertKeyword(CString(OcrKeyTrim(phrase).c_str()), box, page);
        phrase.clear();
        box = CRect(0, 0, 0, 0);
    };
    for (const TOcrSymbol& w : line) {
        // Skipped words do not end a phrase; the next gap is measured from the right edge of the
        // words kept so far.
        if (w.bInserted || page.m_mgrFingering.CoversItem(w.Rect))
            continue;
        // Tested before the word is added, so the word after a wide gap opens the next phrase.
        if (!phrase.empty() && w.Rect.left - box.right > gap)
            flush();
        phrase += OcrKeyRemove(w.Recognized.GetString(), "~") + " ";
        if (box.IsRectEmpty())
            box = w.Rect;
        else if (!w.Rect.IsRectEmpty())
            box.UnionRect(&box, &w.Rect);
    }
    if (!phrase.empty())
        flush();
}

// Longer runs go first, so that "D.S. Al Coda" is taken whole before "Coda" can match by itself.
// The result is true only when every symbol of the line was used, which spares InterpretLine the
// gap pass.
bool COcrInterpreter::MatchPhrases(TOcrTextLine& line, int nAnchorY, CLocPage& page)
{
    if (CPageScoreBuilder* pBuilder = m_pOcr ? m_pOcr->GetScoreBuilder() : nullptr)
        pBuilder->SetCursorToStaffBelowY(0, nAnchorY);
    int used = 0;
    const int count = int(line.size());
    for (int n = 5; n >= 1; --n) {
        for (int q = 0; q < count; ++q) {
            // A phrase cannot begin with a used word or bare punctuation, but punctuation may
            // follow inside it, as in "To Coda -".
            if (line[std::size_t(q)].bInserted || !OcrKeyHasAlnum(line[std::size_t(q)].Recognized))
                continue;
            std::string phrase;
            CRect box = line[std::size_t(q)].Rect;
            int taken = 0;
            // Stops at a used word, so a phrase never reaches across one; taken then stays below
            // n.
            for (int i = q; i < count && taken < n && !line[std::size_t(i)].bInserted; ++i, ++taken) {
                const TOcrSymbol& w = line[std::size_t(i)];
                if (taken)
                    phrase += ' ';
                phrase += w.Recognized.GetString();
                box.UnionRect(&box, &w.Rect);
            }
            // The count is tested first, so a run cut short never reaches InsertKeyword and makes
            // no mark.
            if (taken != n || !InsertKeyword(CString(phrase.c_str()), box, page))
                continue;
            for (int i = q; i < q + n; ++i)
                line[std::size_t(i)].bInserted = true;
            // Each symbol adds to the sum once, because flagged ones cannot be taken again.
            used += n;
        }
    }
    return used == count;
}

// True tells MatchPhrases to flag the words as used. An unknown phrase, a missing score builder or
// a mark that could not be made gives false, which leaves them open to shorter phrases.
bool COcrInterpreter::InsertKeyword(const CString& phrase, const CRect& box, CLocPage& page)
{
    std::uint32_t kind = 0;
    int subtype = 0;
    CString text;
    if (!LookupKeyword(phrase, &kind, &subtype, &text, nullptr))
        return false;
    CPageScoreBuilder* pBuilder = m_pOcr ? m_pOcr->GetScoreBuilder() : nullptr;
    if (!pBuilder)
        return false;
    // Dynamics, octave lines and crescendos go to the staff nearest this height; the other kinds
    // keep the cursor set from the line's anchor.
    const int middle = (box.top + box.bottom) / 2;
    // A mark already located where the words stand counts as the words' insertion; a maker that
    // places nothing does not, so the phrase's words stay free and a shorter phrase among them
    // (the "Coda" of a "D.S. al Coda" with no jump made, say) or the gap pass may still place one.
    switch (kind) {
    case OCR_KEY_DYNAMIC: {
        if (page.OverlapsPedalOrDynamic(box))
            return true;
        // Each letter of a dynamics mark is about as wide as the mark is high: a box more than
        // twice as wide holds more than the word (a hairpin, a line or words read as one).
        int letters = 0;
        for (const char c : std::string(phrase.GetString()))
            letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
        // For "pp" in a box 10 high the limit is 2 * 2 * 10 = 40, so a width of 41 is refused.
        // Brackets do not count as letters, which gives "(p)" the limit of "p".
        if (box.Width() > 2 * std::max(letters, 1) * box.Height())
            return false;
        // Push and pop enclose the move to the nearest staff, so the next phrase of the line still
        // finds the anchor's cursor. The outcome is kept in a variable because the pop has to come
        // before the return.
        pBuilder->PushCursors();
        pBuilder->SetCursorToStaffNearestY(0, middle);
        const bool made = pBuilder->AddDynamic(0, box, subtype) != nullptr;
        pBuilder->PopCursors();
        return made;
    }
    case OCR_KEY_ACCELERANDO: {
        CLongChunkData* pSpanner = pBuilder->AddAccelerando(0, box, subtype);
        // Sets the table's wording, not the words as read: "poco rit" becomes "poco rit.".
        if (pSpanner)
            pSpanner->SetText(text);
        return pSpanner != nullptr;
    }
    case OCR_KEY_OCTAVE: {
        // Tested before the push, so this return leaves no cursor pushed.
        if (page.OverlapsText(box))
            return true;
        pBuilder->PushCursors();
        pBuilder->SetCursorToStaffNearestY(0, middle);
        CAll8ChunkData* pLine = pBuilder->AddOctaveLine(0, box);
        // The octave line gets its subtype after it is made, while the other makers that need one
        // take it as an argument.
        if (pLine && subtype != 0)
            pLine->SetKind(subtype);
        pBuilder->PopCursors();
        return pLine != nullptr;
    }
    case OCR_KEY_CRESCENDO: {
        pBuilder->PushCursors();
        pBuilder->SetCursorToStaffNearestY(0, middle);
        CLongChunkData* pSpanner = pBuilder->AddCrescendo(0, box, subtype);
        // Misread variants share one wording here: "cresc," and "cresc" both show "cresc.".
        if (pSpanner)
            pSpanner->SetText(text);
        pBuilder->PopCursors();
        return pSpanner != nullptr;
    }
    case OCR_KEY_REPEAT:
        return pBuilder->AddJump(0, box, subtype) != nullptr;
    case OCR_KEY_TEMPO:
        return pBuilder->AddTempo(0, box, subtype) != nullptr;
    case OCR_KEY_TRILL:
        // A trill already located in the box counts as this word's mark, so no second one is
        // added.
        if (page.m_mgrTrill.OverlapsItem(box))
            return true;
        return pBuilder->AddTrill(0, box) != nullptr;
    default:
        return false;
    }
}

} // namespace qm
