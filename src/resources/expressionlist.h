// The expression dictionary's text: ISO 8859-1, one entry "term|meaning" a line under "@Italian",
// "@German", "@French" or "@English" (Italian until the first header); lines of three characters or
// fewer are skipped, and a line is read up to its first 1023 characters.
#pragma once

#include "framework/core/afxstr.h"

#include <vector>

class QByteArray;

namespace qm {

struct TExpressionEntry
{
    int nLanguage = 0; // 0 Italian, 1 German, 2 French, 3 English
    CString strWord;
    CString strDefinition;
};

std::vector<TExpressionEntry> ParseExpressionList(const QByteArray& latin1);

} // namespace qm
