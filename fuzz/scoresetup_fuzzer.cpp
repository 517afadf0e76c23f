// libFuzzer target over the user's score-setup files. The first byte picks the reader: 0 the
// text-style library, 1 the instrument-template text, 2 the instrument name list; the rest is the
// file. Whatever the input holds, reading ends without fault, and what is read writes back to a
// form that reads to the same table.
#include "framework/core/logging.h"
#include "fuzzsupport.h"
#include "resources/instrumentnaming.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/textstylelib.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    if (nSize == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(pData + 1), int(nSize - 1));
    switch (pData[0] % 3) {
    case 0: {
        std::vector<qm::tagETextStyle> styles;
        const bool bWhole = qm::CETextStyleLib::Decode(bytes, styles, nullptr);
        const QByteArray encoded = qm::CETextStyleLib::Encode(styles);
        qm::fuzz::FuzzCheck(encoded.size()
            == qm::CETextStyleLib::HEADER_SIZE + qm::CETextStyleLib::RECORD_SIZE * int(styles.size()));
        std::vector<qm::tagETextStyle> again;
        qm::fuzz::FuzzCheck(qm::CETextStyleLib::Decode(encoded, again, nullptr) && again == styles);
        qm::fuzz::FuzzCheck(!bWhole || encoded.size() == bytes.size());
        break;
    }
    case 1: {
        qm::CInstrumentTemplates table;
        table.Parse(bytes);
        qm::fuzz::FuzzCheck(table.GetCount() >= 0 && table.GetCount() <= qm::CInstrumentTemplates::MAX_COUNT);
        const QByteArray text = table.Format();
        qm::CInstrumentTemplates again;
        qm::fuzz::FuzzCheck(table.GetCount() == 0 || again.Parse(text));
        qm::fuzz::FuzzCheck(table.GetCount() == 0 || again.Format() == text);
        break;
    }
    default: {
        static QTemporaryFile* pFile = [] {
            auto* pNew = new QTemporaryFile();
            pNew->open();
            return pNew;
        }();
        pFile->resize(0);
        pFile->seek(0);
        pFile->write(bytes);
        pFile->flush();
        qm::fuzz::FuzzCheck(qm::ReadInstrumentNameFile(pFile->fileName().toUtf8().constData()));
        for (int n = 0; n < 128; ++n)
            qm::GetDrumName(n, qm::NAMING_SCHEME_CUSTOM_DRUMS);
        break;
    }
    }
    return 0;
}
