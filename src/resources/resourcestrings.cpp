#include "resources/resourcestrings.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace qm {

namespace {

struct ResourceStringEntry
{
    UINT id;
    const char* text;
};

// Sorted by id.
constexpr ResourceStringEntry kResourceStrings[] = {
    { 61443, "untitled" },
    { 61446, "The file is unnamed" },
    { 61697, "%1 was not found." },
    { 61699, "Save changes to %1?" },
    { 61712, "Please enter an integer" },
    { 61713, "Please enter an real value" },
    { 61714, "Please enter an integer between %1 and %2." },
    { 61715, "Please enter an real value beetween %1 and %2" },
    { 61716, "Please enter text shorter than %1 characters" },
    { 61856, "No error" },
    { 61857, "Generic error occured" },
    { 61858, "File was not found" },
    { 61859, "Bad file path" },
    { 61860, "Too many files are opened" },
    { 61861, "Access denied" },
    { 61862, "The file is invalid" },
    { 61863, "Unknown error" },
    { 61864, "The directory is full" },
    { 61865, "Seek failed" },
    { 61866, "A hardware input/output error" },
    { 61867, "A sharing violation occured" },
    { 61868, "A locking violation occured" },
    { 61869, "The disk is full" },
    { 61870, "The end of file occured" },
};

} // namespace

CString GetResourceString(UINT nID)
{
    const auto* end = std::end(kResourceStrings);
    const auto* it = std::lower_bound(std::begin(kResourceStrings), end, nID,
                                      [](const ResourceStringEntry& e, UINT id) { return e.id < id; });
    if (it == end || it->id != nID)
        return CString();
    return CString(QCoreApplication::translate("QObject", it->text));
}

} // namespace qm
