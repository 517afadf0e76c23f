#include "settings/propertymap.h"

#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "settings/propertyitem.h"

namespace qm {

namespace {

// An entry is read into the item only when its stored type has the item's form (string items and
// file-path items share theirs). Read with another type's width, the entry would misplace every
// entry after it, so it is skipped like an unknown id and the item keeps its value.
bool PropertyMapFormsMatch(int nItemCode, BYTE nStoredCode)
{
    const auto isText
        = [](int nCode) { return nCode == PROPERTY_TYPE_STRING || nCode == PROPERTY_TYPE_FILEPATH; };
    if (isText(nItemCode))
        return isText(nStoredCode);
    return nItemCode == nStoredCode && nItemCode != PROPERTY_TYPE_COMMAND;
}

bool PropertyMapSkipForm(CZAVReader& reader, DWORD nId, BYTE nStoredCode)
{
    if (nStoredCode == PROPERTY_TYPE_BINARY)
        return reader.Skip(1);
    if (std::unique_ptr<CPropertyItem> pScratch = CreatePropertyItemOfType(nStoredCode, nId))
        return pScratch->ReadFromStream(reader);
    return true; // no form: the next byte starts the next id
}

} // namespace

CPropertyMap::CPropertyMap(bool bPersistent)
    : m_bPersistent(bPersistent)
{
}

CPropertyMap::~CPropertyMap() = default;

TPropertyPage* CPropertyMap::AddPage(UINT nTitleId)
{
    auto pPage = std::make_unique<TPropertyPage>();
    pPage->pMap = this;
    pPage->nTitleId = nTitleId;
    TPropertyPage* pResult = pPage.get();
    m_pages[GetPageCount()] = std::move(pPage);
    return pResult;
}

CPropertyItem* CPropertyMap::AddItem(std::unique_ptr<CPropertyItem> pItem)
{
    if (!pItem || pItem->GetId() == 0 || m_items.count(pItem->GetId()))
        return nullptr;
    CPropertyItem* pResult = pItem.get();
    m_items[pItem->GetId()] = std::move(pItem);
    return pResult;
}

CPropertyItem* CPropertyMap::Lookup(DWORD nId) const
{
    const auto found = m_items.find(nId);
    return found == m_items.end() ? nullptr : found->second.get();
}

void CPropertyMap::SaveAll()
{
    if (!m_bPersistent)
        return;
    for (const auto& entry : m_items)
        entry.second->SaveToProfile();
}

void CPropertyMap::ResetAllToDefaults()
{
    for (const auto& entry : m_items)
        entry.second->ResetToDefault();
}

void CPropertyMap::LoadAllFromProfile(bool bIntoWorkingCopies)
{
    for (const auto& entry : m_items)
        entry.second->LoadFromProfile(bIntoWorkingCopies);
}

void CPropertyMap::SyncAll(bool bToValues)
{
    for (const auto& entry : m_items)
        entry.second->SyncWorkingCopy(bToValues);
}

void CPropertyMap::ReleaseBoundWindows()
{
    for (const auto& entry : m_items)
        entry.second->ReleaseBoundWindows();
}

bool CPropertyMap::ReadFromStream(CZAVReader& reader)
{
    // Every pass consumes at least the 4-byte id, so a damaged stream ends the loop.
    while (!reader.IsCorrupt()) {
        DWORD nId = 0;
        if (!reader.Read(nId, 4))
            break;
        if (nId == 0)
            return true;
        // The end mark is still to come, so a form's type byte or the next id follows.
        if (!reader.CanRead(1)) {
            reader.SetCorrupt();
            break;
        }
        const BYTE nStoredCode = reader.GetData()[reader.GetPosition()];
        CPropertyItem* pItem = Lookup(nId);
        if (pItem && PropertyMapFormsMatch(pItem->GetTypeCode(), nStoredCode))
            pItem->ReadFromStream(reader);
        else
            PropertyMapSkipForm(reader, nId, nStoredCode);
    }
    return false;
}

void CPropertyMap::WriteToStream(CZAVWriter& writer) const
{
    for (const auto& entry : m_items) {
        writer.Write(entry.first, 4);
        entry.second->WriteToStream(writer);
    }
    writer.Write(0, 4);
}

} // namespace qm
