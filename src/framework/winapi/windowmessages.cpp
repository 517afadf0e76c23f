/*
 * Answers posts and sends with fixed results, ignoring their arguments.
 */
#include "framework/winapi/windowmessages.h"

namespace qm {

BOOL PostMessage(QWidget*, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

LRESULT SendMessage(QWidget*, UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace qm
