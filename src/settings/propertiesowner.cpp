/*
 * Holds settings as typed items in two maps, one for the settings dialog and one for hidden
 * values, both addressed by numeric id. Creating a map also makes it the builder's target, so the
 * registration calls that follow fill that map until the other one is created. Control
 * descriptions go to the same builder, which attaches them to the page structure. Typed getters
 * fall back to a fixed value when an item is not found, and typed setters write to the profile at
 * once if the map is persistent. Operations on the whole owner treat the dialog map first and the
 * hidden map second.
 */
#include "settings/propertiesowner.h"

#include "framework/core/globals.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"
#include "settings/propertypagebuilder.h"

#include <cstring>

namespace qm {

namespace {

// Not owned. The destructor of the registered owner resets it, so GetSettingsApp does not return a
// destroyed object.
IPropertiesOwner* g_pPropertiesOwnerSettingsApp = nullptr;

// A function-local static exists from its first use, so a runner can be set even during static
// initialisation of another source file.
PropertiesDialogRunner& PropertiesOwnerDialogRunner()
{
    static PropertiesDialogRunner s_runner;
    return s_runner;
}

// The item of an id when it has exactly the type asked for.
template <typename Item> Item* PropertiesOwnerFind(const CPropertyMap* pMap, DWORD nId)
{
    // The type code is compared before the static_cast, which makes the cast valid. An item with
    // another code counts as absent, just like an unknown id or a null map.
    CPropertyItem* pItem = pMap ? pMap->Lookup(nId) : nullptr;
    return pItem && pItem->GetTypeCode() == Item::TYPE_CODE ? static_cast<Item*>(pItem) : nullptr;
}

// V is deduced from the fallback alone and is also the return type, so the fallback must be
// written in the item's own value type.
template <typename Item, typename V>
V PropertiesOwnerGet(const CPropertyMap* pMap, DWORD nId, const V& fallback)
{
    const Item* pItem = PropertiesOwnerFind<Item>(pMap, nId);
    return pItem ? pItem->GetValue() : fallback;
}

// Returns false and stores nothing when the item is not found. A null map ends there too, so pMap
// is valid at the persistence test.
template <typename Item, typename V> bool PropertiesOwnerSet(CPropertyMap* pMap, DWORD nId, const V& value)
{
    Item* pItem = PropertiesOwnerFind<Item>(pMap, nId);
    if (!pItem)
        return false;
    pItem->SetValue(value);
    if (pMap->IsPersistent())
        pItem->SaveToProfile();
    return true;
}

// Tells two failures apart: without a map the result is empty, while an unknown id or an item of
// another type gives the text "error".
CString PropertiesOwnerGetString(const CPropertyMap* pMap, DWORD nId)
{
    if (!pMap)
        return CString();
    return PropertiesOwnerGet<CPropertyItem_string>(pMap, nId, CString("error"));
}

// The caller owns the new control until it moves it into AttachControl.
std::unique_ptr<TPropertyControl> PropertiesOwnerControl(int nKind, const CRect& rect)
{
    auto pControl = std::make_unique<TPropertyControl>();
    pControl->nKind = nKind;
    pControl->rect = rect;
    return pControl;
}

// Id 0 means no text and adds no entry, so texts may stay empty. Any other id adds exactly one.
void PropertiesOwnerAddText(TPropertyControl& control, UINT nTextId)
{
    if (nTextId == 0)
        return;
    CString text;
    text.LoadString(nTextId);
    control.texts.push_back(text);
}

// secondRect has a meaning only when the flag is true; a null pointer stands for no second
// rectangle.
void PropertiesOwnerSetSecondRect(TPropertyControl& control, const CRect* pRect)
{
    control.bHasSecondRect = pRect != nullptr;
    if (pRect)
        control.secondRect = *pRect;
}

} // namespace

IPropertiesOwner::IPropertiesOwner()
    : m_pBuilder(std::make_unique<CPropertyPageBuilder>())
{
    // Zeroing sets the fields not assigned below and also ends the face name: strncpy writes at
    // most LF_FACESIZE - 1 characters, so the last one stays zero.
    std::memset(&m_defaultFont, 0, sizeof m_defaultFont);
    m_defaultFont.lfHeight = 10;
    std::strncpy(m_defaultFont.lfFaceName, "Times New Roman", LF_FACESIZE - 1);
}

IPropertiesOwner::~IPropertiesOwner()
{
    // Another owner may have been registered since, and its registration must survive this one's
    // end.
    if (g_pPropertiesOwnerSettingsApp == this)
        g_pPropertiesOwnerSettingsApp = nullptr;
}

// --- Registration -------------------------------------------------------------------------------

void IPropertiesOwner::CreateDialogProperties(bool bPersistent)
{
    // The builder lets go of the old map before the assignment destroys it; otherwise it would
    // hold a dangling pointer until the new target is set.
    m_pBuilder->SetTargetMap(nullptr);
    m_pDialogMap = std::make_unique<CPropertyMap>(bPersistent);
    m_pBuilder->SetTargetMap(m_pDialogMap.get());
}

void IPropertiesOwner::CreateHiddenProperties(bool bPersistent)
{
    // Same order as for the dialog map. Items added from here on land in the hidden map, which is
    // why RegisterHiddenSettings calls this before it adds a row.
    m_pBuilder->SetTargetMap(nullptr);
    m_pHiddenMap = std::make_unique<CPropertyMap>(bPersistent);
    m_pBuilder->SetTargetMap(m_pHiddenMap.get());
}

void IPropertiesOwner::SetDialogTitle(const CString& strTitle)
{
    // A title given before CreateDialogProperties is dropped.
    if (m_pDialogMap)
        m_pDialogMap->SetTitle(strTitle);
}

void IPropertiesOwner::AddPage(UINT nTitleId)
{
    m_pBuilder->AddPage(nTitleId);
}

void IPropertiesOwner::AddGroup(UINT nTitleId, const CRect& rect)
{
    // The builder takes an id and a text; this overload leaves the text empty and the next one
    // passes id 0.
    m_pBuilder->AddGroup(nTitleId, CString(), rect);
}

void IPropertiesOwner::AddGroup(const CString& strTitle, const CRect& rect)
{
    m_pBuilder->AddGroup(0, strTitle, rect);
}

// Creates an item in the current group, loads it if asked to and hands it to the builder. With
// bLoad false it keeps its default: hidden setting 513 is added with false and 0, so it starts at
// 0 whatever the profile holds.
template <typename Item, typename... Args> Item* IPropertiesOwner::RegisterItem(bool bLoad, Args&&... args)
{
    auto pItem = std::make_unique<Item>(m_pBuilder->GetCurrentGroup(), std::forward<Args>(args)...);
    if (bLoad && m_pBuilder->GetTargetMap()) {
        // Loading comes first so that the working copy is synchronised with the stored value and
        // not with the default.
        pItem->LoadFromProfile(false);
        pItem->SyncWorkingCopy(false);
    }
    // The cast relies on AddItem returning the very item it was given.
    return static_cast<Item*>(m_pBuilder->AddItem(std::move(pItem)));
}

CPropertyItem_bool* IPropertiesOwner::AddBool(DWORD nId, bool bLoad, bool bDefault)
{
    return RegisterItem<CPropertyItem_bool>(bLoad, nId, bDefault);
}

CPropertyItem_int* IPropertiesOwner::AddInt(DWORD nId, bool bLoad, int nDefault)
{
    return RegisterItem<CPropertyItem_int>(bLoad, nId, nDefault);
}

CPropertyItem_dword* IPropertiesOwner::AddDword(DWORD nId, bool bLoad, DWORD nDefault)
{
    return RegisterItem<CPropertyItem_dword>(bLoad, nId, nDefault);
}

CPropertyItem_double* IPropertiesOwner::AddDouble(DWORD nId, bool bLoad, double fDefault)
{
    return RegisterItem<CPropertyItem_double>(bLoad, nId, fDefault);
}

CPropertyItem_string* IPropertiesOwner::AddString(
    DWORD nId, bool bLoad, const CString& strDefault, bool bEmptyMeansDefault)
{
    return RegisterItem<CPropertyItem_string>(bLoad, nId, strDefault, bEmptyMeansDefault);
}

CPropertyItem_filepath* IPropertiesOwner::AddFilePath(
    DWORD nId, bool bLoad, const CString& strDefault, bool bEmptyMeansDefault)
{
    return RegisterItem<CPropertyItem_filepath>(bLoad, nId, strDefault, bEmptyMeansDefault);
}

CPropertyItem_binary* IPropertiesOwner::AddBinary(DWORD nId, bool bLoad, const QByteArray& defaultBytes)
{
    return RegisterItem<CPropertyItem_binary>(bLoad, nId, defaultBytes);
}

CPropertyItem_font* IPropertiesOwner::AddFont(DWORD nId, bool bLoad, const LOGFONT& defaultFont)
{
    return RegisterItem<CPropertyItem_font>(bLoad, nId, defaultFont);
}

CPropertyItem_command* IPropertiesOwner::AddCommand(DWORD nId, UINT nCommandId)
{
    // Passing false means that no profile value is read for a command item.
    return RegisterItem<CPropertyItem_command>(false, nId, nCommandId);
}

// --- Controls -----------------------------------------------------------------------------------

void IPropertiesOwner::AddLabel(UINT nTextId, const CRect& rect, int nBindingMode, int nLayoutA, int nLayoutB)
{
    // The Add functions for controls share one pattern: describe the control, then move it to the
    // builder with its binding mode. They depend on the builder's current position, so call order
    // matters.
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_STATIC, rect);
    PropertiesOwnerAddText(*pControl, nTextId);
    pControl->nLayoutA = nLayoutA;
    pControl->nLayoutB = nLayoutB;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddLabel(
    const CString& strText, const CRect& rect, int nBindingMode, int nLayoutA, int nLayoutB)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_STATIC, rect);
    pControl->texts.push_back(strText);
    pControl->nLayoutA = nLayoutA;
    pControl->nLayoutB = nLayoutB;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddButton(UINT nTextId, const CRect& rect, int nBindingMode)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_BUTTON, rect);
    PropertiesOwnerAddText(*pControl, nTextId);
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddCheckBox(UINT nTextId, const CRect& rect, int nBindingMode)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_CHECKBOX, rect);
    PropertiesOwnerAddText(*pControl, nTextId);
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddCheckBox(const CString& strText, const CRect& rect, int nBindingMode)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_CHECKBOX, rect);
    pControl->texts.push_back(strText);
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddRadioButton(UINT nTextId, const CRect& rect, int nBindingMode, int nRadioIndex)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_RADIO, rect);
    PropertiesOwnerAddText(*pControl, nTextId);
    pControl->nRadioIndex = nRadioIndex;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddEdit(const CRect& rect, int nBindingMode, int nStyle, int nMinimum, int nMaximum,
    const CRect* pSpinRect, UINT nFormatId)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_EDIT, rect);
    pControl->nStyle = nStyle;
    pControl->nMinimum = nMinimum;
    pControl->nMaximum = nMaximum;
    // The second rectangle places the spin control beside the edit field; a null pSpinRect means
    // an edit without one.
    PropertiesOwnerSetSecondRect(*pControl, pSpinRect);
    PropertiesOwnerAddText(*pControl, nFormatId);
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddSpin(const CRect& rect, int nBindingMode, int nMinimum, int nMaximum)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_SPIN, rect);
    pControl->nMinimum = nMinimum;
    pControl->nMaximum = nMaximum;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddDoubleSpin(const CRect& rect, int nBindingMode, double fMinimum, double fMaximum)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_DOUBLESPIN, rect);
    // Real limits have fields of their own, so a limit such as 0.5 is not cut to an integer.
    pControl->fMinimum = fMinimum;
    pControl->fMaximum = fMaximum;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddComboBox(const std::vector<UINT>& textIds, const CRect& rect, int nBindingMode)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_COMBOBOX, rect);
    // Id 0 is not skipped here, unlike in PropertiesOwnerAddText, so texts[i] always belongs to
    // textIds[i]. Three ids, one of them 0, still give three entries.
    for (const UINT nTextId : textIds) {
        CString text;
        text.LoadString(nTextId);
        pControl->texts.push_back(text);
    }
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddComboBox(
    const std::vector<CString>& texts, const CRect& rect, int nBindingMode, BYTE nFlag)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_COMBOBOX, rect);
    pControl->texts = texts;
    pControl->nFlag = nFlag;
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

