// libFuzzer target over the chunk-list reader: the input is a run of score-object records (after a
// file header when it has one). Whatever the records say, the load must end, link only objects of
// the kinds each link expects, give every object exactly one owner and leak nothing. Measures that
// load are written back and loaded again, whole and marked-only.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "scorefile/chunklistreader.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace {

// Every chunk of a measure names that measure, and no chunk is listed twice anywhere.
void ChunkListFuzzCheckMeasures(const qm::CScoreObjectList& objects)
{
    std::unordered_set<const qm::CMeasureChunk*> seen;
    for (qm::CScoreObject* pObject : objects) {
        const auto* pMeasure = dynamic_cast<const qm::CMeasure*>(pObject);
        if (!pMeasure)
            continue;
        for (const qm::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            qm::fuzz::FuzzCheck(pChunk->GetMeasure() == pMeasure);
            qm::fuzz::FuzzCheck(seen.insert(pChunk).second);
        }
    }
}

// Loads a stream, checks it, writes the measures that nothing owns back (marked-only when asked)
// and deletes everything.
void ChunkListFuzzLoad(qm::CZAVReader& reader, bool bSort, int nWriteBack)
{
    qm::DWORD counter = 1000;
    qm::CScoreObjectList objects;
    if (qm::LoadScoreObjects(reader, counter, bSort, objects))
        ChunkListFuzzCheckMeasures(objects);
    qm::CScoreObjectList measures;
    for (qm::CScoreObject* pObject : objects) {
        if (auto* pMeasure = dynamic_cast<qm::CMeasure*>(pObject); pMeasure && !pMeasure->IsOwned())
            measures.push_back(pMeasure);
    }
    if (nWriteBack > 0 && !measures.empty()) {
        qm::CZAVWriter writer;
        const bool bMarkedOnly = nWriteBack > 1;
        for (qm::CScoreObject* pObject : measures) {
            auto* pMeasure = static_cast<qm::CMeasure*>(pObject);
            if (bMarkedOnly) {
                pMeasure->SetWholeSelected();
                pMeasure->UpdateMarked();
            }
            pMeasure->Write(writer, bMarkedOnly);
        }
        if (!writer.HasError()) {
            qm::CZAVReader again(writer, nullptr);
            ChunkListFuzzLoad(again, bSort, nWriteBack - 1);
        }
    }
    qm::DeleteUnownedObjects(objects);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    static const bool bQuiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        return true;
    }();
    (void)bQuiet;
    if (nSize > 1 << 20)
        return 0;
    qm::CZAVReader reader("", nullptr);
    reader.LoadFromBytes(pData, int(nSize));
    if (reader.CheckHeader() != qm::ZAVHeaderCheck::Records) {
        // The whole input as records without a header; the first byte picks the layout version.
        reader.LoadFromBytes(pData, int(nSize));
        reader.SetVersion(nSize > 0 && (pData[0] & 1) ? qm::ZAV_CURRENT_VERSION : qm::WORD(517));
    }
    const bool bSort = nSize > 0 && (pData[nSize - 1] & 1);
    ChunkListFuzzLoad(reader, bSort, 2);
    return 0;
}
