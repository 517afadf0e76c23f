#include "midi/model/midilyrictext.h"

#include "midi/model/midimeasure.h"
#include "score/model/verticaleventchunk.h"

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

TMidiLyricSyllable CMidiLyricText::GetLyricSyllable() const
{
    TMidiLyricSyllable record;
    record.start = GetTime();
    if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(GetScoreObject())) {
        record.syllable = pEvent->GetLyric(0);
        const CMidiMeasure* pMeasure = GetMeasure();
        record.length = pMeasure ? pMeasure->ScoreToTicks(pEvent->GetLongestDuration(true)) : 0;
        return record;
    }
    record.syllable.Set(0, EndsWord() ? ' ' : '-', GetSyllable());
    return record;
}

} // namespace qm
