// The hand-over of a page's arcs and tuplets to the page's score builder, with the tests that
// decide which tuplets go over. The builder is told the palette mode of the hand-over as its own
// state; the program's palette is never read or written from here.
#include "recognition/detect/curvedetector.h"

#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

constexpr DWORD kCurveTransferMode = 0x10;

// These two ids take the hairpin path in CArcheInfo::TransferToScore and the twin test in
// IsWeakerHairpinTwin; a new hairpin id has to be added in both places.
bool TransferIsHairpin(const CArcheInfo& arc)
{
    return arc.nToolId == 16504 || arc.nToolId == 16505;
}

// The empty test comes first, so a rectangle with two negative sides cannot give a positive area;
// one factor is widened before multiplying, so the product is formed in 64 bits.
long long TransferArea(const CRect& r)
{
    return r.IsRectEmpty() ? 0 : (long long)r.Width() * r.Height();
}

// Sets the builder's hand-over mode for its life and gives back the builder's previous one.
class CCurveTransferMode
{
public:
    // The old mode is read in the initialiser list, before the body sets the new one; the other
    // order would save the hand-over mode itself.
    explicit CCurveTransferMode(CPageScoreBuilder& builder)
        : m_builder(builder)
        , m_nSaved(builder.GetCurveTransferMode())
    {
        builder.SetCurveTransferMode(kCurveTransferMode);
    }
    ~CCurveTransferMode() { m_builder.SetCurveTransferMode(m_nSaved); }
    // A copy would write the saved mode back a second time, perhaps while another hand-over is
    // still running.
    CCurveTransferMode(const CCurveTransferMode&) = delete;
    CCurveTransferMode& operator=(const CCurveTransferMode&) = delete;

private:
    CPageScoreBuilder& m_builder;
    DWORD m_nSaved;
};

} // namespace

// The return value is 1 in every case, so the outcome is read from nTransferred. A hairpin is
// marked as transferred without asking the builder for a result, while for 16414 and 16436 the
// builder's answer decides. With another id only the cursor is moved.
int CArcheInfo::TransferToScore(CPageScoreBuilder& builder, int nCursor, bool bSlurAllowed,
    const std::vector<const CArcheInfo*>& overlapping)
{
    builder.SetCursorToStaff(nCursor, nStaff);
    if (nToolId == 16504 || nToolId == 16505) {
        CRect core = inner;
        builder.AddHairpin(nCursor, core, nToolId == 16504);
        nTransferred = 1;
    } else if (nToolId == 16414 || nToolId == 16436) {
        int nKind = nToolId;
        nTransferred = builder.AddArc(nCursor, *this, bSlurAllowed, nKind, overlapping) ? 1 : 0;
        // A refused arc keeps its id and its zero nTransferred, which is what lets the second pass
        // of the detector offer it again.
        if (nTransferred)
            nToolId = nKind;
    }
    return 1;
}

