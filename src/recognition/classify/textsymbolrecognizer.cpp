/*
 * Reads the characters of a text rectangle by classifying the box of each dark object inside it
 * and then repairing what the boxes got wrong. Run sorts confident letters and digits into text
 * lines, lets the remaining symbols join a line they lie near, and appends the result to the
 * output list. Post-processing then fuses broken characters and builds marks made of several
 * pieces, and specks go last. The output list may already hold symbols, so the steps after
 * appending work from a start index and leave earlier entries alone. Merging relies on the list
 * being sorted by x first.
 */
#include "recognition/classify/textsymbolrecognizer.h"

#include <algorithm>

namespace qm {
namespace prodigy {

namespace {

// The largest std::size_t, which cannot be an index into the list.
constexpr std::size_t kNone = std::size_t(-1);

TRect UnionRect(const TRect& a, const TRect& b)
{
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Box a lies inside box b.
bool Contains(const ComplexSymbolData& outer, const ComplexSymbolData& inner)
{
    // The outer box comes first. Equal edges count as inside, so two identical boxes contain each
    // other.
    return outer.x <= inner.x && inner.x + inner.width <= outer.x + outer.width && outer.y <= inner.y
        && inner.y + inner.height <= outer.y + outer.height;
}

bool IsOneOf(int nCode, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), nCode) != codes.end();
}

// Apostrophe, comma, full stop, grave accent: marks small enough to be dots.
bool IsDotLikeCode(int nCode)
{
    return IsOneOf(nCode, { 8, 13, 15, 65 });
}

// A piece that ends above S or starts below it, within S's height.
bool LiesOnTopOrBelow(const ComplexSymbolData& s, const ComplexSymbolData& t)
{
    // Both bottoms are last rows, not edges. With S on rows 10 to 19, a piece ending on row 1 is
    // near enough (9 < 10) and one ending on row 0 is not; pieces sharing a row with S are
    // refused.
    const int sBottom = s.y + s.height - 1;
    const int tBottom = t.y + t.height - 1;
    if (tBottom < s.y)
        return s.y - tBottom < s.height;
    if (t.y > sBottom)
        return t.y - sBottom < s.height;
    return false;
}

// The union u of a left part a and a right part b that one of the fixed pairs reads.
bool IsKnownPairUnion(int u, float su, int a, float sa, int b, float sb)
{
    // Each union code has its own minimum score, next to the codes its two parts must have read
    // as.
    switch (u) {
    case 3:
        return su > 0.91f && a == 13 && b == 13;
    case 48:
        return su > 0.87f && (a == 9 || a == 45) && b == 10;
    case 69:
        return su > 0.79f && a == 9 && b == 94;
    case 70:
        return su > 0.25f && (a == 36 || a == 9) && (b == 31 || b == 34);
    case 73:
        return su > 0.63f && IsOneOf(a, { 94, 77, 42 }) && (b == 77 || b == 85);
    case 78:
        return su > 0.92f && a == 79 && (b == 18 || b == 77);
    case 79:
        // A part that scored below 0.01 counts as unread and passes here whatever its code.
        return su > 0.68f && (sa < 0.01f || IsOneOf(a, { 77, 42, 83 })) && (sb < 0.01f || b == 77 || b == 18);
    case 85:
        return su > 0.48f && a == 93 && b == 15;
    case 86:
        return su > 0.21f && (a == 77 || a == 42) && b == 77;
    case 88:
        if (su > 0.93f && (a == 16 || a == 46) && b == 83)
            return true;
        // Otherwise the pair is tried as a "D".
        return su > 0.91f && IsOneOf(a, { 77, 42, 18 }) && b == 10;
    case 37:
        return su > 0.91f && IsOneOf(a, { 77, 42, 18 }) && b == 10;
    case 90:
        return su > 0.59f && a == 61 && b == 13;
    default:
        return false;
    }
}

} // namespace

// ---- Text lines ----

void TTextGroup::Start(const SharedComplexSymbol& symbol)
{
    const int T = symbol->y;
    const int B = symbol->y + symbol->height;
    const bool bTall = IsTallCharacterCode(symbol->Code());
    const bool bDescender = HasDescenderCode(symbol->Code());
    // One symbol has to yield all four lines, so those its box does not touch are extrapolated
    // from its height. The branches agree with each other: boxes 0 to 30, 0 to 20, 10 to 20 and 10
    // to 30, in branch order, all give 0, 10, 20 and 30 for top, x-height, baseline and bottom.
    if (bTall && bDescender) {
        // "j": the x-height a third of the way down.
        topLine = T;
        xHeightLine = T + (B - T) / 3;
        baseline = 2 * xHeightLine - T;
        bottomLine = B;
    } else if (bTall) {
        topLine = T;
        xHeightLine = (T + B) / 2;
        baseline = B;
        bottomLine = 2 * B - (T + B) / 2;
    } else if (!bDescender) {
        topLine = 2 * T - B;
        xHeightLine = T;
        baseline = B;
        bottomLine = 2 * B - T;
    } else {
        topLine = 2 * T - (T + B) / 2;
        xHeightLine = T;
        baseline = (T + B) / 2;
        bottomLine = B;
    }
    left = symbol->x;
    right = symbol->x + symbol->width;
    maxWidth = symbol->width;
    symbols.assign(1, symbol);
}

bool TTextGroup::TryAdd(const SharedComplexSymbol& symbol)
{
    const int T = symbol->y;
    const int B = symbol->y + symbol->height;
    const bool bTall = IsTallCharacterCode(symbol->Code());
    const bool bDescender = HasDescenderCode(symbol->Code());
    // With lines at 0, 10, 20 and 30, a tall symbol must start above 10 and a short one between 0
    // and 20; a symbol without descender must end between 10 and 30, one with a descender below
    // 20. A refused symbol leaves the group unchanged, so Run can offer it to the next one.
    const bool bTopFits = bTall ? T < xHeightLine : (T > topLine && T < baseline);
    const bool bBottomFits = bDescender ? B > baseline : (xHeightLine < B && B < bottomLine);
    if (!bTopFits || !bBottomFits)
        return false;
    InsertByX(symbol);
    // The two inner lines move halfway towards each new symbol, so they follow a line that drifts
    // up or down: an x-height line at 10 and a top at 12 give 11. The outer lines only ever widen.
    if (!bTall)
        xHeightLine = (xHeightLine + T) / 2;
    else
        topLine = std::min(topLine, T);
    if (!bDescender)
        baseline = (baseline + B) / 2;
    else
        bottomLine = std::max(bottomLine, B);
    left = std::min(left, symbol->x);
    right = std::max(right, symbol->x + symbol->width);
    maxWidth = std::max(maxWidth, int(symbol->width));
    return true;
}

void TTextGroup::InsertByX(const SharedComplexSymbol& symbol)
{
    // Inserting before the first symbol with a greater x keeps the group sorted, and symbols with
    // equal x stay in the order they came.
    const auto pos = std::find_if(
        symbols.begin(), symbols.end(), [&](const SharedComplexSymbol& s) { return s->x > symbol->x; });
    symbols.insert(pos, symbol);
}

bool TTextGroup::IsEnclosed(std::size_t index) const
{
    const ComplexSymbolData& s = *symbols[index];
    const auto overlaps = [&s](const ComplexSymbolData& n) {
        // The gap between the two column ranges is negative when they share a column; boxes that
        // merely touch have gap 0 and do not overlap.
        const int gap = n.x >= s.x ? n.x - (s.x + s.width) : s.x - (n.x + n.width);
        return gap < 0;
    };
    // The search goes outwards from the symbol, first left and then right, and each direction ends
    // at the first neighbour that shares no column with it.
    for (std::size_t k = index; k-- > 0;) {
        if (!overlaps(*symbols[k]))
            break;
        if (Contains(*symbols[k], s))
            return true;
    }
    for (std::size_t k = index + 1; k < symbols.size(); ++k) {
        if (!overlaps(*symbols[k]))
            break;
        if (Contains(*symbols[k], s))
            return true;
    }
    return false;
}

void TTextGroup::RemoveEnclosedMarks()
{
    // All decisions are taken before anything moves, because IsEnclosed looks at neighbours by
    // index in the full list.
    std::vector<bool> remove(symbols.size(), false);
    for (std::size_t k = 0; k < symbols.size(); ++k)
        remove[k] = !IsAlphanumericCode(symbols[k]->Code()) && IsEnclosed(k);
    // Compacts in place: kept never passes k, so no entry is overwritten before it has been read.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        if (!remove[k])
            symbols[kept++] = symbols[k];
    }
    symbols.resize(kept);
}

