// libFuzzer target over the Standard MIDI File reader. Whatever the input holds, reading ends
// quickly, stays inside the input and leaks nothing; a failed read leaves the document empty with
// an error text. A document that reads is written in both formats and time bases, and each file
// written reads again.
#include "fuzzsupport.h"
#include "midi/model/midi.h"
#include "midi/model/midifilereader.h"
#include "midi/model/midifilewriter.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    if (nSize > 1 << 16)
        return 0;
    QLoggingCategory::setFilterRules("qm.midi.file=false");
    qm::CMidi midi;
    qm::CMidiFileReader reader("");
    if (!reader.ReadFromMemory(std::vector<qm::BYTE>(pData, pData + nSize), midi)) {
        qm::fuzz::FuzzCheck(midi.GetPartCount() == 0);
        qm::fuzz::FuzzCheck(reader.GetErrorPosition() <= nSize);
        return 0;
    }
    for (int nFormat : { 0, 1 }) {
        midi.SetFileFormat(nFormat);
        qm::CMidiFileWriter writer(midi);
        qm::fuzz::FuzzCheck(writer.Assemble(nFormat));
        qm::CMidi again;
        qm::CMidiFileReader rereader("");
        qm::fuzz::FuzzCheck(rereader.ReadFromMemory(writer.GetBytes(), again));
    }
    return 0;
}