void IPropertiesOwner::AddSlider(const CRect& rect, int nMinimum, int nMaximum, int nBindingMode, int nStyle,
    const CRect* pValueRect, const CString& strFormat)
{
    auto pControl = PropertiesOwnerControl(PROPERTY_CONTROL_SLIDER, rect);
    pControl->nMinimum = nMinimum;
    pControl->nMaximum = nMaximum;
    pControl->nStyle = nStyle;
    PropertiesOwnerSetSecondRect(*pControl, pValueRect);
    // The format is added even when empty, so a slider has exactly one text, whereas an edit with
    // format id 0 has none.
    pControl->texts.push_back(strFormat);
    m_pBuilder->AttachControl(std::move(pControl), nBindingMode);
}

// --- Typed access -------------------------------------------------------------------------------

bool IPropertiesOwner::GetHiddenBool(DWORD nId) const
{
    // False can be the stored value or the fallback; the getter does not tell which.
    return PropertiesOwnerGet<CPropertyItem_bool>(m_pHiddenMap.get(), nId, false);
}

bool IPropertiesOwner::GetDialogBool(DWORD nId) const
{
    return PropertiesOwnerGet<CPropertyItem_bool>(m_pDialogMap.get(), nId, false);
}

int IPropertiesOwner::GetHiddenInt(DWORD nId) const
{
    // The type must match the registration. Setting 160 is added as a DWORD with default 1, so
    // asking for it here gives -1.
    return PropertiesOwnerGet<CPropertyItem_int>(m_pHiddenMap.get(), nId, -1);
}

