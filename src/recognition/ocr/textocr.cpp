#include "recognition/ocr/textocr.h"

namespace qm {

CTextOcr::~CTextOcr() = default;

void CTextOcr::ReadRect(const CRect& /*rect*/)
{
    m_words.clear();
}

CTextOcr* CreateTextOcr(CRecogPage* /*pOwner*/, int /*nMode*/)
{
    return new CTextOcr;
}

} // namespace qm
