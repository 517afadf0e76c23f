// Turning a run of score-object records back into a web of objects: read every record into an
// object of its tag, map the stored ids to the objects, let every object link the ids it read,
// give every object a fresh id from the document's counter, complete the objects, and drop what
// is incomplete or owned by nobody. Whole files, part duplication and paste all go this way.
#pragma once

#include "framework/core/wintypes.h"
#include "score/model/scoreobject.h"

#include <vector>

namespace qm {

class CZAVReader;

// The tag and id of an object read, kept beside the list so that the passes before linking need
// not visit every object again (the objects of a large score do not stay in the cache).
struct TReadObjectKey
{
    DWORD tag = 0;
    DWORD id = 0;
};
using CReadObjectKeys = std::vector<TReadObjectKey>;

// Reads records from the reader's position to the end of its data and appends one object per
// record of a registered tag, in record order. A record's body is read from that record's bytes
// alone: a body that reads short is skipped to the record's end, and a body that needs more bytes
// than its record holds is damaged, so its object is dropped; either way the next record is read
// from its own start. Unknown tags are skipped by their length. False when a record's length
// cannot hold its own frame (0 to 9); the objects read before it stay in the list. A record
// running past the end of the data ends the reading. The keys, when asked for, follow the list.
// Many records are read on several threads (RangeWorkerCount): the result is the same for any count.
bool ReadScoreObjects(CScoreObjectList& objects, CZAVReader& reader, CReadObjectKeys* pKeys = nullptr);

// Empties the map and maps every object's id to it; a later object with the same id replaces an
// earlier one. The keys of the list, when the reader gave them, spare visiting the objects.
void BuildIdMap(const CScoreObjectList& objects, CScoreIdMap& idMap, const CReadObjectKeys* pKeys = nullptr);

// Every object, in list order, resolves the ids it read through the map.
void LinkScoreObjects(const CScoreObjectList& objects, const CScoreIdMap& idMap);

// Every object, in list order, takes the counter plus one as its id; the counter keeps the last.
void RenumberObjectIds(DWORD& counter, const CScoreObjectList& objects);

// Every object, in list order, runs its after-load step.
void AfterLoadScoreObjects(const CScoreObjectList& objects);

// Every object that is incomplete after loading takes itself out of the model and is deleted; it
// and everything it removed leave the list.
void DropIncompleteObjects(CScoreObjectList& objects);

// Deletes every object of the list that no container owns (records of a damaged stream that
// nothing links) and empties the list. Objects the caller keeps (the parts it places, the part of a
// clone) must be taken out of the list first. bInRanges (a whole loaded score, every staff of which
// is in the list): the objects are asked in ranges on several threads.
void DeleteUnownedObjects(CScoreObjectList& objects, bool bInRanges = false);

// The steps of a load: read, optionally sort by tag order (in-memory copies), map, link, renumber
// with the counter, complete, drop the incomplete. The list then holds the loaded objects; the
// caller takes what it keeps and passes the rest to DeleteUnownedObjects. False when the reading
// failed (the caller reports "File corrupted"); the objects read so far are left in the list,
// unlinked.
bool LoadScoreObjects(CZAVReader& reader, DWORD& counter, bool bSortByTagOrder, CScoreObjectList& objects);

} // namespace qm