int IPropertiesOwner::GetDialogInt(DWORD nId) const
{
    return PropertiesOwnerGet<CPropertyItem_int>(m_pDialogMap.get(), nId, -1);
}

DWORD IPropertiesOwner::GetHiddenDword(DWORD nId) const
{
    // DWORD(0) fixes the helper's value type; a plain 0 would pass the value through int.
    return PropertiesOwnerGet<CPropertyItem_dword>(m_pHiddenMap.get(), nId, DWORD(0));
}

DWORD IPropertiesOwner::GetDialogDword(DWORD nId) const
{
    return PropertiesOwnerGet<CPropertyItem_dword>(m_pDialogMap.get(), nId, DWORD(0));
}

double IPropertiesOwner::GetDialogDouble(DWORD nId) const
{
    // This test separates the cases: 0.0 without a dialog map, -1.0 when the item is not found.
    if (!m_pDialogMap)
        return 0.0;
    return PropertiesOwnerGet<CPropertyItem_double>(m_pDialogMap.get(), nId, -1.0);
}

CString IPropertiesOwner::GetHiddenString(DWORD nId) const
{
    return PropertiesOwnerGetString(m_pHiddenMap.get(), nId);
}

CString IPropertiesOwner::GetDialogString(DWORD nId) const
{
    return PropertiesOwnerGetString(m_pDialogMap.get(), nId);
}

