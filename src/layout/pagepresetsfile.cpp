/*
 * Loads and saves a list of page templates as a small binary file. Load checks the header, then
 * the count, then each body, and a failure at any of these steps yields the default presets
 * instead of a partial list. Save writes the same sequence, so the two must change together, along
 * with CPageTemplate::Read and Write.
 */
#include "layout/pagepresetsfile.h"

#include "framework/io/paths.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

namespace qm {

namespace {

// sizeof counts the closing zero, so the seven characters make a header of 3 + 8 - 1 = 10 bytes.
const char kHeaderText[] = "VER 008";
// The bodies are read as a current stream stores them: 32-bit margins, four offsets.
constexpr WORD kBodyVersion = 586;
// A body with an empty name.
constexpr int kMinBodySize = 46;
// Encoding byte, 16-bit length, the text.
constexpr int kHeaderSize = 3 + int(sizeof(kHeaderText)) - 1;

} // namespace

CPagePresetsFile::CPagePresetsFile()
    : m_strFilePath(DefaultFilePath())
{
}

CPagePresetsFile::CPagePresetsFile(const CString& strFilePath)
    : m_strFilePath(strFilePath)
{
}

CString CPagePresetsFile::DefaultFilePath()
{
    return GetAppDataPath("Pages") + "/pages.qmp";
}

std::vector<CPageTemplate> CPagePresetsFile::DefaultLayouts()
{
    std::vector<CPageTemplate> layouts(CPageTemplate::PRESET_COUNT);
    for (int i = 0; i < CPageTemplate::PRESET_COUNT; ++i)
        layouts[std::size_t(i)].SetFromPreset(i);
    return layouts;
}

void CPagePresetsFile::CreateFolder() const
{
    const CString strFolder = GetPathFolder(m_strFilePath);
    if (!strFolder.IsEmpty())
        CreateDirectoryPath(strFolder);
}

std::vector<CPageTemplate> CPagePresetsFile::Load(bool* pbRecognized) const
{
    if (pbRecognized)
        *pbRecognized = false;
    CreateFolder();
    CZAVReader reader(m_strFilePath, nullptr);
    if (!reader.LoadFile())
        return DefaultLayouts();
    reader.SetVersion(kBodyVersion);
    CString strHeader;
    // The text must be exactly the header: a stored zero byte would end it early.
    if (!reader.ReadCString(strHeader, ZAV_ENCODING_NATIVE) || strHeader != kHeaderText
        || reader.GetPosition() != kHeaderSize)
        return DefaultLayouts();
    BYTE nCount = 0;
    // The minimum of 46 bytes is 8 of size, 16 of margins, 2 of kind and orientation, 3 of empty
    // name, 1 of page side and 16 of offsets.
    if (!reader.Read(nCount, 1) || !reader.RequireCount(nCount, kMinBodySize))
        return DefaultLayouts();
    // A count of 0 is valid and gives an empty list, not the defaults.
    std::vector<CPageTemplate> layouts(nCount);
    for (CPageTemplate& layout : layouts) {
        layout.Read(reader, false);
        if (reader.IsCorrupt())
            return DefaultLayouts();
    }
    if (pbRecognized)
        *pbRecognized = true;
    return layouts;
}

bool CPagePresetsFile::Save(const std::vector<CPageTemplate>& layouts) const
{
    // A longer list would not fit the count byte, so it is refused before anything is written.
    if (layouts.size() > std::size_t(MAX_LAYOUTS))
        return false;
    CreateFolder();
    CZAVWriter writer(m_strFilePath);
    writer.WriteCString(CString(kHeaderText), ZAV_ENCODING_NATIVE);
    writer.Write(DWORD(layouts.size()), 1);
    for (const CPageTemplate& layout : layouts)
        layout.Write(writer);
    return writer.SaveToFile();
}

} // namespace qm
