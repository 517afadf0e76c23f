// Feeds arbitrary bytes to the BMP reader, as stored and reduced to 1 bit; what loads is written
// back and must read again to the same size.
#include "imaging/bmpfile.h"
#include "imaging/imagestream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    for (int bilevel : { 0, 1 }) {
        qm::CImgMemoryStream in(pData, nSize);
        int kind = 0;
        qm::TImage* pImage = qm::LoadBmpImageFromStream(in, &kind, bilevel);
        if (!pImage)
            continue;
        qm::CImgMemoryStream out;
        if (qm::SaveBmpToStream(out, pImage) != qm::IMG_OK)
            std::abort();
        qm::CImgMemoryStream again(out.Data(), std::size_t(out.Size()));
        qm::TImage* pAgain = qm::LoadBmpImageFromStream(again, &kind, 0);
        if (!pAgain || qm::ImgGetWidth(pAgain) != qm::ImgGetWidth(pImage)
            || qm::ImgGetHeight(pAgain) != qm::ImgGetHeight(pImage))
            std::abort();
        qm::ImgFree(pAgain);
        qm::ImgFree(pImage);
    }
    return 0;
}
