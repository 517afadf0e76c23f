/*
 * Converts single properties of a MIDI event between the event, a stored value, text and an edit
 * control. Reload fetches the value from the event, CreateEditor asks the installed factory for a
 * control, ReadEditor takes the user's input back, and Apply hands a modified parameter to the
 * event and reloads it. Numeric parameters build on one another: plain, time and duration, then
 * bounded ones that limit what they store. The combo parameters add a mapping between list
 * position and value, which must be the same in CreateEditor and ReadEditor.
 */
#include "midi/model/midiparams.h"

#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "resources/instrumentnaming.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qm {

namespace {

// Null until a factory is installed; until then no control can be created or read. Replacing the
// factory does not delete the old one.
IMidiParamEditorFactory* g_pParamEditorFactory = nullptr;

constexpr UINT kTimeAsTicksSetting = 1282;
constexpr UINT kFirstVoiceColorSetting = 1554;

int MidiSetting(UINT nId, int nDefault)
{
    IMidiServices* pServices = GetMidiServices();
    // Without services the caller's default counts, so formatting and parsing also work with none
    // installed.
    return pServices ? pServices->GetSettingInt(nId, nDefault) : nDefault;
}

CString FormatInt(const char* pszFormat, int nValue)
{
    CString text;
    text.Format(pszFormat, nValue);
    return text;
}

} // namespace

IMidiParamEditorFactory* GetMidiParamEditorFactory()
{
    return g_pParamEditorFactory;
}

IMidiParamEditorFactory* SetMidiParamEditorFactory(IMidiParamEditorFactory* pFactory)
{
    // The previous factory is returned so that a caller can put it back later.
    IMidiParamEditorFactory* pOld = g_pParamEditorFactory;
    g_pParamEditorFactory = pFactory;
    return pOld;
}

// --- CMidiParam -----------------------------------------------------------------------------------

CWnd* CMidiParam::CreateEditor(const CRect& /*cell*/, CWnd* /*pParent*/, int /*nControlId*/)
{
    return nullptr;
}

bool CMidiParam::ReadEditor(CWnd* /*pControl*/)
{
    // With no control of its own the base has nothing to read, and that counts as success.
    return true;
}

// Hands the parameter to its event, but only when there is an event and a changed value; false
// otherwise.
bool CMidiParam::Apply(CEditTransaction* pTransaction)
{
    if (!m_pEvent || !IsModified())
        return false;
    const bool bApplied = m_pEvent->ApplyParam(pTransaction, this);
    // Done whether or not the event accepted the value, so that the parameter shows afterwards
    // what the event really holds.
    Reload();
    return bApplied;
}

void CMidiParam::Reload()
{
    // Goes by way of text, so Parse has to understand what the event's FormatParam writes for this
    // index.
    if (m_pEvent)
        Parse(m_pEvent->FormatParam(m_nIndex, m_nTimeBase));
}

CWnd* CMidiParam::CreateEditLine(const CRect& cell, CWnd* pParent, int nControlId, bool bWithText) const
{
    IMidiParamEditorFactory* pFactory = GetMidiParamEditorFactory();
    if (!pFactory)
        return nullptr;
    TMidiParamEditor editor;
    // This method is const but the descriptor holds a non-const pointer, hence the cast.
    editor.pParam = const_cast<CMidiParam*>(this);
    editor.rect = cell;
    editor.nControlId = nControlId;
    if (bWithText)
        editor.text = Format();
    return pFactory->CreateEditor(editor, pParent);
}

CWnd* CMidiParam::CreateCombo(const CRect& cell, CWnd* pParent, int nControlId, std::vector<CString> entries,
    int nSelection, std::vector<COLORREF> colors) const
{
    IMidiParamEditorFactory* pFactory = GetMidiParamEditorFactory();
    if (!pFactory)
        return nullptr;
    TMidiParamEditor editor;
    editor.pParam = const_cast<CMidiParam*>(this);
    // A non-empty colour list alone turns the control into a colour combo; callers pass one colour
    // per entry.
    editor.kind = colors.empty() ? TMidiParamEditor::COMBO : TMidiParamEditor::COLOR_COMBO;
    editor.rect = cell;
    // The height of a combo includes its open list. A cell from 100 with height 20 gives a bottom
    // of 340, twelve rows in all.
    editor.rect.bottom = cell.top + 12 * cell.Height();
    editor.nControlId = nControlId;
    editor.entries = std::move(entries);
    editor.colors = std::move(colors);
    editor.nSelection = nSelection;
    return pFactory->CreateEditor(editor, pParent);
}

