/*
 * Finishing runs once: the flag is set before the page is asked, and a null or unmasked page is
 * skipped.
 */
#include "recognition/detect/notemarkdetector.h"

#include "recognition/locate/locpage.h"

namespace qm {

CNoteMarkDetector::CNoteMarkDetector(std::int16_t** /*ppWork*/, CLocPage* pPage)
    : m_pPage(pPage)
{
}

void CNoteMarkDetector::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (m_pPage && m_pPage->IsMaskShown())
        m_pPage->StoreMaskImage();
}

} // namespace qm
