#pragma once

namespace qm {

// The program's name as the shell shows it in titles and messages.
const char* ShellProgramName();

} // namespace qm
