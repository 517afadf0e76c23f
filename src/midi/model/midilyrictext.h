// CMidiLyricText: the MIDI lyric event that mirrors the syllables of a vertical event.
#pragma once

#include "midi/model/midimetaevents.h"
#include "score/symbols/lyric.h"

#include <vector>

namespace qm {

class CVerticalEventChunk;

// One syllable of the karaoke view: the syllable as the score holds it, with its start (ticks
// from the system start) and its length in ticks.
struct TMidiLyricSyllable
{
    CLyric syllable;
    long long start = 0;
    long long length = 0;
};
// The syllables sung at one time, one per verse.
using TMidiLyricEntry = std::vector<TMidiLyricSyllable>;

// Its final character is its separator: a space ends the word, anything else joins the syllable to
// the next with a hyphen.
class CMidiLyricText : public CMidiMetaText
{
public:
    // A new lyric event as one undoable step; a syllable of the score where the measure is linked.
    static CMidiLyricText* Insert(
        CEditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTick, const CString& text);
    explicit CMidiLyricText(int nId = -1)
        : CMidiMetaText(nId, META_LYRIC)
    {
    }
    // The syllable without its separator ("_" for an empty text) and whether it ends a word.
    CString GetSyllable() const;
    bool EndsWord() const;
    // The score syllable: verse 0 of the mirrored vertical event and its longest nominal duration,
    // else the event's own text as verse 0 with no length: a trailing '-' becomes the separator '-',
    // any other ending the separator ' ' (a trailing blank is dropped).
    TMidiLyricSyllable GetLyricSyllable() const;
    // The score syllable a MIDI lyric text stands for: the text without a final blank or hyphen,
    // which is the separator; any other ending joins with a hyphen; an empty text is "_".
    static CLyric SyllableOfText(const CString& text);
    // A lyric that mirrors a vertical event changes verse 0 of that event, undoably, and takes the
    // text back from it.
    void ChangeText(CEditTransaction* pTransaction, const CString& text) override;
    // A mirrored lyric empties verse 0 of its vertical event, which takes the lyric away; the
    // notes stay.
    bool Delete(CEditTransaction* pTransaction) override;

protected:
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiLyricText(nId); }
    bool IsTimeFixedByScore() const override;
    CMidiTrackEvent* InsertIntoScore(
        CEditTransaction* pTransaction, CMidiMeasure& measure, int nTick) override;

private:
    static void SetVerseOfScore(
        CEditTransaction* pTransaction, CVerticalEventChunk& event, const CLyric& syllable);
};

} // namespace qm
