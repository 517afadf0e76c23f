// Shared by the spanner tests: one record read back through the record reader at a format version.
#pragma once

#include "framework/io/zavreader.h"
#include "score/model/scoreobject.h"
#include "score/model/tests/scoretestdoubles.h"
#include "scorefile/chunklistreader.h"

#include <memory>
#include <vector>

namespace qm::test {

// The object the record reader makes of the bytes (one record), null when it makes none; any
// further objects are deleted.
inline std::unique_ptr<CScoreObject> ReadOneRecord(const std::vector<BYTE>& bytes, int nVersion)
{
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(nVersion);
    CScoreObjectList objects;
    ReadScoreObjects(objects, reader);
    std::unique_ptr<CScoreObject> pFirst(objects.empty() ? nullptr : objects.front());
    for (std::size_t i = 1; i < objects.size(); ++i)
        delete objects[i];
    return pFirst;
}

} // namespace qm::test
