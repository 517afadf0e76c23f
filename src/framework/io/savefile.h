// Finishing a QSaveFile so that a write the disk refused is never reported as saved.
#pragma once

class QSaveFile;

namespace qm {

// Flushes the buffered bytes first: QSaveFile::commit renames the temporary file over the target
// even when its own flush fails (a full disk, a size limit), leaving a cut file. Here a failed flush
// or any earlier write error cancels the save, so the old file stays and the result is false.
bool CommitSaveFile(QSaveFile& file);

} // namespace qm