bool CMidiParam::ReadEditLine(CWnd* pControl)
{
    IMidiParamEditorFactory* pFactory = GetMidiParamEditorFactory();
    CString text;
    // False when there is no factory, when the control yields no text, or when Parse refuses it.
    return pFactory && pFactory->ReadEditText(pControl, text) && Parse(text);
}

// --- Numbers --------------------------------------------------------------------------------------

bool CMidiNumericParam::ReadNumber(const CString& text, int& nValue)
{
    const char* psz = text.GetString();
    char* pEnd = nullptr;
    const long value = std::strtol(psz, &pEnd, 10);
    // A zero result is refused if strtol stopped at something other than a space or the end, so
    // "abc" fails while "0 %" and an empty text give 0. After a non-zero number trailing text is
    // ignored: "50 %" gives 50.
    if (value == 0 && *pEnd && !std::isspace(static_cast<unsigned char>(*pEnd)))
        return false;
    nValue = int(value);
    return true;
}

CString CMidiNumericParam::Format() const
{
    return FormatInt("%d", m_nValue);
}

bool CMidiNumericParam::IsValidText(const CString& text) const
{
    const char* psz = text.GetString();
    char* pEnd = nullptr;
    // Zero is accepted only if strtol read to the end of the text, which is stricter than
    // ReadNumber: "0 " fails here.
    return std::strtol(psz, &pEnd, m_nRadix) != 0 || *pEnd == 0;
}

bool CMidiNumericParam::Parse(const CString& text)
{
    int nValue = 0;
    if (!ReadNumber(text, nValue))
        return false;
    m_nValue = nValue;
    return true;
}

CWnd* CMidiNumericParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    return CreateEditLine(cell, pParent, nControlId, true);
}

bool CMidiNumericParam::ReadEditor(CWnd* pControl)
{
    return ReadEditLine(pControl);
}

void CMidiNumericParam::Reload()
{
    int nValue = 0;
    // The event's number is preferred to its text, because the text may be in a display form such
    // as bar:beat:tick. SetValue applies the limits of a bounded parameter before the loaded value
    // is recorded.
    if (ValueFromEvent(nValue)) {
        SetValue(nValue);
        m_nLoadedValue = m_nValue;
        return;
    }
    if (m_pEvent && Parse(m_pEvent->FormatParam(m_nIndex, m_nTimeBase)))
        m_nLoadedValue = m_nValue;
    else
        m_nValue = m_nLoadedValue;
}

// --- Time and duration ----------------------------------------------------------------------------

bool CMidiTimeParam::ShowsTicks()
{
    // Read at each call, so a changed setting applies to the next Format or Parse. Only the value
    // 1 selects plain ticks.
    return MidiSetting(kTimeAsTicksSetting, 0) == 1;
}

CString CMidiTimeParam::GetValidChars() const
{
    return ShowsTicks() ? "0123456789" : "0123456789:";
}

CString CMidiTimeParam::Format() const
{
    if (ShowsTicks())
        return FormatInt("%d", m_nValue);
    const CMidi* pMidi = m_pEvent ? m_pEvent->GetMidi() : nullptr;
    return pMidi ? pMidi->FormatTime(m_nValue) : CString();
}

bool CMidiTimeParam::ReadPosition(const CString& text, int& nBar, int& nBeat, int& nTick)
{
    nBar = 1;
    nBeat = 1;
    nTick = 0;
    // Digits and colons only; an empty text keeps the defaults.
    const char* psz = text.GetString();
    for (const char* p = psz; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != ':')
            return false;
    }
    // Parts that are not given keep their defaults: "5" is 5:1:0 and "3:2" is 3:2:0. The character
    // check above has already excluded signs.
    std::sscanf(psz, "%d:%d:%d", &nBar, &nBeat, &nTick);
    return true;
}

bool CMidiTimeParam::IsValidText(const CString& text) const
{
    if (ShowsTicks())
        return CMidiNumericParam::IsValidText(text);
    int nBar = 0;
    int nBeat = 0;
    int nTick = 0;
    // Bars and beats of a position count from 1, so "0:1:0" is refused.
    return ReadPosition(text, nBar, nBeat, nTick) && nBar >= 1 && nBeat >= 1 && nTick >= 0;
}

