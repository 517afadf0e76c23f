// The typed fields of a MIDI event as the event list and the event dialogs edit them: each
// CMidiParam knows its event, its column (parameter index) and time base, holds the value being
// edited, renders and parses text, creates its in-place editor and applies the result to the event
// through the event's ApplyParam. The editors themselves (an edit line, a combo box, a colour combo)
// are made by the MIDI editing interface, which registers an IMidiParamEditorFactory at start-up.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

#include <vector>

namespace qm {

class CEditTransaction;
class CMidiParam;
class CMidiTrackEvent;
class CWnd;

// What an in-place editor is to show.
struct TMidiParamEditor
{
    enum EKind { EDIT, COMBO, COLOR_COMBO };
    EKind kind = EDIT;
    // The parameter the editor filters its keys by and reads itself into; not owned.
    CMidiParam* pParam = nullptr;
    // The cell; a combo's drop-down reaches twelve cell heights below it.
    CRect rect;
    int nControlId = 0;
    // The edit line's text.
    CString text;
    // A combo's entries, colours (colour combo) and selection.
    std::vector<CString> entries;
    std::vector<COLORREF> colors;
    int nSelection = -1;
};

class IMidiParamEditorFactory
{
public:
    virtual ~IMidiParamEditorFactory() = default;
    virtual CWnd* CreateEditor(const TMidiParamEditor& editor, CWnd* pParent) = 0;
    // The edit line's text; false for a control that is not an edit line.
    virtual bool ReadEditText(CWnd* pControl, CString& text) const = 0;
    // The combo's selection; false for a control that is not a combo.
    virtual bool ReadComboSelection(CWnd* pControl, int& nSelection) const = 0;
};

IMidiParamEditorFactory* GetMidiParamEditorFactory();
// Registers the factory (null unregisters) and returns the previous one.
IMidiParamEditorFactory* SetMidiParamEditorFactory(IMidiParamEditorFactory* pFactory);

class CMidiParam
{
public:
    CMidiParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strName = CString())
        : m_nIndex(nIndex)
        , m_strName(strName)
        , m_pEvent(pEvent)
    {
    }
    virtual ~CMidiParam() = default;

    int GetIndex() const { return m_nIndex; }
    const CString& GetName() const { return m_strName; }
    CMidiTrackEvent* GetEvent() const { return m_pEvent; }
    // The event is about to go (its measure is re-made): the parameter leaves it alone from now on.
    void ForgetEvent() { m_pEvent = nullptr; }
    int GetTimeBase() const { return m_nTimeBase; }
    void SetTimeBase(int nTimeBase) { m_nTimeBase = nTimeBase; }

    // The characters an editor accepts.
    virtual CString GetValidChars() const { return CString(); }
    virtual CString Format() const { return CString(); }
    virtual bool IsValidText(const CString& text) const = 0;
    // Sets the value from text; false, leaving the value, for text it cannot take.
    virtual bool Parse(const CString& text) = 0;
    virtual bool IsModified() const { return true; }
    // The in-place editor in the cell, made by the registered factory; null without one.
    virtual CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId);
    // Takes the editor's content; false for a control of the wrong kind or text it cannot take.
    virtual bool ReadEditor(CWnd* pControl);
    // The event's ApplyParam when the value was modified, then Reload.
    virtual bool Apply(CEditTransaction* pTransaction);
    // The value from the event again.
    virtual void Reload();

protected:
    // An edit line showing Format().
    CWnd* CreateEditLine(const CRect& cell, CWnd* pParent, int nControlId, bool bWithText) const;
    // A drop-down list over twelve cell heights.
    CWnd* CreateCombo(const CRect& cell, CWnd* pParent, int nControlId, std::vector<CString> entries,
        int nSelection, std::vector<COLORREF> colors = {}) const;
    bool ReadEditLine(CWnd* pControl);

    int m_nIndex;
    CString m_strName;
    CMidiTrackEvent* m_pEvent;
    int m_nTimeBase = 1;
};

class CMidiNumericParam : public CMidiParam
{
public:
    CMidiNumericParam(CMidiTrackEvent* pEvent, int nIndex, int nValue)
        : CMidiParam(pEvent, nIndex)
        , m_nValue(nValue)
        , m_nLoadedValue(nValue)
    {
    }
    int GetValue() const { return m_nValue; }
    virtual bool IsInRange(int /*nValue*/) const { return true; }
    virtual void SetValue(int nValue) { m_nValue = nValue; }

    CString GetValidChars() const override { return "+-0123456789"; }
    CString Format() const override;
    bool IsValidText(const CString& text) const override;
    bool Parse(const CString& text) override;
    bool IsModified() const override { return m_nValue != m_nLoadedValue; }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;
    void Reload() override;

protected:
    // The value the event holds for this parameter's kind; false when the event is not of it.
    virtual bool ValueFromEvent(int& /*nValue*/) const { return false; }
    // A number in the radix: false for text that is no number.
    static bool ReadNumber(const CString& text, int& nValue);

    int m_nValue;
    int m_nLoadedValue;
    int m_nRadix = 10;
};

// The event's absolute time: ticks, or bar:beat:tick counted from 1.
class CMidiTimeParam : public CMidiNumericParam
{
public:
    CMidiTimeParam(CMidiTrackEvent* pEvent, int nIndex, int nValue)
        : CMidiNumericParam(pEvent, nIndex, nValue < 0 ? 0 : nValue)
    {
    }
    void SetValue(int nValue) override { m_nValue = nValue < 0 ? 0 : nValue; }
    CString GetValidChars() const override;
    CString Format() const override;
    bool IsValidText(const CString& text) const override;
    bool Parse(const CString& text) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
    // Reads "bar:beat:tick" with missing parts 1, 1 and 0.
    static bool ReadPosition(const CString& text, int& nBar, int& nBeat, int& nTick);
    static bool ShowsTicks();
};

