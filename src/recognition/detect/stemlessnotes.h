// The stemless-note collector: hollow heads without a stem (whole notes and their chords) found
// during a location pass are gathered per stave into stem records, heads close in x sharing one
// record. Commit refines each record (seconds, accidentals, articulations, dots) on the unedited
// page image and inserts it into its stave by x, keeping the beams' stem indices in step.
#pragma once

#include "framework/core/rect.h"

#include <memory>
#include <vector>

namespace qm {

class CLocPage;
class CLocStem;
class CNoteTracer;
class CRecogPage;

class TLocStemlessNotes
{
public:
    TLocStemlessNotes(CRecogPage* pOwner, CLocPage* pPage);
    ~TLocStemlessNotes();
    TLocStemlessNotes(const TLocStemlessNotes&) = delete;
    TLocStemlessNotes& operator=(const TLocStemlessNotes&) = delete;

    // The tracer's heads join a record of stave n near them or a new one: false when the tracer
    // holds none or there are no staves. A record takes at most 16 heads; further ones are dropped.
    bool AddHeads(int n, const CNoteTracer& tracer);
    // Ledger lines between a head at the position and stave n; the rectangle becomes the window
    // searched.
    int CountLedgerLines(int nPosition, CRect& rect, int n) const;
    // A copy of the record goes into stave n in front of the first stem left of it; a full stave
    // refuses it with CLocExc_NoEmptyStem.
    void InsertIntoStave(int n, const CLocStem& record);
    // Of two heads a second apart side by side, a chord puts the lower one on the left: a record
    // whose right-hand column holds the lower head of such a pair (and no higher one) holds the
    // notes of two voices, and each column becomes a record of its own.
    void SplitVoices(int n);
    // False without staves; else true after inserting every record that survives.
    bool Commit();

    int GetStaveCount() const { return int(m_stems.size()); }
    int GetRecordCount(int n) const { return int(m_stems[std::size_t(n)].size()); }
    CLocStem& GetRecord(int n, int i) { return *m_stems[std::size_t(n)][std::size_t(i)]; }

private:
    void RefineRecord(int n, CLocStem& record);

    CRecogPage* m_pOwner;
    CLocPage* m_pPage;
    std::vector<std::vector<std::unique_ptr<CLocStem>>> m_stems;
};

} // namespace qm
