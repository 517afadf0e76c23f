// CPropertyItem: one typed property of a property map, with its value, the working copy that the
// settings dialog edits, and its default; and how the value is kept in the profile ("Settings",
// value name the id in lower-case hexadecimal) and in a ZAV stream (type byte, then the value).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"
#include "framework/gdi/logfont.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace qm {

class CWnd;
class CZAVReader;
class CZAVWriter;
struct TPropertyGroup;

// Type codes: the type byte of an item's stream form.
enum : int {
    PROPERTY_TYPE_NONE = 'u',
    PROPERTY_TYPE_BOOL = 'b',
    PROPERTY_TYPE_INT = 'i',
    PROPERTY_TYPE_DWORD = '2',
    PROPERTY_TYPE_DOUBLE = 'd',
    PROPERTY_TYPE_STRING = 's',
    PROPERTY_TYPE_FILEPATH = 'p',
    PROPERTY_TYPE_BINARY = 'a',
    PROPERTY_TYPE_FONT = 'f',
    PROPERTY_TYPE_COMMAND = 'c',
};

// Kinds of the controls that edit or show a property.
enum : int {
    PROPERTY_CONTROL_STATIC = 1,
    PROPERTY_CONTROL_BUTTON = 2,
    PROPERTY_CONTROL_CHECKBOX = 3,
    PROPERTY_CONTROL_RADIO = 4,
    PROPERTY_CONTROL_EDIT = 6,
    PROPERTY_CONTROL_SPIN = 7,
    PROPERTY_CONTROL_DOUBLESPIN = 8,
    PROPERTY_CONTROL_COMBOBOX = 9,
    PROPERTY_CONTROL_SLIDER = 10,
};

// The profile section every property is stored in.
constexpr char PROPERTY_PROFILE_SECTION[] = "Settings";
// Stream versions below these hold older forms: a font as a raw block over the record's start,
// integers and doubles as one unsigned byte.
constexpr WORD PROPERTY_FONT_FIELDS_VERSION = 526;
constexpr WORD PROPERTY_FULL_NUMBERS_VERSION = 528;

// The profile value name of a property: its id in lower-case hexadecimal ("2001" for 8193).
CString GetPropertyProfileEntry(DWORD nId);
// Doubles are kept as whole hundredths, cut toward zero (0.126 is kept as 12). A product that
// lies within rounding noise of a whole number counts as that number, so 0.57 stays 57 rather
// than 56; values beyond the 32-bit range are clamped, NaN is 0.
int PropertyDoubleToHundredths(double value);

// One control that a registration attached to an item.
struct TPropertyControl
{
    int nKind = 0;
    // Edit fields: 7 = with a spin control at control id + 1; sliders: the registered style.
    int nStyle = 0;
    int nRadioIndex = 0;
    BYTE nFlag = 0; // combo boxes registered with texts
    int nMinimum = 0;
    int nMaximum = 0;
    double fMinimum = 0.0;
    double fMaximum = 0.0;
    // Combo items, a slider's value format, the text of a label, button or check box.
    std::vector<CString> texts;
    CRect rect;
    // The spin control of an edit field, or the value text of a slider.
    CRect secondRect;
    bool bHasSecondRect = false;
    int nLayoutA = 0; // the two layout numbers of a label
    int nLayoutB = 0;
    UINT nControlId = 0;
    int nPageIndex = -1;
};

class CPropertyItem
{
public:
    CPropertyItem(TPropertyGroup* pGroup, DWORD nId, int nTypeCode = PROPERTY_TYPE_NONE);
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    // Writes the value to the profile (nothing without an application object).
    virtual void SaveToProfile() = 0;
    // false: the value into the working copy; true: the working copy into the value.
    virtual void SyncWorkingCopy(bool bToValue) = 0;
    // The default into the working copy.
    virtual void ResetToDefault() = 0;
    // The stored value, the default when none is stored, into the working copy or the value.
    virtual void LoadFromProfile(bool bIntoWorkingCopy) = 0;
    // Reads the type byte and the value's form. The value changes only when the whole form was
    // read; false when the stream ended early (the reader is then marked corrupt).
    virtual bool ReadFromStream(CZAVReader& reader);
    // Writes the type byte and the value's form.
    virtual void WriteToStream(CZAVWriter& writer) const;

    DWORD GetId() const { return m_nId; }
    int GetTypeCode() const { return m_nTypeCode; }
    TPropertyGroup* GetGroup() const { return m_pGroup; }

    // The kind of the control bound in the primary mode; 0 when none.
    int GetPrimaryControlKind() const { return m_nPrimaryControlKind; }
    void SetPrimaryControlKind(int nKind) { m_nPrimaryControlKind = nKind; }
    TPropertyControl* AddControl(std::unique_ptr<TPropertyControl> pControl);
    const std::vector<std::unique_ptr<TPropertyControl>>& GetControls() const { return m_controls; }

    // The page controls a dialog run found for this item (not owned).
    std::vector<CWnd*>& GetBoundWindows() { return m_boundWindows; }
    void ReleaseBoundWindows() { m_boundWindows.clear(); }

protected:
    // Consumes the type byte; false at the end of the stream.
    static bool ReadTypeByte(CZAVReader& reader);
    void WriteTypeByte(CZAVWriter& writer) const;

private:
    TPropertyGroup* m_pGroup;
    DWORD m_nId;
    int m_nTypeCode;
    int m_nPrimaryControlKind = 0;
    std::vector<std::unique_ptr<TPropertyControl>> m_controls;
    std::vector<CWnd*> m_boundWindows;
};

