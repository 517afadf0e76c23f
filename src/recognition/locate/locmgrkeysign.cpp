#include "recognition/locate/locmgrkeysign.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/flatsignature.h"
#include "recognition/detect/keysignature.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/naturalsignature.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/detect/sharpsignature.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

std::unique_ptr<TLocKeySignItem> NewKeySignItem(int nStaff, int nFlat)
{
    auto pItem = std::make_unique<TLocKeySignItem>();
    pItem->nStaff = nStaff;
    pItem->nFlat = nFlat;
    pItem->rect.SetRectEmpty();
    return pItem;
}

bool KeySignRectsOverlap(const CRect& a, const CRect& b)
{
    return std::min(a.right, b.right) > std::max(a.left, b.left)
        && std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
}

// The recogniser's records, each group in order.
void KeySignRecognise(KeySignatureRecognizer& recognizer, std::vector<TLocKeySign>& group)
{
    std::vector<TLocKeySign> block(kKeySignBlockSize);
    const int n = recognizer.RecognizeAll(block.data());
    for (int i = 0; i < n && int(group.size()) < kKeySignBlockSize; ++i)
        group.push_back(block[std::size_t(i)]);
}

} // namespace

void TLocKeySignItem::AddBox(const CRect& box, bool bNatural)
{
    int& count = bNatural ? nNaturals : nCount;
    if (count >= kMaxBoxes)
        return;
    if (BoxCount() == 0)
        rect = box;
    else
        rect.UnionRect(&rect, &box);
    (bNatural ? aNaturals : aBoxes)[count++] = box;
}

bool TLocKeySignItem::AccidentalsAreTheNaturals() const
{
    // A natural's two strokes read as a sharp's; a flat is not mistaken for a natural that way.
    if (nFlat || nCount == 0 || nCount != nNaturals)
        return false;
    return std::all_of(aBoxes, aBoxes + nCount, [&](const CRect& box) {
        return std::any_of(aNaturals, aNaturals + nNaturals, [&](const CRect& natural) {
            const int overlap = std::min(box.right, natural.right) - std::max(box.left, natural.left);
            return 2 * overlap > std::min(box.Width(), natural.Width()) && KeySignRectsOverlap(box, natural);
        });
    });
}

void CLocMgrKeySign::AddFromTracing(
    int nStaff, int nFlat, int nCount, const TShortRect* pBoxes, const CRect* pNaturals)
{
    auto pItem = NewKeySignItem(nStaff, nFlat);
    const int n = pBoxes ? std::min(nCount, int(TLocKeySignItem::kMaxBoxes)) : 0;
    for (int k = 0; k < n; ++k)
        pItem->AddBox(CRect(pBoxes[k].left, pBoxes[k].top, pBoxes[k].right, pBoxes[k].bottom), false);
    if (pNaturals)
        pItem->AddBox(*pNaturals, true);
    Append(std::move(pItem));
}

void CLocMgrKeySign::Locate()
{
    CLocPage* pPage = GetPage();
    std::vector<std::vector<TLocKeySign>> groups(6);
    // The recognisers share one reader, so each stave's band is read from the image once.
    CKeySignatureInk ink(pPage ? pPage->GetRleImage() : nullptr, true);
    {
        TrebleSharpSignatureRecognizer recognizer(pPage, &ink);
        KeySignRecognise(recognizer, groups[0]);
    }
    {
        TrebleFlatSignatureRecognizer recognizer(pPage, &ink);
        KeySignRecognise(recognizer, groups[1]);
    }
    {
        BassSharpSignatureRecognizer recognizer(pPage, &ink);
        KeySignRecognise(recognizer, groups[2]);
    }
    for (int mode : { 1, 2, 3, 5 }) {
        FlatSignatureRecognizer recognizer(pPage, mode, &ink);
        KeySignRecognise(recognizer, groups[3]);
    }
    {
        CClefSharpSignatureRecognizer recognizer(pPage, &ink);
        KeySignRecognise(recognizer, groups[4]);
    }
    {
        NaturalSignatureRecognizer recognizer(pPage, &ink);
        KeySignRecognise(recognizer, groups[5]);
    }
    MergeRecognised(groups);
}

void CLocMgrKeySign::MergeRecognised(std::vector<std::vector<TLocKeySign>>& groups)
{
    RemoveDuplicateRecords(groups);
    for (const std::vector<TLocKeySign>& group : groups) {
        for (const TLocKeySign& record : group) {
            if (record.kind == 2 || record.kind == 3)
                AddNaturals(record);
            else
                AddRecognised(record.stave, record.kind == 1 ? 1 : 0, record.count, record.boxes);
        }
    }
}

