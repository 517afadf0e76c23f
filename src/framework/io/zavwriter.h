// CZAVWriter: builds a ZAV stream (a score file, or an in-memory copy of score objects) in a
// growing memory buffer: big-endian integers, counted strings, raw blocks and records framed by
// tag, length and id. The whole file is written to disk in one call. CZAVFieldRun stores a record's
// fixed fields after a single check for room.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "framework/io/zavformat.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

class CZAVFieldRun;

class CZAVWriter
{
public:
    static constexpr int INITIAL_CAPACITY = 102400;

    // The file name is where SaveToFile writes; empty for in-memory use.
    explicit CZAVWriter(const CString& strFileName = CString());
    ~CZAVWriter();
    CZAVWriter(const CZAVWriter&) = delete;
    CZAVWriter& operator=(const CZAVWriter&) = delete;

    // Appends the low n bytes of a value, most significant first (n is 1, 2 or 4; signed values
    // keep their bit pattern). n of 0 or less moves the write position back by -n instead.
    void Write(DWORD value, int n)
    {
        // A file is written a field at a time: the common case stores in place.
        if (n > 0 && n <= 4 && m_nLength < FAST_WRITE_LIMIT
            && std::size_t(m_nLength) + std::size_t(n) < m_nCapacity) {
            StoreBigEndian(m_pBuffer + m_nLength, value, n);
            m_nLength += n;
            return;
        }
        WriteSlowly(value, n);
    }
    // A raw block: 16-bit count, then the bytes.
    void WriteBlob(const void* pBytes, int n);
    // Encoding byte, 16-bit count, then the bytes unchanged.
    void WriteEncodedBytes(const void* pBytes, int n, int nEncoding);
    // A string stored as UTF-8 under encoding byte 3; text of another encoding (the argument) is
    // converted to UTF-8 first.
    void WriteCString(const CString& text, int nEncoding);
    void WriteString(const std::string& text, int nEncoding);
    // An integer vector: 16-bit count, then 32-bit values.
    void WriteIntVector(const std::vector<DWORD>& values) { WriteIntVector(values.data(), values.size()); }
    void WriteIntVector(const DWORD* pValues, std::size_t nCount);
    // The same from a few values in place, without a vector for each record.
    template <std::size_t N> void WriteIntVector(const DWORD (&values)[N]) { WriteIntVector(values, N); }
    // The count of an integer vector whose nCount values the caller writes next; returns how many
    // of them the format holds (the rest are not to be written).
    std::size_t WriteIntVectorCount(std::size_t nCount);

    // The id of an object (4 bytes). While ids are tracked its place is kept, with the places of
    // the records' ids, so that the ids can be replaced once the whole stream is written.
    void WriteObjectId(DWORD id)
    {
        if (m_bTrackObjectIds)
            m_objectIdPlaces.push_back(m_nLength);
        if (id > m_largestObjectId)
            m_largestObjectId = id;
        Write(id, 4);
    }
    // An integer vector of object ids.
    void WriteObjectIdVector(const DWORD* pIds, std::size_t nCount);
    template <std::size_t N> void WriteObjectIdVector(const DWORD (&ids)[N]) { WriteObjectIdVector(ids, N); }
    void TrackObjectIds(bool bTrack) { m_bTrackObjectIds = bTrack; }
    bool IsTrackingObjectIds() const { return m_bTrackObjectIds; }
    std::size_t GetTrackedObjectIdCount() const { return m_objectIdPlaces.size(); }
    // The largest object or record id written since it was last set (tracked or not): a stream
    // whose ids are none above its record count needs no id replaced to follow its records.
    DWORD GetLargestObjectId() const { return m_largestObjectId; }
    void SetLargestObjectId(DWORD id) { m_largestObjectId = id; }
    // Replaces each object id tracked from the nFirstId-th on, and each record id from the
    // nFirstRecord-th on, by newId(id).
    template <typename TNewId>
    void ReplaceObjectIds(std::size_t nFirstId, std::size_t nFirstRecord, TNewId newId)
    {
        for (std::size_t i = nFirstId; i < m_objectIdPlaces.size(); ++i) {
            const int nPlace = m_objectIdPlaces[i];
            if (nPlace < 0 || nPlace + 4 > m_nLength)
                continue;
            BYTE* pId = m_pBuffer + nPlace;
            const DWORD id = DWORD(pId[0]) << 24 | DWORD(pId[1]) << 16 | DWORD(pId[2]) << 8 | pId[3];
            StoreBigEndian(pId, newId(id), 4);
        }
        for (std::size_t r = nFirstRecord; r < m_recordIds.size(); ++r)
            m_recordIds[r] = newId(m_recordIds[r]);
    }

