#include "framework/winapi/gdifunctions.h"

#include <QPainter>

namespace qm {

BOOL DeleteDC(HDC hdc)
{
    delete hdc;
    return TRUE;
}

} // namespace qm
