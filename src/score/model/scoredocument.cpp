/*
 * Backs a score with stored property maps and a small table of defaults, which answers lookups
 * only and is not written out with the maps.
 */
#include "score/model/scoredocument.h"

#include "framework/core/afxstr.h"
#include "framework/io/zavreader.h"
#include "score/model/scorelogging.h"

namespace qm {

void IScoreDocument::LogScoreFileProblem(UINT nMessageId, UINT nStyle)
{
    CString text;
    text.LoadString(nMessageId);
    qCWarning(lcScoreModel) << "score file:" << text.GetString() << "(style" << nStyle << ")";
}

CStandaloneScoreDocument::CStandaloneScoreDocument()
    : m_defaults { { 8242, 1 }, { 8321, 0 } }
{
}

int CStandaloneScoreDocument::GetPropertyInt(UINT nId) const
{
    int nValue = 0;
    if (m_properties.FindInt(nId, nValue))
        return nValue;
    // With nothing stored, 8242 gives 1 and 8321 gives 0; an id in neither place gives -1, which a
    // caller cannot tell from a stored -1.
    const auto it = m_defaults.find(nId);
    return it == m_defaults.end() ? -1 : it->second;
}

bool CStandaloneScoreDocument::ReadProperties(CZAVReader& reader)
{
    return m_properties.Read(reader);
}

void CStandaloneScoreDocument::WriteProperties(CZAVWriter& writer) const
{
    m_properties.Write(writer);
}

} // namespace qm
