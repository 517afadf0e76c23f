#include "recognition/detect/fingeringfinder.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace qm {
namespace {

// Digits the single-digit net names 1 .. 5.
constexpr int kFingerFirstClass = 18;
constexpr int kFingerLastClass = 22;
constexpr int kFingerReject = 171;
// A word covers a candidate when it holds this much of its area (per mille).
constexpr long long kFingerTextCover = 750;

bool FingeringMeetsHeader(const CLocMgr& mgr, int n, const TRectXYWH& r)
{
    for (int i = 0; i < mgr.GetCount(); ++i) {
        const TLocMgrData& item = mgr.GetAt(i);
        if (item.nStaff == n && r.x < item.rect.right && item.rect.left < r.x + r.width)
            return true;
    }
    return false;
}

} // namespace

bool CFingeringFinder::TestCandidate(const TRectXYWH& r, int n, const TLocStaveParams& params)
{
    if (!m_pPage || !m_pPage->IsRectInPage(r) || n < 0 || n >= m_pPage->GetStaveCount() || !params.trace)
        return false;
    for (const CLocMgr* pMgr : std::initializer_list<const CLocMgr*> {
             &m_pPage->m_mgrClef, &m_pPage->m_mgrKeySign, &m_pPage->m_mgrTimeSign })
        if (FingeringMeetsHeader(*pMgr, n, r))
            return false;
    const int s = params.trace->nSpacing & 0xFFFF;
    const int w = r.width;
    const int h = r.height;
    if (w < (s + 2) / 4 || w > (13 * s + 5) / 10 || h < (3 * s + 2) / 4 || h > (16 * s + 1) / 10 || h < w)
        return false;
    if (IsCoveredByText(r))
        return false;
    const int q = (6 * std::max(w, h) + 2) / 4;
    const TRectXYWH square { (2 * r.x + w - 1) / 2 - q / 2, (2 * r.y + h - 1) / 2 - q / 2, q, q };
    prodigy::Prodigy* pNets = m_pPage->GetNets();
    if (!pNets || !m_pPage->IsRectInPage(square))
        return false;
    const prodigy::SymbolData result
        = pNets->ClassifySingleDigit(prodigy::TRect { square.x, square.y, square.width, square.height });
    if (result.width == 0 || result.height == 0 || result.code == 0 || result.code == kFingerReject
        || result.code < kFingerFirstClass || result.code > kFingerLastClass)
        return false;
    m_hits.push_back(THit { r, result.code - (kFingerFirstClass - 1) });
    return true;
}

bool CFingeringFinder::IsCoveredByText(const TRectXYWH& r) const
{
    const CRecogPage* pOwner = m_pPage ? m_pPage->GetOwner() : nullptr;
    const CTextOcr* pOcr = pOwner ? pOwner->m_pOcr : nullptr;
    if (!pOcr)
        return true;
    const long long area = (long long)r.width * r.height;
    if (area <= 0)
        return false;
    for (const TOcrSymbol& word : pOcr->GetWords()) {
        const char* pOwn = word.Recognized;
        std::string text(pOwn ? pOwn : "");
        // The text is UTF-8: the em dash counts as one hyphen.
        for (std::size_t at = text.find("\xE2\x80\x94"); at != std::string::npos;
             at = text.find("\xE2\x80\x94", at))
            text.replace(at, 3, "-");
        const std::size_t n = text.size();
        if (n < 2 || text[0] == '*' || (text[0] == '~' && n <= 3) || (n <= 3 && (!pOwn || pOwn[0] != '3')))
            continue;
        const CRect& b = word.Rect;
        const long long ow = std::min<long long>(r.x + r.width, b.right) - std::max<long long>(r.x, b.left);
        const long long oh = std::min<long long>(r.y + r.height, b.bottom) - std::max<long long>(r.y, b.top);
        if (ow <= 0 || oh <= 0)
            continue;
        if (ow * oh * 1000 / area >= kFingerTextCover)
            return true;
    }
    return false;
}

} // namespace qm
