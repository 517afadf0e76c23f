// The process-wide net folder: the program folder's "prodigy" folder, set once at start-up
// before any recognition thread exists. The nets' file names are formed from it.
#pragma once

#include <string>

namespace qm {
namespace prodigy {

// Stores strFolder followed by "/", replacing an earlier folder.
void SetNetFolder(const std::string& strFolder);
// The stored folder with its trailing "/"; empty until set.
std::string GetNetFolder();

} // namespace prodigy
} // namespace qm
