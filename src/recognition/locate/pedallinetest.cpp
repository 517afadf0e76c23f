#include "recognition/locate/pedallinetest.h"

namespace qm {

bool CPedalLineTest::Test(const CRect& box)
{
    m_line = box;
    m_notches.clear();
    return false;
}

} // namespace qm
