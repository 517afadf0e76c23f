// CMidiLyricText: the MIDI lyric event that mirrors the syllables of a vertical event.
#pragma once

#include "framework/core/afxstr.h"
#include "midi/model/miditrackevent.h"

namespace qm {

class CMidiLyricText : public CMidiTrackEvent
{
public:
    CMidiLyricText() = default;
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }

private:
    CString m_text;
};

} // namespace qm
