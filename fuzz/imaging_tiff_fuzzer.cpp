// Feeds arbitrary bytes to the TIFF reader: every directory as stored, and reduced to 1 bit.
#include "imaging/imagestream.h"
#include "imaging/tifffile.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    for (int bilevel : { 0, 1 }) {
        qm::TTiffFile* pFile = qm::OpenTiffReadStream(std::make_unique<qm::CImgMemoryStream>(pData, nSize));
        if (!pFile)
            return 0;
        qm::TImageList* pList = bilevel ? qm::ReadTiffPagesBilevel(pFile, 0) : qm::ReadTiffPages(pFile);
        qm::ImgListFree(pList);
        qm::CloseTiff(pFile);
    }
    return 0;
}