    // Opens a record: tag, a length placeholder and the id. One record is open at a time.
    void BeginRecord(DWORD tag, DWORD id)
    {
        // A record opened inside another would leave the outer one's length unwritten.
        if (IsRecordOpen())
            m_bError = true;
        m_nRecordStart = m_nLength;
        m_recordIds.push_back(id);
        if (id > m_largestObjectId)
            m_largestObjectId = id;
        // Every record begins so: the frame is stored in one step where it fits.
        if (m_nLength < FAST_WRITE_LIMIT && std::size_t(m_nLength) + ZAV_RECORD_FRAME_SIZE < m_nCapacity) {
            if (m_bTrackObjectIds)
                m_objectIdPlaces.push_back(m_nLength + 6);
            BYTE* pFrame = m_pBuffer + m_nLength;
            StoreBigEndian(pFrame, tag, 4);
            StoreBigEndian(pFrame + 4, 0, 2);
            StoreBigEndian(pFrame + 6, id, 4);
            m_nLength += ZAV_RECORD_FRAME_SIZE;
            return;
        }
        Write(tag, 4);
        Write(0, 2);
        WriteObjectId(id);
    }
    // Stores the open record's length (frame included) in its placeholder and closes it.
    void EndRecord()
    {
        if (!IsRecordOpen())
            return;
        const int nRecordLength = m_nLength - m_nRecordStart;
        if (nRecordLength < ZAV_RECORD_FRAME_SIZE || nRecordLength > ZAV_MAX_COUNT)
            m_bError = true;
        if (m_nRecordStart + 6 <= m_nLength) {
            m_pBuffer[std::size_t(m_nRecordStart) + 4] = BYTE(nRecordLength >> 8);
            m_pBuffer[std::size_t(m_nRecordStart) + 5] = BYTE(nRecordLength);
        }
        m_nRecordStart = -1;
    }
    // "ZAV " and the current version.
    void WriteFileHeader();

    // Writes the stream to the file: into a new file beside it that then replaces it, so a failed
    // save leaves the old file as it was. False when the stream is unusable (HasError), the file
    // cannot be created, or not every byte was written.
    bool SaveToFile();

    // Room for nBytes more bytes, nRecords more records and nObjectIds more tracked ids, so that a
    // stream of a known size grows in one step.
    void ReserveMore(std::size_t nBytes, std::size_t nRecords, std::size_t nObjectIds);

    const BYTE* GetData() const { return m_pBuffer; }
    int GetLength() const { return m_nLength; }
    int GetCapacity() const { return int(m_nCapacity); }
    bool IsRecordOpen() const { return m_nRecordStart >= 0; }
    // The ids of the records begun so far, in order.
    const std::vector<DWORD>& GetRecordIds() const { return m_recordIds; }
    const CString& GetFileName() const { return m_strFileName; }
    // Drops what was written after the stream had nLength bytes and nRecords records; the room
    // stays, so writing the same again needs no more memory.
    void RollBack(int nLength, std::size_t nRecords);

    // True after something was asked that the format cannot hold (a record of 65536 bytes or more,
    // a count above 65535, a record opened inside another); the stream is then not saved.
    bool HasError() const { return m_bError; }

private:
    friend class CZAVFieldRun;

    // Below it no write of 4 bytes can reach the length limit of the stream.
    static constexpr int FAST_WRITE_LIMIT = INT_MAX / 2 - 8;

    // The low n bytes of value, most significant first.
    static void StoreBigEndian(BYTE* pOut, DWORD value, int n)
    {
        for (int i = 0; i < n; ++i)
            pOut[i] = BYTE(value >> (8 * (n - 1 - i)));
    }
    void WriteSlowly(DWORD value, int n);
    void Reserve(int n);
    void AdviseHugePages();
    void AppendBytes(const void* pBytes, int n);
    void AppendCount(std::size_t nCount);

    // A block of m_nCapacity bytes from malloc, grown by realloc: a large stream grows without its
    // bytes being cleared or, mostly, copied.
    BYTE* m_pBuffer = nullptr;
    std::size_t m_nCapacity = 0;
    std::vector<DWORD> m_recordIds;
    // Where the tracked object ids are in the stream.
    std::vector<int> m_objectIdPlaces;
    int m_nLength = 0;
    int m_nRecordStart = -1;
    DWORD m_largestObjectId = 0;
    CString m_strFileName;
    bool m_bError = false;
    bool m_bTrackObjectIds = false;
};

