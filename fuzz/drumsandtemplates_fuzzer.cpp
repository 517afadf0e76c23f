// libFuzzer target over drum patterns and the setup templates. The first byte picks the reader
// (modulo 4): 0 a pattern file, 1 the drum-track block of a score record, 2 a tablature-template
// file, 3 a percussion-map template file; the rest is the data. Whatever the input holds, reading
// ends without fault, and what is read writes back to a form that reads to the same thing (for a
// track, to the same stored form).
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"
#include "layout/drumsettemplates.h"
#include "score/model/drumtrack.h"
#include "score/model/tabtemplates.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    if (nSize == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(pData + 1), int(nSize - 1));
    const int nReader = pData[0] % 4;
    if (nReader == 2) {
        qm::CTabTemplateMap map;
        qm::ParseTabTemplates(map, bytes, false, nullptr);
        const QByteArray encoded = qm::EncodeTabTemplates(map);
        qm::CTabTemplateMap again;
        QStringList problems;
        qm::ParseTabTemplates(again, encoded, false, &problems);
        qm::fuzz::FuzzCheck(problems.isEmpty() && qm::EncodeTabTemplates(again) == encoded);
        return 0;
    }
    if (nReader == 3) {
        qm::CDrumSetTemplateMap map;
        qm::ParseDrumSetTemplates(map, bytes);
        const QByteArray encoded = qm::EncodeDrumSetTemplates(map);
        qm::CDrumSetTemplateMap again;
        qm::fuzz::FuzzCheck(qm::ParseDrumSetTemplates(again, encoded) && again.size() == map.size());
        for (const auto& [name, entry] : map)
            qm::fuzz::FuzzCheck(again.count(name) == 1 && again.at(name).set == entry.set);
        return 0;
    }
    if (nReader == 0) {
        qm::CDrumData pattern;
        try {
            pattern.Decode(bytes, true);
        } catch (const qm::CDrumData::LoadError&) {
            return 0;
        }
        const QByteArray encoded = pattern.Encode();
        qm::fuzz::FuzzCheck(encoded.size()
            == qm::CDrumData::HEADER_SIZE + qm::CDrumData::EVENT_SIZE * int(pattern.GetEvents().size()));
        qm::CDrumData again;
        again.Decode(encoded, true);
        qm::fuzz::FuzzCheck(again == pattern);
        return 0;
    }
    qm::CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.constData(), bytes.size());
    reader.SetVersion(qm::ZAV_CURRENT_VERSION);
    qm::CDrumTrack track;
    if (!track.Read(reader))
        return 0;
    // Silent ranges are not stored, so the stored form is what must come back the same.
    qm::CZAVWriter writer;
    track.Write(writer);
    qm::CZAVReader back(writer, nullptr);
    back.SetVersion(qm::ZAV_CURRENT_VERSION);
    qm::CDrumTrack again;
    qm::fuzz::FuzzCheck(again.Read(back));
    qm::CZAVWriter rewritten;
    again.Write(rewritten);
    qm::fuzz::FuzzCheck(rewritten.GetLength() == writer.GetLength()
        && std::equal(writer.GetData(), writer.GetData() + writer.GetLength(), rewritten.GetData()));
    return 0;
}
