/*
 * Steps a cursor through a 1-bit image by keeping a byte pointer and a one-bit mask in line with x
 * and y.
 */
#include "recognition/ocr/imageiterator.h"

#include "imaging/image.h"

namespace qm {

CBilevelImageIterator::CBilevelImageIterator(CImage& image)
    : m_image(image)
    , m_rowStep(image.GetRowStep())
{
    SetXY(0, 0);
}

void CBilevelImageIterator::SetX(int x)
{
    m_x = x;
    // The leftmost pixel is the high bit: x = 10 gives byte 1 and mask 0x20.
    m_mask = BYTE(0x80 >> (x & 7));
    m_pByte = m_pRow + (x >> 3);
}

void CBilevelImageIterator::SetY(int y)
{
    m_y = y;
    m_pRow = m_image.GetRow(y);
    // The byte pointer still refers to the old row and is rebuilt here.
    SetX(m_x);
}

void CBilevelImageIterator::SetXY(int x, int y)
{
    m_x = x;
    SetY(y);
}

void CBilevelImageIterator::NextX()
{
    ++m_x;
    m_mask >>= 1;
    if (m_mask == 0) {
        m_mask = 0x80;
        ++m_pByte;
    }
}

void CBilevelImageIterator::PrevX()
{
    --m_x;
    if (m_mask == 0x80) {
        m_mask = 1;
        --m_pByte;
    } else {
        m_mask = BYTE(m_mask << 1);
    }
}

void CBilevelImageIterator::NextY()
{
    ++m_y;
    m_pRow += m_rowStep;
    m_pByte += m_rowStep;
}

void CBilevelImageIterator::PrevY()
{
    --m_y;
    m_pRow -= m_rowStep;
    m_pByte -= m_rowStep;
}

void CBilevelImageIterator::SetGray(BYTE v)
{
    // Grey 0 to 126 sets the bit, 127 and above clears it.
    if (v < 127)
        *m_pByte = BYTE(*m_pByte | m_mask);
    else
        *m_pByte = BYTE(*m_pByte & ~m_mask);
}

} // namespace qm
