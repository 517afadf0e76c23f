#include "midi/playback/vst/vstpluginsmodel.h"

#include "framework/core/logging.h"
#include "midi/playback/vst/vsthost.h"

#include <QStringList>

#include <memory>
#include <string>

namespace qm {

CVstPluginsModel::CVstPluginsModel(DWORD nPropertyId, QObject* pParent)
    : CNativePluginsModel(nPropertyId, pParent)
{
}

void CVstPluginsModel::Parse(const CString& strText)
{
    Clear();
    const QString text = QString::fromUtf8(strText.GetString());
    for (const QString& record : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QLatin1Char('|'));
        if (fields.size() != 3)
            continue;
        bool bNumber = false;
        const int nFlags = fields[2].toInt(&bNumber, 10);
        if (!bNumber)
            continue;
        auto plugin = std::make_unique<VstPlugin>();
        plugin->strText = CString(fields[0].toUtf8().constData());
        plugin->strPath = CString(fields[1].toUtf8().constData());
        plugin->nFlags = BYTE(nFlags);
        Add(std::move(plugin));
    }
}

CString CVstPluginsModel::Serialize() const
{
    std::string text;
    const auto append = [&text](const std::string& part, char separator) {
        if (!text.empty())
            text += separator;
        text += part;
    };
    for (int i = 0; i < GetCount(); ++i) {
        const VstPlugin* plugin = GetVstAt(i);
        append(plugin->strText.GetString(), ';');
        append(plugin->strPath.GetString(), '|');
        append(std::to_string(plugin->nFlags), '|');
    }
    if (text.size() >= 16383)
        QM_LOG(WARNING) << "Registry property value size greater than 16383";
    return CString(text.c_str());
}

QString CVstPluginsModel::GetToolTip(int nRow) const
{
    const VstPlugin* plugin = GetVstAt(nRow);
    return plugin ? QString::fromUtf8(plugin->strPath.GetString()) : QString();
}

bool AddPluginFile(CVstPluginsModel& model, const CString& strPath)
{
    QM_LOG(INFO) << "Probing VST plug-in " << strPath.GetString();
    CVstPluginImpl plugin;
    if (!plugin.LoadModule(strPath) || !plugin.CreateEffect(false))
        return false;
    bool bAdded = false;
    const CString strName = plugin.GetEffect().GetEffectName();
    if (plugin.GetEffect().GetCategory() == vst::kPlugCategSynth) {
        auto record = std::make_unique<CVstPluginsModel::VstPlugin>();
        record->strText = strName;
        record->strPath = strPath;
        record->nFlags = CNativePluginsModel::Plugin::kInstrument;
        bAdded = model.Add(std::move(record));
    } else {
        QM_LOG(WARNING) << "Only adding plugin of type Music Device is allowed";
    }
    plugin.UnloadModule();
    return bAdded;
}

bool ReadRegistryString(const CString&, const CString&, CString&)
{
    return false;
}

std::pair<CString, CString> ComputeDefaultPluginLists()
{
    // The two outside instrument products are found through their registry entries, which Linux
    // does not have: no candidate path, and no library is run at start-up.
    std::unique_ptr<CVstHost> pTemporaryHost;
    if (!CVstHost::GetCurrent())
        pTemporaryHost = std::make_unique<CVstHost>();
    CVstPluginsModel known(8374);
    CString strBase;
    if (ReadRegistryString(CString(), CString("base_dir"), strBase))
        QM_LOG(INFO) << "Instrument folder " << strBase.GetString();
    CVstPluginsModel active(1824);
    for (int i = 0; i < known.GetCount(); ++i) {
        if (known.GetVstAt(i)->IsInstrument()) {
            std::unique_ptr<CNativePluginsModel::Plugin> first = known.GetVstAt(i)->Clone();
            first->SetActive(true);
            active.Add(std::move(first));
            break;
        }
    }
    return { known.Serialize(), active.Serialize() };
}

CString NormalizeActivePluginList(const CString& strText)
{
    CVstPluginsModel active(1824);
    const QString text = QString::fromUtf8(strText.GetString());
    bool bHasActive = false;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (item.split(QLatin1Char('|')).size() == 3) {
            CVstPluginsModel record(1824);
            record.Parse(CString(item.toUtf8().constData()));
            for (int i = 0; i < record.GetCount(); ++i) {
                std::unique_ptr<CNativePluginsModel::Plugin> copy = record.GetAt(i)->Clone();
                copy->SetActive(copy->IsActive() && !bHasActive);
                bHasActive = bHasActive || copy->IsActive();
                active.Add(std::move(copy));
            }
            continue;
        }
        CVstPluginsModel probed(1824);
        if (!AddPluginFile(probed, CString(item.toUtf8().constData())))
            continue;
        std::unique_ptr<CNativePluginsModel::Plugin> record = probed.GetAt(0)->Clone();
        record->SetActive(!bHasActive);
        bHasActive = true;
        active.Add(std::move(record));
    }
    return active.Serialize();
}

} // namespace qm