// Arcs go over in two passes, then the tuplets. The first pass offers each arc with slurs
// forbidden; the second offers what was not taken, with slurs allowed unless ties enclose the arc.
// The second pass depends on the first, which sets nTransferred and may change the ids it looks
// at.
void CCurveDetector::TransferToScore(CPageScoreBuilder& builder, int nCursor)
{
    const CCurveTransferMode mode(builder);
    auto skipped = [&](int i) {
        const CArcheInfo& arc = *m_arcs[i];
        for (int k = 0; k < m_tuplets.GetSize(); ++k)
            if (m_tuplets[k] && m_tuplets[k]->ContainsRect(arc.rect))
                return true;
        // An arc that meets an articulation mark or a rest was traced along that symbol.
        if (m_pLocPage && m_pLocPage->HitsArticulationOrRest(arc.rect))
            return true;
        return IsWeakerHairpinTwin(i);
    };
    // Collects the arcs of the same staff that share at least half of this arc's width; rows are
    // not compared. The share is taken of this arc's width alone, so the relation is one-sided: an
    // arc 40 wide inside one 200 wide lists the long one (1000 per mille), but the long one does
    // not list it (200). The pointers refer to the entries of m_arcs, not to copies.
    auto overlapping = [&](int i) {
        std::vector<const CArcheInfo*> found;
        const CArcheInfo& arc = *m_arcs[i];
        const int width = arc.rect.Width();
        // Also keeps the division by width below from dividing by zero.
        if (width <= 0)
            return found;
        for (int k = 0; k < m_arcs.GetSize(); ++k) {
            const CArcheInfo& other = *m_arcs[k];
            if (k == i || other.nStaff != arc.nStaff)
                continue;
            const int shared = std::min<int>(arc.rect.right, other.rect.right)
                - std::max<int>(arc.rect.left, other.rect.left);
            // The division truncates, so above 499 means half or more: with a width of 40, 20
            // shared columns give 500 and count, 19 give 475 and do not.
            if (shared > 0 && shared * 1000 / width > 499)
                found.push_back(&other);
        }
        return found;
    };
    for (int i = 0; i < m_arcs.GetSize(); ++i)
        if (!skipped(i))
            m_arcs[i]->TransferToScore(builder, nCursor, false, overlapping(i));
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        CArcheInfo& arc = *m_arcs[i];
        if (arc.nTransferred || (m_pLocPage && m_pLocPage->OverlapsLongPedal(arc.rect)))
            continue;
        // Looks for 16414 arcs of the same staff whose columns meet or touch this arc's. For inner
        // rows 50 to 60, one starting at 40 sets bAbove and one ending at 70 sets bBelow, and with
        // both set a slur is not allowed. A single arc from 45 to 65 sets both.
        bool bAbove = false, bBelow = false;
        for (int k = 0; k < m_arcs.GetSize() && !(bAbove && bBelow); ++k) {
            const CArcheInfo& tie = *m_arcs[k];
            if (k == i || tie.nToolId != 16414 || tie.nStaff != arc.nStaff || tie.rect.right < arc.rect.left
                || arc.rect.right < tie.rect.left)
                continue;
            bAbove = bAbove || tie.inner.top < arc.inner.top;
            bBelow = bBelow || arc.inner.bottom < tie.inner.bottom;
        }
        if (!skipped(i))
            arc.TransferToScore(builder, nCursor, !(bAbove && bBelow), overlapping(i));
    }
    // The outer loop fixes the order of hand-over by kind; within a kind the tuplets go over in
    // list order.
    for (const int kind : { int(CTuplet::KIND_BRACKET), int(CTuplet::KIND_BEAM), int(CTuplet::KIND_CURVE) })
        for (int i = 0; i < m_tuplets.GetSize(); ++i) {
            const CTuplet* p = m_tuplets[i];
            if (p && p->GetKind() == kind && IsTupletAccepted(i)
                && !(m_pLocPage && m_pLocPage->OverlapsLongPedal(p->GetRect())))
                p->TransferToScore(builder, nCursor);
        }
}

// Accepts any index: out of range or a null entry gives false, so callers may use m_tuplets[i]
// without a null test once this returned true. Nothing is cached, so the answer can change when
// tuplets are added or removed.
bool CCurveDetector::IsTupletAccepted(int i) const
{
    const CTuplet* p = (i >= 0 && i < m_tuplets.GetSize()) ? m_tuplets[i] : nullptr;
    if (!p || !p->IsComplete() || p->GetKind() == CTuplet::KIND_UNKNOWN)
        return false;
    if (p->GetNumber() == 8 && m_pLocPage && m_pLocPage->OverlapsText(p->GetNumberRect()))
        return false;
    if (HasOverlappingTwin(i))
        return false;
    return !(m_pLocPage && m_pLocPage->OverlapsLongPedal(p->GetRect()));
}