// The value, working copy and default of one value type. The working copy may have a wider type
// (a boolean's working copy is an integer: any non-zero one gives true).
template <typename V, typename W = V> class CPropertyValueItem : public CPropertyItem
{
public:
    CPropertyValueItem(TPropertyGroup* pGroup, DWORD nId, int nTypeCode, const V& defaultValue)
        : CPropertyItem(pGroup, nId, nTypeCode)
        , m_value(defaultValue)
        , m_workingCopy(static_cast<W>(defaultValue))
        , m_default(defaultValue)
    {
    }

    const V& GetValue() const { return m_value; }
    void SetValue(const V& value) { m_value = value; }
    const W& GetWorkingCopy() const { return m_workingCopy; }
    void SetWorkingCopy(const W& value) { m_workingCopy = value; }
    const V& GetDefault() const { return m_default; }

    void SyncWorkingCopy(bool bToValue) override
    {
        if (bToValue)
            m_value = static_cast<V>(m_workingCopy);
        else
            m_workingCopy = static_cast<W>(m_value);
    }
    void ResetToDefault() override { m_workingCopy = static_cast<W>(m_default); }
    void LoadFromProfile(bool bIntoWorkingCopy) override
    {
        V value = bIntoWorkingCopy ? static_cast<V>(m_workingCopy) : m_value;
        ReadProfileValue(value);
        if (bIntoWorkingCopy)
            m_workingCopy = static_cast<W>(value);
        else
            m_value = value;
    }

protected:
    // Replaces the target with the stored value, or with the default when none is stored (a font
    // record is left as it is then).
    virtual void ReadProfileValue(V& target) const = 0;

    V m_value;
    W m_workingCopy;
    V m_default;
};

class CPropertyItem_bool : public CPropertyValueItem<bool, int>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_BOOL;
    CPropertyItem_bool(TPropertyGroup* pGroup, DWORD nId, bool bDefault);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(bool& target) const override;
};

class CPropertyItem_int : public CPropertyValueItem<int>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_INT;
    CPropertyItem_int(TPropertyGroup* pGroup, DWORD nId, int nDefault);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(int& target) const override;
};

// Unsigned values; colours are kept this way.
class CPropertyItem_dword : public CPropertyValueItem<DWORD>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_DWORD;
    CPropertyItem_dword(TPropertyGroup* pGroup, DWORD nId, DWORD nDefault);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(DWORD& target) const override;
};

// Stored as whole hundredths in the profile and in streams (PropertyDoubleToHundredths).
class CPropertyItem_double : public CPropertyValueItem<double>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_DOUBLE;
    CPropertyItem_double(TPropertyGroup* pGroup, DWORD nId, double fDefault);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(double& target) const override;
};

class CPropertyItem_string : public CPropertyValueItem<CString>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_STRING;
    // With bEmptyMeansDefault a stored empty string reads as the default.
    CPropertyItem_string(
        TPropertyGroup* pGroup, DWORD nId, const CString& strDefault, bool bEmptyMeansDefault = false);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;
    bool IsEmptyMeansDefault() const { return m_bEmptyMeansDefault; }

protected:
    CPropertyItem_string(
        TPropertyGroup* pGroup, DWORD nId, int nTypeCode, const CString& strDefault, bool bEmptyMeansDefault);
    void ReadProfileValue(CString& target) const override;

private:
    bool m_bEmptyMeansDefault;
};

// A string that names a file; the settings dialog offers a browse button for it.
class CPropertyItem_filepath : public CPropertyItem_string
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_FILEPATH;
    CPropertyItem_filepath(
        TPropertyGroup* pGroup, DWORD nId, const CString& strDefault, bool bEmptyMeansDefault = false);
};

// Bytes kept in the profile only; the stream holds just the type byte.
class CPropertyItem_binary : public CPropertyValueItem<QByteArray>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_BINARY;
    CPropertyItem_binary(TPropertyGroup* pGroup, DWORD nId, const QByteArray& defaultBytes);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(QByteArray& target) const override;
};

// A font record. Whatever a profile or a stream holds, at most the record's bytes are taken and the
// face name stays zero-terminated.
class CPropertyItem_font : public CPropertyValueItem<LOGFONT>
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_FONT;
    CPropertyItem_font(TPropertyGroup* pGroup, DWORD nId, const LOGFONT& defaultFont);
    void SaveToProfile() override;
    bool ReadFromStream(CZAVReader& reader) override;
    void WriteToStream(CZAVWriter& writer) const override;

protected:
    void ReadProfileValue(LOGFONT& target) const override;
};

// A button that runs a command; it has no value, no profile value and no stream form.
class CPropertyItem_command : public CPropertyItem
{
public:
    static constexpr int TYPE_CODE = PROPERTY_TYPE_COMMAND;
    CPropertyItem_command(TPropertyGroup* pGroup, DWORD nId, UINT nCommandId);
    ~CPropertyItem_command() override;
    UINT GetCommandId() const { return m_nCommandId; }

    void SaveToProfile() override { }
    void SyncWorkingCopy(bool) override { }
    void ResetToDefault() override { }
    void LoadFromProfile(bool) override { }

private:
    UINT m_nCommandId;
};

// A fresh item of a type code that has a stream form ('b', 'i', '2', 'd', 's', 'p', 'f', 'a'),
// holding the type's zero value; null for any other code.
std::unique_ptr<CPropertyItem> CreatePropertyItemOfType(int nTypeCode, DWORD nId);

} // namespace qm
