// IPropertiesOwner: the base of every object that owns settings: typed values by numeric property
// id in two maps, the dialog map (shown by the settings dialog, in pages and groups) and the hidden
// map (read and written by code only). Registration goes through the owner to its page builder.
// Used on the GUI thread only; the busy flag may be read from any thread.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "framework/core/wintypes.h"
#include "framework/gdi/logfont.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CPropertyItem;
class CPropertyItem_binary;
class CPropertyItem_bool;
class CPropertyItem_command;
class CPropertyItem_double;
class CPropertyItem_dword;
class CPropertyItem_filepath;
class CPropertyItem_font;
class CPropertyItem_int;
class CPropertyItem_string;
class CPropertyMap;
class CPropertyPageBuilder;
class CView;
class CZAVReader;
class CZAVWriter;

class IPropertiesOwner
{
public:
    IPropertiesOwner();
    virtual ~IPropertiesOwner();
    IPropertiesOwner(const IPropertiesOwner&) = delete;
    IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;

    // --- Registration (into the builder's target map) ---------------------------------------------
    // Replaces the map (and everything in it) by an empty one and makes it the target.
    void CreateDialogProperties(bool bPersistent);
    void CreateHiddenProperties(bool bPersistent);
    // Always the dialog map's title, whatever the target.
    void SetDialogTitle(const CString& strTitle);
    void AddPage(UINT nTitleId);
    void AddGroup(UINT nTitleId, const CRect& rect);
    void AddGroup(const CString& strTitle, const CRect& rect);

    // Each registers an item whose value is its default or, with bLoad, the profile's value with the
    // default as fallback. An id the target map already holds, id 0, or no target map register
    // nothing (null), and the following control registrations attach nothing.
    CPropertyItem_bool* AddBool(DWORD nId, bool bLoad, bool bDefault);
    CPropertyItem_int* AddInt(DWORD nId, bool bLoad, int nDefault);
    CPropertyItem_dword* AddDword(DWORD nId, bool bLoad, DWORD nDefault);
    CPropertyItem_double* AddDouble(DWORD nId, bool bLoad, double fDefault);
    // With bEmptyMeansDefault a stored empty string reads as the default.
    CPropertyItem_string* AddString(
        DWORD nId, bool bLoad, const CString& strDefault, bool bEmptyMeansDefault = false);
    CPropertyItem_filepath* AddFilePath(
        DWORD nId, bool bLoad, const CString& strDefault, bool bEmptyMeansDefault = false);
    CPropertyItem_binary* AddBinary(DWORD nId, bool bLoad, const QByteArray& defaultBytes);
    CPropertyItem_font* AddFont(DWORD nId, bool bLoad, const LOGFONT& defaultFont);
    // A button property that runs a command; it has no value.
    CPropertyItem_command* AddCommand(DWORD nId, UINT nCommandId);

    // Controls attached to the last registered item (nothing without one); string ids are loaded
    // as texts, 0 meaning none. nBindingMode: PROPERTY_BIND_PRIMARY, PROPERTY_BIND_SECONDARY, or
    // any other value for an unbound control.
    void AddLabel(UINT nTextId, const CRect& rect, int nBindingMode, int nLayoutA, int nLayoutB);
    void AddLabel(const CString& strText, const CRect& rect, int nBindingMode, int nLayoutA, int nLayoutB);
    void AddButton(UINT nTextId, const CRect& rect, int nBindingMode);
    void AddCheckBox(UINT nTextId, const CRect& rect, int nBindingMode);
    void AddCheckBox(const CString& strText, const CRect& rect, int nBindingMode);
    void AddRadioButton(UINT nTextId, const CRect& rect, int nBindingMode, int nRadioIndex);
    // nStyle 7: with a spin control at control id + 1. pSpinRect may be null.
    void AddEdit(const CRect& rect, int nBindingMode, int nStyle, int nMinimum, int nMaximum,
        const CRect* pSpinRect, UINT nFormatId);
    void AddSpin(const CRect& rect, int nBindingMode, int nMinimum, int nMaximum);
    void AddDoubleSpin(const CRect& rect, int nBindingMode, double fMinimum, double fMaximum);
    void AddComboBox(const std::vector<UINT>& textIds, const CRect& rect, int nBindingMode);
    void AddComboBox(const std::vector<CString>& texts, const CRect& rect, int nBindingMode, BYTE nFlag);
    // pValueRect (may be null): the static that shows the value, formatted by strFormat ("%d%%").
    void AddSlider(const CRect& rect, int nMinimum, int nMaximum, int nBindingMode, int nStyle,
        const CRect* pValueRect, const CString& strFormat);

