/*
 * Builds an element tree from XML with expat and owns every node of it. Loading by path checks the
 * path, the opening and the size, then hands the open file to the device overload, which feeds
 * expat piece by piece. Expat calls back into three handlers that share one load context, whose
 * stack of open elements gives each new node its parent and gathers its text. The constructors
 * register and link the nodes, so the destructor can free the tree from one flat list. A load
 * resets the error text but no nodes, so each file needs a fresh document.
 */
#include "scorefile/musicxml/qmxmldocument.h"

#include "framework/io/file.h"

#include <QFile>

#include <expat.h>

#include <string>

namespace qm {

CQMXmlBase::CQMXmlBase(CQMXmlDocument* pDocument, const CString& strName)
    : m_pDocument(pDocument)
    , m_strName(strName)
{
    // Being in this list is what gets a node deleted, so nodes must be made with new.
    pDocument->m_nodes.push_back(this);
    pDocument->m_nNodeCount = int(pDocument->m_nodes.size());
}

CQMXmlElement::CQMXmlElement(CQMXmlDocument* pDocument, const CString& strName, CQMXmlElement* pParent)
    : CQMXmlBase(pDocument, strName)
    , m_pParent(pParent)
{
    if (!pParent) {
        // Just the first parentless element becomes the root; a later one is still owned through
        // the node list but is linked to nothing.
        if (!pDocument->m_pRoot)
            pDocument->m_pRoot = this;
        return;
    }
    // The old last child must be read before m_pLastChild moves on; null here means that this is
    // the first child.
    m_pPrev = pParent->m_pLastChild;
    if (m_pPrev)
        m_pPrev->m_pNext = this;
    else
        pParent->m_pFirstChild = this;
    pParent->m_pLastChild = this;
    ++pParent->m_nChildCount;
}

bool CQMXmlElement::GetAttribute(const char* pszName, CString& strValue) const
{
    for (const CQMXmlAttribute* pAttribute = m_pFirstAttribute; pAttribute;
         pAttribute = pAttribute->m_pNext) {
        if (pAttribute->m_strName.Compare(pszName) == 0) {
            strValue = pAttribute->m_strValue;
            return true;
        }
    }
    return false;
}

CQMXmlAttribute::CQMXmlAttribute(
    CQMXmlDocument* pDocument, const CString& strName, const CString& strValue, CQMXmlElement* pElement)
    : CQMXmlBase(pDocument, strName)
    , m_strValue(strValue)
    , m_pElement(pElement)
{
    m_pPrev = pElement->m_pLastAttribute;
    if (m_pPrev)
        m_pPrev->m_pNext = this;
    else
        pElement->m_pFirstAttribute = this;
    pElement->m_pLastAttribute = this;
}

CQMXmlDocument::~CQMXmlDocument()
{
    for (CQMXmlBase* pNode : m_nodes)
        delete pNode;
}

namespace {

// The open elements, each with the text gathered for it so far: expat may split character data
// at any point, and gathering it in one buffer keeps long texts linear to build.
struct TXmlLoadContext
{
    struct TOpen
    {
        CQMXmlElement* pElement;
        std::string text;
    };
    CQMXmlDocument* pDocument;
    XML_Parser parser;
    std::vector<TOpen> stack;
    int nElements = 0;
    CString strLimit; // set when a bound stopped the parser
};

void FlushXmlText(TXmlLoadContext::TOpen& open)
{
    // The gathered bytes are added in one step when the element closes, not once for each
    // callback.
    if (!open.text.empty())
        open.pElement->m_strText += CString(open.text.data(), int(open.text.size()));
    open.text.clear();
}

void XMLCALL XmlStartElement(void* pUserData, const XML_Char* pszName, const XML_Char** ppAttributes)
{
    auto* pContext = static_cast<TXmlLoadContext*>(pUserData);
    // Expat may still deliver a callback after XML_StopParser, such as the end of an empty
    // element, so a set strLimit makes the start and end handlers return at once.
    if (!pContext->strLimit.IsEmpty())
        return;
    // The stack holds the ancestors of the new element: with 256 open, the 257th level is refused
    // before a node is made for it.
    if (int(pContext->stack.size()) >= CQMXmlDocument::kMaxDepth) {
        pContext->strLimit.Format("its elements are nested more than %d deep", CQMXmlDocument::kMaxDepth);
        XML_StopParser(pContext->parser, XML_FALSE);
        return;
    }
    if (++pContext->nElements > CQMXmlDocument::kMaxElements) {
        pContext->strLimit.Format("it has more than %d elements", CQMXmlDocument::kMaxElements);
        XML_StopParser(pContext->parser, XML_FALSE);
        return;
    }
    CQMXmlElement* pParent = pContext->stack.empty() ? nullptr : pContext->stack.back().pElement;
    auto* pElement = new CQMXmlElement(pContext->pDocument, CString(pszName), pParent);
    pContext->stack.push_back({ pElement, std::string() });
    // Expat passes names and values in turn up to a null pointer: "id", "P1", null makes one
    // attribute. The constructor links it to the element, so the pointer from new is not kept.
    for (int i = 0; ppAttributes[i] && ppAttributes[i + 1]; i += 2)
        new CQMXmlAttribute(
            pContext->pDocument, CString(ppAttributes[i]), CString(ppAttributes[i + 1]), pElement);
}

void XMLCALL XmlEndElement(void* pUserData, const XML_Char* /*pszName*/)
{
    auto* pContext = static_cast<TXmlLoadContext*>(pUserData);
    if (pContext->stack.empty() || !pContext->strLimit.IsEmpty())
        return;
    FlushXmlText(pContext->stack.back());
    pContext->stack.pop_back();
}

void XMLCALL XmlCharacterData(void* pUserData, const XML_Char* pData, int nLength)
{
    auto* pContext = static_cast<TXmlLoadContext*>(pUserData);
    if (!pContext->stack.empty() && nLength > 0)
        pContext->stack.back().text.append(pData, std::size_t(nLength));
}

} // namespace

bool CQMXmlDocument::Load(const CString& strPath)
{
    m_strError.Empty();
    const CString problem = PathKindProblemText(strPath);
    if (!problem.IsEmpty()) {
        m_strError = problem;
        return false;
    }
    QFile file(strPath.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        m_strError.Format(
            "%s cannot be read: %s", strPath.GetString(), file.errorString().toUtf8().constData());
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        m_strError.Format(
            "%s is larger than %lld MB and was not read.", strPath.GetString(), kMaxFileBytes >> 20);
        return false;
    }
    return Load(file);
}

bool CQMXmlDocument::Load(QIODevice& device)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    m_strError.Empty();
    TXmlLoadContext context { this, parser, {}, 0, CString() };
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, XmlStartElement, XmlEndElement);
    XML_SetCharacterDataHandler(parser, XmlCharacterData);
    // No handler for external entities and no parameter-entity parsing: a DOCTYPE naming an
    // external DTD is never fetched.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    bool bResult = false;
    char buffer[1024];
    qint64 nRead = device.read(buffer, sizeof buffer);
    while (nRead >= 0) {
        // Expat reports an unclosed root only once it is told that the input is over. A file of
        // 2500 bytes arrives as 1024, 1024 and 452 bytes, and the third piece is the final one.
        const bool bFinal = device.atEnd() || nRead == 0;
        if (XML_Parse(parser, buffer, int(nRead), bFinal) != XML_STATUS_OK) {
            // A stop made by a handler also makes XML_Parse fail, so the bound is asked for first;
            // otherwise the user would read expat's own message about an aborted parse.
            if (!context.strLimit.IsEmpty())
                m_strError.Format("The file is too large to import: %s.", context.strLimit.GetString());
            else
                m_strError.Format("The file is not well-formed XML: %s at line %lu, column %lu.",
                    XML_ErrorString(XML_GetErrorCode(parser)),
                    static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                    static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)));
            bResult = false;
            break;
        }
        bResult = true;
        if (bFinal)
            break;
        nRead = device.read(buffer, sizeof buffer);
        // The piece before this one set bResult to true, so a failed read has to take that back;
        // the negative count then ends the loop.
        if (nRead < 0) {
            m_strError = "The file could not be read to its end.";
            bResult = false;
        }
    }
    // After a complete parse the stack is empty. After an error it still holds the open elements,
    // whose gathered text goes into the nodes that stay in the document.
    for (TXmlLoadContext::TOpen& open : context.stack)
        FlushXmlText(open);
    XML_ParserFree(parser);
    return bResult;
}

} // namespace qm