bool CMidiTimeParam::Parse(const CString& text)
{
    if (ShowsTicks()) {
        int nValue = 0;
        if (!ReadNumber(text, nValue))
            return false;
        SetValue(nValue);
        return true;
    }
    const CMidi* pMidi = m_pEvent ? m_pEvent->GetMidi() : nullptr;
    if (!pMidi || !IsValidText(text))
        return false;
    int nBar = 0;
    int nBeat = 0;
    int nTick = 0;
    ReadPosition(text, nBar, nBeat, nTick);
    // A position past the largest tick an event can take is refused, not wrapped round to another.
    const long long tick = pMidi->MeasureBeatTickToTime(nBar - 1, nBeat - 1, nTick);
    if (tick > std::numeric_limits<int>::max())
        return false;
    SetValue(int(tick));
    return true;
}

bool CMidiTimeParam::ValueFromEvent(int& nValue) const
{
    if (!m_pEvent)
        return false;
    // Time base 1 selects the event's second time; other values select the first.
    nValue = m_nTimeBase == 1 ? m_pEvent->GetAbsTime2() : m_pEvent->GetAbsTime();
    return true;
}

CString CMidiDurationParam::Format() const
{
    if (ShowsTicks())
        return FormatInt("%d", m_nValue);
    const CMidiSystem* pSystem = m_pEvent ? m_pEvent->GetSystem() : nullptr;
    if (!pSystem)
        return CString();
    int nBars = 0;
    int nBeats = 0;
    int nTicks = 0;
    pSystem->TicksToDuration(m_nValue, nBars, nBeats, nTicks);
    CString text;
    // Ticks are padded to four digits: one beat and 120 ticks read "0:1:0120".
    text.Format("%d:%d:%04d", nBars, nBeats, nTicks);
    return text;
}

bool CMidiDurationParam::IsValidText(const CString& text) const
{
    // A length must be written out: an empty text would be a bar and a beat, or nothing.
    if (text.IsEmpty())
        return false;
    if (ShowsTicks())
        return CMidiNumericParam::IsValidText(text);
    int nBars = 0;
    int nBeats = 0;
    int nTicks = 0;
    // Unlike a position, a length may have zero bars or beats, as in "0:1:0".
    return ReadPosition(text, nBars, nBeats, nTicks) && nBars >= 0 && nBeats >= 0 && nTicks >= 0;
}

bool CMidiDurationParam::Parse(const CString& text)
{
    if (text.IsEmpty())
        return false;
    if (ShowsTicks())
        return CMidiTimeParam::Parse(text);
    const CMidiSystem* pSystem = m_pEvent ? m_pEvent->GetSystem() : nullptr;
    if (!pSystem || !IsValidText(text))
        return false;
    int nBars = 0;
    int nBeats = 0;
    int nTicks = 0;
    ReadPosition(text, nBars, nBeats, nTicks);
    // Bars and beats are amounts here, not positions, so nothing is subtracted before the
    // conversion.
    const long long ticks = pSystem->DurationToTicks(nBars, nBeats, nTicks);
    if (ticks > std::numeric_limits<int>::max())
        return false;
    SetValue(int(ticks));
    return true;
}

bool CMidiDurationParam::ValueFromEvent(int& nValue) const
{
    const auto* pNote = dynamic_cast<const CMidiNote*>(m_pEvent);
    if (!pNote)
        return false;
    // The length of the whole tie chain, not only of this piece. Events other than notes have no
    // such value and fall back to the text in Reload.
    nValue = int(pNote->GetTiedDuration(m_nTimeBase));
    return true;
}

// --- Bounded numbers ------------------------------------------------------------------------------

CMidiNumericBoundParam::CMidiNumericBoundParam(
    CMidiTrackEvent* pEvent, int nIndex, int nValue, int nMinimum, int nMaximum, UINT nDisplaySetting)
    : CMidiNumericParam(pEvent, nIndex, nValue)
    , m_nMinimum(nMinimum)
    , m_nMaximum(nMaximum)
    , m_nDisplaySetting(nDisplaySetting)
{
    // Both values are limited together, so a starting value outside the range does not look like
    // an edit.
    m_nValue = m_nLoadedValue = Limit(nValue);
}

