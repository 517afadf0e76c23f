/*
 * Translates between stored setting strings and the settings and SoundFont lists FluidSynth needs,
 * and registers the default strings. Both kinds of text are joined with ";": settings as
 * "name:value" pairs, SoundFonts as bare names or paths. A bare default name stays independent of
 * the installation folder; GetPath expands it to the resource folder, and ResolveSoundfontFile
 * then looks for a usable file on disk. Registration builds its default texts with the same
 * manager classes that later parse them, so the two formats cannot drift apart.
 */
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

#include "framework/core/logging.h"
#include "framework/io/paths.h"
#include "settings/propertiesowner.h"

#include <QByteArray>
#include <QFileInfo>

namespace qm {

namespace {

// Matched by exact text in IsDefaultSoundfont, and copied in this order by ResetToDefaults.
const char* const defaultSoundfonts[] = {
    "FluidR3_GM.sf2",
    "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2",
    "GeneralUser_GS_v1.442.sf2",
};

// The SoundFont list property of each device and its default SoundFont.
const struct
{
    DWORD nListId;
    DWORD nSettingsId;
    const char* pszDefault;
} soundfontDevices[] = {
    { 8363, 8364, "FluidR3_GM.sf2" },
    { 8379, 8380, "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2" },
    { 8381, 8382, "GeneralUser_GS_v1.442.sf2" },
    { 8383, 8384, "FluidR3_GM.sf2" },
};

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and "a;" gives "a" and "". Empty text gives
// no pieces at all, so an empty list does not come back as one empty entry.
std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::string JoinTexts(const std::vector<std::string>& pieces)
{
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            text += ';';
        text += pieces[i];
    }
    return text;
}

bool FileExists(const CString& strPath)
{
    return QFileInfo(QString::fromUtf8(strPath.GetString())).isFile();
}

} // namespace

CString GetResourceFilePath(const char* lpszName)
{
    return GetAppResourcesPath() + "/" + lpszName;
}

const char* GetSystemSoundfontFolder()
{
    return "/usr/share/sounds/sf2";
}

CString ResolveSoundfontFile(const CString& strPath)
{
    if (FileExists(strPath))
        return strPath;
    const CString name = GetPathFileName(strPath);
    // Only the default SoundFonts have a fallback. A missing file of the user's own is returned
    // unchanged, so that loading it fails under its own name instead of sounding with different
    // instruments.
    if (!CFluidSynthSoundfontsManager::IsDefaultSoundfont(name.GetString()))
        return strPath;
    const CString system = CString(GetSystemSoundfontFolder()) + "/" + name;
    if (FileExists(system))
        return system;
    // The last resort is returned without checking that it exists, so a caller must still expect
    // loading to fail.
    const CString substitute = CString(GetSystemSoundfontFolder()) + "/TimGM6mb.sf2";
    QM_LOG(WARNING) << "SoundFont " << name.GetString() << " not found; using " << substitute.GetString();
    return substitute;
}

// CFluidSynthSettingsManager

CFluidSynthSettingsManager::CFluidSynthSettingsManager(DWORD nPropertyId)
    : CPropertyStringManager(nPropertyId)
{
}

void CFluidSynthSettingsManager::Parse(const std::string& text)
{
    m_settings.clear();
    for (const std::string& piece : SplitText(text, ';')) {
        const std::vector<std::string> parts = SplitText(piece, ':');
        // Pieces without a ":" are skipped, empty ones included. When a name occurs twice the
        // later value wins: "a:1;a:2" leaves a at 2.
        if (parts.size() >= 2)
            m_settings[parts[0]] = parts[1];
    }
}

void CFluidSynthSettingsManager::Serialize(std::string& text) const
{
    std::vector<std::string> pairs;
    for (const auto& setting : m_settings)
        pairs.push_back(setting.first + ":" + setting.second);
    text = JoinTexts(pairs);
}

bool CFluidSynthSettingsManager::Contains(const std::string& name) const
{
    return m_settings.count(name) != 0;
}

std::string CFluidSynthSettingsManager::GetValue(const std::string& name) const
{
    const auto it = m_settings.find(name);
    // An absent name and a name with an empty value both give an empty string; Contains tells them
    // apart.
    return it == m_settings.end() ? std::string() : it->second;
}