void CLocMgrKeySign::RemoveDuplicateRecords(std::vector<std::vector<TLocKeySign>>& groups)
{
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t ri = 0; ri < groups[g].size();) {
            bool removedR = false;
            for (std::size_t g2 = 0; g2 < groups.size() && !removedR; ++g2) {
                for (std::size_t pi = 0; pi < groups[g2].size();) {
                    if (g2 == g && pi == ri) {
                        ++pi;
                        continue;
                    }
                    const TLocKeySign& r = groups[g][ri];
                    const TLocKeySign& p = groups[g2][pi];
                    const TRectXYWH rb = r.GetBounds();
                    const TRectXYWH pb = p.GetBounds();
                    const int narrow = std::min(rb.width, pb.width);
                    if (p.stave != r.stave || narrow <= 0
                        || (long long)HorizontalOverlap(rb, pb) * 1000 / narrow < 150) {
                        ++pi;
                        continue;
                    }
                    if (p.count > r.count || (p.count == r.count && rb.x >= pb.x)) {
                        groups[g].erase(groups[g].begin() + std::ptrdiff_t(ri));
                        removedR = true;
                        break;
                    }
                    groups[g2].erase(groups[g2].begin() + std::ptrdiff_t(pi));
                    if (g2 == g && pi < ri)
                        --ri;
                }
            }
            if (!removedR)
                ++ri;
        }
    }
}

void CLocMgrKeySign::AddRecognised(int nStaff, int nFlat, int nCount, const TRectXYWH* pBoxes)
{
    auto pNew = NewKeySignItem(nStaff, nFlat);
    pNew->nRecognised = 1;
    for (int k = 0; k < nCount; ++k)
        pNew->AddBox(XYWHToCRect(pBoxes[k]), false);
    const int n = pNew->nCount;
    // A key's accidentals side by side take three quarters of a space each or more.
    bool crowded = false;
    if (CLocPage* pPage = GetPage(); pPage && n >= 2) {
        const TStaffLineSample lines = pPage->GetOrCreateStave(nStaff)->LinesAt(pNew->rect.left);
        const int threeSpaces = lines.GetPositionY(6) - lines.GetPositionY(0);
        crowded = 4 * pNew->rect.Width() < threeSpaces * n;
    }
    for (int i = 0; i < GetCount();) {
        const TLocKeySignItem& e = GetItem(i);
        if (e.nStaff != nStaff || !KeySignRectsOverlap(e.rect, pNew->rect)) {
            ++i;
            continue;
        }
        const int m = e.nCount;
        // A traced signature holds against a shorter group of the other kind read within it
        // (its last sharps' bars read as flats), or one too crowded for a key's accidentals
        // side by side (a sharp's bars read as flats one over another): the accidentals are the
        // traced ones.
        if (e.nFlat != nFlat && !e.nRecognised && (n < m || crowded) && pNew->rect.left >= e.rect.left
            && pNew->rect.right <= e.rect.right + e.rect.Width() / std::max(m, 1))
            return;
        // A traced key set before the naturals that cancel the rest of the old key holds against
        // a longer group of its kind running on into those naturals.
        if (e.nFlat == nFlat && !e.nRecognised && e.nNaturals > 0 && n > m
            && KeySignRectsOverlap(pNew->aBoxes[m], e.aNaturals[0]) && e.aNaturals[0].left > e.rect.left)
            return;
        if (e.nFlat == nFlat && m >= n) {
            if (m == n || n < 3)
                return;
            // A longer signature whose gaps run on evenly past the new group's end is the same
            // signature; a wide gap there means the new group stands apart from it.
            int widest = 0;
            for (int j = 0; j + 1 < n; ++j)
                widest = std::max(widest, e.aBoxes[j + 1].left - e.aBoxes[j].right);
            const int after = e.aBoxes[n].left - e.aBoxes[n - 1].right;
            if (2 * widest >= after)
                return;
        }
        RemoveAt(i);
    }
    Append(std::move(pNew));
}