const QByteArray& IPropertiesOwner::GetHiddenBinary(DWORD nId) const
{
    static const QByteArray s_empty;
    // The lookup is done directly because PropertiesOwnerGet returns by value, and a reference to
    // that temporary would dangle. The static empty array serves the fallback. Copy the bytes if
    // they are needed after the hidden map is created anew.
    const CPropertyItem_binary* pItem = PropertiesOwnerFind<CPropertyItem_binary>(m_pHiddenMap.get(), nId);
    return pItem ? pItem->GetValue() : s_empty;
}

bool IPropertiesOwner::SetHiddenBool(DWORD nId, bool bValue)
{
    // As in the other setters, false means that nothing was stored.
    return PropertiesOwnerSet<CPropertyItem_bool>(m_pHiddenMap.get(), nId, bValue);
}

bool IPropertiesOwner::SetDialogBool(DWORD nId, bool bValue)
{
    return PropertiesOwnerSet<CPropertyItem_bool>(m_pDialogMap.get(), nId, bValue);
}

bool IPropertiesOwner::SetHiddenInt(DWORD nId, int nValue)
{
    return PropertiesOwnerSet<CPropertyItem_int>(m_pHiddenMap.get(), nId, nValue);
}

bool IPropertiesOwner::SetDialogInt(DWORD nId, int nValue)
{
    return PropertiesOwnerSet<CPropertyItem_int>(m_pDialogMap.get(), nId, nValue);
}

