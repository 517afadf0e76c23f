// The text recogniser of a page: an engine that reads the words of the page image. Only its
// lifetime and the record of one recognised element are declared here; the engines come with
// text recognition.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

#include <vector>

namespace qm {

// One recognised element: a character, or a word in the word list.
struct TOcrSymbol
{
    CRect Rect;
    // The text read; "*" marks an element that was not read. The own engine writes 8-bit Mac OS
    // Roman text.
    CString Recognized { "*" };
    CString Alternative;
    // -1 not read or rejected, -2 rejected by the class range check, 1 read, 2 a further piece
    // of one glyph, 3 read again from the region image, 4 read with the other pieces removed.
    int Group = -1;
    int Line = 0;
    int sLine = 0;
    int iItalic = 0;
    int countBlack = -1;
    int Umlaut = -1;
    bool bInserted = false;
};

class CRecogPage;

class CTextOcr
{
public:
    CTextOcr() = default;
    virtual ~CTextOcr();
    CTextOcr(const CTextOcr&) = delete;
    CTextOcr& operator=(const CTextOcr&) = delete;

    // Reads the words of a rectangle of the page image into the word list (replacing it); this
    // engine reads nothing.
    virtual void ReadRect(const CRect& rect);
    const std::vector<TOcrSymbol>& GetWords() const { return m_words; }

protected:
    std::vector<TOcrSymbol> m_words;
};

// The page's text engine (nMode 0); null when none can be made. Until the engines are built this is
// one that reads nothing.
CTextOcr* CreateTextOcr(CRecogPage* pOwner, int nMode);

} // namespace qm