// ---- Recogniser ----

TextSymbolRecognizer::TextSymbolRecognizer(SharedImage image, const TRect& rect, LearnedNet& net,
    const std::vector<SharedVerObject>& objects, std::vector<SharedComplexSymbol>& output, int nCandidates,
    void* pContext)
    : RecogTask(std::move(image), pContext)
    , m_rect(rect)
    , m_net(net)
    , m_line(InsideBoxes(rect, objects))
    , m_objects(objects)
    , m_output(output)
    , m_nCandidates(nCandidates > 0 ? nCandidates : 1)
{
}

SharedComplexSymbol TextSymbolRecognizer::ClassifyBox(const TRect& rect)
{
    // Fused boxes come through here as well as single objects. They are measured against the same
    // line, which the constructor took from the object boxes, so the extra inputs of a union and
    // of its parts are comparable.
    auto symbol = std::make_shared<ComplexSymbolData>(rect, m_nCandidates);
    const TTextLineInputs line = m_line.InputsFor(rect);
    m_net.ClassifyAll(GetImage(), *symbol, line.data());
    return symbol;
}

std::vector<TRect> TextSymbolRecognizer::InsideBoxes(
    const TRect& rect, const std::vector<SharedVerObject>& objects)
{
    std::vector<TRect> boxes;
    for (const SharedVerObject& object : objects) {
        const TRect box = object->GetBoundingRect();
        // All four tests are strict, so an object touching the rectangle's border is left out. For
        // x = 10 and width 100, a box must start at 11 or later and its right edge may be 109 at
        // most.
        if (box.x > rect.x && box.y > rect.y && box.x + box.width < rect.x + rect.width
            && box.y + box.height < rect.y + rect.height)
            boxes.push_back(box);
    }
    return boxes;
}

