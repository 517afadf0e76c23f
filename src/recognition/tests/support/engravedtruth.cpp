/*
 * Reads engraved ground truth from text, turns it along with a rotated page and scores detected
 * symbols against it. Load fills items from lines of a kind, four box edges and key=value pairs;
 * Int and Rows parse those values from text only when asked. Rotated returns a new set and leaves
 * its source alone. ScoreDetections counts per kind and pairs each found item with at most one
 * truth item, with Matches deciding which pairs are allowed.
 */
#include "engravedtruth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qm::test {

int TTruthItem::Int(const std::string& key, int fallback) const
{
    // A missing or empty value gives the fallback. A number is rounded to the nearest, so 2.6
    // gives 3, and text that is no number makes std::stod throw.
    const auto it = values.find(key);
    if (it == values.end() || it->second.empty())
        return fallback;
    return int(std::lround(std::stod(it->second)));
}

std::vector<double> TTruthItem::Rows() const
{
    std::vector<double> rows;
    const auto it = values.find("rows");
    if (it == values.end())
        return rows;
    std::stringstream in(it->second);
    std::string part;
    while (std::getline(in, part, ','))
        rows.push_back(std::stod(part));
    return rows;
}

bool TEngravedTruth::Load(const std::string& path, std::string* pError)
{
    items.clear();
    std::ifstream in(path);
    if (!in) {
        if (pError)
            *pError = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TTruthItem item;
        int l = 0, t = 0, r = 0, b = 0;
        // An edge that does not parse or a box without width or height is refused; items read
        // before that line stay in the list.
        if (!(fields >> item.kind >> l >> t >> r >> b) || r <= l || b <= t) {
            if (pError)
                *pError = path + ":" + std::to_string(number) + ": not a truth line";
            return false;
        }
        item.box = CRect(l, t, r, b);
        std::string pair;
        while (fields >> pair) {
            // The split is at the first '=', so a value may hold more of them; a field without one
            // is ignored and a repeated key keeps the last value.
            const auto eq = pair.find('=');
            if (eq != std::string::npos)
                item.values[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        items.push_back(std::move(item));
    }
    return true;
}

// The pointers lead into items and hold only as long as that vector is neither changed nor
// destroyed.
std::vector<const TTruthItem*> TEngravedTruth::OfKind(const std::string& kind) const
{
    std::vector<const TTruthItem*> result;
    for (const TTruthItem& item : items)
        if (item.kind == kind)
            result.push_back(&item);
    return result;
}

TEngravedTruth TEngravedTruth::Rotated(double degrees, int width, int height) const
{
    // The page holder turns by three shears of whole pixels (rows, columns, rows) about the centre
    // of its bottom-up rows, each shift rounded as int(v + 0.5), which takes negative shifts a
    // pixel towards 0: below the page's middle the page lies up to 3 pixels from an exact turn. A
    // point moves with the pixel under it.
    const double a = degrees * M_PI / 180.0;
    const double rowFactor = -std::tan(a / 2);
    const double columnFactor = std::sin(a);
    // For a shift of -1.7, int(-1.7 + 0.5) is -1, where rounding to the nearest would give -2.
    const auto rowShift = [&](int r) { return int((height / 2 - r) * rowFactor + 0.5); };
    const auto columnShift = [&](int c) { return int((width / 2 - c) * columnFactor + 0.5); };
    const auto turn = [&](double x, double y) {
        const double px = std::floor(x);
        const double py = std::floor(y);
        // The whole pixel is shifted and the fraction added back at the end. Rows count bottom-up
        // in between, so with height 100 row 0 becomes 99.
        int c = int(px);
        int r = height - 1 - int(py);
        // Each shear uses the row or column the one before has left, so the order must stay rows,
        // columns, rows.
        c += rowShift(r);
        r += columnShift(c);
        c += rowShift(r);
        return std::make_pair(c + (x - px), height - 1 - r + (y - py));
    };
    TEngravedTruth out;
    for (const TTruthItem& item : items) {
        TTruthItem turned = item;
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (const auto& corner : { std::make_pair(item.box.left, item.box.top),
                 std::make_pair(item.box.right, item.box.top), std::make_pair(item.box.left, item.box.bottom),
                 std::make_pair(item.box.right, item.box.bottom) }) {
            const auto p = turn(corner.first, corner.second);
            minX = std::min(minX, p.first);
            maxX = std::max(maxX, p.first);
            minY = std::min(minY, p.second);
            maxY = std::max(maxY, p.second);
        }
        // Small glyphs keep their size about their turned centre; long ones take the turned extent.
        const auto centre
            = turn((item.box.left + item.box.right) / 2.0, (item.box.top + item.box.bottom) / 2.0);
        if (item.kind == "head" || item.kind == "dots" || item.kind == "accidental") {
            const double hw = item.box.Width() / 2.0;
            const double hh = item.box.Height() / 2.0;
            turned.box = CRect(int(std::lround(centre.first - hw)), int(std::lround(centre.second - hh)),
                int(std::lround(centre.first + hw)), int(std::lround(centre.second + hh)));
        } else {
            turned.box = CRect(
                int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)));
        }
        if (item.kind == "staff") {
            std::ostringstream rows;
            const double mx = (item.box.left + item.box.right) / 2.0;
            bool first = true;
            for (double row : item.Rows()) {
                rows << (first ? "" : ",") << turn(mx, row).second;
                first = false;
            }
            turned.values["rows"] = rows.str();
        }
        out.items.push_back(std::move(turned));
    }
    return out;
}

