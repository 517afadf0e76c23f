/*
 * Checks the framework's global helpers from the outside: placeholder formatting, path splitting,
 * substring extraction, message boxes, window titles and the change from a Qt date to a CTime. The
 * table-driven tests run each row through a helper and compare what it wrote to the caller's
 * string or buffer. The message box tests share the process-wide application services pointer: one
 * runs without installing any services and reads stderr, the other installs a recorder and puts
 * the earlier pointer back when it ends.
 */
#include "framework/core/appservices.h"
#include "framework/core/globals.h"
#include "framework/windows/windowfunctions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(GlobalsTest, FormatStringsFillsPlaceholders)
{
    // Texts are numbered from 1 with a single digit or letter, so with ten texts %9 gives "9" and
    // %A gives the tenth, "ten". A number past the count gives "?", while %0 and a percent sign at
    // the end are copied as they stand. In "%%1" the first percent sign is plain text and %1 is
    // still filled.
    const char* one[] = { "a" };
    const char* ten[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten" };
    // A null entry within the count is an empty text, not a missing one, so it gives nothing
    // instead of "?".
    const char* withNull[] = { nullptr, "b" };
    const struct
    {
        const char* format;
        const char* const* texts;
        int count;
        const char* expected;
    } cases[] = {
        { "Open %1 in %2", one, 1, "Open a in ?" },
        { "%0 and 100%", one, 1, "%0 and 100%" },
        { "%%1", one, 1, "%a" },
        { "%A/%9/%1", ten, 10, "ten/9/1" },
        { "%B", ten, 10, "?" },
        { "<%1><%2>", withNull, 2, "<><b>" },
        { "", one, 1, "" },
        { "%Z%", nullptr, 0, "?%" },
    };
    for (const auto& c : cases) {
        // The old content shows that the result replaces the target, even when the format is
        // empty.
        CString result("old");
        AfxFormatStrings(result, c.format, c.texts, c.count);
        EXPECT_STREQ(result, c.expected) << c.format;
        EXPECT_EQ(result.GetLength(), int(std::strlen(c.expected)));
    }
}

TEST(GlobalsTest, FormatStringByIdLeavesTargetOnFailedLoad)
{
    CString result("kept");
    AfxFormatString1(result, 502, "x"); // ids 500..507 but 501 fail to load
    EXPECT_STREQ(result, "kept");
    // 61697 loads as "%1 was not found.", so the one text lands at %1.
    AfxFormatString1(result, 61697, "song.zav");
    EXPECT_STREQ(result, "song.zav was not found.");
    AfxFormatString2(result, 61715, "1", "9");
    EXPECT_STREQ(result, "Please enter an real value beetween 1 and 9");
}

TEST(GlobalsTest, FileTitleAndExtension)
{
    const struct
    {
        const char* path;
        const char* title;
        const char* extension;
    } cases[] = {
        { "/a/b/song.zav", "song", ".zav" },
        { "/dir.old/file", "file", "" },
        { "name", "name", "" },
        { "a.b.c", "a.b", ".c" },
        { "/a/b/", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        char title[64];
        EXPECT_EQ(AfxGetFileTitle(c.path, title, sizeof title), 0u);
        EXPECT_STREQ(title, c.title) << c.path;
        EXPECT_STREQ(AfxGetFileExtension(c.path), c.extension) << c.path;
    }
    // Three characters fit beside the terminator, so "longname" is cut to "lon".
    char small[4];
    AfxGetFileTitle("/x/longname.zav", small, sizeof small);
    EXPECT_STREQ(small, "lon");
}

TEST(GlobalsTest, ExtractSubString)
{
    CString field("unchanged");
    // "x;y" has fields 0 and 1, so field 2 fails, and this failure empties the target.
    EXPECT_FALSE(AfxExtractSubString(field, "x;y", 2, ';'));
    EXPECT_TRUE(field.IsEmpty());
    // The empty field between two separators is found; only the return value tells it from the
    // failure above.
    EXPECT_TRUE(AfxExtractSubString(field, "x;;z", 1, ';'));
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_TRUE(AfxExtractSubString(field, "x;;z", 2, ';'));
    EXPECT_STREQ(field, "z");
    // Without a separator argument the text is split at line feeds: field 0 is empty, 1 is "ZAV"
    // and 2 is "ZAV Files".
    EXPECT_TRUE(AfxExtractSubString(field, "\nZAV\nZAV Files", 2));
    EXPECT_STREQ(field, "ZAV Files");
    field = "kept";
    // A null source leaves the target as it was, unlike an index past the end.
    EXPECT_FALSE(AfxExtractSubString(field, nullptr, 0, ';'));
    EXPECT_STREQ(field, "kept");
}

TEST(GlobalsTest, FullPathIsAbsoluteCleanAndUnlimited)
{
    char out[4096];
    ASSERT_TRUE(AfxFullPath(out, sizeof out, "/a/./b/../c.zav"));
    EXPECT_STREQ(out, "/a/c.zav");
    ASSERT_TRUE(AfxFullPath(out, sizeof out, "rel/x"));
    EXPECT_EQ(QString::fromUtf8(out), QDir::current().absoluteFilePath("rel/x"));

    // The 300-character component and the non-ASCII name must come back byte for byte; nothing
    // here has to exist on disk.
    const std::string longPath = "/" + std::string(300, 'n') + "/ünï.zav";
    ASSERT_TRUE(AfxFullPath(out, sizeof out, longPath.c_str()));
    EXPECT_EQ(std::string(out), longPath);

    // A buffer of 8 bytes is too small and an empty path has no result. The marker text shows that
    // neither failure writes to the buffer.
    std::strcpy(out, "untouched");
    EXPECT_FALSE(AfxFullPath(out, 8, "/long/enough/path"));
    EXPECT_FALSE(AfxFullPath(out, sizeof out, ""));
    EXPECT_STREQ(out, "untouched");
}

TEST(GlobalsTest, MessageBoxWithoutApplicationAnswersTheDefaultButton)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("hello", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("hello", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("hello", MB_OKCANCEL | MB_DEFBUTTON3), IDOK); // no third button
    EXPECT_EQ(AfxMessageBox("hello", MB_OKCANCEL | MB_ICONWARNING), IDOK);
    // The text loaded by id is shown with its placeholder unfilled, as the search in stderr below
    // confirms.
    EXPECT_EQ(AfxMessageBox(61697u, MB_RETRYCANCEL), IDRETRY);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("hello"), std::string::npos);
    EXPECT_NE(err.find("%1 was not found."), std::string::npos);
}

// Records what reaches the application's message box.
class HelpIdRecordingApp : public IAppServices
{
public:
    // The earlier services are read before this object replaces them, so the destructor can put
    // them back. Nested recorders must therefore end in reverse order.
    HelpIdRecordingApp()
        : m_pPrevious(AfxGetAppServices())
    {
        AfxSetAppServices(this);
    }
    ~HelpIdRecordingApp() { AfxSetAppServices(m_pPrevious); }
    int GetProfileInt(const char*, const char*, int nDefault) override { return nDefault; }
    CString GetProfileString(const char*, const char*, const char* lpszDefault) override
    {
        return CString(lpszDefault);
    }
    BOOL GetProfileBinary(const char*, const char*, BYTE**, UINT*) override { return FALSE; }
    BOOL WriteProfileInt(const char*, const char*, int) override { return FALSE; }
    BOOL WriteProfileString(const char*, const char*, const char*) override { return FALSE; }
    BOOL WriteProfileBinary(const char*, const char*, const BYTE*, UINT) override { return FALSE; }
    int DoMessageBox(const char* lpszPrompt, UINT, UINT nIDHelp) override
    {
        // std::string cannot be built from a null pointer, so a null prompt is recorded as empty
        // text.
        prompts.emplace_back(lpszPrompt ? lpszPrompt : "");
        helpIds.push_back(nIDHelp);
        return IDOK;
    }
    void DoWaitCursor(int) override { }

    std::vector<std::string> prompts;
    std::vector<UINT> helpIds;

private:
    IAppServices* m_pPrevious;
};

TEST(GlobalsTest, MessageBoxByStringIdPassesItsIdAsHelpIdUnlessGivenOne)
{
    HelpIdRecordingApp app;
    AfxMessageBox(61697u, MB_OK);
    AfxMessageBox(61697u, MB_OK, 7u);
    AfxMessageBox("plain", MB_OK, 9u);
    // Stops the test if a call did not arrive, since the indexing below would read past the end.
    ASSERT_EQ(app.helpIds.size(), 3u);
    EXPECT_EQ(app.helpIds[0], 61697u);
    EXPECT_EQ(app.helpIds[1], 7u);
    EXPECT_EQ(app.helpIds[2], 9u);
    EXPECT_EQ(app.prompts[0], "%1 was not found.");
}

TEST(GlobalsTest, WindowTitleIsUtf8)
{
    QWidget widget;
    // C3 B6 is one character in UTF-8; read byte by byte it would become two.
    AfxSetWindowText(&widget, "Sch\xc3\xb6n.zav");
    EXPECT_EQ(widget.windowTitle(), QString::fromUtf8("Schön.zav"));
    AfxSetWindowText(&widget, nullptr);
    EXPECT_TRUE(widget.windowTitle().isEmpty());
    EXPECT_STREQ(AfxRegisterWndClass(), "");
    EXPECT_FALSE(CompareClassName(&widget, "QWidget"));
}

TEST(GlobalsTest, TimeFromFileTime)
{
    // A date long before 1970 gives 0, not a negative count of seconds.
    EXPECT_EQ(CTime(QDateTime(QDate(1850, 1, 1), QTime(0, 0), Qt::UTC)).GetTime(), 0);
    const QDateTime t(QDate(2020, 5, 17), QTime(12, 30, 15), Qt::UTC);
    EXPECT_EQ(CTime(t).GetTime(), t.toSecsSinceEpoch());
}

} // namespace
} // namespace qm