std::vector<SharedComplexSymbol> TextSymbolRecognizer::CollectSymbols()
{
    std::vector<SharedComplexSymbol> symbols;
    for (const TRect& box : InsideBoxes(m_rect, m_objects))
        symbols.push_back(ClassifyBox(box));
    return symbols;
}

bool TextSymbolRecognizer::Run()
{
    std::vector<SharedComplexSymbol> symbols = CollectSymbols();

    std::vector<TTextGroup> groups;
    std::vector<SharedComplexSymbol> rest;
    for (const SharedComplexSymbol& s : symbols) {
        // Only letters and digits read with confidence may open a line or shift its measures; the
        // others wait until the lines stand.
        if (!(s->Score() > 0.95f && IsAlphanumericCode(s->Code()))) {
            rest.push_back(s);
            continue;
        }
        bool bTaken = false;
        // The first group that accepts the symbol keeps it, so the order in which groups were
        // opened decides between two that would fit.
        for (TTextGroup& group : groups) {
            if (group.TryAdd(s)) {
                bTaken = true;
                break;
            }
        }
        if (!bTaken) {
            groups.emplace_back();
            groups.back().Start(s);
        }
    }

    for (const SharedComplexSymbol& r : rest) {
        for (TTextGroup& g : groups) {
            // A waiting symbol joins the first line whose rows it overlaps and whose ends it comes
            // within one maximum character width of. It leaves the four lines as they are but
            // extends left and right, so the next mark can attach further out.
            if (r->x - g.maxWidth < g.right && g.left < r->x + r->width + g.maxWidth && r->y < g.bottomLine
                && g.topLine < r->y + r->height) {
                g.InsertByX(r);
                g.left = std::min(g.left, int(r->x));
                g.right = std::max(g.right, r->x + r->width);
                break;
            }
        }
    }

    // The list is rebuilt from the groups alone: a symbol that joined no line is dropped here, and
    // with no confident letter or digit at all nothing is output.
    symbols.clear();
    for (TTextGroup& g : groups) {
        g.RemoveEnclosedMarks();
        symbols.insert(symbols.end(), g.symbols.begin(), g.symbols.end());
    }

    // Entries before this index were in the list already and must not be merged, sorted or
    // removed.
    const std::size_t start = m_output.size();
    m_output.insert(m_output.end(), symbols.begin(), symbols.end());
    PostProcess(start);

    // Specks, unless they read as a mark that small.
    const auto speck = [](const SharedComplexSymbol& s) {
        return s->width < 5 && s->height < 5 && !IsDotLikeCode(s->Code());
    };
    // This comes after post-processing, so that small pieces could first become part of a larger
    // character or mark. A leftover of 4 × 4 goes, one of 5 × 4 stays.
    m_output.erase(
        std::remove_if(m_output.begin() + std::ptrdiff_t(start), m_output.end(), speck), m_output.end());
    return true;
}

