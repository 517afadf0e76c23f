// The XML element tree: its links and texts as loaded, the files it refuses, agreement with
// xmllint on which files are well-formed, and hostile input (deep nesting, entity expansion, an
// external DTD) that must neither hang, crash nor reach the network.
#include "scorefile/musicxml/qmxmldocument.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace qm {
namespace {

// Goes through the QIODevice overload of Load; the buffer lives only for the call, so the tests
// afterwards read the tree, counters and error text from the document alone.
bool LoadXmlBytes(CQMXmlDocument& document, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return document.Load(buffer);
}

TEST(XmlTree, LinksChildrenAttributesAndTextInOrder)
{
    // Text longer than one 1024-byte piece, split by the parser, must join in order.
    std::string longText;
    // Each round adds one digit and an escaped ampersand, 6 bytes in the file but 2 characters
    // once decoded: 3600 bytes in, 1200 characters expected in the third child.
    for (int i = 0; i < 600; ++i)
        longText += std::to_string(i % 10) + "&amp;";
    const QByteArray bytes = QByteArray("<?xml version=\"1.0\"?>\n<root a=\"1\" b=\"two\" a2=\"x\">\n"
                                        "  <first>one</first>\n  <second/>\n  <third>")
        + QByteArray::fromStdString(longText) + "</third>\n</root>\n";
    CQMXmlDocument document;
    ASSERT_TRUE(LoadXmlBytes(document, bytes));
    CQMXmlElement* pRoot = document.m_pRoot;
    ASSERT_NE(pRoot, nullptr);
    EXPECT_STREQ(pRoot->m_strName, "root");
    // Only child elements count here; the whitespace around them goes to m_strText.
    EXPECT_EQ(pRoot->m_nChildCount, 3);
    // The indentation between the children is the root's text.
    EXPECT_STREQ(pRoot->m_strText, "\n  \n  \n  \n");

    CQMXmlElement* pFirst = pRoot->m_pFirstChild;
    CQMXmlElement* pSecond = pFirst->m_pNext;
    CQMXmlElement* pThird = pSecond->m_pNext;
    EXPECT_EQ(pThird, pRoot->m_pLastChild);
    EXPECT_EQ(pThird->m_pNext, nullptr);
    EXPECT_EQ(pFirst->m_pPrev, nullptr);
    EXPECT_EQ(pThird->m_pPrev, pSecond);
    EXPECT_EQ(pSecond->m_pParent, pRoot);
    EXPECT_STREQ(pFirst->m_strText, "one");
    EXPECT_EQ(pSecond->m_pFirstChild, nullptr);
    std::string expected;
    for (int i = 0; i < 600; ++i)
        expected += std::to_string(i % 10) + "&";
    EXPECT_EQ(pThird->m_strText.ToStdString(), expected);

    // Attributes in document order, linked both ways; lookups by exact name.
    ASSERT_NE(pRoot->m_pFirstAttribute, nullptr);
    EXPECT_STREQ(pRoot->m_pFirstAttribute->m_strName, "a");
    EXPECT_STREQ(pRoot->m_pLastAttribute->m_strName, "a2");
    // Two steps back from "a2" pass "b" and must arrive at "a".
    EXPECT_EQ(pRoot->m_pLastAttribute->m_pPrev->m_pPrev, pRoot->m_pFirstAttribute);
    EXPECT_EQ(pRoot->m_pFirstAttribute->m_pElement, pRoot);
    CString value = "untouched";
    EXPECT_TRUE(pRoot->GetAttribute("b", value));
    EXPECT_STREQ(value, "two");
    // Differs from the attribute only in case. A failed lookup must leave the output argument
    // alone, so the value is still "two" after both misses.
    EXPECT_FALSE(pRoot->GetAttribute("B", value));
    EXPECT_FALSE(pRoot->GetAttribute("missing", value));
    EXPECT_STREQ(value, "two");
    // root, 3 children, 3 attributes.
    EXPECT_EQ(document.m_nNodeCount, 7);
}

TEST(XmlTree, RootWithoutChildrenLoads)
{
    CQMXmlDocument document;
    ASSERT_TRUE(LoadXmlBytes(document, "<score-partwise/>"));
    ASSERT_NE(document.m_pRoot, nullptr);
    EXPECT_EQ(document.m_pRoot->m_pFirstChild, nullptr);
    EXPECT_EQ(document.m_pRoot->m_nChildCount, 0);
}

// Every path gets a document of its own, so each error text belongs to one Load. The missing file
// and the folder have messages of their own; the file of zero bytes must fail without leaving a
// root.
TEST(XmlTree, MissingFileAndEmptyFileFail)
{
    QTemporaryDir dir;
    CQMXmlDocument missing;
    EXPECT_FALSE(missing.Load(CString(dir.filePath("none.xml"))));
    EXPECT_EQ(
        QString(missing.m_strError.GetString()), "The file " + dir.filePath("none.xml") + " does not exist.");
    CQMXmlDocument folder;
    EXPECT_FALSE(folder.Load(CString(dir.path())));
    EXPECT_EQ(QString(folder.m_strError.GetString()), dir.path() + " is a folder, not a file.");
    QFile empty(dir.filePath("empty.xml"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    CQMXmlDocument document;
    EXPECT_FALSE(document.Load(CString(empty.fileName())));
    EXPECT_EQ(document.m_pRoot, nullptr);
}

TEST(XmlTree, NestingUpToTheDepthLimitLoadsDeeperIsRefusedAndEverythingIsFreed)
{
    // Each level costs 7 bytes, 3 for the opening tag and 4 for the closing one; a depth of 2
    // gives <a><a></a></a>.
    const auto nested
        = [](int nDepth) { return QByteArray("<a>").repeated(nDepth) + QByteArray("</a>").repeated(nDepth); };
    const QByteArray deepest = nested(CQMXmlDocument::kMaxDepth);
    CQMXmlDocument document;
    ASSERT_TRUE(LoadXmlBytes(document, deepest));
    // One node per element, as these have no attributes and the counter takes in elements and
    // attributes alike.
    EXPECT_EQ(document.m_nNodeCount, CQMXmlDocument::kMaxDepth);
    EXPECT_TRUE(document.m_strError.IsEmpty());
    // A million levels in 7 MB: refused at the limit, with the nodes made so far freed with the
    // document.
    for (int nDepth : { CQMXmlDocument::kMaxDepth + 1, 1000000 }) {
        // One level past the limit and a million levels must end alike: the count stops at
        // kMaxDepth, so the element that breaks the limit is never counted.
        CQMXmlDocument deeper;
        EXPECT_FALSE(LoadXmlBytes(deeper, nested(nDepth)));
        EXPECT_EQ(deeper.m_nNodeCount, CQMXmlDocument::kMaxDepth);
        EXPECT_STREQ(deeper.m_strError.GetString(),
            "The file is too large to import: its elements are nested more than 256 deep.");
    }
    // Truncated in the middle: refused with the parser's reason and position.
    CQMXmlDocument truncated;
    // The whole text is 256 * 7 = 1792 bytes and the cut keeps 897: 256 opening tags (768 bytes),
    // 32 closing tags (128 bytes) and a lone "<". That unclosed token has 896 characters before
    // it, which is the column in the message.
    EXPECT_FALSE(LoadXmlBytes(truncated, deepest.left(deepest.size() / 2 + 1)));
    // A failed load keeps the elements made so far until the document goes, so a root that is not
    // null does not mean success.
    EXPECT_NE(truncated.m_pRoot, nullptr);
    EXPECT_STREQ(truncated.m_strError.GetString(),
        "The file is not well-formed XML: unclosed token at line 1, column 896.");
}

TEST(XmlTree, EntityExpansionBombIsRefused)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lollollollollollol\">\n";
    bytes += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    // Each entity holds ten of the one before, so lol9 stands for 10^9 copies of the 18 characters
    // of lol, about 18 GB from a file of under 1 KB. The test would run out of memory or time if
    // the parser expanded it in full.
    for (int i = 2; i <= 9; ++i) {
        QByteArray prev = "&lol" + QByteArray::number(i - 1) + ";";
        bytes += "<!ENTITY lol" + QByteArray::number(i) + " \"" + prev.repeated(10) + "\">\n";
    }
    bytes += "]>\n<lolz>&lol9;</lolz>\n";
    CQMXmlDocument document;
    EXPECT_FALSE(LoadXmlBytes(document, bytes));
}

// Which of a small corpus the tree accepts, against libxml2's xmllint. An external DTD is named but
// neither tool fetches it.
TEST(XmlTree, AcceptsExactlyWhatXmllintAccepts)
{
    // The expected results come from running xmllint, so without it there is nothing to compare.
    if (!QFileInfo::exists("/usr/bin/xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    struct TCase
    {
        const char* pszName;
        QByteArray bytes;
    };
    const QByteArray partwise = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<score-partwise version=\"3.1\"><part-list/><part id=\"P1\">"
                                "<measure number=\"1\"/></part></score-partwise>\n";
    // No case states its expected result; a new one needs only a name, which also becomes its file
    // name, and its bytes. "truncated" ends inside the last closing tag, at "</scor", and
    // "truncated-tag" inside the root's first attribute name, at "versi".
    const TCase cases[] = {
        { "plain", partwise },
        { "external-dtd",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
            "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.1\"/>\n" },
        { "internal-entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;&#233;&lt;</a>" },
        { "latin1-declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>" },
        { "comment-and-pi", "<!-- c --><?pi data?><a><![CDATA[<b>]]></a>" },
        { "empty", "" },
        { "whitespace-only", "  \n" },
        { "unclosed", "<a><b></a>" },
        { "unclosed-root", "<a><b/>" },
        { "truncated", partwise.left(partwise.size() - 12) },
        { "truncated-tag", partwise.left(60) },
        { "invalid-utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xff\xfe</a>" },
        { "two-roots", "<a/><b/>" },
        { "duplicate-attribute", "<a x=\"1\" x=\"2\"/>" },
        { "undefined-entity", "<a>&nope;</a>" },
        { "text-after-root", "<a/>text" },
        { "bad-name", "<1a/>" },
        { "unquoted-attribute", "<a x=1/>" },
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const QString path = dir.filePath(QString(c.pszName) + ".xml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk before xmllint, a separate process, and then Load open
        // the same path.
        file.close();
        QProcess xmllint;
        // The option --noout drops the printed tree and --nonet forbids network access, so the
        // external DTD is not fetched.
        xmllint.start("/usr/bin/xmllint", { "--noout", "--nonet", path });
        ASSERT_TRUE(xmllint.waitForFinished(10000));
        // The exit code means something only after a normal exit; a crash of xmllint counts as a
        // refusal.
        const bool bLintAccepts = xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0;
        CQMXmlDocument document;
        EXPECT_EQ(document.Load(CString(path)), bLintAccepts) << c.pszName;
    }
}

} // namespace
} // namespace qm
