/*
 * Ties a MIDI lyric event to verse 0 of the vertical event it mirrors, translating the separator
 * between the two notations. For a linked lyric, changing, deleting or inserting text writes the
 * score's verse first, through SetVerseOfScore, and the MIDI side then follows from the score. A
 * lyric without that link, or an edit without a transaction, is left to the base class when
 * changing or deleting.
 */
#include "midi/model/midilyrictext.h"

#include "editing/edittransaction.h"
#include "editing/verticaleventoperations.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/midisystem.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"

#include <algorithm>

namespace qm {

// The last character is dropped whatever it is, except in a one-character text, which is returned
// whole: "la-" gives "la" and "a" gives "a".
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

// Without a score link the length stays 0, and CMidiMeasure::CollectLyrics fills it in from the
// next syllable. The text "glo-" gives "glo" with '-', while "ria " and "ria" both give "ria" with
// ' '.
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

CLyric CMidiLyricText::SyllableOfText(const CString& text)
{
    CLyric syllable;
    if (text.IsEmpty()) {
        syllable.Set(0, ' ', "_");
        return syllable;
    }
    // A lone blank or hyphen stays as the text, since stripping it would leave nothing to sing.
    const char last = text[text.GetLength() - 1];
    if (text.GetLength() > 1 && (last == ' ' || last == '-'))
        syllable.Set(0, last, text.Left(text.GetLength() - 1));
    else
        syllable.Set(0, last == ' ' ? ' ' : '-', text);
    return syllable;
}

bool CMidiLyricText::IsTimeFixedByScore() const
{
    return dynamic_cast<const CVerticalEventChunk*>(GetScoreObject()) != nullptr;
}

void CMidiLyricText::ChangeText(CEditTransaction* pTransaction, const CString& text)
{
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(GetScoreObject());
    CMidiMeasure* pMeasure = GetMeasure();
    if (!pEvent || !pMeasure || !pTransaction) {
        CMidiMetaText::ChangeText(pTransaction, text);
        return;
    }
    SetVerseOfScore(pTransaction, *pEvent, SyllableOfText(text));
}

bool CMidiLyricText::Delete(CEditTransaction* pTransaction)
{
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(GetScoreObject());
    CMidiMeasure* pMeasure = GetMeasure();
    if (!pEvent || !pMeasure || !pTransaction)
        return CMidiMetaText::Delete(pTransaction);
    CEditGroup group(pTransaction, kDeleteMidiEventGroup);
    // The emptied verse takes this event away.
    SetVerseOfScore(pTransaction, *pEvent, CLyric());
    // The lyric itself may be gone by now, so no member may be touched here.
    return true;
}

// Callers must pass a transaction. If it is not recording, or the operation is not carried out,
// the verse is set directly and the MIDI side must be synced here.
void CMidiLyricText::SetVerseOfScore(
    CEditTransaction* pTransaction, CVerticalEventChunk& event, const CLyric& syllable)
{
    // The operation brings the MIDI lyric into step itself.
    if (pTransaction->IsRecording()
        && pTransaction->Execute(std::make_unique<COpVeLyric>(&event, 0, syllable)))
        return;
    event.SetLyricDirect(syllable, 0);
    SyncFirstVerseToMidi(event);
}

CMidiTrackEvent* CMidiLyricText::InsertIntoScore(
    CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick)
{
    CMeasure* pScoreMeasure = measure.GetScoreMeasure();
    CMidiSystem* pSystem = measure.GetSystem();
    if (!pTransaction || !pScoreMeasure || !pSystem)
        return nullptr;
    // A tick that converts to a time before the measure counts as time 0.
    const int nTime = int(std::max<long long>(0, pSystem->TicksToScore(nTick)));
    CVerticalEventChunk* pEvent = pScoreMeasure->FindVerticalEventAtTime(nTime, false);
    if (!pEvent)
        pEvent = pScoreMeasure->FindVerticalEventAtTime(nTime, true);
    // A syllable needs a vertical event to sing on.
    if (!pEvent)
        return nullptr;
    CEditGroup group(pTransaction, kInsertMidiEventGroup);
    SetVerseOfScore(pTransaction, *pEvent, SyllableOfText(GetText()));
    // The result is the lyric now mirroring the vertical event, not the object this was called on.
    return dynamic_cast<CMidiLyricText*>(pEvent->GetMidiObject());
}

CMidiLyricText* CMidiLyricText::Insert(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const CString& text)
{
    CMidiLyricText prototype(-1);
    prototype.SetText(text);
    return InsertInGroup(pTransaction, prototype, pMeasure, nTick);
}

} // namespace qm