void TextSymbolRecognizer::PostProcess(std::size_t start)
{
    // The merge searches stop at the first piece that begins too far to the right, which only
    // works on a list in x order.
    std::stable_sort(m_output.begin() + std::ptrdiff_t(start), m_output.end(),
        [](const SharedComplexSymbol& a, const SharedComplexSymbol& b) {
            return a->x != b->x ? a->x < b->x : a->y < b->y;
        });

    // Each merge shortens the list by one, so the loop ends even though a merged symbol is tried
    // again.
    for (std::size_t i = start; i < m_output.size();) {
        TMerge merge;
        if (!TryMerge(start, i, merge)) {
            ++i;
            continue;
        }
        const std::size_t current = i;
        // Both indices refer to the list before the removal, so the replacement has to be stored
        // first.
        m_output[merge.replaced] = merge.merged;
        m_output.erase(m_output.begin() + std::ptrdiff_t(merge.removed));
        if (merge.removed < current)
            --i;
        // When the current symbol itself was replaced, the index stays on it, as the fused piece
        // may take in a further one; when the merge was between later pieces, the current symbol
        // is done.
        if (merge.replaced != current)
            ++i;
    }

    // A second pass, on whole characters: a quote, colon or semicolon needs no further look, while
    // other symbols are tried for umlaut dots and an exclamation mark. The helpers take i by
    // reference because removing an earlier piece shifts the current symbol down.
    for (std::size_t i = start; i < m_output.size(); ++i) {
        if (!(m_output[i]->Score() > 0.4f))
            continue;
        if (MakeDoubleQuote(start, i) || MakeColon(start, i) || MakeSemicolon(start, i))
            continue;
        AttachUmlautDots(start, i);
        MakeExclamation(start, i);
    }
}

bool TextSymbolRecognizer::TryMerge(std::size_t start, std::size_t i, TMerge& merge)
{
    // Only proposes a merge and leaves the list untouched; PostProcess carries it out. Joining
    // pieces on top of each other is tried before joining side by side.
    const SharedComplexSymbol a = m_output[i];
    if (a->height > 5 && MergeVertical(start, i, merge))
        return true;
    TMerge pair;
    if (!MergePair(i, pair))
        return false;
    // Before the pair is accepted, the right piece is asked whether it would merge with a
    // neighbour of its own. The recursion starts from a later index each time, so it ends with the
    // list. If its proposal does not replace piece j, it does not compete and the pair stands.
    const std::size_t j = pair.removed;
    TMerge next;
    if (TryMerge(start, j, next) && next.replaced == j) {
        const SharedComplexSymbol& b = m_output[next.removed];
        // An unread left piece is better used up in a good pair than left over, provided the third
        // piece reads well by itself.
        if (a->Score() < 0.1f && b->Score() > 0.5f && pair.merged->Score() > 0.5f) {
            merge = pair;
            return true;
        }
        const SharedComplexSymbol u
            = ClassifyBox(UnionRect(UnionRect(a->GetRect(), m_output[j]->GetRect()), b->GetRect()));
        // If all three together read the same as the pair, the third piece belongs to that
        // character. The middle piece stays in the list for now, and the next round on i meets it
        // inside the larger box.
        if (u->Code() == pair.merged->Code()
            || (u->Code() == 78 && u->Score() > 0.96f && pair.merged->Code() == 79
                && next.merged->Code() == 86)) {
            merge = { u, i, next.removed };
            return true;
        }
        // Compares the two ways of splitting three pieces by their summed scores: with 0.6 for the
        // pair and 0.5 for the third piece against 0.9 for the first and 0.8 for the other pair,
        // 1.1 < 1.7 and the right-hand merge is chosen.
        if (pair.merged->Score() + b->Score() < a->Score() + next.merged->Score()) {
            merge = { next.merged, j, next.removed };
            return true;
        }
    }
    merge = pair;
    return true;
}

