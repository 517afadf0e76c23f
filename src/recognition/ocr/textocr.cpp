#include "recognition/ocr/textocr.h"

namespace qm {

CTextOcr::~CTextOcr() = default;

} // namespace qm
