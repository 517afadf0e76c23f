// CVstPluginsModel: a list of VST instruments kept in a string property, as records of effect name,
// library path and flags ("name|path|flags", separated by ";"). AddPluginFile probes a library
// before it joins a list; ComputeDefaultPluginLists gives the lists of the instruments the installed
// instrument products name in the machine's registry.
#pragma once

#include "midi/playback/setup/nativepluginsmodel.h"

#include <utility>
#include <vector>

namespace qm {

class CVstPluginsModel : public CNativePluginsModel
{
    Q_OBJECT
public:
    class VstPlugin : public Plugin
    {
    public:
        std::unique_ptr<Plugin> Clone() const override { return std::make_unique<VstPlugin>(*this); }
        // UTF-8 path of the plug-in library.
        CString strPath;
    };

    explicit CVstPluginsModel(DWORD nPropertyId, QObject* pParent = nullptr);

    // Records of exactly three fields are added by the base's rule; others are skipped.
    void Parse(const CString& strText) override;
    // Logs a warning when the text reaches 16,383 characters, and returns it all the same.
    CString Serialize() const override;
    QString GetToolTip(int nRow) const override;

    const VstPlugin* GetVstAt(int nRow) const { return static_cast<const VstPlugin*>(GetAt(nRow)); }
};

// Probes the library (loaded, its effect created with the probe callback, never opened) and adds an
// instrument record with its effect name; an effect of another category is refused with the warning
// "Only adding plugin of type Music Device is allowed". Logs the path probed: probing runs its code.
bool AddPluginFile(CVstPluginsModel& model, const CString& strPath);

// A text value of the machine's registry: the system-wide settings file, the key path (either
// separator) as its group. False, with the result unchanged, for a missing key or value or a value
// that is not a plain text.
bool ReadRegistryString(const CString& strKey, const CString& strValue, CString& strResult);

// The player libraries of the instrument products the registry names, in their order: the
// orchestral product's single and multi-instrument players below its "base_dir" in "VST", then the
// piano product's player in its "InstallVSTDIR". One trailing separator of a folder is dropped.
std::vector<CString> FindInstrumentProductPlugins();

// The default (known list, active list) texts: the discovered instruments, the first one active.
std::pair<CString, CString> ComputeDefaultPluginLists();

// Raw items of the active list (as an older dialog stores them: one path each) become records:
// every item that is not a record is probed as a library path and kept when it is an instrument,
// the first one active. Returns the records' text.
CString NormalizeActivePluginList(const CString& strText);

} // namespace qm
