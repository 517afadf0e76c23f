// The text recogniser of a page: an engine that reads the words of the page image. Only its
// lifetime is declared here; the engines come with text recognition.
#pragma once

namespace qm {

class CTextOcr
{
public:
    CTextOcr() = default;
    virtual ~CTextOcr();
    CTextOcr(const CTextOcr&) = delete;
    CTextOcr& operator=(const CTextOcr&) = delete;
};

} // namespace qm