bool TextSymbolRecognizer::MergeVertical(std::size_t start, std::size_t i, TMerge& merge)
{
    const ComplexSymbolData& s = *m_output[i];
    const bool bUnread = s.Score() < 0.01f;
    // Walks the pieces from `first` while they begin inside S's columns; the first union that
    // reads one of the codes above the score wins.
    const auto walk = [&](std::size_t first, std::initializer_list<int> codes, float minScore) {
        // The walk may begin left of S, so S itself has to be skipped on the way.
        for (std::size_t k = first; k < m_output.size() && m_output[k]->x <= s.x + s.width - 1; ++k) {
            if (k == i || !LiesOnTopOrBelow(s, *m_output[k]))
                continue;
            SharedComplexSymbol u = ClassifyBox(UnionRect(s.GetRect(), m_output[k]->GetRect()));
            if (IsOneOf(u->Code(), codes) && u->Score() > minScore) {
                merge = { std::move(u), i, k };
                return true;
            }
        }
        return false;
    };
    if (bUnread || IsOneOf(s.Code(), { 18, 77, 42, 93, 62, 10, 43, 65, 13, 85, 61 })) {
        // A piece above or below may begin a little left of S and thus precede it in the list. The
        // start moves back over pieces at most 9 columns to the left: for S at x = 50, those from
        // x = 41.
        std::size_t first = i + 1;
        for (std::size_t k = i; k-- > start;) {
            if (s.x - m_output[k]->x > 9)
                break;
            first = k;
        }
        if (walk(first, { 74, 75 }, 0.21f))
            return true;
    }
    // This walk looks only at pieces after S in the list, and it also runs for an unread S when
    // the first walk found nothing.
    if (bUnread || s.Code() == 78)
        return walk(i + 1, { 72 }, 0.46f);
    return false;
}

bool TextSymbolRecognizer::MergePair(std::size_t i, TMerge& merge)
{
    const SharedComplexSymbol a = m_output[i];
    for (std::size_t j = i + 1; j < m_output.size(); ++j) {
        const SharedComplexSymbol& b = m_output[j];
        // In x order the later pieces are no nearer, so the search can end. A left piece with its
        // right edge at 15 still considers one starting at 19, but not at 20.
        if (b->x - (a->x + a->width) > 4)
            return false;
        // Pieces without a common row are not side by side; MergeVertical deals with those.
        if (b->y > a->y + a->height - 1 || b->y + b->height <= a->y)
            continue;
        if (Contains(*a, *b)) {
            // An inner box of at most 4 × 4 is swallowed regardless of its score. A larger one
            // survives if it scored higher than the outer box, or equally high with a code other
            // than 15 and 31. The outer symbol keeps its reading, with no new classification.
            const bool bLarge = b->width > 4 || b->height > 4;
            if (bLarge
                && (b->Score() > a->Score()
                    || (b->Score() == a->Score() && b->Code() != 15 && b->Code() != 31)))
                continue;
            merge = { a, i, j };
            return true;
        }
        if (Contains(*b, *a)) {
            // The mirrored case: the outer symbol b takes the place of a. A larger a is given up
            // only if b scored higher or a reads as code 15.
            const bool bLarge = a->width > 4 || a->height > 4;
            if (bLarge && !(b->Score() > a->Score()) && a->Code() != 15)
                continue;
            merge = { b, i, j };
            return true;
        }
        const TRect box = UnionRect(a->GetRect(), b->GetRect());
        if (box.width < 6 || box.height < 6)
            continue;
        SharedComplexSymbol u = ClassifyBox(box);
        const int uc = u->Code();
        const float su = u->Score();
        const int ac = a->Code();
        const float sa = a->Score();
        const int bc = b->Code();
        const float sb = b->Score();
        // Codes 78 and 88 are kept out of the general rule, so they need the code 15 rule or a
        // known pair below.
        const bool bWord = IsAlphanumericCode(uc) && uc != 78 && uc != 88;
        // A union is accepted if it repeats one part's code with at least that part's score while
        // the other part is below 0.99, or if it matches or beats two parts that are both below
        // 0.67. Parts at 0.5 and 0.6 thus yield to a new code at 0.7. A part of code 15 may also
        // be absorbed when the other's code returns with a higher score.
        const bool bAccept
            = (bWord
                  && ((uc == ac && sa <= su && sb < 0.99f) || (uc == bc && sb <= su && sa < 0.99f)
                      || (sa <= su && sb <= su && sa < 0.67f && sb < 0.67f)))
            || (bc == 15 && uc == ac && su > sa) || (ac == 15 && uc == bc && su > sb)
            || IsKnownPairUnion(uc, su, ac, sa, bc, sb);
        if (bAccept) {
            merge = { std::move(u), i, j };
            return true;
        }
    }
    return false;
}