// A record's fixed-width fields stored after one check for room, through a cursor the compiler
// keeps in a register: a Write of the stream must load its state again after every byte it
// stores. The bytes are the same as those of the writer's own calls, in the same order. Nothing
// else may be written to the stream while a run is open; it is closed by End or at its scope's
// end. More bytes than announced, or a stream near its length limit, go through the writer's
// calls. Every member is in line and the run is never passed on, so that it stays in registers.
class CZAVFieldRun
{
public:
    static constexpr int MAX_BYTES = 1024;

    [[gnu::always_inline]] CZAVFieldRun(CZAVWriter& writer, int nMaxBytes)
        : m_writer(writer)
    {
        if (nMaxBytes > 0 && nMaxBytes <= MAX_BYTES
            && writer.m_nLength < CZAVWriter::FAST_WRITE_LIMIT - MAX_BYTES) {
            if (std::size_t(writer.m_nLength) + std::size_t(nMaxBytes) >= writer.m_nCapacity)
                writer.Reserve(nMaxBytes);
            m_pOut = writer.m_pBuffer + writer.m_nLength;
            m_pLimit = m_pOut + nMaxBytes;
        }
    }
    [[gnu::always_inline]] ~CZAVFieldRun() { End(); }
    CZAVFieldRun(const CZAVFieldRun&) = delete;
    CZAVFieldRun& operator=(const CZAVFieldRun&) = delete;

    // The low n bytes of a value (n is 1, 2 or 4), as CZAVWriter::Write.
    [[gnu::always_inline]] void Write(DWORD value, int n)
    {
        if (n > 0 && n <= 4 && n <= m_pLimit - m_pOut) {
            CZAVWriter::StoreBigEndian(m_pOut, value, n);
            m_pOut += n;
            return;
        }
        End();
        m_writer.Write(value, n);
    }
    // As CZAVWriter::WriteObjectId.
    [[gnu::always_inline]] void WriteObjectId(DWORD id)
    {
        if (4 <= m_pLimit - m_pOut) {
            if (m_writer.m_bTrackObjectIds)
                m_writer.m_objectIdPlaces.push_back(int(m_pOut - m_writer.m_pBuffer));
            if (id > m_writer.m_largestObjectId)
                m_writer.m_largestObjectId = id;
            CZAVWriter::StoreBigEndian(m_pOut, id, 4);
            m_pOut += 4;
            return;
        }
        End();
        m_writer.WriteObjectId(id);
    }
    // n bytes as they are (no count).
    [[gnu::always_inline]] void WriteBytes(const void* pBytes, int n)
    {
        if (n >= 0 && n <= m_pLimit - m_pOut) {
            std::memcpy(m_pOut, pBytes, std::size_t(n));
            m_pOut += n;
            return;
        }
        End();
        for (int i = 0; i < n; ++i)
            m_writer.Write(static_cast<const BYTE*>(pBytes)[i], 1);
    }
    // As CZAVWriter::WriteIntVectorCount: the 16-bit count of values the caller writes next, and
    // how many of them the format holds.
    [[gnu::always_inline]] std::size_t WriteCount(std::size_t nCount)
    {
        if (nCount <= std::size_t(ZAV_MAX_COUNT)) {
            Write(DWORD(nCount), 2);
            return nCount;
        }
        End();
        return m_writer.WriteIntVectorCount(nCount);
    }
    // As CZAVWriter::WriteObjectIdVector.
    [[gnu::always_inline]] void WriteObjectIdVector(const DWORD* pIds, std::size_t nCount)
    {
        const std::size_t nStored = WriteCount(nCount);
        for (std::size_t i = 0; i < nStored; ++i)
            WriteObjectId(pIds[i]);
    }
    // Hands the bytes stored to the stream; later fields go through the writer's calls.
    [[gnu::always_inline]] void End()
    {
        if (m_pOut)
            m_writer.m_nLength = int(m_pOut - m_writer.m_pBuffer);
        m_pOut = nullptr;
        m_pLimit = nullptr;
    }

private:
    CZAVWriter& m_writer;
    BYTE* m_pOut = nullptr;
    BYTE* m_pLimit = nullptr;
};

} // namespace qm
