#include "score/model/scoredocument.h"

#include "framework/io/zavreader.h"

namespace qm {

CStandaloneScoreDocument::CStandaloneScoreDocument()
    : m_defaults { { 8242, 1 }, { 8321, 0 } }
{
}

int CStandaloneScoreDocument::GetPropertyInt(UINT nId) const
{
    int nValue = 0;
    if (m_properties.FindInt(nId, nValue))
        return nValue;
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
