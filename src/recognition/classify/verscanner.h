// The vertical scanner: splits a rectangle of the page image into its 8-connected dark objects,
// column by column, as lists of vertical runs (a pixel of 170 or less is dark).
#pragma once

#include "recognition/classify/recogtask.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qm {
namespace prodigy {

// Rows start … end of one column, inclusive.
struct TVerRun
{
    int32_t start;
    int32_t end;
};

class VerObject
{
public:
    // True when the object has a run in column c − 1 that overlaps the run's rows or touches them
    // diagonally.
    bool Touches(const TVerRun& run, int c) const;
    // Adds the run to column c before the first run that does not start above it.
    void Insert(int c, const TVerRun& run);
    // Merges the other object's runs column by column, by start row; on equal starts this
    // object's run comes first.
    void Merge(const VerObject& other);
    TRect GetBoundingRect() const;
    const std::map<int, std::vector<TVerRun>>& GetColumns() const { return m_columns; }

private:
    std::map<int, std::vector<TVerRun>> m_columns;
};
using SharedVerObject = std::shared_ptr<VerObject>;

class VerScanner : public RecogTask
{
public:
    // A rectangle of four zeros scans the whole image; any other is clipped to the image.
    VerScanner(SharedImage image, const TRect& rect);

    bool Run() override;
    const std::vector<SharedVerObject>& GetObjects() const { return m_objects; }
    // Hands the objects to the caller; the scanner keeps none.
    std::vector<SharedVerObject> TakeObjects() { return std::move(m_objects); }

    enum : int { kDarkThreshold = 170 };

private:
    void ScanColumns();
    void GroupRuns();

    std::vector<std::vector<TVerRun>> m_columnRuns;
    std::vector<SharedVerObject> m_objects;
    TRect m_rect;
};

} // namespace prodigy
} // namespace qm
