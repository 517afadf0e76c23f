// libFuzzer target: reads objects from arbitrary bytes with CArchive. Every input must end in
// objects or a framework exception, never in a crash, a leak or an absurd allocation.
#include "framework/core/collections.h"
#include "framework/core/exception.h"
#include "framework/io/archive.h"
#include "framework/io/tests/memoryfile.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace qm {
namespace {

// Lists do not own their elements: collect everything a complete read returned, each object once.
// What a failed read created the reader has freed already.
void ArchiveFuzzCollect(CObject* pObject, std::set<CObject*>& objects)
{
    if (!pObject || !objects.insert(pObject).second)
        return;
    if (auto* list = static_cast<CObList*>(DynamicDownCast(RUNTIME_CLASS(CObList), pObject))) {
        for (POSITION pos = list->GetHeadPosition(); pos;)
            ArchiveFuzzCollect(list->GetNext(pos), objects);
    }
}

} // namespace
} // namespace qm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qm::test::MemoryFile file(data, size);
    std::vector<qm::CObject*> read;
    {
        qm::CArchive ar(&file, qm::CArchive::load, 128);
        qm::CExceptionLink frame;
        try {
            for (int i = 0; i < 8; ++i)
                read.push_back(ar.ReadObject(nullptr));
            qm::CStringArray strings;
            strings.Serialize(ar);
            qm::CArray<int, int> numbers;
            numbers.Serialize(ar);
        } catch (qm::CException* e) {
            frame.m_pException = e;
        }
    }
    std::set<qm::CObject*> objects;
    for (qm::CObject* object : read)
        qm::ArchiveFuzzCollect(object, objects);
    for (qm::CObject* object : objects)
        delete object;
    return 0;
}
