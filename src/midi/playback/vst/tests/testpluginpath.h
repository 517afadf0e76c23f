// Where the test plug-ins are: built beside the test executables, found at run time. A checkout's
// absolute path compiled in would keep the compiler cache from hitting in any other checkout.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace qm::test {

// The plug-in of a variant ("synth", "mainonly", "noentry", "badmagic") beside this executable.
inline std::string TestPluginPath(const char* pszVariant)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / (std::string("qmvst_") + pszVariant + ".so")).string();
}

} // namespace qm::test