// A note's tied duration: ticks, or bars:beats:ticks counted from 0.
class CMidiDurationParam : public CMidiTimeParam
{
public:
    using CMidiTimeParam::CMidiTimeParam;
    CString Format() const override;
    bool IsValidText(const CString& text) const override;
    bool Parse(const CString& text) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiNumericBoundParam : public CMidiNumericParam
{
public:
    CMidiNumericBoundParam(CMidiTrackEvent* pEvent, int nIndex, int nValue, int nMinimum, int nMaximum,
        UINT nDisplaySetting = 0);
    int GetMinimum() const { return m_nMinimum; }
    int GetMaximum() const { return m_nMaximum; }
    bool IsInRange(int nValue) const override { return nValue >= m_nMinimum && nValue <= m_nMaximum; }
    void SetValue(int nValue) override;
    CString Format() const override;
    bool Parse(const CString& text) override;

protected:
    // Percent display: the display setting's value is 0.
    bool ShowsPercent() const;
    int Limit(int nValue) const
    {
        return nValue < m_nMinimum ? m_nMinimum : nValue > m_nMaximum ? m_nMaximum : nValue;
    }
    // The combo classes: their entries, the selection for the value, and the value of a selection.
    CWnd* CreateComboEditor(const CRect& cell, CWnd* pParent, int nControlId, std::vector<CString> entries,
        int nSelection, std::vector<COLORREF> colors = {});
    bool ReadComboEditor(CWnd* pControl, int& nSelection) const;

    int m_nMinimum;
    int m_nMaximum;
    UINT m_nDisplaySetting;
};

class CMidiChannelParam : public CMidiNumericBoundParam
{
public:
    CMidiChannelParam(CMidiTrackEvent* pEvent, int nIndex, int nValue, bool bVoiceMode);
    bool IsVoiceMode() const { return m_bVoiceMode; }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;
    // The entries " %2u" of value + 1 and their colours.
    std::vector<CString> GetEntries() const;

protected:
    bool ValueFromEvent(int& nValue) const override;

private:
    bool m_bVoiceMode;
};

class CMidiInstrumentParam : public CMidiNumericBoundParam
{
public:
    CMidiInstrumentParam(CMidiTrackEvent* pEvent, int nIndex, int nProgram)
        : CMidiNumericBoundParam(pEvent, nIndex, nProgram, 0, 127)
    {
    }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiPitchParam : public CMidiNumericBoundParam
{
public:
    CMidiPitchParam(CMidiTrackEvent* pEvent, int nIndex, int nKey)
        : CMidiNumericBoundParam(pEvent, nIndex, nKey, 0, 127)
    {
    }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiKeySignatureParam : public CMidiNumericBoundParam
{
public:
    CMidiKeySignatureParam(CMidiTrackEvent* pEvent, int nIndex, int nKey)
        : CMidiNumericBoundParam(pEvent, nIndex, nKey, -7, 7)
    {
    }
    CString Format() const override;
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiTonalityParam : public CMidiNumericBoundParam
{
public:
    CMidiTonalityParam(CMidiTrackEvent* pEvent, int nIndex, int nMode)
        : CMidiNumericBoundParam(pEvent, nIndex, nMode, 0, 1)
    {
    }
    CString Format() const override;
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiMetrumNumerator : public CMidiNumericBoundParam
{
public:
    CMidiMetrumNumerator(CMidiTrackEvent* pEvent, int nIndex, int nNumerator)
        : CMidiNumericBoundParam(pEvent, nIndex, nNumerator, 1, 32)
    {
    }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiMetrumDenominator : public CMidiNumericBoundParam
{
public:
    CMidiMetrumDenominator(CMidiTrackEvent* pEvent, int nIndex, int nDenominator)
        : CMidiNumericBoundParam(pEvent, nIndex, nDenominator, 1, 64)
    {
    }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override;

protected:
    bool ValueFromEvent(int& nValue) const override;
};

class CMidiStringParam : public CMidiParam
{
public:
    CMidiStringParam(CMidiTrackEvent* pEvent, int nIndex, const CString& text, int nMaxLength = -1)
        : CMidiParam(pEvent, nIndex)
        , m_text(text)
        , m_loadedText(text)
        , m_nMaxLength(nMaxLength)
    {
    }
    const CString& GetText() const { return m_text; }
    CString Format() const override { return m_text; }
    bool IsValidText(const CString& /*text*/) const override { return true; }
    bool Parse(const CString& text) override;
    bool IsModified() const override { return m_text != m_loadedText; }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override { return ReadEditLine(pControl); }
    void Reload() override;

private:
    CString m_text;
    CString m_loadedText;
    int m_nMaxLength;
};

class CMidiHexDataParam : public CMidiParam
{
public:
    CMidiHexDataParam(CMidiTrackEvent* pEvent, int nIndex, const std::vector<BYTE>& bytes)
        : CMidiParam(pEvent, nIndex)
        , m_bytes(bytes)
        , m_loadedBytes(bytes)
    {
    }
    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    CString GetValidChars() const override { return "0123456789ABCDEF "; }
    CString Format() const override;
    bool IsValidText(const CString& text) const override;
    // Tokens of one or two hex digits between white space, one byte each.
    bool Parse(const CString& text) override;
    bool IsModified() const override { return m_bytes != m_loadedBytes; }
    CWnd* CreateEditor(const CRect& cell, CWnd* pParent, int nControlId) override;
    bool ReadEditor(CWnd* pControl) override { return ReadEditLine(pControl); }
    void Reload() override;

private:
    std::vector<BYTE> m_bytes;
    std::vector<BYTE> m_loadedBytes;
};

} // namespace qm
