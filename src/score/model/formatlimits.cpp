/*
 * Measures the records of a score by really writing them to a scratch writer and comparing their
 * length with what a record may have. The check starts at the score's own record and then goes
 * part by part through the part record, its staves, its bar columns and their measures, stopping
 * at the first one that is too long. The byte count of that trial also yields the highest number
 * the message quotes. All trials share one writer, and nothing in the score is changed.
 */
#include "score/model/formatlimits.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"

#include <algorithm>

namespace qm {
namespace {

constexpr int kIdBytes = 4;
// The fields of a bar column's or a measure's record besides its list of ids take far less than
// this; a list this much shorter than a record can hold needs no trial write.
constexpr int kListRecordFieldsBound = 1024;
// Bar columns and measures are by far the most numerous records, so a list up to this length is
// passed on its count alone.
constexpr int kMostIdsWithoutTrial = (ZAV_MAX_COUNT - kListRecordFieldsBound) / kIdBytes;

// Starts with a blank because it is appended straight to a finished sentence.
constexpr const char* kSplitAdvice = " Split the score into several files.";

// A record written on trial: whether it fits, and how many ids its list could hold with the rest
// of the record as it is.
struct TRecordTrial
{
    bool bFits = true;
    // Zero when the other fields alone already fill the record.
    int nMostIds = 0;
};

class CRecordTrials
{
public:
    // nIds must be exactly the number of ids that write puts out, because the rest of the record
    // is found by subtraction: 1000 bytes with 200 ids leave 200 other bytes, and the limit is
    // then what remains of the maximum after those 200, divided by 4.
    template <class Write> TRecordTrial Try(int nIds, Write write)
    {
        // Without going back to the start, the length would include the record of the trial
        // before.
        m_scratch.RollBack(0, 0);
        write(m_scratch);
        const int nLength = m_scratch.GetLength();
        const int nOtherBytes = nLength - kIdBytes * nIds;
        return { !m_scratch.HasError() && nLength <= ZAV_MAX_COUNT,
            std::max(0, (ZAV_MAX_COUNT - nOtherBytes) / kIdBytes) };
    }

private:
    CZAVWriter m_scratch;
};

// "the part "Violin"", or "part 2" for a part without a name; capitalised to open a sentence.
CString PartLabel(const CPart& part, int nIndex, bool bOpensSentence)
{
    CString label;
    if (part.GetName().IsEmpty())
        label.Format(bOpensSentence ? "Part %d" : "part %d", nIndex + 1);
    else
        label.Format(bOpensSentence ? "The part \"%s\"" : "the part \"%s\"", part.GetName().GetString());
    return label;
}

// Returns the sentence for the first limit passed in this part, or an empty string when all fits
// or the part has no system manager.
CString FindInPart(CRecordTrials& trials, const CPart& part, int nPartIndex)
{
    const CSystemManager* pManager = part.GetSystemManager();
    if (!pManager)
        return CString();
    CString text;
    const CString strPart = PartLabel(part, nPartIndex, false);
    const int nStaves = pManager->GetStaffCount();
    const int nBars = pManager->GetSystemCount();
    // A part record lists staves and bar columns alike, so both count as ids. The message takes
    // the staves off again: with room for 16000 ids and 4 staves it names 15996 bars.
    const TRecordTrial partRecord
        = trials.Try(nStaves + nBars, [&part](CZAVWriter& writer) { part.WriteRecord(writer); });
    if (!partRecord.bFits) {
        text.Format("%s has %d bars; with its %d staves and page settings a score file holds at most %d "
                    "bars in one part.",
            PartLabel(part, nPartIndex, true).GetString(), nBars, nStaves,
            std::max(0, partRecord.nMostIds - nStaves));
        return text;
    }
    for (int s = 0; s < nStaves; ++s) {
        const CStaff* pStaff = pManager->GetStaff(s);
        if (!pStaff)
            continue;
        const int nStaffBars = pStaff->GetMeasureCount();
        const int nSpanners = int(pStaff->GetSpanners().size());
        // Bars and spanners draw on the same room in the staff record, hence one joint limit in
        // the message.
        const TRecordTrial staffRecord = trials.Try(
            nStaffBars + nSpanners, [pStaff](CZAVWriter& writer) { pStaff->WriteRecord(writer); });
        if (!staffRecord.bFits) {
            text.Format("Staff %d of %s holds %d bars and %d beams, slurs, tuplets and other spanning "
                        "symbols; a score file holds at most %d bars and spanning symbols together on "
                        "one staff.",
                s + 1, strPart.GetString(), nStaffBars, nSpanners, staffRecord.nMostIds);
            return text;
        }
    }
    for (int b = 0; b < nBars; ++b) {
        const CSystem* pBar = pManager->GetSystem(b);
        if (!pBar)
            continue;
        if (pBar->GetMeasureCount() > kMostIdsWithoutTrial) {
            const TRecordTrial barRecord = trials.Try(
                pBar->GetMeasureCount(), [pBar](CZAVWriter& writer) { pBar->WriteRecord(writer); });
            if (!barRecord.bFits) {
                text.Format("Bar %d of %s has %d staves; a score file holds at most %d staves in one bar.",
                    b + 1, strPart.GetString(), pBar->GetMeasureCount(), barRecord.nMostIds);
                return text;
            }
        }
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            const CMeasure* pMeasure = pBar->GetMeasure(s);
            // The list length is tested first, so ordinary measures cost no trial write.
            if (!pMeasure || int(pMeasure->GetChunks().size()) <= kMostIdsWithoutTrial)
                continue;
            const int nSymbols = int(pMeasure->GetChunks().size());
            const TRecordTrial measureRecord
                = trials.Try(nSymbols, [pMeasure](CZAVWriter& writer) { pMeasure->WriteRecord(writer); });
            if (!measureRecord.bFits) {
                text.Format("Bar %d of staff %d in %s holds %d symbols; a score file holds at most %d "
                            "symbols in one bar of a staff.",
                    b + 1, s + 1, strPart.GetString(), nSymbols, measureRecord.nMostIds);
                return text;
            }
        }
    }
    return CString();
}

} // namespace

// The advice is added here, so the sentences built in FindInPart must come without it.
CString FindFormatLimitPassed(const CScore& score)
{
    CRecordTrials trials;
    const int nParts = score.GetPartCount();
    const TRecordTrial scoreRecord
        = trials.Try(nParts, [&score](CZAVWriter& writer) { score.WriteRecord(writer); });
    if (!scoreRecord.bFits) {
        CString text;
        text.Format("The score has %d parts; with its title, styles and settings a score file holds at "
                    "most %d parts.",
            nParts, scoreRecord.nMostIds);
        return text + kSplitAdvice;
    }
    for (int p = 0; p < nParts; ++p) {
        // An empty slot is passed over but still counts, so an unnamed part is called by its place
        // in the score.
        if (const CPart* pPart = score.GetPart(p)) {
            const CString text = FindInPart(trials, *pPart, p);
            if (!text.IsEmpty())
                return text + kSplitAdvice;
        }
    }
    return CString();
}

} // namespace qm
