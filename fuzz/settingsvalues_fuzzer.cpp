// libFuzzer target over the property values a score file carries: an owner with an item of every
// value type in each map reads the input as its stream. Whatever the input holds, reading ends
// without fault; a stream that read whole writes one that reads to the same bytes again.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"
#include "settings/propertiesowner.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void FuzzRegisterEveryType(qm::IPropertiesOwner& owner)
{
    qm::LOGFONT font {};
    font.lfHeight = -12;
    owner.AddBool(1, false, true);
    owner.AddInt(2, false, -5);
    owner.AddDword(3, false, 7);
    owner.AddDouble(4, false, 1.5);
    owner.AddString(5, false, qm::CString("text"));
    owner.AddFilePath(6, false, qm::CString("/tmp/file"));
    owner.AddBinary(7, false, QByteArray("\x01\x02", 2));
    owner.AddFont(8, false, font);
}

std::vector<qm::BYTE> FuzzWritten(const qm::IPropertiesOwner& owner)
{
    qm::CZAVWriter writer;
    owner.WriteProperties(writer);
    qm::fuzz::FuzzCheck(!writer.HasError());
    return std::vector<qm::BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    const auto makeOwner = [](qm::IPropertiesOwner& owner) {
        owner.CreateDialogProperties(false);
        FuzzRegisterEveryType(owner);
        owner.CreateHiddenProperties(false);
        FuzzRegisterEveryType(owner);
    };
    qm::IPropertiesOwner owner;
    makeOwner(owner);
    qm::CZAVReader reader(qm::CString(), nullptr);
    reader.LoadFromBytes(pData, int(std::min<std::size_t>(nSize, 1 << 20)));
    reader.SetVersion(qm::ZAV_CURRENT_VERSION);
    if (!owner.ReadProperties(reader))
        return 0;
    const std::vector<qm::BYTE> written = FuzzWritten(owner);
    qm::IPropertiesOwner again;
    makeOwner(again);
    qm::CZAVReader rereader(qm::CString(), nullptr);
    rereader.LoadFromBytes(written.data(), int(written.size()));
    rereader.SetVersion(qm::ZAV_CURRENT_VERSION);
    qm::fuzz::FuzzCheck(again.ReadProperties(rereader) && rereader.GetRemaining() == 0);
    qm::fuzz::FuzzCheck(FuzzWritten(again) == written);
    return 0;
}
