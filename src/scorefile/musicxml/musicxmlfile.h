// Reading a MusicXML file from disk: an uncompressed file (.xml, .musicxml) or a compressed one
// (.mxl, a ZIP container whose META-INF/container.xml names the score's root file). The kind is
// told by the file's first bytes, not its name. A failure gives a sentence for the user.
#pragma once

#include "framework/core/afxstr.h"

#include <QByteArray>

namespace qm {

class CQMXmlDocument;

// The largest score a compressed file may unpack to; its entries are refused beyond it.
constexpr qint64 kMusicXmlMaxUnpackedBytes = 256 * 1024 * 1024;

// The bytes of the named entry of a ZIP archive held in memory (stored or deflated entries).
// False with a reason when the archive is damaged, the entry is missing, or it is larger than
// nMaxBytes.
bool ReadZipEntry(const QByteArray& archive, const QByteArray& entryName, qint64 nMaxBytes,
    QByteArray& contents, CString& strError);

// The score of a compressed MusicXML archive: the first root file container.xml names, or,
// without one, the first entry outside META-INF ending in ".xml" or ".musicxml".
bool ReadCompressedMusicXml(const QByteArray& archive, QByteArray& score, CString& strError);

// Loads the file (UTF-8 path) of either kind into the tree. False with a reason when the file
// cannot be read, is a damaged archive, or is not well-formed XML.
bool LoadMusicXmlDocument(CQMXmlDocument& document, const CString& strPath, CString& strError);

} // namespace qm
