// CNativePluginsModel: a list of plug-ins kept as one string property, shown in a list view. At
// most one plug-in is active (the one the device uses); it is always row 0, the others follow in
// byte order of their identifying texts, and no text appears twice. The derived model reads and
// writes the stored text and supplies the tool tips.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace qm {

class CNativePluginsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    class Plugin
    {
    public:
        enum : BYTE { kActive = 0x01, kInstrument = 0x02 };
        virtual ~Plugin() = default;
        virtual std::unique_ptr<Plugin> Clone() const = 0;

        bool IsActive() const { return (nFlags & kActive) != 0; }
        bool IsInstrument() const { return (nFlags & kInstrument) != 0; }
        void SetActive(bool bActive) { nFlags = BYTE(bActive ? nFlags | kActive : nFlags & ~kActive); }

        // UTF-8; shown, sorted by and unique in the model.
        CString strText;
        BYTE nFlags = 0;
    };

    explicit CNativePluginsModel(DWORD nPropertyId, QObject* pParent = nullptr);
    ~CNativePluginsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The identifying text for the display role, the row's tool tip for the tool-tip role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The stored text into plug-ins (through Add) and back.
    virtual void Parse(const CString& strText) = 0;
    virtual CString Serialize() const = 0;
    virtual QString GetToolTip(int nRow) const = 0;

    // The row whose text equals the text byte for byte; -1 when none.
    int IndexOf(const CString& strText) const;
    QModelIndex ModelIndexOf(const CString& strText) const;
    bool Insert(std::unique_ptr<Plugin> pPlugin, int nRow);
    // Inserts in order (an active plug-in replaces the active one at row 0); false, the plug-in
    // destroyed, when its text is present already.
    bool Add(std::unique_ptr<Plugin> pPlugin);
    void Remove(const CString& strText);
    void RemoveAt(const QModelIndex& index);
    void Clear();
    void Load();
    bool Save() const;

    int GetCount() const { return int(m_plugins.size()); }
    const Plugin* GetAt(int nRow) const;
    DWORD GetPropertyId() const { return m_nPropertyId; }

private:
    DWORD m_nPropertyId;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace qm