bool CLocMgrKeySign::AddNaturals(const TLocKeySign& record)
{
    const TRectXYWH b = record.GetBounds();
    CLocStave* pStave = GetPage()->GetOrCreateStave(record.stave);
    const TStaffLineSample lines = pStave->LinesAt(b.x + b.width - 1);
    const int d = lines.GetPositionY(6) - lines.GetPositionY(0);
    for (int i = 0; i < GetCount(); ++i) {
        TLocKeySignItem& e = ItemAs<TLocKeySignItem>(i);
        if (e.nStaff != record.stave)
            continue;
        const TRectXYWH box = CRectToXYWH(e.rect);
        const int narrow = std::min(b.width, box.width);
        const bool overlapping = narrow > 0 && (long long)HorizontalOverlap(b, box) * 1000 / narrow > 250;
        // The tracing at a barline reads the key that follows cancelling naturals, and may take a
        // natural for one of its accidentals; the naturals found there join its item, whose count
        // stands, so that nothing else reads them as heads and stems.
        if (overlapping && e.nRecognised)
            return false;
        if (overlapping || (box.x >= b.x && box.x - b.x - b.width + 1 <= d)) {
            for (int k = 0; k < record.count && k < TLocKeySign::kMaxBoxes; ++k)
                e.AddBox(XYWHToCRect(record.boxes[k]), true);
            // A key cancelled to C by naturals alone, each natural read as a sharp by the tracing,
            // is no key of sharps.
            if (overlapping && e.AccidentalsAreTheNaturals())
                e.nCount = 0;
            return true;
        }
    }
    auto pItem = NewKeySignItem(record.stave, 1);
    pItem->nRecognised = 1;
    for (int k = 0; k < record.count && k < TLocKeySign::kMaxBoxes; ++k)
        pItem->AddBox(XYWHToCRect(record.boxes[k]), true);
    Append(std::move(pItem));
    return true;
}

void CLocMgrKeySign::RemoveStemsOnAccidentals()
{
    CLocPage* pPage = GetPage();
    for (int i = 0; i < GetCount(); ++i) {
        const TLocKeySignItem& item = GetItem(i);
        CLocStave* pStave = pPage->GetStave(item.nStaff);
        if (!pStave)
            continue;
        // No stroke of an accidental reaches one and a half spaces out of its signature: a stem
        // that does is a note's, beside an accidental read as a signature.
        const int spacing = pStave->Params().LineSpacing();
        const auto reachesOut = [&](const CRect& stem) {
            return 2 * std::max(item.rect.top - stem.top, stem.bottom - item.rect.bottom) > 3 * spacing;
        };
        for (int k = 0; k < item.BoxCount(); ++k) {
            const CRect& box = k < item.nCount ? item.aBoxes[k] : item.aNaturals[k - item.nCount];
            for (int s = 0; s < pStave->GetStemCount();) {
                const CRect& stem = pStave->GetStem(s).m_stem;
                if (KeySignRectsOverlap(stem, box) && !reachesOut(stem))
                    pPage->RemoveStem(item.nStaff, s);
                else
                    ++s;
            }
        }
    }
}

void CLocMgrKeySign::RemoveStemsNearSignatures()
{
    CLocPage* pPage = GetPage();
    for (int n = 0; n < pPage->GetStaveCount(); ++n) {
        CLocStave* pStave = pPage->GetStave(n);
        const int spacing = pStave->Params().LineSpacing();
        for (int s = 0; s < pStave->GetStemCount(); ++s) {
            const CRect& outer = pStave->GetStem(s).m_overall;
            for (int i = 0; i < GetCount();) {
                const TLocKeySignItem& item = GetItem(i);
                CRect widened = item.rect;
                widened.right += spacing;
                if (item.nRecognised && item.BoxCount() < 3 && KeySignRectsOverlap(widened, outer))
                    RemoveAt(i);
                else
                    ++i;
            }
        }
    }
}

void CLocMgrKeySign::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TLocKeySignItem& item = GetItem(i);
    // The next line's key after the closing barline goes to that line's start: a line in C shows
    // no key of its own, only the naturals here announce it; a key its header shows replaces it.
    const int courtesy = GetPage() ? GetPage()->m_mgrBarline.CourtesyStretchStart(item.nStaff) : -1;
    if (courtesy >= 0 && item.rect.left > courtesy) {
        const int next = item.nStaff + std::max(builder.GetCursorStaffCount(nCursor), 1);
        const CLocStave* pNext = GetPage()->GetStave(next);
        if (pNext && pNext->Params().trace && builder.SetCursorToStaff(nCursor, next)) {
            const int x = pNext->Params().trace->nFirstX;
            builder.AddKeySignature(
                nCursor, CRect(x, item.rect.top, x, item.rect.bottom), item.nFlat ? 32 : 128, item.nCount);
        }
        builder.SetCursorToStaff(nCursor, item.nStaff);
        return;
    }
    CRect rect = item.rect;
    if (item.nNaturals > 0)
        rect.left = item.aNaturals[0].right + 5;
    builder.AddKeySignature(nCursor, rect, item.nFlat ? 32 : 128, item.nCount);
}

void CLocMgrKeySign::AddRectsTo(std::vector<CRect>& mask) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TLocKeySignItem& item = GetItem(i);
        mask.insert(mask.end(), item.aBoxes, item.aBoxes + item.nCount);
        mask.insert(mask.end(), item.aNaturals, item.aNaturals + item.nNaturals);
    }
}

} // namespace qm
