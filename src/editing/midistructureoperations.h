// Undoable changes to the structure of a MIDI document: its division, systems, measures, tracks,
// a system's time signature and the instruments of its list. Each addresses its target by ids
// through the MIDI root and is the inverse of its pair (insertion and deletion) or of itself with
// old and new values exchanged.
#pragma once

#include "editing/operation.h"
#include "midi/model/midisystem.h"

namespace qm {

// String ids of the undo groups the MIDI document's structural edits open.
enum EMidiStructureGroup : UINT {
    kCreateStaffGroup = 44112,
    kChangeInstrumentGroup = 44144,
    kAddTrackGroup = 44170,
    kRemoveTrackGroup = 44171,
    kAddSystemGroup = 44174,
    kAddMeasureGroup = 44176,
    kRemoveMeasureGroup = 44177,
    kInsertInstrumentGroup = 44179,
    kDeleteInstrumentGroup = 44180
};

class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;

// Common base: the MIDI root as the document.
class CMidiStructureOperation : public CMidiAtomOperation
{
protected:
    explicit CMidiStructureOperation(int nDepth)
        : CMidiAtomOperation(nDepth)
    {
    }
    CMidi* GetMidi() const;
};

class COpMidiDivisionChg : public CMidiStructureOperation
{
public:
    COpMidiDivisionChg(CMidi& midi, int nDivision);
    COpMidiDivisionChg(IMidiPathRoot* pRoot, int nNew, int nOld);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nNew;
    int m_nOld;
};

class COpMidiSystemIns : public CMidiStructureOperation
{
public:
    COpMidiSystemIns(IMidiPathRoot* pRoot, DWORD partId, DWORD systemId, int nIndex);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
};

class COpMidiSystemDel : public CMidiStructureOperation
{
public:
    COpMidiSystemDel(IMidiPathRoot* pRoot, DWORD partId, DWORD systemId, int nIndex);
    explicit COpMidiSystemDel(CMidiSystem& system);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
};

class COpMidiMeasureIns : public CMidiStructureOperation
{
public:
    // A new measure of the id for the track, in the system.
    COpMidiMeasureIns(CMidiTrack& track, CMidiSystem& system, DWORD measureId);
    COpMidiMeasureIns(IMidiPathRoot* pRoot, const TPathIds& ids);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
};

class COpMidiMeasureDel : public CMidiStructureOperation
{
public:
    explicit COpMidiMeasureDel(CMidiMeasure& measure);
    COpMidiMeasureDel(IMidiPathRoot* pRoot, const TPathIds& ids);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
};

class COpMidiTrackIns : public CMidiStructureOperation
{
public:
    COpMidiTrackIns(IMidiPathRoot* pRoot, DWORD partId, DWORD trackId, int nIndex, const CString& strName);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
    CString m_strName;
};

class COpMidiTrackDel : public CMidiStructureOperation
{
public:
    explicit COpMidiTrackDel(CMidiTrack& track);
    COpMidiTrackDel(IMidiPathRoot* pRoot, DWORD partId, DWORD trackId, int nIndex, const CString& strName);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nIndex;
    CString m_strName;
};

// The time signature of a system (addressed by part and system).
class COpMidiTimeSignatureChg : public CMidiStructureOperation
{
public:
    COpMidiTimeSignatureChg(CMidiSystem& system, const TTimeSignature& meter);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpMidiTimeSignatureChg(const COpMidiTimeSignatureChg& other);
    TTimeSignature m_new;
    TTimeSignature m_old;
};

// Instruments are addressed by their id in the MIDI root's instrument list (path level 0).
class COpMidiInstrumentBase : public CMidiStructureOperation
{
protected:
    COpMidiInstrumentBase(IMidiPathRoot* pRoot, DWORD instrumentId);
    // An instrument is addressed by its id alone, kept where a path keeps its part.
    void SetInstrumentId(DWORD instrumentId) { SetPathId(LEVEL_PART, instrumentId); }
    DWORD GetInstrumentId() const { return m_ids[LEVEL_PART]; }
    CMidiInstrumentList* GetList() const;
    // False without a root or a list, or when no instrument has the id; true at once for id 0.
    bool Resolve(CMidiInstrument*& pInstrument) const;
    using CMidiStructureOperation::Resolve;
};

class COpMidiInstrumentChg : public COpMidiInstrumentBase
{
public:
    COpMidiInstrumentChg(CMidiInstrument& instrument, int nProgram);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpMidiInstrumentChg(IMidiPathRoot* pRoot, DWORD instrumentId, int nNew, int nOld);
    int m_nNew;
    int m_nOld;
};

// What rebuilds an instrument: its place and kind, and also its name, volume, pan and
// transposition, so that undoing a deletion brings all of it back.
struct TMidiInstrumentRecord
{
    int nProgram = 0;
    int nPort = 0;
    int nChannel = 0;
    bool bDrum = false;
    bool bFixedChannel = false;
    CString strName;
    int nVolume = -1;
    int nPan = -1;
    int nTranspose = 0;
};

class COpMidiInstrumentIns : public COpMidiInstrumentBase
{
public:
    COpMidiInstrumentIns(IMidiPathRoot* pRoot, DWORD instrumentId, const TMidiInstrumentRecord& record);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    TMidiInstrumentRecord m_record;
};

class COpMidiInstrumentDel : public COpMidiInstrumentBase
{
public:
    explicit COpMidiInstrumentDel(CMidiInstrument& instrument);
    COpMidiInstrumentDel(IMidiPathRoot* pRoot, DWORD instrumentId, const TMidiInstrumentRecord& record);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    TMidiInstrumentRecord m_record;
};

} // namespace qm
