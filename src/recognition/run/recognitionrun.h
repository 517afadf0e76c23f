// Recognition into a new score document: the page list from the recognition dialog, its
// preparation (the largest page size in inches over the pages between 200 and 1200 dpi) and the
// run of the recognition manager into the document's new score.
#pragma once

namespace qm {

class CProgressInterface;
class CRecogList;

// Lists of this many entries or more (the heading counts) are prepared behind a progress dialog.
constexpr int kRecognitionListProgressThreshold = 6;

// Loads every page entry and raises the list's largest page width and height (inches) to those of
// the pages whose two resolutions lie between 200 and 1200 dpi. False when cancelled.
bool PrepareRecognitionList(CRecogList& list, CProgressInterface* pProgress);

} // namespace qm
