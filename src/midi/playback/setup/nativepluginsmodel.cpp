/*
 * Keeps an ordered, duplicate-free list of plug-ins for a Qt view and moves it between memory and
 * one hidden settings string. Load hands the stored text to the derived Parse, which fills the
 * list through Add; Save writes back what Serialize returns. Order and uniqueness come from Add,
 * since Insert puts a plug-in wherever it is told. Changes to the vector are wrapped in Qt's begin
 * and end calls, so attached views stay in step.
 */
#include "midi/playback/setup/nativepluginsmodel.h"

#include "settings/propertiesowner.h"

#include <cstring>

namespace qm {

CNativePluginsModel::CNativePluginsModel(DWORD nPropertyId, QObject* pParent)
    : QAbstractListModel(pParent)
    , m_nPropertyId(nPropertyId)
{
}

CNativePluginsModel::~CNativePluginsModel() = default;

int CNativePluginsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetCount();
}

QVariant CNativePluginsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= GetCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(m_plugins[size_t(index.row())]->strText.GetString());
    if (role == Qt::ToolTipRole)
        return GetToolTip(index.row());
    return QVariant();
}

int CNativePluginsModel::IndexOf(const CString& strText) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (std::strcmp(m_plugins[size_t(i)]->strText.GetString(), strText.GetString()) == 0)
            return i;
    }
    return -1;
}

QModelIndex CNativePluginsModel::ModelIndexOf(const CString& strText) const
{
    const int nRow = IndexOf(strText);
    return nRow < 0 ? QModelIndex() : index(nRow);
}

bool CNativePluginsModel::Insert(std::unique_ptr<Plugin> pPlugin, int nRow)
{
    // The row is clamped to the range 0 to GetCount(), so with three rows a request for row 9
    // appends at row 3. Neither order nor duplicates are checked here.
    nRow = std::max(0, std::min(nRow, GetCount()));
    beginInsertRows(QModelIndex(), nRow, nRow);
    m_plugins.insert(m_plugins.begin() + nRow, std::move(pPlugin));
    endInsertRows();
    return true;
}

bool CNativePluginsModel::Add(std::unique_ptr<Plugin> pPlugin)
{
    if (!pPlugin || IndexOf(pPlugin->strText) != -1)
        return false;
    const bool bActiveFirst = GetCount() > 0 && m_plugins.front()->IsActive();
    if (pPlugin->IsActive()) {
        if (bActiveFirst)
            Remove(m_plugins.front()->strText);
        return Insert(std::move(pPlugin), 0);
    }
    // An active row 0 is stepped over. With c.dll active and a.dll, b.dll after it, A.dll starts
    // at row 1 and stops there, because 'A' (0x41) sorts before 'a' (0x61).
    int nRow = bActiveFirst ? 1 : 0;
    // Unsigned byte order, as C strings compare.
    while (nRow < GetCount()
        && std::strcmp(m_plugins[size_t(nRow)]->strText.GetString(), pPlugin->strText.GetString()) <= 0)
        ++nRow;
    return Insert(std::move(pPlugin), nRow);
}

void CNativePluginsModel::Remove(const CString& strText)
{
    // A copy: the text may belong to the plug-in removed.
    const CString text = strText;
    for (int nRow = IndexOf(text); nRow != -1; nRow = IndexOf(text)) {
        beginRemoveRows(QModelIndex(), nRow, nRow);
        m_plugins.erase(m_plugins.begin() + nRow);
        endRemoveRows();
    }
}

void CNativePluginsModel::RemoveAt(const QModelIndex& index)
{
    if (index.isValid() && index.row() < GetCount())
        Remove(m_plugins[size_t(index.row())]->strText);
}

void CNativePluginsModel::Clear()
{
    beginResetModel();
    m_plugins.clear();
    endResetModel();
}

void CNativePluginsModel::Load()
{
    const IPropertiesOwner* pOwner = GetSettingsApp();
    // Without a settings object or its hidden map, Parse gets the text "error" in place of a
    // stored list, so a derived Parse must cope with text that is no list.
    Parse(pOwner && pOwner->GetHiddenMap() ? pOwner->GetHiddenString(m_nPropertyId) : CString("error"));
}

bool CNativePluginsModel::Save() const
{
    IPropertiesOwner* pOwner = GetSettingsApp();
    return pOwner && pOwner->SetHiddenString(m_nPropertyId, Serialize());
}

const CNativePluginsModel::Plugin* CNativePluginsModel::GetAt(int nRow) const
{
    return nRow >= 0 && nRow < GetCount() ? m_plugins[size_t(nRow)].get() : nullptr;
}

} // namespace qm