bool CCurveDetector::HasOverlappingTwin(int i) const
{
    const CTuplet* t = (i >= 0 && i < m_tuplets.GetSize()) ? m_tuplets[i] : nullptr;
    if (!t)
        return false;
    const int k = t->GetKind();
    for (int j = 0; j < m_tuplets.GetSize(); ++j) {
        const CTuplet* r = m_tuplets[j];
        if (j == i || !r)
            continue;
        const int rk = r->GetKind();
        // Decides which kinds tuplet i gives way to. A bracket yields only to an earlier bracket,
        // never to another kind, and of two tuplets of the same kind the one with the lower index
        // stays.
        bool counts = false;
        if (k == CTuplet::KIND_BEAM)
            counts = rk != 0 && !(rk == CTuplet::KIND_BEAM && j >= i);
        else if (k == CTuplet::KIND_BRACKET)
            counts = rk == CTuplet::KIND_BRACKET && j < i;
        else
            counts = !(rk == k && j >= i);
        if (!counts || r->GetStave() != t->GetStave() || r->GetSide() != t->GetSide())
            continue;
        // The number boxes are compared only when both tuplets have one; otherwise the whole
        // rectangles are. Boxes that merely touch have no common area and do not count.
        const bool bNumbers = !t->GetNumberRect().IsRectEmpty() && !r->GetNumberRect().IsRectEmpty();
        const CRect& a = bNumbers ? t->GetNumberRect() : t->GetRect();
        const CRect& b = bNumbers ? r->GetNumberRect() : r->GetRect();
        CRect common;
        if (common.IntersectRect(&a, &b))
            return true;
    }
    // Extended past the twins of one stave: a number between two staves may be read over a beam
    // of each, and belongs to the nearer beam (to the earlier tuplet at equal distances).
    if (k != CTuplet::KIND_BEAM || t->GetNumberRect().IsRectEmpty())
        return false;
    const int nOwnGap = t->GetBeamGapToNumber();
    for (int j = 0; j < m_tuplets.GetSize(); ++j) {
        const CTuplet* r = m_tuplets[j];
        if (j == i || !r || r->GetKind() != CTuplet::KIND_BEAM || r->GetStave() == t->GetStave()
            || r->GetNumberRect().IsRectEmpty())
            continue;
        CRect common;
        if (!common.IntersectRect(&t->GetNumberRect(), &r->GetNumberRect()))
            continue;
        const int nOtherGap = r->GetBeamGapToNumber();
        // With gaps of 6 and 9 the tuplet at 9 gives way; at 6 and 6 the one with the higher index
        // does, so exactly one of such a pair loses here.
        if (nOtherGap < nOwnGap || (nOtherGap == nOwnGap && j < i))
            return true;
    }
    return false;
}

// Hides a hairpin behind one of the same id that is no smaller, when their common area is at least
// half of each. Areas 100 and 120 with 60 in common pass, since twice 60 reaches both; with 59 the
// doubled 118 falls short of 120. The index must be valid, as it is not checked here.
bool CCurveDetector::IsWeakerHairpinTwin(int i) const
{
    const CArcheInfo& q = *m_arcs[i];
    if (!TransferIsHairpin(q))
        return false;
    const long long qArea = TransferArea(q.inner);
    for (int k = 0; k < m_arcs.GetSize(); ++k) {
        const CArcheInfo& s = *m_arcs[k];
        if (k == i || s.nToolId != q.nToolId)
            continue;
        CRect common;
        if (!common.IntersectRect(&q.inner, &s.inner))
            continue;
        const long long shared = 2 * TransferArea(common);
        const long long sArea = TransferArea(s.inner);
        if (shared >= qArea && shared >= sArea && sArea >= qArea)
            return true;
    }
    return false;
}

// Returns the first match in list order. The tuplet still belongs to the list, and
// RemoveBeamTupletAt may delete it.
CTuplet* CCurveDetector::FindTupletCovering(const CRect& rect) const
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i)
        if (IsTupletAccepted(i) && m_tuplets[i]->NumberCovers(rect))
            return m_tuplets[i];
    return nullptr;
}

// Entries are tried in list order and the first that overlaps or merges ends the search: an
// overlap drops the new tuplet, a merge turns the entry into a bracket with the merged number.
// Otherwise a copy is appended, so the caller keeps its own object.
void CCurveDetector::AddTuplet(const CTuplet& tuplet)
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        CTuplet* p = m_tuplets[i];
        if (!p)
            continue;
        if (p->Intersects(tuplet.GetRect()))
            return;
        int nNumber = 0;
        CRect numberRect;
        if (p->MergeWith(tuplet, m_params, nNumber, numberRect)) {
            p->SetNumber(nNumber);
            p->SetNumberRect(numberRect);
            p->SetKind(CTuplet::KIND_BRACKET);
            return;
        }
    }
    auto* pCopy = new CTuplet(m_pImage, m_pLocPage);
    pCopy->Assign(tuplet);
    AppendTuplet(pCopy);
}

// Removes one tuplet at most and returns at once, because RemoveAt shifts the indices. Tuplets
// that gave way to the removed one may be accepted from then on.
void CCurveDetector::RemoveBeamTupletAt(const CRect& rect)
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        CTuplet* p = m_tuplets[i];
        if (IsTupletAccepted(i) && p->NumberCovers(rect) && p->GetKind() == CTuplet::KIND_BEAM) {
            delete p;
            m_tuplets.RemoveAt(i);
            return;
        }
    }
}

} // namespace qm
