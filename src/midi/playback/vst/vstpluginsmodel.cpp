/*
 * Converts plug-in lists between property text and records, and builds records by probing
 * libraries. A path becomes a record only through AddPluginFile, which loads the library, reads
 * the effect's name and category and unloads it again. The default lists start from folders in the
 * machine settings, whose candidate paths go through that probe; normalization sends raw paths
 * through it too, but parses items that already have three fields. Both work on local models and
 * return serialized text, leaving it to the caller to store or parse it.
 */
#include "midi/playback/vst/vstpluginsmodel.h"

#include "framework/core/logging.h"
#include "midi/playback/vst/vsthost.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>

namespace qm {

CVstPluginsModel::CVstPluginsModel(DWORD nPropertyId, QObject* pParent)
    : CNativePluginsModel(nPropertyId, pParent)
{
}

void CVstPluginsModel::Parse(const CString& strText)
{
    // Parsing replaces the content instead of adding to it. For example, "A|/a.so|1;junk;" offers
    // one record to Add: "junk" has one field and the empty part after the last semicolon is
    // skipped.
    Clear();
    const QString text = QString::fromUtf8(strText.GetString());
    for (const QString& record : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QLatin1Char('|'));
        if (fields.size() != 3)
            continue;
        bool bNumber = false;
        const int nFlags = fields[2].toInt(&bNumber, 10);
        // Flags that are not a decimal number drop the whole record; a number is then cut to its
        // low eight bits, so 257 becomes 1.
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
    // The separator goes in front of a part and is left out while the text is still empty, so the
    // list does not begin with a semicolon. Two records give "A|/a.so|1;B|/b.so|0".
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
    // CreateEffect runs only after a successful load. On this early return the destructor of the
    // local plugin unregisters the effect and unloads the library.
    if (!plugin.LoadModule(strPath) || !plugin.CreateEffect(false))
        return false;
    bool bAdded = false;
    // The name is copied into a string of its own while the library is loaded, because the effect
    // cannot be asked after UnloadModule.
    const CString strName = plugin.GetEffect().GetEffectName();
    if (plugin.GetEffect().GetCategory() == vst::kPlugCategSynth) {
        auto record = std::make_unique<CVstPluginsModel::VstPlugin>();
        record->strText = strName;
        record->strPath = strPath;
        record->nFlags = CNativePluginsModel::Plugin::kInstrument;
        // The model may still refuse the record, so its answer is the result, not the mere success
        // of the probe.
        bAdded = model.Add(std::move(record));
    } else {
        QM_LOG(WARNING) << "Only adding plugin of type Music Device is allowed";
    }
    plugin.UnloadModule();
    return bAdded;
}

bool ReadRegistryString(const CString& strKey, const CString& strValue, CString& strResult)
{
    // The machine's part of the registry is the system-wide settings file, which only the
    // administrator writes; a key path uses either separator.
    QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Quavermont"),
        QStringLiteral("machine-registry"));
    QString group = QString::fromUtf8(strKey.GetString());
    // QSettings separates nested groups with a slash, so "SOFTWARE\\Piano Instruments\\Player" is
    // looked up as "SOFTWARE/Piano Instruments/Player".
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    machine.beginGroup(group);
    const QVariant value = machine.value(QString::fromUtf8(strValue.GetString()));
    // Only a plain text counts, as a registry string value does.
    if (!value.isValid() || value.type() != QVariant::String)
        return false;
    strResult = CString(value.toString().toUtf8().constData());
    return true;
}

namespace {

// The two instrument products whose players the VST page offers without being asked: where each
// records its installation, and the player libraries found there.
constexpr const char* kOrchestralProductKey = "SOFTWARE\\Orchestral Instruments\\Player";
constexpr const char* kOrchestralSinglePlayer = "OrchestralPlayer.so";
constexpr const char* kOrchestralMultiPlayer = "OrchestralPlayerMulti.so";
constexpr const char* kPianoProductKey = "SOFTWARE\\Piano Instruments\\Player";
constexpr const char* kPianoPlayer = "PianoPlayer.so";

// The folder without one trailing separator.
QString WithoutTrailingSeparator(QString folder)
{
    // Callers add their own slash when joining. "/opt/piano/" becomes "/opt/piano", and a bare "/"
    // becomes empty, which still joins to "/PianoPlayer.so".
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

std::vector<CString> FindInstrumentProductPlugins()
{
    // These are only paths put together from the settings, with no test that the files exist; a
    // missing one drops out later, when AddPluginFile fails to load it.
    std::vector<QString> candidates;
    CString strFolder;
    if (ReadRegistryString(kOrchestralProductKey, "base_dir", strFolder)) {
        const QString folder = WithoutTrailingSeparator(QString::fromUtf8(strFolder.GetString()));
        candidates.push_back(folder + QStringLiteral("/VST/") + QLatin1String(kOrchestralSinglePlayer));
        candidates.push_back(folder + QStringLiteral("/VST/") + QLatin1String(kOrchestralMultiPlayer));
    }
    if (ReadRegistryString(kPianoProductKey, "InstallVSTDIR", strFolder)) {
        const QString folder = WithoutTrailingSeparator(QString::fromUtf8(strFolder.GetString()));
        candidates.push_back(folder + QLatin1Char('/') + QLatin1String(kPianoPlayer));
    }
    std::vector<CString> paths;
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty())
            paths.emplace_back(candidate.toUtf8().constData());
    return paths;
}

std::pair<CString, CString> ComputeDefaultPluginLists()
{
    std::unique_ptr<CVstHost> pTemporaryHost;
    // A host is made only when there is none: constructing a second would take over as the current
    // host, and its destructor would then clear that registration. The temporary one lasts until
    // the function returns, so it covers all the probes.
    if (!CVstHost::GetCurrent())
        pTemporaryHost = std::make_unique<CVstHost>();
    CVstPluginsModel known(8374);
    // A failed probe is ignored, and the remaining candidates are still tried.
    for (const CString& strPath : FindInstrumentProductPlugins())
        AddPluginFile(known, strPath);
    CVstPluginsModel active(1824);
    for (int i = 0; i < known.GetCount(); ++i) {
        if (known.GetVstAt(i)->IsInstrument()) {
            // The known model keeps its own record, so a clone is marked active and given away.
            // The known text therefore does not carry this mark.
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
    // Shared by both branches below, so at most one record is marked active across parsed and
    // probed items. With A inactive, B active and C active, only B stays active.
    bool bHasActive = false;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (item.split(QLatin1Char('|')).size() == 3) {
            CVstPluginsModel record(1824);
            record.Parse(CString(item.toUtf8().constData()));
            // Three fields with unreadable flags parse to no record, so the loop adds nothing and
            // the item is dropped without being probed as a path.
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
        // A successful AddPluginFile means the fresh model holds the record at index 0. It is
        // cloned because that model ends with this iteration.
        std::unique_ptr<CNativePluginsModel::Plugin> record = probed.GetAt(0)->Clone();
        // A probed path takes the active mark if no earlier item has it, and a later record that
        // was stored as active then loses its own.
        record->SetActive(!bHasActive);
        bHasActive = true;
        active.Add(std::move(record));
    }
    return active.Serialize();
}

} // namespace qm
