/*
 * Provides the working parts of the byte streams: reads and writes in memory, reads through stdio,
 * and a write that replaces its target in one step. In a memory stream Read, Write and Seek share
 * one position, so bytes just written can be read only after seeking back. The file writer
 * inherits that stream: what is written stays in memory until Commit hands it to the QSaveFile
 * made by Open, so Open has to come before Commit.
 */
#include "imaging/imagestream.h"

#include "framework/io/savefile.h"

#include <QSaveFile>
#include <QString>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

bool CImgStream::ReadAt(std::int64_t offset, void* pBuffer, std::size_t nCount)
{
    // A range may end exactly at Size(): in 100 bytes, offset 90 takes a count of 10 but not 11.
    if (offset < 0 || offset > Size() || std::int64_t(nCount) > Size() - offset)
        return false;
    return Seek(offset, SEEK_SET) && Read(pBuffer, nCount) == nCount;
}

// The bytes are pointed at, not copied, so they must outlive the stream. A null pointer gives an
// empty stream whatever nSize says.
CImgMemoryStream::CImgMemoryStream(const void* pData, std::size_t nSize)
    : m_pData(static_cast<const BYTE*>(pData))
    , m_nSize(pData ? nSize : 0)
    , m_bWritable(false)
{
}

std::size_t CImgMemoryStream::Read(void* pBuffer, std::size_t nCount)
{
    // Seek allows a position past the end; without this test the subtraction below would wrap.
    if (nCount == 0 || m_nPosition >= std::int64_t(m_nSize))
        return 0;
    const std::size_t n = std::min(nCount, m_nSize - std::size_t(m_nPosition));
    std::memcpy(pBuffer, m_pData + m_nPosition, n);
    m_nPosition += std::int64_t(n);
    return n;
}

std::size_t CImgMemoryStream::Write(const void* pBuffer, std::size_t nCount)
{
    if (!m_bWritable || nCount == 0)
        return 0;
    const std::size_t end = std::size_t(m_nPosition) + nCount;
    // After a seek past the end, resize fills the gap with zeros: with 10 bytes held, 3 bytes
    // written at position 12 give 15, and bytes 10 and 11 are zero.
    if (end > m_buffer.size())
        m_buffer.resize(end);
    std::memcpy(m_buffer.data() + m_nPosition, pBuffer, nCount);
    m_nPosition = std::int64_t(end);
    // Growing can move the storage, so a pointer taken earlier from Data() may no longer hold.
    m_pData = m_buffer.data();
    m_nSize = m_buffer.size();
    return nCount;
}

bool CImgMemoryStream::Seek(std::int64_t offset, int origin)
{
    std::int64_t base = 0;
    if (origin == SEEK_CUR)
        base = m_nPosition;
    else if (origin == SEEK_END)
        base = std::int64_t(m_nSize);
    if (offset < -base || offset > INT64_MAX / 2)
        return false;
    m_nPosition = base + offset;
    return true;
}

CImgFileReader::~CImgFileReader()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CImgFileReader::Open(const char* lpszPath)
{
    if (m_pFile || !lpszPath || !*lpszPath)
        return false;
    // Opened without blocking, so a named pipe is refused rather than waited on.
    const int fd = ::open(lpszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    // Setting the flags to O_RDONLY clears O_NONBLOCK before stdio reads. Once fdopen succeeds the
    // FILE owns fd, so only the failures close it here.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0
        || !(m_pFile = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return false;
    }
    m_nSize = status.st_size;
    return true;
}

std::size_t CImgFileReader::Read(void* pBuffer, std::size_t nCount)
{
    return m_pFile ? std::fread(pBuffer, 1, nCount, m_pFile) : 0;
}

bool CImgFileReader::Seek(std::int64_t offset, int origin)
{
    return m_pFile && fseeko(m_pFile, off_t(offset), origin) == 0;
}

std::int64_t CImgFileReader::Tell() const
{
    return m_pFile ? std::int64_t(ftello(m_pFile)) : -1;
}

CImgFileWriter::CImgFileWriter() = default;
CImgFileWriter::~CImgFileWriter() = default; // an uncommitted QSaveFile removes its temporary file

bool CImgFileWriter::Open(const char* lpszPath)
{
    if (m_pFile || !lpszPath || !*lpszPath)
        return false;
    m_pFile = std::make_unique<QSaveFile>(QString::fromUtf8(lpszPath));
    if (!m_pFile->open(QIODevice::WriteOnly)) {
        m_pFile.reset();
        return false;
    }
    return true;
}

bool CImgFileWriter::Commit()
{
    if (!m_pFile)
        return false;
    const qint64 size = Size();
    const bool written = size == 0 || m_pFile->write(reinterpret_cast<const char*>(Data()), size) == size;
    if (!written) {
        // After cancelWriting, commit discards the temporary file and leaves the target alone.
        m_pFile->cancelWriting();
        m_pFile->commit();
        m_pFile.reset();
        return false;
    }
    const bool committed = CommitSaveFile(*m_pFile);
    // A further Commit fails until Open is called again, but the collected bytes and the position
    // remain.
    m_pFile.reset();
    return committed;
}

} // namespace qm
