// The arc list's clean-up after a page run: two arcs of opposite bow sharing an end are the
// halves of a closed shape, and an arc bowing downward above the first stave is a frame or a
// bracket together with the upward arcs under it. Hairpins are left alone.
#include "recognition/detect/curvedetector.h"

#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <cmath>

namespace qm {

namespace {

bool CleanUpIsHairpin(const CArcheInfo& arc)
{
    return arc.nToolId == 16504 || arc.nToolId == 16505;
}

double CleanUpDistance(CPoint p, CPoint q)
{
    return std::hypot(double(p.x - q.x), double(p.y - q.y));
}

} // namespace

void CCurveDetector::CleanUpArcs()
{
    const CLocStave* pFirst = m_pLocPage ? m_pLocPage->GetStave(0) : nullptr;
    const bool bFirstTraced = pFirst && pFirst->Params().trace;
    int i = 0;
    while (i < m_arcs.GetSize()) {
        CArcheInfo* q = m_arcs[i];
        if (CleanUpIsHairpin(*q)) {
            ++i;
            continue;
        }
        const bool bMarked = q->nStaff == 0 && q->bDown && bFirstTraced
            && q->rect.bottom < StaveTopAt(pFirst->Params(), q->rect.left);
        bool bPairRemoved = false;
        for (int j = i + 1; j < m_arcs.GetSize();) {
            CArcheInfo* p = m_arcs[j];
            if (CleanUpIsHairpin(*p) || p->bDown == q->bDown) {
                ++j;
                continue;
            }
            if (bMarked) {
                if (p->rect.bottom < q->rect.bottom && p->rect.left > q->start.x
                    && p->rect.right < q->end.x) {
                    delete p;
                    m_arcs.RemoveAt(j);
                    continue;
                }
            } else if (CleanUpDistance(q->start, p->start) < 10.0 || CleanUpDistance(q->end, p->end) < 10.0) {
                delete p;
                m_arcs.RemoveAt(j);
                delete q;
                m_arcs.RemoveAt(i);
                bPairRemoved = true;
                break;
            }
            ++j;
        }
        if (bPairRemoved)
            continue;
        if (bMarked) {
            delete q;
            m_arcs.RemoveAt(i);
            continue;
        }
        ++i;
    }
}

} // namespace qm
