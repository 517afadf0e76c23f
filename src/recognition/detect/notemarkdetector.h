// The note-mark detector of the stem mark pass: the small signs around stems and heads that the
// free-symbol locator leaves over become marks of their stems. In its least form it marks
// nothing; finishing puts the untouched page back when the page is masked.
#pragma once

#include <cstdint>

namespace qm {

class CLocPage;

class CNoteMarkDetector
{
public:
    // ppWork: the tracing's work buffers (may be null).
    CNoteMarkDetector(std::int16_t** ppWork, CLocPage* pPage);
    CNoteMarkDetector(const CNoteMarkDetector&) = delete;
    CNoteMarkDetector& operator=(const CNoteMarkDetector&) = delete;

    // Ends the detector's work: a masked page gets its untouched bitmap back. Only the first call
    // acts.
    void Finish();
    bool IsFinished() const { return m_bFinished; }

private:
    CLocPage* m_pPage;
    bool m_bFinished = false;
};

} // namespace qm