namespace {

bool Matches(const TTruthItem& truth, const TTruthItem& found)
{
    if (truth.kind == "stem") {
        // Sums of left and right are twice the centres, so 4 here means 2 pixels: edges 10 and 13
        // against 12 and 15 give 23 and 27, which still match.
        const int dx = std::abs((truth.box.left + truth.box.right) - (found.box.left + found.box.right));
        return dx <= 4
            && std::min(truth.box.bottom, found.box.bottom) > std::max(truth.box.top, found.box.top);
    }
    if (truth.kind == "head") {
        const CPoint a = truth.Centre();
        const CPoint b = found.Centre();
        // The fallbacks differ so that two heads both lacking a code do not match. A truth head 20
        // wide lets the centres lie 10 pixels apart.
        return truth.Int("code", -1) == found.Int("code", -2) && std::abs(a.x - b.x) * 2 <= truth.box.Width()
            && std::abs(a.y - b.y) * 2 <= truth.box.Height();
    }
    CRect overlap;
    if (!overlap.IntersectRect(&truth.box, &found.box))
        return false;
    // 64-bit areas keep large boxes from overflowing. A 10 by 10 box needs 50 shared pixels,
    // however large the other one is.
    const long long area = (long long)overlap.Width() * overlap.Height();
    const long long smaller = std::min(
        (long long)truth.box.Width() * truth.box.Height(), (long long)found.box.Width() * found.box.Height());
    if (2 * area < smaller)
        return false;
    // Only keys both items carry are compared; a value present on one side alone does not prevent
    // a match.
    for (const auto& value : truth.values) {
        const auto it = found.values.find(value.first);
        if (it != found.values.end() && it->second != value.second)
            return false;
    }
    return true;
}

} // namespace

std::map<std::string, TKindScore> ScoreDetections(
    const TEngravedTruth& truth, const std::vector<TTruthItem>& found)
{
    std::map<std::string, TKindScore> scores;
    std::map<std::string, std::vector<const TTruthItem*>> open;
    for (const TTruthItem& item : truth.items) {
        ++scores[item.kind].truth;
        open[item.kind].push_back(&item);
    }
    std::map<std::string, double> errors;
    for (const TTruthItem& item : found) {
        TKindScore& score = scores[item.kind];
        ++score.found;
        // A kind the truth lacks gets an empty list here, so its finds lower precision and match
        // nothing.
        auto& candidates = open[item.kind];
        // The nearest unmatched truth item that matches.
        auto best = candidates.end();
        double bestDistance = 1e18;
        // Found items choose in their own order, and erasing the chosen truth item below keeps a
        // second find from matching it. An earlier find can thus take an item that a later one
        // lies nearer to.
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            if (!Matches(**it, item))
                continue;
            const double dx = (*it)->Centre().x - item.Centre().x;
            const double dy = (*it)->Centre().y - item.Centre().y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < bestDistance) {
                bestDistance = d;
                best = it;
            }
        }
        if (best != candidates.end()) {
            ++score.matched;
            errors[item.kind] += bestDistance;
            candidates.erase(best);
        }
    }
    // errors holds sums of distances; a kind without a match keeps 0.0 instead of dividing by
    // zero.
    for (auto& entry : scores)
        if (entry.second.matched)
            entry.second.positionError = errors[entry.first] / entry.second.matched;
    return scores;
}

} // namespace qm::test
