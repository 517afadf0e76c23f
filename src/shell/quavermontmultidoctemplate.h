// CQuavermontMultiDocTemplate: the template of score documents. It behaves as its base for new
// and opened documents and can open a new document that copies an existing one.
#pragma once

#include "framework/docview/doctemplate.h"

namespace qm {

class CPart;
class CQuavermont4Doc;

class CQuavermontMultiDocTemplate : public CMultiExtDocTemplate
{
    DECLARE_DYNAMIC(CQuavermontMultiDocTemplate)
public:
    using CMultiExtDocTemplate::CMultiExtDocTemplate;

    // A new untitled document in a new frame holding a copy of the source; null (after the
    // "could not be created" message) when document or frame cannot be made or the copy fails.
    CQuavermont4Doc* OpenCopyOfDocument(CQuavermont4Doc* pSource, CPart* pPart);
};

} // namespace qm
