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
    // Lyrics of a MIDI file: a trailing '-' joins the syllable to the next, anything else ends a
    // word; one trailing blank is the word's own separator.
    CString text = m_text;
    int nSeparator = ' ';
    if (!text.IsEmpty() && (text[text.GetLength() - 1] == '-' || text[text.GetLength() - 1] == ' ')) {
        nSeparator = text[text.GetLength() - 1];
        text = text.Left(text.GetLength() - 1);
    }
    record.syllable.Set(0, nSeparator, text);
    return record;
}

} // namespace qm
