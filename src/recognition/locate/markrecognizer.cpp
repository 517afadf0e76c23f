#include "recognition/locate/markrecognizer.h"

#include "recognition/analysis/regionmoments.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/locate/dynamicletters.h"
#include "recognition/locate/locpage.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qm {

CMarkRecognizer::CMarkRecognizer(
    const CRleImage* pImage, const TStaffParamTable* pStaffTable, std::int16_t* pProfile, CLocPage* pPage)
    : m_pImage(pImage)
    , m_tried(pPage, LOCMGR_RUBBISH)
    , m_pStaffTable(pStaffTable)
    , m_pProfile(pProfile)
    , m_pPage(pPage)
{
    Attach();
}

CMarkRecognizer::~CMarkRecognizer()
{
    m_tried.RemoveAll();
}

void CMarkRecognizer::Attach()
{
    if (!m_pPage)
        return;
    for (int k = 0; k < CLocPage::kDynamics; ++k)
        m_apSymbols[k] = &m_pPage->Dynamic(LOCMGR_DYN_PPPP + k);
    m_apSymbols[13] = &m_pPage->m_mgrPedalPed;
    m_apSymbols[14] = &m_pPage->m_mgrPedalStar;
    for (CSymbol* pSymbol : m_apSymbols) {
        pSymbol->SetStaffTable(m_pStaffTable);
        pSymbol->SetProfileBuffer(m_pProfile);
    }
}

void CMarkRecognizer::SetFeatures(const int* pFeatures, int nBlack)
{
    std::copy(pFeatures, pFeatures + 6, m_aFeature);
    m_nBlack = nBlack;
}

void CMarkRecognizer::ComputeFeatures(const CRect& rect)
{
    TRegionMoments moments(m_pImage);
    moments.Compute(rect);
    const double values[6] = { moments.Phi1(), moments.Phi2Root(), moments.Phi3Root(), moments.Phi4Root(),
        moments.Phi5Root(), moments.Phi6Root() };
    for (int k = 0; k < 6; ++k)
        m_aFeature[k] = int(values[k] * 1000.0);
    m_nBlack = moments.m_nInk;
}

bool CMarkRecognizer::IsTaken(CRect& rect) const
{
    for (int k = 0; k < CLocPage::kDynamics; ++k) {
        if (m_apSymbols[k] && m_apSymbols[k]->FindTouching(rect))
            return true;
    }
    return (m_apSymbols[14] && m_apSymbols[14]->FindTouching(rect))
        || (m_apSymbols[13] && m_apSymbols[13]->FindTouching(rect));
}

bool CMarkRecognizer::PedalMarksOn() const
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings && pSettings->GetHiddenBool(kPedalMarksSetting);
}

int CMarkRecognizer::Spacing(int n) const
{
    const TStaffTrace* pTrace = m_pStaffTable ? m_pStaffTable->GetStaff(n) : nullptr;
    return pTrace ? (pTrace->nSpacing & 0xFFFF) : 0;
}

bool CMarkRecognizer::ColumnEmpty(int x, const CRect& r) const
{
    if (!m_pImage || x < 0 || x >= m_pImage->GetWidth())
        return true;
    int start = r.top;
    int end = 0;
    return m_pImage->GetRunInColumn(x, start, end) != 0 && start <= r.top && end >= r.bottom;
}

bool CMarkRecognizer::RowEmpty(int y, const CRect& r, bool bIgnoreThin, int sp) const
{
    if (!m_pImage || y < 0 || y >= m_pImage->GetHeight())
        return true;
    int start = r.left;
    int end = 0;
    if (m_pImage->GetRunInRow(start, end, y) != 0) {
        if (end >= r.right)
            return true;
        if (!bIgnoreThin)
            return false;
        start = end;
        m_pImage->GetRunInRow(start, end, y);
    } else if (!bIgnoreThin) {
        return false;
    }
    // A passing stem or line: one thin run, then white to the right edge.
    if (end - std::max(start, r.left) >= 0.2 * sp)
        return false;
    int gap = end;
    int gapEnd = 0;
    m_pImage->GetRunInRow(gap, gapEnd, y);
    return gapEnd >= r.right;
}