void CFluidSynthSettingsManager::SetValue(const std::string& name, const std::string& value)
{
    m_settings[name] = value;
}

void CFluidSynthSettingsManager::SetInt(const std::string& name, int nValue)
{
    m_settings[name] = std::to_string(nValue);
}

void CFluidSynthSettingsManager::SetFloat(const std::string& name, double value)
{
    // Always a decimal point: the stored text must read back the same under any locale.
    m_settings[name] = QByteArray::number(value, 'f', 6).toStdString();
}

// CFluidSynthSoundfontsManager

CFluidSynthSoundfontsManager::CFluidSynthSoundfontsManager(DWORD nPropertyId)
    : CPropertyStringManager(nPropertyId)
{
}

void CFluidSynthSoundfontsManager::Parse(const std::string& text)
{
    m_entries = SplitText(text, ';');
}

void CFluidSynthSoundfontsManager::Serialize(std::string& text) const
{
    text = JoinTexts(m_entries);
}

CString CFluidSynthSoundfontsManager::GetPath(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    const std::string& entry = m_entries[size_t(nIndex)];
    // Default names become paths in the resource folder; other entries are returned as stored. The
    // file need not exist, and a row out of range gives an empty string above.
    return IsDefaultSoundfont(entry) ? GetResourceFilePath(entry.c_str()) : CString(entry.c_str());
}

bool CFluidSynthSoundfontsManager::IsDefaultAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() && IsDefaultSoundfont(m_entries[size_t(nIndex)]);
}

// The whole text must match, including case, so a full path to a default SoundFont does not count
// as default here.
bool CFluidSynthSoundfontsManager::IsDefaultSoundfont(const std::string& text)
{
    for (const char* name : defaultSoundfonts) {
        if (text == name)
            return true;
    }
    return false;
}

void CFluidSynthSoundfontsManager::Add(const CString& strPath)
{
    // The folder of a default SoundFont is dropped: "/x/FluidR3_GM.sf2" is stored as
    // "FluidR3_GM.sf2" and later found through the resource folder, not in /x. Other files keep
    // their path. Duplicates are not filtered.
    const CString name = GetPathFileName(strPath);
    m_entries.emplace_back(IsDefaultSoundfont(name.GetString()) ? name.GetString() : strPath.GetString());
}

void CFluidSynthSoundfontsManager::ResetToDefaults()
{
    m_entries.assign(std::begin(defaultSoundfonts), std::end(defaultSoundfonts));
}

// Start-up registration

void AddFluidSynthSoundfontProperties(IPropertiesOwner& owner)
{
    // A device's list starts as one full path, unlike the library below, which is registered as
    // bare names. GetPath leads to the same file either way.
    for (const auto& device : soundfontDevices)
        owner.AddString(device.nListId, true, GetResourceFilePath(device.pszDefault));
    // Load is not called, so the manager serves purely to build the text and reads nothing from
    // the settings.
    CFluidSynthSoundfontsManager library(kSoundfontLibraryProperty);
    library.ResetToDefaults();
    std::string text;
    library.Serialize(text);
    owner.AddString(kSoundfontLibraryProperty, true, CString(text.c_str()));
}

void AddFluidSynthSettingsProperty(IPropertiesOwner& owner, DWORD nPropertyId)
{
    CFluidSynthSettingsManager settings(nPropertyId);
    // Numbers go through SetFloat, so that the registered defaults look the same as values stored
    // later, such as "synth.gain:1.000000".
    settings.SetFloat("synth.gain", 1);
    settings.SetValue("synth.midi-bank-select", "gs");
    settings.SetValue("synth.chorus.active", "1");
    settings.SetFloat("synth.chorus.depth", 8);
    settings.SetFloat("synth.chorus.level", 2);
    settings.SetValue("synth.chorus.nr", "3");
    settings.SetFloat("synth.chorus.speed", 0.3);
    std::string text;
    settings.Serialize(text);
    owner.AddString(nPropertyId, true, CString(text.c_str()));
}

void RegisterFluidSynthProperties(IPropertiesOwner& owner)
{
    AddFluidSynthSoundfontProperties(owner);
    // The table drives both registrations, so a device added there gets its list and its settings
    // together.
    for (const auto& device : soundfontDevices)
        AddFluidSynthSettingsProperty(owner, device.nSettingsId);
}

} // namespace qm
