// CZAVImporter: reads a ZAV file of the layout before the record stream (versions below 512). Such
// files describe the score page by page and line by line in pixels of the scanned pages; the
// importer rebuilds parts, staves, bar columns, measures and symbols as current objects, appends
// each to the load's object list and records the links between them as pending ids, which the
// loader resolves exactly as for a current file. Every count and offset of the file is checked
// against what the file holds; a file that ends early or contradicts itself fails the import.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "score/model/scoreobject.h"
#include "scorefile/oldzav/oldobjectrecord.h"

#include <map>
#include <vector>

namespace qm {

class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class CMeasureChunk;
class CMeasureSimplePosChunk;
class CNoteChunk;
class CPart;
class CScore;
class CStaff;
class CStemChunk;
class CSystem;
class CTieChunkData;
struct TGuitarChordData;
class CTupletChunkData;
class CVerticalEventChunk;
class CZAVReader;

class CZAVImporter
{
public:
    // Part ids are appended in file order. Page-image paths are resolved against the folder of the reader's
    // file.
    CZAVImporter(CZAVReader& reader, CScore& score, CScoreObjectList& objects, std::vector<DWORD>& partIds);
    ~CZAVImporter();
    CZAVImporter(const CZAVImporter&) = delete;
    CZAVImporter& operator=(const CZAVImporter&) = delete;

    // Reads the whole file. False when it is truncated or inconsistent; the objects made so far are
    // left in the list, unlinked, for the caller to delete.
    bool Import();
    // Completes the objects an old file gave once they are linked like loaded ones: each stem's
    // note heads are sorted and arranged, which the old records leave in drawing order.
    static void FinishLinkedObjects(const CScoreObjectList& objects);

    // The kind of a barline of an old file's barline code.
    static int BarlineKindFromCode(int nCode);
    // The text of a tuplet of n notes in the time of b.
    static CString TupletText(int nCount, int nBase);
    // The endings mask of a barline: endings e to e+k-1 for first ending e (0: none) and count k.
    static DWORD EndingsMask(int nFirstEnding, int nCount);
    // The base pitch of a rest of the duration code whose box is (y1, y2), line spacing s.
    static int RestBasePitch(int nCode, int y1, int y2, int s);

private:
    struct TStaffBlock
    {
        int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
        int nBudget = 0;
        std::vector<COldObjectRecord> records;
        COldTextBlock text;
    };
    struct TPedal
    {
        CLongChunkData* pData = nullptr;
        int nStartValue = 0;
        int x1 = 0;
        int nKind = 0;
    };

    DWORD NextId();
    // Appends a new object to the list and answers it.
    template <typename T> T* Add(T* pObject)
    {
        m_objects.push_back(pObject);
        return pObject;
    }

    bool ReadScoreHeader();
    bool ReadTextStyles();
    bool ReadPart();
    bool SkipOldTemplateEntries();
    bool ReadPage(CPart& part);
    bool ReadLine(CPart& part, int nDpi);
    bool ReadStaffBlock(int nDpi, TStaffBlock& block);
    bool ReadBoundedString(CString& text, int nMaxBytes);

    // Bar columns, barlines and measures of a line from its first staff block.
    void BuildLine(CPart& part, const TStaffBlock& first);
    void ConvertStaffBlock(int nStaff, const TStaffBlock& block, int s);
    void ConvertRecord(int nStaff, const COldObjectRecord& record, const TStaffBlock& block, int s);

    // Columns, edges and positions of the current line.
    int ColumnOf(int x) const;
    int ColumnLeft(int nColumn) const;
    int PositionIn(int nStaff, int nColumn, int x) const;
    int& Margin(int nStaff, int nColumn);
    CMeasure* MeasureAt(int nStaff, int nColumn) const;
    // Places the chunk in the measure of the staff at x: pending links both ways, position set.
    void Place(CMeasureChunk* pChunk, int nStaff, int x);
    void PlaceAt(CMeasureChunk* pChunk, CMeasure* pMeasure, int nPosition);
    void BindToStaff(CLongChunkData* pData, int nStaff);
    // Start and end records of a spanner at x1 and x2.
    void PlaceEnds(CLongChunkData* pData, DWORD startTag, DWORD endTag, int nStaff, int x1, int x2);
    void ConvertStem(const COldObjectRecord& record, int s);
    // Accelerando, ritardando, octave line, crescendo, hairpin and trill: data made through the
    // registry (a kind this program lacks is left out), ends at x1 and x2.
    void ConvertSpanner(int nStaff, const COldObjectRecord& record, int s);
    void AddPedalStep(CLongChunkData* pPedal, int nStaff, int x);
    // A simple symbol of the record's tag made through the registry, placed by PlaceSymbol at the
    // record's x and vertical word.
    void ConvertPlacedSymbol(int nStaff, const COldObjectRecord& record, int nValue, int s);
    // In the measure of the staff at x, with the vertical word and the record's hidden flag.
    void PlaceSymbol(
        CMeasureSimplePosChunk* pChunk, int nStaff, int x, int nWord, const COldObjectRecord& record);
    // The chord record from the bytes a 'guch' record kept (missing bytes read as 0).
    static TGuitarChordData OldChordData(const std::vector<BYTE>& bytes);

    CZAVReader& m_reader;
    CScore& m_score;
    CScoreObjectList& m_objects;
    std::vector<DWORD>& m_partIds;
    // The ids of the import, like a file's, only serve the linking; the loader then gives every
    // object a fresh id from the document's counter, as for a file of records.
    DWORD m_counter = 0;
    int m_nVersion = 0;
    CString m_strFolder;

    std::vector<int> m_staffSizes;
    CPart* m_pPart = nullptr;
    std::vector<CStaff*> m_staves;
    std::vector<CSystem*> m_columns;
    std::vector<int> m_widths;
    std::vector<std::vector<CMeasure*>> m_measures; // [staff][column]
    std::vector<std::vector<int>> m_margins; // [staff][column]
    CBarlineChunk* m_pLastBarline = nullptr;
    int m_nLastBarlineX = 0;

    CVerticalEventChunk* m_pEvent = nullptr;
    CStemChunk* m_pStem = nullptr;
    const COldObjectRecord* m_pStemRecord = nullptr;
    CNoteChunk* m_pNote = nullptr;
    CMeasure* m_pEventMeasure = nullptr;
    int m_nEventColumn = 0;
    int m_nEventPosition = 0;
    std::map<DWORD, CBarlineChunk*> m_barlines;

    std::map<int, CBeamChunkData*> m_beams;
    std::map<int, CTieChunkData*> m_ties;
    std::map<int, CLongChunkEnd*> m_tupletEnds;
    std::map<CLongChunkEnd*, CMeasure*> m_endListedBy;
    std::map<int, CArpeggioChunk*> m_arpeggios;
    std::map<int, TPedal> m_pedals;
};

// The name the score model's pending-id code knows the importer of old files by.
using COldZavImporter = CZAVImporter;

} // namespace qm