bool CMarkRecognizer::FitBox(CRect& r, int nStaff) const
{
    const int sp = Spacing(nStaff);
    if (!m_pImage || !m_pStaffTable || sp <= 0 || m_pStaffTable->StaffCount() <= 0)
        return false;
    const auto tooBig = [&] { return r.Width() > 4 * sp || r.Height() > 4 * sp; };
    const auto lines = [&](int n, int x) {
        TStaffLineSample sample {};
        sample.nX = x;
        InterpolateStaffLines(sample, *m_pStaffTable->GetStaff(n));
        return sample;
    };
    const int cx = (r.left + r.right) / 2;
    const int last = m_pStaffTable->StaffCount() - 1;
    if (r.bottom < TStaffTrace::TopLineY(lines(0, cx)) - 4 * Spacing(0))
        return false;
    if (r.top > TStaffTrace::BottomLineY(lines(last, cx)) + 4 * Spacing(last))
        return false;

    while (ColumnEmpty(r.left, r)) {
        if (++r.left >= r.right)
            return false;
    }
    const auto growRight = [&] {
        while (!ColumnEmpty(r.right, r)) {
            ++r.right;
            if (tooBig())
                return false;
        }
        return true;
    };
    const auto growUp = [&] {
        while (!RowEmpty(r.top - 1, r, true, sp)) {
            --r.top;
            if (tooBig())
                return false;
        }
        return true;
    };
    if (!growRight())
        return false;
    while (!ColumnEmpty(r.left - 1, r)) {
        --r.left;
        if (tooBig())
            return false;
    }
    while (!RowEmpty(r.bottom, r, false, sp)) {
        ++r.bottom;
        if (tooBig())
            return false;
    }
    if (!growUp())
        return false;

    const int bottomLine = TStaffTrace::BottomLineY(lines(std::min(nStaff, last), (r.left + r.right) / 2));
    if (r.top < bottomLine && r.bottom > bottomLine)
        return false;

    int lastEmpty = -1;
    for (int i = 0; i < r.Height() / 2; ++i) {
        if (RowEmpty(r.top + i, r, false, sp))
            lastEmpty = i;
    }
    if (lastEmpty > 0)
        r.top += lastEmpty;
    while (r.top < r.bottom - 1 && RowEmpty(r.top, r, false, sp))
        ++r.top;
    while (r.bottom - 1 > r.top && RowEmpty(r.bottom - 1, r, false, sp))
        --r.bottom;

    if (!growRight())
        return false;
    while (ColumnEmpty(r.right - 1, r)) {
        if (--r.right <= r.left)
            return false;
    }
    if (!growUp())
        return false;
    return r.Height() >= sp;
}

bool CMarkRecognizer::RecognizeCandidate(const CRect& given, int nStaff)
{
    CRect b = given;
    for (int i = 0; i < m_tried.GetCount(); ++i) {
        const TLocMgrData& item = m_tried.GetAt(i);
        if (item.nStaff == nStaff && item.rect.left <= b.left && item.rect.top <= b.top
            && item.rect.right >= b.right && item.rect.bottom >= b.bottom)
            return false;
    }
    if (IsTaken(b))
        return false;
    CRect f = b;
    if (!FitBox(f, nStaff)) {
        m_tried.AddIfFree(nStaff, f);
        return false;
    }
    if (IsTaken(f))
        return false;
    m_tried.AddIfFree(nStaff, f);
    ComputeFeatures(f);

    const bool pedals = PedalMarksOn();
    int best = m_nLimit;
    int winner = -1;
    const int pIndex = LOCMGR_DYN_P - LOCMGR_DYN_PPPP;
    for (int k = 0; k < kSymbols; ++k) {
        if (k >= 13 && !pedals)
            break;
        const int r = m_apSymbols[k]->Recognize(f, nStaff, this);
        if (r >= 0 && r < best) {
            best = r;
            winner = k;
        }
        if (k != pIndex || winner != pIndex)
            continue;
        // A lone p may be the right letter of pp, mp or fp whose left letter was cut off.
        CRect wide = f;
        wide.left -= f.Width();
        FitBox(wide, nStaff);
        CMarkRecognizer widened(m_pImage, m_pStaffTable, m_pProfile, m_pPage);
        widened.ComputeFeatures(wide);
        int wideBest = kLimit;
        CSymbol* pWide = nullptr;
        for (int kind : { LOCMGR_DYN_PP, LOCMGR_DYN_MP, LOCMGR_DYN_FP }) {
            CSymbol* pSymbol = m_apSymbols[kind - LOCMGR_DYN_PPPP];
            const int r2 = pSymbol->Recognize(wide, nStaff, &widened);
            if (r2 >= 0 && r2 < wideBest) {
                wideBest = r2;
                pWide = pSymbol;
            }
        }
        if (pWide) {
            pWide->AddIfFree(nStaff, wide);
            return true;
        }
    }
    if (winner < 0)
        return false;
    if (winner >= 13) {
        prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
        if (!pNets)
            return false;
        const int w = f.Width();
        const int h = f.Height();
        const int s = std::max(w, h);
        prodigy::TRect square;
        square.x = f.left + (w - s) / 2 - s / 8;
        square.y = f.top + (h - s) / 2 - s / 8;
        square.width = square.height = s + 2 * (s / 8);
        const int code = pNets->ClassifyPedal(square).code;
        if (!(code == prodigy::kCodePedal && winner == 13)
            && !(code == prodigy::kCodePedalRelease && winner == 14))
            return false;
    }
    m_apSymbols[winner]->AddIfFree(nStaff, f);
    return true;
}