    // --- Typed access by id ---------------------------------------------------------------------
    // The type must match exactly (the int getter does not read an unsigned item, the string
    // getter not a file-path item). Otherwise: false, -1, 0, -1.0 (0.0 without a dialog map),
    // "error" ("" without the map), the shared empty array.
    bool GetHiddenBool(DWORD nId) const;
    bool GetDialogBool(DWORD nId) const;
    int GetHiddenInt(DWORD nId) const;
    int GetDialogInt(DWORD nId) const;
    DWORD GetHiddenDword(DWORD nId) const;
    DWORD GetDialogDword(DWORD nId) const;
    double GetDialogDouble(DWORD nId) const;
    CString GetHiddenString(DWORD nId) const;
    CString GetDialogString(DWORD nId) const;
    const QByteArray& GetHiddenBinary(DWORD nId) const;

    // Each stores the value of an item of the matching type and, in a persistent map, writes it to
    // the profile at once; false (nothing changed) for an absent id, another type or no map. The
    // working copy and the default stay as they are.
    bool SetHiddenBool(DWORD nId, bool bValue);
    bool SetDialogBool(DWORD nId, bool bValue);
    bool SetHiddenInt(DWORD nId, int nValue);
    bool SetDialogInt(DWORD nId, int nValue);
    bool SetHiddenDword(DWORD nId, DWORD nValue);
    bool SetDialogDword(DWORD nId, DWORD nValue);
    bool SetHiddenString(DWORD nId, const CString& strValue);
    bool SetHiddenBinary(DWORD nId, const QByteArray& bytes);

    // --- Whole owner ----------------------------------------------------------------------------
    // The dialog map's part, then the hidden map's, each with its end mark; a missing map writes
    // (and reads) nothing.
    void WriteProperties(CZAVWriter& writer) const;
    // False when the stream ends inside a part: the reader is then marked corrupt, and the record
    // reader reports the file as corrupted.
    bool ReadProperties(CZAVReader& reader);
    // Every item: default into working copy, then working copy into value.
    void ResetToDefaults();
    // Every item, loaded or not at registration: profile value (default as fallback) into working
    // copy, then working copy into value.
    void ReloadFromProfile();
    // Runs the settings dialog over the dialog map: pView may be null, nStartPage is a page title
    // string id (-1: the first page). Answers the dialog's result; IDCANCEL while no dialog is
    // installed (SetPropertiesDialogRunner).
    int RunPropertiesDialog(CView* pView, BOOL bDocument, int nStartPage);

    // --- Busy flag ------------------------------------------------------------------------------
    // Set while a long operation with a progress dialog runs on the owner; false at construction.
    bool IsBusy() const { return m_bBusy.load(); }
    void SetBusy(bool bBusy) { m_bBusy.store(bBusy); }

    CPropertyMap* GetDialogMap() const { return m_pDialogMap.get(); }
    CPropertyMap* GetHiddenMap() const { return m_pHiddenMap.get(); }
    CPropertyPageBuilder& GetPageBuilder() const { return *m_pBuilder; }
    // Zeros, height 10, face "Times New Roman".
    const LOGFONT& GetDefaultFont() const { return m_defaultFont; }

private:
    template <typename Item, typename... Args> Item* RegisterItem(bool bLoad, Args&&... args);

    std::unique_ptr<CPropertyMap> m_pDialogMap;
    std::unique_ptr<CPropertyMap> m_pHiddenMap;
    std::unique_ptr<CPropertyPageBuilder> m_pBuilder;
    LOGFONT m_defaultFont;
    std::atomic<bool> m_bBusy { false };
};

// Marks an owner busy for a scope and then restores the flag as it was, so nested marks and an
// owner that was busy already come out right. A null owner is left alone.
class CPropertiesBusyScope
{
public:
    explicit CPropertiesBusyScope(IPropertiesOwner* pOwner);
    ~CPropertiesBusyScope();
    CPropertiesBusyScope(const CPropertiesBusyScope&) = delete;
    CPropertiesBusyScope& operator=(const CPropertiesBusyScope&) = delete;

private:
    IPropertiesOwner* m_pOwner;
    bool m_bWasBusy;
};

// The program's settings: the application object's owner part, null before start-up and after
// the application ends. The application sets it while it starts.
IPropertiesOwner* GetSettingsApp();
void SetSettingsApp(IPropertiesOwner* pOwner);

// The settings dialog lives above this layer; it installs how RunPropertiesDialog runs it.
using PropertiesDialogRunner
    = std::function<int(IPropertiesOwner& owner, CView* pView, BOOL bDocument, int nStartPage)>;
void SetPropertiesDialogRunner(PropertiesDialogRunner runner);

} // namespace qm
