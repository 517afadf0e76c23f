// libFuzzer target over the ZAV reader's primitives. The input is the stream, and the reader
// itself draws from it which primitive runs next and with what arguments, so every primitive meets
// every kind of damaged count, length and encoding byte. Strings that read back cleanly must
// survive a write and a second read unchanged.
#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Called only for strings that were read in the native encoding. A text the writer refuses proves
// nothing about the reader, so it is passed over; otherwise the second read must give the same
// text and use up exactly the bytes written.
void ZavFuzzCheckRoundTrip(const std::string& text)
{
    qm::CZAVWriter writer;
    writer.WriteString(text, qm::ZAV_ENCODING_NATIVE);
    if (writer.HasError())
        return;
    qm::CZAVReader reader(writer, nullptr);
    std::string again;
    qm::fuzz::FuzzCheck(reader.ReadString(again, qm::ZAV_ENCODING_NATIVE));
    qm::fuzz::FuzzCheck(again == text);
    qm::fuzz::FuzzCheck(reader.GetRemaining() == 0 && !reader.IsCorrupt());
}

// Draws the encoding from the stream itself, as 0 to 4. This moves the reader on by a byte, so it
// has to happen before the string is read.
int ZavFuzzEncoding(qm::CZAVReader& reader)
{
    return reader.ReadU8() % 5;
}

// One byte carries the choice and its argument: the remainder by 15 picks the primitive, the
// quotient or the top bit varies it. For example 31 gives case 1 with 31 / 15 = 2, so a read of 3
// bytes.
void ZavFuzzStep(qm::CZAVReader& reader, qm::BYTE nOp)
{
    switch (nOp % 15) {
    case 0: {
        std::int16_t nShort = 0;
        reader.Read(nShort, 2);
        break;
    }
    case 1: {
        std::int32_t nLong = 0;
        reader.Read(nLong, 1 + nOp / 15 % 4);
        break;
    }
    case 2: {
        bool bFlag = false;
        reader.Read(bFlag, 1);
        break;
    }
    case 3: {
        std::string text;
        const int nEncoding = ZavFuzzEncoding(reader);
        if (reader.ReadString(text, nEncoding) && nEncoding == qm::ZAV_ENCODING_NATIVE)
            ZavFuzzCheckRoundTrip(text);
        break;
    }
    case 4: {
        qm::CString text;
        reader.ReadCString(text, ZavFuzzEncoding(reader));
        break;
    }
    case 5: {
        char field[64];
        const int nSize = reader.ReadU8() % int(sizeof field + 1);
        // The filler is not zero, so a terminator found afterwards must have been written by the
        // reader. Sizes run from 0 to 64, and size 0 leaves no room for a terminator to look for.
        std::memset(field, 0x55, sizeof field);
        reader.ReadStringToBuffer(field, nSize, ZavFuzzEncoding(reader));
        if (nSize > 0)
            qm::fuzz::FuzzCheck(std::memchr(field, 0, std::size_t(nSize)) != nullptr);
        break;
    }
    case 6: {
        std::vector<qm::BYTE> bytes;
        // Bytes handed out must have come from the stream, so there can be no more of them than
        // the reader has passed. The vector of 4-byte values below follows the same rule.
        if (reader.ReadBlob(bytes))
            qm::fuzz::FuzzCheck(bytes.size() <= std::size_t(reader.GetPosition()));
        break;
    }
    case 7: {
        qm::BYTE fontRecord[284];
        reader.ReadBlockToBuffer(fontRecord, int(sizeof fontRecord));
        break;
    }
    case 8: {
        std::vector<qm::DWORD> values;
        if (reader.ReadIntVector(values))
            qm::fuzz::FuzzCheck(values.size() * 4 <= std::size_t(reader.GetPosition()));
        break;
    }
    case 9: {
        qm::BYTE buffer[16];
        // The cast turns bytes from 128 up into negative lengths, and 17 to 127 ask for more than
        // the buffer holds.
        reader.ReadRaw(buffer, int(sizeof buffer), std::int8_t(reader.ReadU8()));
        break;
    }
    case 10: {
        qm::BYTE buffer[8];
        reader.CopyBytes(buffer, int(sizeof buffer), reader.ReadU8() % 32);
        break;
    }
    case 11: {
        qm::CZAVRecordFrame frame;
        if (reader.ReadRecordFrame(frame)) {
            qm::fuzz::FuzzCheck(
                frame.length >= qm::ZAV_RECORD_FRAME_SIZE && frame.GetEnd() <= reader.GetSize());
            // With the top bit set the rest of the record is skipped; without it the next steps
            // read on inside the record.
            if (nOp & 0x80)
                reader.SkipToRecordEnd(frame);
        }
        break;
    }
    case 12:
        reader.RequireCount(reader.ReadU16(), 1 + nOp / 15 % 8);
        break;
    case 13:
        // Distances run from -128 to 127, so the reader can also move backwards and meet the same
        // bytes again.
        reader.Skip(std::int8_t(reader.ReadU8()));
        break;
    default:
        reader.SetVersion(nOp & 0x80 ? qm::ZAV_CURRENT_VERSION : qm::ZAV_ENCODED_STRINGS_VERSION - 1);
        break;
    }
    qm::fuzz::FuzzCheck(reader.GetPosition() >= 0 && reader.GetPosition() <= reader.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    // The limit of 1 MiB also keeps the size within int for the casts below.
    if (nSize > 1 << 20)
        return 0;
    qm::CZAVReader reader("", nullptr);
    reader.LoadFromBytes(pData, int(nSize));
    const qm::ZAVHeaderCheck check = reader.CheckHeader();
    qm::GetZAVHeaderMessageId(check);
    if (check != qm::ZAVHeaderCheck::Records) {
        // Read the whole input as a stream without a header.
        reader.LoadFromBytes(pData, int(nSize));
        // No header has set a version here, so the low bit of the first byte chooses between the
        // current version and the one just before encoded strings.
        reader.SetVersion(
            nSize > 0 && (pData[0] & 1) ? qm::ZAV_CURRENT_VERSION : qm::ZAV_ENCODED_STRINGS_VERSION - 1);
    }
    // Every step reads its operation byte; the cap bounds inputs that keep moving back.
    for (int nStep = 0; nStep < 4096 && reader.GetRemaining() > 0 && !reader.IsCorrupt(); ++nStep)
        ZavFuzzStep(reader, reader.ReadU8());

    // The transcoding functions over the raw input.
    const std::string raw(reinterpret_cast<const char*>(pData), nSize < 256 ? nSize : 256);
    const int nFrom = nSize > 0 ? pData[nSize - 1] % 5 : 0;
    const std::string converted = qm::ConvertStringEncoding(raw, nFrom, qm::ZAV_ENCODING_NATIVE);
    qm::fuzz::FuzzCheck(converted.find('\0') == std::string::npos);
    // The target is the encoding after the source one, wrapping from 4 to 0, so the two always
    // differ. The result is dropped; the call only has to end without a fault.
    qm::EncodeFromUtf8(converted, (nFrom + 1) % 5);
    return 0;
}
