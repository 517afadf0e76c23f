#include "recognition/ocr/qmpix.h"

#include "imaging/imagelib.h"

namespace qm {

QMPix::~QMPix()
{
    Free();
}

void QMPix::Free()
{
    ImgFree(m_pImage);
    m_pImage = nullptr;
}

bool QMPix::SetFromImage(const TImage* pImage)
{
    Free();
    if (!pImage || !ImgGetHeader(pImage))
        return false;
    TImage* pCopy = ImgNew();
    if (!pCopy || ImgCopy(pCopy, pImage) != IMG_OK) {
        ImgFree(pCopy);
        return false;
    }
    m_pImage = pCopy;
    return true;
}

} // namespace qm
