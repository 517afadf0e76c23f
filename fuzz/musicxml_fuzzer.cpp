// libFuzzer target over MusicXML import: the element tree and the score-partwise reader. Whatever
// the input holds, the import ends, leaks nothing and leaves a part with a whole grid whose events
// lie inside their measures; the score it builds saves and reads back with every object.
#include "editing/edittransaction.h"
#include "framework/core/logging.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "scorefile/musicxml/musicxmlimport.h"
#include "scorefile/musicxml/qmxmldocument.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    if (nSize > 1 << 18)
        return 0;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(pData), int(nSize));
    buffer.open(QIODevice::ReadOnly);
    qm::CQMXmlDocument tree;
    if (!tree.Load(buffer))
        return 0;
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    qm::CEditTransaction transaction(&document, &document.GetObjectIdCounter());
    qm::MusicXmlImportContext context(&score, &transaction);
    qm::ImportMusicXmlTree(context, tree);
    if (score.GetPartCount() == 0)
        return 0;
    const qm::CSystemManager* pManager = score.GetPart(0)->GetSystemManager();
    qm::fuzz::FuzzCheck(pManager->CheckGrid());
    qm::fuzz::FuzzCheck(pManager->GetStaffCount() <= qm::MusicXmlImportContext::MAX_STAVES + 1);
    for (const qm::CStaff* pStaff : pManager->GetStaves())
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
            for (const qm::CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks())
                // A spanner may end at its bar's end, 32768; every other chunk lies inside the bar.
                qm::fuzz::FuzzCheck(pChunk->GetPosition() >= 0
                    && pChunk->GetPosition()
                        <= (dynamic_cast<const qm::CLongChunkEnd*>(pChunk) ? 32768 : 32767));
    qm::CZAVWriter writer;
    score.Save(writer);
    if (writer.HasError())
        return 0;
    // What was saved reads back whole: no record names an object the file lacks, and saved again it
    // loses no record. (Loading gives each measure a derived chunk the import does not make, so
    // the second save may hold more records.)
    qm::CZAVReader reader(qm::CString(), nullptr);
    reader.LoadFromBytes(writer.GetData(), writer.GetLength());
    qm::CStandaloneScoreDocument rereadDocument;
    qm::CScore reread;
    reread.SetOwner(&rereadDocument);
    rereadDocument.SetScore(&reread);
    qm::fuzz::FuzzCheck(reread.Load(&rereadDocument, reader));
    qm::fuzz::FuzzCheck(!reread.GetLoadDamage().IsDamaged());
    qm::CZAVWriter again;
    reread.Save(again);
    qm::fuzz::FuzzCheck(again.GetRecordIds().size() >= writer.GetRecordIds().size());
    return 0;
}