void ReadDynamicsWords(CLocPage& page)
{
    const CRleImage* pImage = page.GetRleImage();
    const TStaffParamTable* pStaffs = page.GetStaffParams();
    if (!pImage || !pStaffs)
        return;
    const int staves = pStaffs->StaffCount();
    const auto taken = [&page](CRect box) {
        for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ; ++kind) {
            if (page.Dynamic(kind).FindTouching(box))
                return true;
        }
        return page.m_mgrPedalPed.FindTouching(box) || page.m_mgrPedalStar.FindTouching(box);
    };
    // The shape recognisers read the m and p inside words of text, as of "sempre", as markings.
    for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ && staves > 0; ++kind) {
        CDynamicSymbol& marks = page.Dynamic(kind);
        for (int i = marks.GetCount() - 1; i >= 0; --i) {
            const CRect box = marks.GetAt(i).rect;
            const int n = std::clamp(marks.GetAt(i).nStaff, 0, staves - 1);
            const int sp = pStaffs->GetStaff(n)->nSpacing & 0xFFFF;
            if (sp > 0
                && StandsInTextWord(
                    CutInkMask(*pImage,
                        CRect(box.left - 2 * sp, box.top - sp / 2, box.right + 2 * sp, box.bottom + sp / 2)),
                    box, sp))
                marks.RemoveAt(i);
        }
    }
    // A lone f is the one marking the shape recognisers take without a letter test, and a quarter
    // rest has its outline and moments: an f the letter reader does not read as one is none.
    if (staves > 0) {
        CDynamicSymbol& fortes = page.Dynamic(LOCMGR_DYN_F);
        for (int i = fortes.GetCount() - 1; i >= 0; --i) {
            const int n = std::clamp(fortes.GetAt(i).nStaff, 0, staves - 1);
            const int sp = pStaffs->GetStaff(n)->nSpacing & 0xFFFF;
            if (sp > 0 && ClassifyLargestLetter(CutInkMask(*pImage, fortes.GetAt(i).rect), sp) != 'f')
                fortes.RemoveAt(i);
        }
    }
    std::vector<std::pair<int, TDynamicWord>> words;
    const auto topLine = [pStaffs](int n) {
        const TStaffTrace& t = *pStaffs->GetStaff(n);
        return std::min(TStaffTrace::TopLineY(t.aSample[0]), TStaffTrace::TopLineY(t.LastSample()));
    };
    const auto bottomLine = [pStaffs](int n) {
        const TStaffTrace& t = *pStaffs->GetStaff(n);
        return std::max(TStaffTrace::BottomLineY(t.aSample[0]), TStaffTrace::BottomLineY(t.LastSample()));
    };
    // The gaps between the staves, and above the first and under the last: a word belongs to the
    // staff whose lines are nearer. Under the page's last staff a word stands as low as notes on
    // ledger lines and their beams push it, an f's foot reaching further still; over the first
    // one as high as the notes, tuplet brackets and tempo words under it push it.
    for (int n = -1; n < staves; ++n) {
        const int a = std::max(n, 0);
        const int b = std::min(n + 1, staves - 1);
        const TStaffTrace& trace = *pStaffs->GetStaff(a);
        const int sp = trace.nSpacing & 0xFFFF;
        if (sp <= 0)
            continue;
        const int top = n < 0 ? std::max(0, topLine(0) - 12 * sp) : bottomLine(n) + 1;
        const int bottom = n < 0 ? topLine(0) : n + 1 < staves ? topLine(n + 1) : bottomLine(n) + 1 + 12 * sp;
        if (bottom - top < sp)
            continue;
        const TStaffTrace& other = *pStaffs->GetStaff(b);
        const int left = std::min(trace.aSample[0].nX, other.aSample[0].nX) - sp;
        const int right = std::max(trace.LastSample().nX, other.LastSample().nX) + sp;
        for (TDynamicWord& word :
            ReadDynamicWords(CutInkMask(*pImage, CRect(left, top, right, bottom)), sp)) {
            const int middle = (word.box.top + word.box.bottom) / 2;
            const int staff = n < 0                                                  ? 0
                : n + 1 < staves && topLine(n + 1) - middle < middle - bottomLine(n) ? n + 1
                                                                                     : n;
            words.emplace_back(staff, std::move(word));
        }
    }
    // A lone p or f is also the shape of many a flag, hook or letter of text: it is kept only at
    // the height the page's own words of two or three letters give that letter. Only words whose
    // other letters stand within the letter's own height give it: the p of fp hangs below the f
    // and the f rises above the p, so an fp is taller than either letter alone.
    const auto heightOf = [&words](char letter) {
        const char* const others = letter == 'f' ? "fmx" : "pm";
        std::vector<int> heights;
        for (const auto& [n, word] : words) {
            if (word.letters.size() > 1 && word.letters.find(letter) != std::string::npos
                && word.letters.find_first_not_of(others) == std::string::npos)
                heights.push_back(word.box.Height());
        }
        if (heights.empty())
            return 0;
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        return heights[heights.size() / 2];
    };
    const int fHeight = heightOf('f');
    const int pHeight = heightOf('p');
    // Without such a word on the page, the letter's height against the staff space. A p alone
    // is taken only as tall as a hand-drawn font's, over two spaces: an eighth rest's hook or a
    // bar number's italic digit has a smaller p's bowl and tail, and the shape recognisers have
    // judged the p of the other fonts; a half note on its stem is taller. An f stands over two
    // spaces and under three.
    const auto lonePlausible = [&](const TDynamicWord& word, int n) {
        const int expected = word.letters == "f" ? fHeight : pHeight;
        const int h = word.box.Height();
        if (expected > 0)
            return std::abs(h - expected) <= 0.12 * expected;
        const int sp = pStaffs->GetStaff(n)->nSpacing & 0xFFFF;
        return word.letters == "f" ? h >= 2.1 * sp && h <= 2.9 * sp : h >= 2.2 * sp && h <= 2.9 * sp;
    };
    for (const auto& [n, word] : words) {
        if (word.letters.size() == 1 && !lonePlausible(word, n))
            continue;
        // An sfz whose small letters stand below an f's top at both ends of the word is read as
        // surely as a word with bowls or legs.
        const bool sfz = word.letters == "xfx" && EndsBelowTheTallLetters(CutInkMask(*pImage, word.box));
        if (word.letters.size() > 1 && (word.letters.find('x') == std::string::npos || sfz)
            && !page.Dynamic(word.nKind).Matches(word.box)) {
            // A word of two letters with bowls, legs or a crossbar read whole outweighs a shape
            // recogniser's answer of another marking on part of it. An sfz outweighs only an f or
            // ff, the shapes its f between two small letters takes: a p joined to an f can read
            // as small letters beside it.
            for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ; ++kind) {
                if (sfz && kind != LOCMGR_DYN_F && kind != LOCMGR_DYN_FF)
                    continue;
                CDynamicSymbol& other = page.Dynamic(kind);
                for (int i = other.FindMeeting(word.box); i >= 0; i = other.FindMeeting(word.box))
                    other.RemoveAt(i);
            }
        }
        if (taken(word.box))
            continue;
        page.Dynamic(word.nKind).AddIfFree(n, word.box);
    }
}

} // namespace qm
