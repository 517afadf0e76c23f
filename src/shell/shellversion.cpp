/*
 * Keeps the program's name as a string literal, valid for the whole run.
 */
#include "shell/shellversion.h"

namespace qm {

const char* ShellProgramName()
{
    return "Quavermont";
}

} // namespace qm
