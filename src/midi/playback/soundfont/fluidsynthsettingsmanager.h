// The SoundFont devices' stored state: each device keeps its FluidSynth settings and its list of
// SoundFont files as one string property each, and one more string property holds the SoundFont
// library the setup page offers. Settings are "name:value" pairs joined with ";" in name order;
// a SoundFont list is its entries joined with ";", each entry a default SoundFont's bare file name
// or a full path.
#pragma once

#include "framework/core/afxstr.h"
#include "settings/propertystringmanager.h"

#include <map>
#include <string>
#include <vector>

namespace qm {

class IPropertiesOwner;

enum : DWORD {
    kSoundfontLibraryProperty = 8392,
};

// The program's resources folder, "/" and the name.
CString GetResourceFilePath(const char* lpszName);

// Where a SoundFont is loaded from: the path itself when the file is there; for a missing default
// SoundFont, the file of that name in the system's SoundFont folder, else that folder's
// "TimGM6mb.sf2" (the substitution is logged).
CString ResolveSoundfontFile(const CString& strPath);
// The system's SoundFont folder ("/usr/share/sounds/sf2").
const char* GetSystemSoundfontFolder();

class CFluidSynthSettingsManager : public CPropertyStringManager
{
public:
    explicit CFluidSynthSettingsManager(DWORD nPropertyId);

    // Pieces split at ";", each split at ":"; a piece of at least two parts sets its first part to
    // its second, shorter pieces are ignored.
    void Parse(const std::string& text);
    // name:value pairs joined with ";", in name order.
    void Serialize(std::string& text) const;
    void FromString(const std::string& text) override { Parse(text); }
    void ToString(std::string& text) const override { Serialize(text); }

    bool Contains(const std::string& name) const;
    // The value text, or an empty text when the name is absent.
    std::string GetValue(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);
    void SetInt(const std::string& name, int nValue);
    // "%f" formatting.
    void SetFloat(const std::string& name, double value);
    const std::map<std::string, std::string>& GetSettings() const { return m_settings; }

private:
    std::map<std::string, std::string> m_settings;
};

class CFluidSynthSoundfontsManager : public CPropertyStringManager
{
public:
    explicit CFluidSynthSoundfontsManager(DWORD nPropertyId);

    // The entries are the pieces of the text split at ";" (none for an empty text).
    void Parse(const std::string& text);
    // The entries joined with ";".
    void Serialize(std::string& text) const;
    void FromString(const std::string& text) override { Parse(text); }
    void ToString(std::string& text) const override { Serialize(text); }

    int GetCount() const { return int(m_entries.size()); }
    // The file to load: a default entry in the resources folder, another entry as stored; empty
    // beyond the list.
    CString GetPath(int nIndex) const;
    bool IsDefaultAt(int nIndex) const;
    // Whether the text is exactly one of the three default file names (a path never is).
    static bool IsDefaultSoundfont(const std::string& text);
    // A path whose file name is a default SoundFont's is stored as the bare name.
    void Add(const CString& strPath);
    void Clear() { m_entries.clear(); }
    void ResetToDefaults();
    const std::vector<std::string>& GetEntries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};

// The program's defaults: the SoundFont lists of the four devices and the library, then the
// default settings of one device. Both register persistent string properties of the hidden map.
void AddFluidSynthSoundfontProperties(IPropertiesOwner& owner);
void AddFluidSynthSettingsProperty(IPropertiesOwner& owner, DWORD nPropertyId);
// Both of the above for every SoundFont device.
void RegisterFluidSynthProperties(IPropertiesOwner& owner);

} // namespace qm