void CMidiNumericBoundParam::SetValue(int nValue)
{
    m_nValue = Limit(nValue);
}

bool CMidiNumericBoundParam::ShowsPercent() const
{
    // Setting id 0 stands for a parameter that is always shown as a number. The range test keeps
    // Format from dividing by zero.
    return m_nDisplaySetting != 0 && m_nMaximum > m_nMinimum && MidiSetting(m_nDisplaySetting, 1) == 0;
}

CString CMidiNumericBoundParam::Format() const
{
    if (!ShowsPercent())
        return FormatInt("%d", m_nValue);
    // In a range of 0..127 the value 64 gives 50.39 + 0.5, shown as 50 %.
    const int nPercent = int((m_nValue - m_nMinimum) * 100.0 / (m_nMaximum - m_nMinimum) + 0.5);
    return FormatInt("%d %%", nPercent);
}

bool CMidiNumericBoundParam::Parse(const CString& text)
{
    int nNumber = 0;
    if (!ReadNumber(text, nNumber))
        return false;
    // Whole-number arithmetic: 50 in a range of 0..127 gives 6350 / 100 = 63. SetValue brings
    // percentages beyond 100 back to the maximum.
    if (ShowsPercent())
        nNumber = m_nMinimum + (m_nMaximum - m_nMinimum) * nNumber / 100;
    SetValue(nNumber);
    return true;
}

CWnd* CMidiNumericBoundParam::CreateComboEditor(const CRect& cell, CWnd* pParent, int nControlId,
    std::vector<CString> entries, int nSelection, std::vector<COLORREF> colors)
{
    return CreateCombo(cell, pParent, nControlId, std::move(entries), nSelection, std::move(colors));
}

bool CMidiNumericBoundParam::ReadComboEditor(CWnd* pControl, int& nSelection) const
{
    IMidiParamEditorFactory* pFactory = GetMidiParamEditorFactory();
    // A negative selection means that no entry is chosen, and it is refused so that the old value
    // stays.
    return pFactory && pFactory->ReadComboSelection(pControl, nSelection) && nSelection >= 0;
}

// --- Combo parameters -----------------------------------------------------------------------------

CMidiChannelParam::CMidiChannelParam(CMidiTrackEvent* pEvent, int nIndex, int nValue, bool bVoiceMode)
    : CMidiNumericBoundParam(pEvent, nIndex, nValue, 0, bVoiceMode ? 3 : 15)
    , m_bVoiceMode(bVoiceMode)
{
}

std::vector<CString> CMidiChannelParam::GetEntries() const
{
    std::vector<CString> entries;
    for (int n = m_nMinimum; n <= m_nMaximum; ++n)
        entries.push_back(FormatInt(" %2u", n + 1));
    return entries;
}

CWnd* CMidiChannelParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    IMidiServices* pServices = GetMidiServices();
    std::vector<COLORREF> colors;
    // Runs over the same range as GetEntries, so that colours and entries match by position. Voice
    // colours come from consecutive setting ids.
    for (int n = m_nMinimum; n <= m_nMaximum; ++n) {
        if (m_bVoiceMode)
            colors.push_back(COLORREF(MidiSetting(kFirstVoiceColorSetting + UINT(n), 0)));
        else
            colors.push_back(pServices ? pServices->GetChannelColor(n) : COLORREF(0));
    }
    return CreateComboEditor(cell, pParent, nControlId, GetEntries(), m_nValue - m_nMinimum, colors);
}

bool CMidiChannelParam::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    // Undoes the offset used for the selection in CreateEditor.
    SetValue(nSelection + m_nMinimum);
    return true;
}

bool CMidiChannelParam::ValueFromEvent(int& nValue) const
{
    const auto* pEvent = dynamic_cast<const CMidiEvent*>(m_pEvent);
    if (!pEvent)
        return false;
    nValue = pEvent->GetChannel();
    return true;
}

