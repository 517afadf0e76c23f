// Ground truth of the engraved test pages (tools/engravedpages writes one .truth file beside each
// page): every engraved staff, stem, head, accidental, rest ... with its box in the page's pixels
// and its values; the detection scorer that measures found symbols against it.
#pragma once

#include "framework/core/rect.h"

#include <map>
#include <string>
#include <vector>

namespace qm::test {

struct TTruthItem
{
    std::string kind; // "staff", "stem", "head", "rest", "accidental" ...
    CRect box; // right and bottom exclusive
    std::map<std::string, std::string> values;

    int Int(const std::string& key, int fallback = 0) const;
    // Staff line rows (a staff's "rows"), top first.
    std::vector<double> Rows() const;
    CPoint Centre() const { return box.CenterPoint(); }
};

struct TEngravedTruth
{
    std::vector<TTruthItem> items;

    // False with a message for a file that cannot be read or a malformed line.
    bool Load(const std::string& path, std::string* pError = nullptr);
    std::vector<const TTruthItem*> OfKind(const std::string& kind) const;
    // The truth of the page turned clockwise by the angle about its centre (size kept), as the page
    // holder turns the page: boxes become the boxes of their turned corners, staff rows the rows
    // of the line middles at the staff's centre column.
    TEngravedTruth Rotated(double degrees, int width, int height) const;
};

struct TKindScore
{
    int truth = 0;
    int found = 0;
    int matched = 0;
    double positionError = 0.0; // mean distance of matched centres, pixels

    double Recall() const { return truth ? double(matched) / truth : 1.0; }
    double Precision() const { return found ? double(matched) / found : 1.0; }
};

// Per kind, found items matched one to one against the truth: stems by x-centre within 2 pixels and
// shared rows; heads by their staff position code and centres within half a head; the other kinds
// by boxes overlapping for half the smaller one, with equal values.
std::map<std::string, TKindScore> ScoreDetections(
    const TEngravedTruth& truth, const std::vector<TTruthItem>& found);

} // namespace qm::test