bool IPropertiesOwner::SetHiddenDword(DWORD nId, DWORD nValue)
{
    return PropertiesOwnerSet<CPropertyItem_dword>(m_pHiddenMap.get(), nId, nValue);
}

bool IPropertiesOwner::SetDialogDword(DWORD nId, DWORD nValue)
{
    return PropertiesOwnerSet<CPropertyItem_dword>(m_pDialogMap.get(), nId, nValue);
}

bool IPropertiesOwner::SetHiddenString(DWORD nId, const CString& strValue)
{
    return PropertiesOwnerSet<CPropertyItem_string>(m_pHiddenMap.get(), nId, strValue);
}

bool IPropertiesOwner::SetHiddenBinary(DWORD nId, const QByteArray& bytes)
{
    return PropertiesOwnerSet<CPropertyItem_binary>(m_pHiddenMap.get(), nId, bytes);
}

// --- Whole owner --------------------------------------------------------------------------------

void IPropertiesOwner::WriteProperties(CZAVWriter& writer) const
{
    // A map that does not exist leaves no mark here, so the reading owner needs the same maps as
    // the writing one, read in this same order.
    if (m_pDialogMap)
        m_pDialogMap->WriteToStream(writer);
    if (m_pHiddenMap)
        m_pHiddenMap->WriteToStream(writer);
}

bool IPropertiesOwner::ReadProperties(CZAVReader& reader)
{
    // A failure in the dialog map ends the read before the hidden map is touched. A missing map
    // counts as success.
    if (m_pDialogMap && !m_pDialogMap->ReadFromStream(reader))
        return false;
    return !m_pHiddenMap || m_pHiddenMap->ReadFromStream(reader);
}

void IPropertiesOwner::ResetToDefaults()
{
    // Each map is reset before it is synchronised, so that the sync works on the default values.
    // Either pointer may be null.
    for (CPropertyMap* pMap : { m_pDialogMap.get(), m_pHiddenMap.get() }) {
        if (pMap) {
            pMap->ResetAllToDefaults();
            pMap->SyncAll(true);
        }
    }
}

void IPropertiesOwner::ReloadFromProfile()
{
    for (CPropertyMap* pMap : { m_pDialogMap.get(), m_pHiddenMap.get() }) {
        if (pMap) {
            // The sync has to follow the load, or it would work on the values from before the
            // reload.
            pMap->LoadAllFromProfile(true);
            pMap->SyncAll(true);
        }
    }
}

int IPropertiesOwner::RunPropertiesDialog(CView* pView, BOOL bDocument, int nStartPage)
{
    // Without a runner or a dialog map the caller gets IDCANCEL, the same answer as for a
    // cancelled dialog. The runner is held by reference, so it must not be replaced while its
    // dialog is open.
    const PropertiesDialogRunner& runner = PropertiesOwnerDialogRunner();
    if (!runner || !m_pDialogMap)
        return IDCANCEL;
    return runner(*this, pView, bDocument, nStartPage);
}

// --- Busy scope, settings application, dialog runner --------------------------------------------

CPropertiesBusyScope::CPropertiesBusyScope(IPropertiesOwner* pOwner)
    : m_pOwner(pOwner)
    , m_bWasBusy(pOwner && pOwner->IsBusy())
{
    // The earlier state was saved in the initialiser list, before this call overwrites it.
    if (m_pOwner)
        m_pOwner->SetBusy(true);
}

CPropertiesBusyScope::~CPropertiesBusyScope()
{
    // Restoring the saved state instead of false lets scopes nest: an inner scope saves true and
    // puts true back, and only the outer one returns the owner to false. The owner must outlive
    // the scope.
    if (m_pOwner)
        m_pOwner->SetBusy(m_bWasBusy);
}

IPropertiesOwner* GetSettingsApp()
{
    // Null until an owner is set and again after that owner is destroyed.
    return g_pPropertiesOwnerSettingsApp;
}

void SetSettingsApp(IPropertiesOwner* pOwner)
{
    // Replacing the pointer does not destroy the former owner, and null clears the registration.
    g_pPropertiesOwnerSettingsApp = pOwner;
}

void SetPropertiesDialogRunner(PropertiesDialogRunner runner)
{
    // Replaces the runner used by all owners, since the stored object is shared by the whole
    // process.
    PropertiesOwnerDialogRunner() = std::move(runner);
}

} // namespace qm
