#include "midi/model/midilyrictext.h"

namespace qm {

CString CMidiLyricText::GetSyllable() const
{
    if (m_text.IsEmpty())
        return "_";
    if (m_text.GetLength() == 1)
        return m_text;
    return m_text.Left(m_text.GetLength() - 1);
}

bool CMidiLyricText::EndsWord() const
{
    return !m_text.IsEmpty() && m_text[m_text.GetLength() - 1] == ' ';
}

} // namespace qm
