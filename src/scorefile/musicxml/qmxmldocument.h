// A small XML element tree, filled by expat in one pass over a file and then read by walking its
// fields. Names, attribute values and text are the bytes expat reports (UTF-8). No external entity
// or DTD is ever loaded, and expat's limits on entity expansion stay in force.
#pragma once

#include "framework/core/afxstr.h"

#include <QtGlobal>

#include <vector>

class QIODevice;

namespace qm {

class CQMXmlDocument;
class CQMXmlElement;
class CQMXmlAttribute;

// A node of one document; the document owns and deletes every node, nodes never delete each other.
class CQMXmlBase
{
public:
    // Appends the node to the document's node list.
    CQMXmlBase(CQMXmlDocument* pDocument, const CString& strName);
    virtual ~CQMXmlBase() = default;
    CQMXmlBase(const CQMXmlBase&) = delete;
    CQMXmlBase& operator=(const CQMXmlBase&) = delete;

    CQMXmlDocument* m_pDocument;
    CString m_strName;
};

class CQMXmlElement : public CQMXmlBase
{
public:
    // Appended as the parent's last child; without a parent it becomes the document's root when the
    // document has none yet.
    CQMXmlElement(CQMXmlDocument* pDocument, const CString& strName, CQMXmlElement* pParent);

    // Copies the value of the first attribute of that name (byte for byte) into strValue; false,
    // with strValue untouched, when there is none.
    bool GetAttribute(const char* pszName, CString& strValue) const;

    CQMXmlElement* m_pParent = nullptr;
    CQMXmlElement* m_pNext = nullptr;
    CQMXmlElement* m_pPrev = nullptr;
    CQMXmlElement* m_pFirstChild = nullptr;
    CQMXmlElement* m_pLastChild = nullptr;
    CQMXmlAttribute* m_pFirstAttribute = nullptr;
    CQMXmlAttribute* m_pLastAttribute = nullptr;
    int m_nChildCount = 0;
    // Every piece of character data met directly inside the element, whitespace between children
    // included, untrimmed.
    CString m_strText;
};

class CQMXmlAttribute : public CQMXmlBase
{
public:
    // Appended to the element's attributes, which keep the parser's order.
    CQMXmlAttribute(
        CQMXmlDocument* pDocument, const CString& strName, const CString& strValue, CQMXmlElement* pElement);

    CString m_strValue;
    CQMXmlElement* m_pElement;
    CQMXmlAttribute* m_pNext = nullptr;
    CQMXmlAttribute* m_pPrev = nullptr;
};

class CQMXmlDocument
{
public:
    CQMXmlDocument() = default;
    // Deletes every node created for it.
    ~CQMXmlDocument();
    CQMXmlDocument(const CQMXmlDocument&) = delete;
    CQMXmlDocument& operator=(const CQMXmlDocument&) = delete;

    // Parses the whole file (UTF-8 path) into the tree, fed in pieces of 1024 bytes. False when the
    // file cannot be opened or read, or is not well-formed XML; the nodes made before the error stay
    // until the document is destroyed.
    bool Load(const CString& strPath);
    // The same over an open device (read to its end).
    bool Load(QIODevice& device);

    // Bounds on what one file may build: a few kilobytes of markup can describe a tree of any depth
    // and size. Past either, Load stops with false and says so in m_strError.
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxElements = 4000000;
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    CQMXmlElement* m_pRoot = nullptr;
    // Why the last Load failed, for the user; empty after a load that succeeded.
    CString m_strError;
    std::vector<CQMXmlBase*> m_nodes;
    int m_nNodeCount = 0;
};

} // namespace qm