CWnd* CMidiInstrumentParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    const auto* pEvent = dynamic_cast<const CMidiEvent*>(m_pEvent);
    const CMidiInstrumentList* pList
        = pEvent && pEvent->GetInstrument() ? pEvent->GetInstrument()->GetList() : nullptr;
    // Names follow the scheme of the list the event's instrument belongs to; without an instrument
    // or list scheme 0 is used.
    const int nScheme = pList ? pList->GetNameScheme() : 0;
    std::vector<CString> entries;
    for (int n = m_nMinimum; n <= m_nMaximum; ++n)
        entries.push_back(GetInstrumentName(n, nScheme));
    return CreateComboEditor(cell, pParent, nControlId, entries, m_nValue - m_nMinimum);
}

bool CMidiInstrumentParam::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    SetValue(nSelection + m_nMinimum);
    return true;
}

bool CMidiInstrumentParam::ValueFromEvent(int& nValue) const
{
    // Tested before the general case: a program change supplies its own program rather than that
    // of its instrument.
    if (const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(m_pEvent)) {
        nValue = pProgram->GetProgram();
        return true;
    }
    const auto* pEvent = dynamic_cast<const CMidiEvent*>(m_pEvent);
    if (!pEvent || !pEvent->GetInstrument())
        return false;
    nValue = pEvent->GetInstrument()->GetProgram();
    return true;
}

CWnd* CMidiPitchParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    std::vector<CString> entries;
    // High notes come first, so position and key add up to 127: key 60 is entry 67. ReadEditor
    // reverses this with the same subtraction.
    for (int nKey = 127; nKey >= 0; --nKey)
        entries.push_back(CMidiNote::GetNoteName(nKey));
    return CreateComboEditor(cell, pParent, nControlId, entries, 127 - m_nValue);
}

bool CMidiPitchParam::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    SetValue(127 - nSelection);
    return true;
}

bool CMidiPitchParam::ValueFromEvent(int& nValue) const
{
    if (const auto* pNote = dynamic_cast<const CMidiNote*>(m_pEvent)) {
        nValue = pNote->GetKey();
        return true;
    }
    if (const auto* pPressure = dynamic_cast<const CMidiKeyPressure*>(m_pEvent)) {
        nValue = pPressure->GetKey();
        return true;
    }
    return false;
}

CString CMidiKeySignatureParam::Format() const
{
    // Negative values are flats: -3 reads "3 b", and 3 reads "3 #".
    if (m_nValue < 0)
        return FormatInt("%d b", -m_nValue);
    return m_nValue == 0 ? CString("C") : FormatInt("%d #", m_nValue);
}

CWnd* CMidiKeySignatureParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    std::vector<CString> entries;
    for (int nKey = -7; nKey <= 7; ++nKey)
        entries.push_back(nKey < 0 ? FormatInt("%d b", -nKey)
                : nKey == 0        ? CString("C")
                                   : FormatInt("%d #", nKey));
    // Entry 0 is -7, so C is entry 7 and three flats are entry 4; ReadEditor subtracts the 7
    // again.
    return CreateComboEditor(cell, pParent, nControlId, entries, m_nValue + 7);
}

bool CMidiKeySignatureParam::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    SetValue(nSelection - 7);
    return true;
}

bool CMidiKeySignatureParam::ValueFromEvent(int& nValue) const
{
    const auto* pKey = dynamic_cast<const CMidiMetaKeySignature*>(m_pEvent);
    if (!pKey)
        return false;
    nValue = pKey->GetKey();
    return true;
}

CString CMidiTonalityParam::Format() const
{
    // 0 is major and any other value minor, in line with ValueFromEvent, which yields only 0 or 1.
    return CMidiTrackEvent::LoadText(m_nValue == 0 ? 44141 : 44142);
}

CWnd* CMidiTonalityParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    return CreateComboEditor(cell, pParent, nControlId,
        { CMidiTrackEvent::LoadText(44141), CMidiTrackEvent::LoadText(44142) }, m_nValue);
}

bool CMidiTonalityParam::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    SetValue(nSelection);
    return true;
}

bool CMidiTonalityParam::ValueFromEvent(int& nValue) const
{
    const auto* pKey = dynamic_cast<const CMidiMetaKeySignature*>(m_pEvent);
    if (!pKey)
        return false;
    nValue = pKey->IsMinor() ? 1 : 0;
    return true;
}

CWnd* CMidiMetrumNumerator::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    std::vector<CString> entries;
    for (int n = 1; n <= 32; ++n)
        entries.push_back(FormatInt("%d", n));
    // The list starts at 1, so a numerator of 4 is entry 3.
    return CreateComboEditor(cell, pParent, nControlId, entries, m_nValue - 1);
}