template <typename Pred>
std::size_t TextSymbolRecognizer::FindPartner(std::size_t start, std::size_t i, Pred pred) const
{
    // Returns the first match in list order, which may lie before or after i.
    for (std::size_t t = start; t < m_output.size(); ++t) {
        if (t != i && m_output[t]->Score() >= 0.75f && pred(*m_output[t]))
            return t;
    }
    return kNone;
}

void TextSymbolRecognizer::Absorb(std::size_t& i, std::size_t t, int nCode)
{
    // The symbol takes the joint box, and only its first candidate is recoded; the score stays
    // that of the original piece. i is lowered when the removed piece came before it, so it still
    // names the same symbol.
    ComplexSymbolData& s = *m_output[i];
    s.SetRect(UnionRect(s.GetRect(), m_output[t]->GetRect()));
    if (!s.candidates.empty())
        s.candidates.front().code = nCode;
    m_output.erase(m_output.begin() + std::ptrdiff_t(t));
    if (t < i)
        --i;
}

bool TextSymbolRecognizer::MakeDoubleQuote(std::size_t start, std::size_t& i)
{
    const ComplexSymbolData& s = *m_output[i];
    if (s.Score() < 0.9f || !IsOneOf(s.Code(), { 8, 13, 65 }))
        return false;
    const int w = s.width;
    const int h = s.height;
    const std::size_t t = FindPartner(start, i, [&](const ComplexSymbolData& t) {
        // The partner starts between S's last column and one width further, and may stick out by
        // half a height at top and bottom. For S at (20, 5) with size 4 × 10, that means x from 23
        // to 27 and rows 0 to 19.
        return (s.Code() == 65 || t.Code() == 13 || t.Code() == 8) && s.x + w - 1 <= t.x
            && t.x <= s.x + 2 * w - 1 && t.y >= s.y - h / 2 && t.y + t.height - 1 <= s.y + h - 1 + h / 2;
    });
    if (t == kNone)
        return false;
    Absorb(i, t, 3);
    return true;
}

namespace {

// T lies in the columns of full stop S, widened by half its width each side.
bool InStopColumns(const ComplexSymbolData& s, const ComplexSymbolData& t)
{
    // For a stop at x = 10 with width 4, the columns 8 to 15 are allowed.
    return s.x - s.width / 2 <= t.x && t.x + t.width - 1 <= s.x + s.width - 1 + s.width / 2;
}

bool BelowStop(const ComplexSymbolData& s, const ComplexSymbolData& t)
{
    // For a stop at y = 10 with height 4, T has to start on rows 14 to 21.
    return s.y + s.height - 1 < t.y && t.y <= s.y + 3 * s.height - 1;
}

} // namespace

