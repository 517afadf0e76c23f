// The byte streams the image files are read from and written to. The readers and writers of the
// library see only CImgStream: a file read from disk, a file written in one step (the new content
// replaces the target only when the whole write succeeded), or bytes in memory.
#pragma once

#include "framework/core/wintypes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class QSaveFile;

namespace qm {

class CImgStream
{
public:
    virtual ~CImgStream() = default;

    // Bytes actually read or written.
    virtual std::size_t Read(void* pBuffer, std::size_t nCount) = 0;
    virtual std::size_t Write(const void* pBuffer, std::size_t nCount) = 0;
    // origin is SEEK_SET, SEEK_CUR or SEEK_END; false (position kept) for a negative result.
    virtual bool Seek(std::int64_t offset, int origin) = 0;
    virtual std::int64_t Tell() const = 0;
    virtual std::int64_t Size() const = 0;

    // Reads exactly nCount bytes at an offset; false when the stream holds fewer.
    bool ReadAt(std::int64_t offset, void* pBuffer, std::size_t nCount);
};

// Bytes in memory: either a caller's buffer, read only and not owned, or a growing buffer of its
// own that can be written, read and sought.
class CImgMemoryStream : public CImgStream
{
public:
    CImgMemoryStream() = default;
    CImgMemoryStream(const void* pData, std::size_t nSize);

    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    std::size_t Write(const void* pBuffer, std::size_t nCount) override;
    bool Seek(std::int64_t offset, int origin) override;
    std::int64_t Tell() const override { return m_nPosition; }
    std::int64_t Size() const override { return std::int64_t(m_nSize); }

    const BYTE* Data() const { return m_pData; }

private:
    std::vector<BYTE> m_buffer;
    const BYTE* m_pData = nullptr;
    std::size_t m_nSize = 0;
    std::int64_t m_nPosition = 0;
    bool m_bWritable = true;
};

// A file opened for reading.
class CImgFileReader : public CImgStream
{
public:
    CImgFileReader() = default;
    ~CImgFileReader() override;
    CImgFileReader(const CImgFileReader&) = delete;
    CImgFileReader& operator=(const CImgFileReader&) = delete;

    // Opens a file named by a UTF-8 path; false when it cannot be opened.
    bool Open(const char* lpszPath);

    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    std::size_t Write(const void*, std::size_t) override { return 0; }
    bool Seek(std::int64_t offset, int origin) override;
    std::int64_t Tell() const override;
    std::int64_t Size() const override { return m_nSize; }

private:
    std::FILE* m_pFile = nullptr;
    std::int64_t m_nSize = 0;
};

// A file written in one step: the content collects in memory, and Commit puts it in place of the
// target through a temporary file in the target's folder. Without a successful Commit the
// target stays as it was.
class CImgFileWriter : public CImgMemoryStream
{
public:
    CImgFileWriter();
    ~CImgFileWriter() override;
    CImgFileWriter(const CImgFileWriter&) = delete;
    CImgFileWriter& operator=(const CImgFileWriter&) = delete;

    // Creates the temporary file beside the target named by a UTF-8 path; false when the
    // folder cannot take it.
    bool Open(const char* lpszPath);
    bool Commit();

private:
    std::unique_ptr<QSaveFile> m_pFile;
};

} // namespace qm