bool CMidiMetrumNumerator::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    if (!ReadComboEditor(pControl, nSelection))
        return false;
    SetValue(nSelection + 1);
    return true;
}

bool CMidiMetrumNumerator::ValueFromEvent(int& nValue) const
{
    const auto* pMeter = dynamic_cast<const CMidiTimeSignature*>(m_pEvent);
    if (!pMeter)
        return false;
    nValue = pMeter->GetMeter().nNumerator;
    return true;
}

CWnd* CMidiMetrumDenominator::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    std::vector<CString> entries;
    // Stays -1, no selection, when the value is not a power of two up to 64.
    int nSelection = -1;
    for (int n = 1, i = 0; n <= 64; n *= 2, ++i) {
        entries.push_back(FormatInt("%d", n));
        if (n == m_nValue)
            nSelection = i;
    }
    return CreateComboEditor(cell, pParent, nControlId, entries, nSelection);
}

bool CMidiMetrumDenominator::ReadEditor(CWnd* pControl)
{
    int nSelection = 0;
    // The list has seven entries, 1 to 64, so 6 is the last valid position. Entry 3 gives 1 << 3 =
    // 8.
    if (!ReadComboEditor(pControl, nSelection) || nSelection > 6)
        return false;
    SetValue(1 << nSelection);
    return true;
}

bool CMidiMetrumDenominator::ValueFromEvent(int& nValue) const
{
    const auto* pMeter = dynamic_cast<const CMidiTimeSignature*>(m_pEvent);
    if (!pMeter)
        return false;
    nValue = pMeter->GetMeter().nDenominator;
    return true;
}

// --- Text and data --------------------------------------------------------------------------------

bool CMidiStringParam::Parse(const CString& text)
{
    // A negative maximum means no limit. Longer text is cut and not refused: with a limit of 5,
    // "abcdefg" becomes "abcde".
    m_text = m_nMaxLength >= 0 && text.GetLength() > m_nMaxLength ? text.Left(m_nMaxLength) : text;
    return true;
}

CWnd* CMidiStringParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    return CreateEditLine(cell, pParent, nControlId, false);
}

void CMidiStringParam::Reload()
{
    // The event's text is taken whole and does not pass through Parse, so the length limit is not
    // applied to it.
    if (m_pEvent)
        m_text = m_loadedText = m_pEvent->FormatParam(m_nIndex, m_nTimeBase);
}

CString CMidiHexDataParam::Format() const
{
    return CMidiTrackEvent::FormatHexBytes(m_bytes);
}

bool CMidiHexDataParam::IsValidText(const CString& text) const
{
    for (const char* p = text.GetString(); *p; ++p) {
        // Only capital A to F count as hex letters; lower-case ones are refused.
        if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p >= 'A' && *p <= 'F') && *p != ' ')
            return false;
    }
    return true;
}

bool CMidiHexDataParam::Parse(const CString& text)
{
    if (!IsValidText(text))
        return false;
    // Collected separately and stored only at the end, so a text refused halfway leaves the old
    // bytes in place. "F0 7 1A" gives the three bytes F0, 07 and 1A, and an empty text gives none.
    std::vector<BYTE> bytes;
    const char* p = text.GetString();
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* pStart = p;
        while (*p && *p != ' ')
            ++p;
        const auto nDigits = p - pStart;
        // A byte is one or two digits; a longer token is no byte.
        if (nDigits > 2)
            return false;
        // Spaces at the end of the text produce an empty token, which is not a byte.
        if (nDigits > 0)
            bytes.push_back(
                BYTE(std::strtol(std::string(pStart, std::size_t(nDigits)).c_str(), nullptr, 16)));
    }
    m_bytes = bytes;
    return true;
}

CWnd* CMidiHexDataParam::CreateEditor(const CRect& cell, CWnd* pParent, int nControlId)
{
    return CreateEditLine(cell, pParent, nControlId, true);
}

void CMidiHexDataParam::Reload()
{
    // If the event's text cannot be parsed, both the current and the loaded bytes stay as they
    // were.
    if (m_pEvent && Parse(m_pEvent->FormatParam(m_nIndex, m_nTimeBase)))
        m_loadedBytes = m_bytes;
}

} // namespace qm
