// CMidiLyricText: the MIDI lyric event that mirrors the syllables of a vertical event.
#pragma once

#include "midi/model/midimetaevents.h"

namespace qm {

// Its final character is its separator: a space ends the word, anything else joins the syllable to
// the next with a hyphen.
class CMidiLyricText : public CMidiMetaText
{
public:
    explicit CMidiLyricText(int nId = -1)
        : CMidiMetaText(nId, META_LYRIC)
    {
    }
    // The syllable without its separator ("_" for an empty text) and whether it ends a word.
    CString GetSyllable() const;
    bool EndsWord() const;

protected:
    CMidiMetaEvent* NewOfSameKind(int nId) const override { return new CMidiLyricText(nId); }
};

} // namespace qm
