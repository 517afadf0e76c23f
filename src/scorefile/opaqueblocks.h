// Blocks of the score record whose owning subsystems come later: the document's two property maps. Until
// their owners take them over, each is kept as the bytes the current format version writes: reading parses
// the stored form of the file's version (checking every count against the data) and re-encodes it in the
// current form, so a file loses nothing and an older file is saved as a valid current one. New blocks hold
// the defaults their owners start with. The few queries the score model needs are answered from the bytes.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <map>
#include <vector>

namespace qm {

class CZAVReader;
class CZAVWriter;

class COpaqueBlock
{
public:
    virtual ~COpaqueBlock() = default;

    // Reads the stored form of the reader's version into the current form. False, with the block
    // unchanged and the reader marked corrupt, when the stored form is damaged.
    bool Read(CZAVReader& reader);
    // The held bytes as they are.
    void Write(CZAVWriter& writer) const;

    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    bool operator==(const COpaqueBlock& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const COpaqueBlock& other) const { return !(*this == other); }

protected:
    // Reads one stored form and writes it in the current form.
    virtual bool Transcode(CZAVReader& in, CZAVWriter& out) const = 0;
    // Called whenever the held bytes change.
    virtual void OnBytesChanged() { }
    void SetBytes(const CZAVWriter& writer);

    std::vector<BYTE> m_bytes;
};

// A document's two property maps (the dialog map, then the hidden map), each a run of entries of a
// 4-byte id and a typed value, ended by the id 0. New blocks hold two empty maps.
class CDocumentPropertiesBlock : public COpaqueBlock
{
public:
    CDocumentPropertiesBlock();
    // The value of a numeric (int, unsigned, bool or hundredths) entry of the dialog map; false when
    // the map has no such entry.
    bool FindInt(DWORD id, int& nValue) const;
    // Stores an int entry in the dialog map (replacing any entry of that id, ids kept ascending).
    void SetInt(DWORD id, int nValue);

protected:
    bool Transcode(CZAVReader& in, CZAVWriter& out) const override;
    void OnBytesChanged() override;

private:
    // The numeric entries of the dialog map.
    std::map<DWORD, int> m_ints;
};

// The extra block of the score record (from version 581): a flag byte and, when it is not 0, data
// that no part of the program uses. False, with the reader marked corrupt, when it is damaged.
bool SkipExtraBlock(CZAVReader& reader);

} // namespace qm