bool TextSymbolRecognizer::MakeColon(std::size_t start, std::size_t& i)
{
    const ComplexSymbolData& s = *m_output[i];
    if (s.Score() < 0.9f || s.Code() != 15)
        return false;
    std::size_t t = FindPartner(start, i,
        [&](const ComplexSymbolData& t) { return t.Code() == 15 && InStopColumns(s, t) && BelowStop(s, t); });
    if (t == kNone) {
        // S may be the lower dot of the two, so a partner ending within two heights above it is
        // looked for as well.
        t = FindPartner(start, i, [&](const ComplexSymbolData& t) {
            const int tBottom = t.y + t.height - 1;
            return t.Code() == 15 && InStopColumns(s, t) && s.y - 2 * s.height <= tBottom && tBottom < s.y;
        });
    }
    if (t == kNone)
        return false;
    Absorb(i, t, 27);
    return true;
}

bool TextSymbolRecognizer::MakeSemicolon(std::size_t start, std::size_t& i)
{
    const ComplexSymbolData& s = *m_output[i];
    if (s.Score() < 0.9f || s.Code() != 15)
        return false;
    // Only a mark below the stop counts here. A stop with a second stop near it has already become
    // a colon, since MakeColon runs first.
    const std::size_t t = FindPartner(start, i, [&](const ComplexSymbolData& t) {
        return IsOneOf(t.Code(), { 8, 13, 65 }) && InStopColumns(s, t) && BelowStop(s, t);
    });
    if (t == kNone)
        return false;
    Absorb(i, t, 28);
    return true;
}

bool TextSymbolRecognizer::MakeExclamation(std::size_t start, std::size_t& i)
{
    const ComplexSymbolData& s = *m_output[i];
    if (s.Score() < 0.9f || !IsOneOf(s.Code(), { 93, 18, 42, 77 }))
        return false;
    const int bottom = s.y + s.height - 1;
    const std::size_t t = FindPartner(start, i, [&](const ComplexSymbolData& t) {
        // The dot may stand out by one column on either side of the stroke and must start within
        // half its height below: under a stroke of height 20, on one of the next 10 rows.
        return t.Code() == 15 && s.x - 1 <= t.x && t.x + t.width - 1 <= s.x + s.width && bottom < t.y
            && t.y <= bottom + int(0.5 * s.height);
    });
    if (t == kNone)
        return false;
    Absorb(i, t, 2);
    return true;
}

void TextSymbolRecognizer::AttachUmlautDots(std::size_t start, std::size_t& i)
{
    ComplexSymbolData& s = *m_output[i];
    if (s.Score() < 0.9f || !IsOneOf(s.Code(), { 34, 48, 54, 66, 80, 86 }))
        return;
    std::size_t dots[2];
    int found = 0;
    // Takes the first two fitting marks in list order. Each must lie within the letter's columns
    // and end between half a letter height above its top and the top row itself: for a letter at y
    // = 20 with height 16, on rows 12 to 20.
    for (std::size_t t = start; t < m_output.size() && found < 2; ++t) {
        const ComplexSymbolData& d = *m_output[t];
        const int dBottom = d.y + d.height - 1;
        if (t != i && d.Score() > 0.75f && IsDotLikeCode(d.Code()) && s.x <= d.x
            && d.x + d.width - 1 <= s.x + s.width - 1 && s.y - s.height / 2 <= dBottom && dBottom <= s.y)
            dots[found++] = t;
    }
    // A single dot changes nothing; the letter and the mark both stay as they are.
    if (found < 2)
        return;
    s.candidates.front().flags |= kSymbolFlagUmlaut;
    // The bottom edge is taken before y changes, so the box grows upwards over the dots while its
    // foot stays in place. The width needs no change, as the dots lie within the letter's columns.
    const int bottom = s.y + s.height;
    const int top = std::min(m_output[dots[0]]->y, m_output[dots[1]]->y);
    s.y = top;
    s.height = bottom - top;
    // The later dot first, so the earlier one's index stays valid.
    for (std::size_t k : { dots[1], dots[0] }) {
        m_output.erase(m_output.begin() + std::ptrdiff_t(k));
        if (k < i)
            --i;
    }
}

} // namespace prodigy
} // namespace qm
