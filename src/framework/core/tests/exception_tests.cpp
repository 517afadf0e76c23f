/*
 * Checks the exception classes and the per-thread chain of exception frames. A file error goes
 * from a system code to a cause, and from the cause to a message and a help context, and the tests
 * follow each of these steps. Exceptions are thrown as pointers to heap objects, so a handler must
 * either call Delete or park the exception in a frame, which deletes it when the frame ends.
 */
#include "framework/core/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace qm {
namespace {

TEST(ExceptionTest, OsErrorCodesMapToCauses)
{
    // Several codes can share one cause, as 3 and 267 do. Codes without a cause of their own, such
    // as 9999 and the negative -1, give genericException.
    const struct
    {
        LONG code;
        int cause;
    } cases[] = {
        { 0, CFileException::none },
        { 2, CFileException::fileNotFound },
        { 3, CFileException::badPath },
        { 267, CFileException::badPath },
        { 4, CFileException::tooManyOpenFiles },
        { 5, CFileException::accessDenied },
        { 999, CFileException::accessDenied },
        { 193, CFileException::invalidFile },
        { 145, CFileException::removeCurrentDir },
        { 62, CFileException::directoryFull },
        { 132, CFileException::badSeek },
        { 997, CFileException::hardIO },
        { 32, CFileException::sharingViolation },
        { 167, CFileException::lockViolation },
        { 112, CFileException::diskFull },
        { 38, CFileException::endOfFile },
        { 9999, CFileException::genericException },
        { -1, CFileException::genericException },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileException::OsErrorToException(c.code), c.cause) << "code " << c.code;
}

TEST(ExceptionTest, ThrowOsErrorThrowsOnlyForErrors)
{
    // Code 0 means no error and returns normally, so a caller can pass on a result code without
    // testing it first.
    EXPECT_NO_THROW(CFileException::ThrowOsError(0, "a"));
    try {
        CFileException::ThrowOsError(5, "/tmp/x.zav");
        FAIL() << "nothing thrown";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        EXPECT_EQ(e->m_lOsError, 5);
        EXPECT_STREQ(e->m_strFileName, "/tmp/x.zav");
        // The handler owns the caught exception. The checks above are EXPECT, not ASSERT, so a
        // failed one does not leave the function before this call.
        e->Delete();
    }
}

TEST(ExceptionTest, FileExceptionMessagesAndHelpContexts)
{
    // The file name has no effect on these texts: fileNotFound reads the same with and without
    // one. removeCurrentDir gets the text "Unknown error", yet its help context still follows from
    // its cause.
    const struct
    {
        int cause;
        const char* name;
        const char* text;
    } cases[] = {
        { CFileException::none, "", "No error" },
        { CFileException::fileNotFound, "", "File was not found" },
        { CFileException::fileNotFound, "song.zav", "File was not found" },
        { CFileException::accessDenied, "x", "Access denied" },
        { CFileException::removeCurrentDir, "x", "Unknown error" },
        { CFileException::endOfFile, "x", "The end of file occured" },
    };
    for (const auto& c : cases) {
        CFileException e(c.cause, -1, c.name);
        char buffer[128];
        UINT help = 0;
        EXPECT_TRUE(e.GetErrorMessage(buffer, sizeof buffer, &help));
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(help, UINT(61856 + c.cause));
    }

    CFileException e(CFileException::accessDenied);
    // Seven bytes hold "Access" and the terminator. The text is cut to fit and the call still
    // succeeds, whereas a null buffer or a size of 0 makes it fail.
    char small[7];
    EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_STREQ(small, "Access");
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 10));
    EXPECT_FALSE(e.GetErrorMessage(small, 0));
}

TEST(ExceptionTest, ArchiveAndUserExceptionMessages)
{
    char buffer[128] = "junk";
    UINT help = 0;
    // An archive message begins with the file name, or with a fixed phrase when the name is empty.
    CArchiveException archive(CArchiveException::endOfFile, "a.zav");
    EXPECT_TRUE(archive.GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_STREQ(buffer, "a.zav: unexpected end of file.");
    EXPECT_EQ(help, 61875u);
    EXPECT_FALSE(archive.GetErrorMessage(buffer, 0));
    CArchiveException unnamed(CArchiveException::badSchema, "");
    EXPECT_TRUE(unnamed.GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_STREQ(buffer, "The file is unnamed: the file holds an object of an unsupported version.");
    EXPECT_EQ(help, 61879u);

    // A user exception has no message, but the failing call still empties the buffer and zeroes
    // the help context. The junk text and the help value left from the call above make that
    // visible.
    std::strcpy(buffer, "junk");
    CUserException user;
    EXPECT_FALSE(user.GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(help, 0u);
}

TEST(ExceptionTest, DeleteHonoursTheAutoDeleteFlag)
{
    auto* kept = new CUserException;
    // With the flag off Delete leaves the object alone, so the test must turn it on again to free
    // the memory.
    kept->m_bAutoDelete = FALSE;
    kept->Delete();
    EXPECT_TRUE(kept->IsKindOf(RUNTIME_CLASS(CUserException))); // still alive
    kept->m_bAutoDelete = TRUE;
    kept->Delete();
}

TEST(ExceptionTest, FramesNestAndDeleteTheParkedException)
{
    // The context points to the innermost frame. Constructing a CExceptionLink puts it on top and
    // destroying it restores the previous one, so frames have to end in reverse order of creation,
    // as nested scopes do.
    CExceptionLink* const outer = *AfxGetExceptionContext();
    {
        CExceptionLink frame;
        EXPECT_EQ(*AfxGetExceptionContext(), &frame);
        EXPECT_EQ(frame.m_pLinkPrev, outer);
        try {
            AfxThrowArchiveException(CArchiveException::badClass, "x");
        } catch (CException* e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
            frame.m_pException = e; // deleted with the frame; the sanitizer build checks no leak
        }
        {
            CExceptionLink inner;
            EXPECT_EQ(inner.m_pLinkPrev, &frame);
        }
        EXPECT_EQ(*AfxGetExceptionContext(), &frame);
    }
    EXPECT_EQ(*AfxGetExceptionContext(), outer);
}

TEST(ExceptionTest, FramesArePerThread)
{
    CExceptionLink frame;
    // Starts non-null so that the null expected below can only come from the other thread. The
    // join makes the write complete before it is read.
    CExceptionLink* seenOnOtherThread = &frame;
    std::thread([&] { seenOnOtherThread = *AfxGetExceptionContext(); }).join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
}

} // namespace
} // namespace qm
