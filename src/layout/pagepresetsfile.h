// CPagePresetsFile: the user's list of available page layouts, kept in "Pages/pages.qmp" under the
// application-data folder. The file holds the header text "VER 008", a count byte and that many
// page-template bodies. A missing, damaged or short file stands for the 24 default layouts of the
// preset table.
#pragma once

#include "framework/core/afxstr.h"
#include "layout/pagetemplate.h"

#include <vector>

namespace qm {

class CPagePresetsFile
{
public:
    // The count is stored in one byte.
    static constexpr int MAX_LAYOUTS = 255;

    // The default file in the user's application-data folder.
    CPagePresetsFile();
    explicit CPagePresetsFile(const CString& strFilePath);

    const CString& GetFilePath() const { return m_strFilePath; }

    // The stored layouts in file order; the defaults when the file is missing, has another header
    // or ends before its last layout. pbRecognized tells which of the two it was.
    std::vector<CPageTemplate> Load(bool* pbRecognized = nullptr) const;
    // Replaces the file through a temporary file, so a failed write keeps the old one. False when
    // the list is longer than the file can count or the file could not be written.
    bool Save(const std::vector<CPageTemplate>& layouts) const;

    // The 24 rows of the preset table, offsets 0 and page side unset.
    static std::vector<CPageTemplate> DefaultLayouts();
    // "<application data>/Pages/pages.qmp".
    static CString DefaultFilePath();

private:
    void CreateFolder() const;

    CString m_strFilePath;
};

} // namespace qm
