/*
 * Turns tall ink strokes into stem candidates, then gathers what each key-signature recogniser
 * finds on the same located page. The stroke pass reads the page's column runs and writes boxes
 * straight into the staves; the recognisers are built over that page, so the candidates must be
 * filled first if they are to see them. Each recogniser's records come back in a named block cut
 * to its own count.
 */
#include "keysignaturefamily.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/flatsignature.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/naturalsignature.h"
#include "recognition/detect/sharpsignature.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm::test {

void FillStemCandidatesFromStrokes(CLocPage& located)
{
    const CRleImage& rle = *located.GetRleImage();
    for (int n = 0; n < located.GetStaveCount(); ++n) {
        CLocStave& stave = *located.GetOrCreateStave(n);
        // Cleared before the trace check, so a stave without traced columns ends with no
        // candidates rather than those of an earlier call.
        stave.m_nStemCandidates = 0;
        int first = 0;
        int last = 0;
        if (!KeySignatureRecognizer::TraceColumns(stave, first, last))
            continue;
        const int sp = KeySignatureRecognizer::LineSpacing(stave);
        // Rounds one and a half spacings up: a spacing of 7 gives 22 / 2 = 11 rows, a spacing of
        // 10 gives 31 / 2 = 15.
        const int minRun = (3 * sp + 1) / 2;
        std::vector<TRectXYWH> strokes;
        TRectXYWH open {};
        for (int x = std::max(first, 0); x <= std::min(last, rle.GetWidth() - 1); ++x) {
            const TStaffLineSample lines = KeySignatureRecognizer::LinesAt(stave, x);
            const int top = std::max(lines.GetPositionY(-6), 0);
            const int bottom = std::min(lines.GetPositionY(14), rle.GetHeight());
            // The longest ink run of the column inside the band.
            int bestTop = 0;
            int bestEnd = 0;
            for (int y = top; y < bottom;) {
                int start = y;
                int end = y;
                const int kind = rle.GetRunInColumn(x, start, end);
                // Forces at least one row of progress, so the scan ends whatever run end comes
                // back.
                end = std::max(end, y + 1);
                // Runs are clipped to the band before they are compared, so ink outside it adds no
                // length; of two equal runs the upper one stays.
                if (kind == 0 && std::min(end, bottom) - std::max(start, top) > bestEnd - bestTop) {
                    bestTop = std::max(start, top);
                    bestEnd = std::min(end, bottom);
                }
                y = end;
            }
            const bool tall = bestEnd - bestTop >= minRun;
            // A tall column joins only if it directly follows the open box and overlaps its rows.
            // Zero width means that no stroke is open.
            if (tall && open.width > 0 && open.x + open.width == x && bestTop < open.y + open.height
                && open.y < bestEnd) {
                const int t = std::min(open.y, bestTop);
                const int b = std::max(open.y + open.height, bestEnd);
                open = TRectXYWH { open.x, t, open.width + 1, b - t };
                continue;
            }
            if (open.width > 0)
                strokes.push_back(open);
            open = tall ? TRectXYWH { x, bestTop, 1, bestEnd - bestTop } : TRectXYWH {};
        }
        if (open.width > 0)
            strokes.push_back(open);
        // Reversed before the cap below applies, so when there are too many strokes the leftmost
        // are the ones dropped.
        std::reverse(strokes.begin(), strokes.end());
        for (const TRectXYWH& r : strokes) {
            if (stave.m_nStemCandidates >= CLocStave::kMaxStemCandidates)
                break;
            stave.m_aStemCandidates[stave.m_nStemCandidates++] = r;
        }
    }
}

namespace {

template <class Recognizer, class... Args>
TKeyFamilyBlock RunOne(const char* name, CLocPage& located, Args... args)
{
    TKeyFamilyBlock block;
    block.name = name;
    // The recogniser writes into a full-size block, which is then cut to the count it returns.
    block.records.assign(kKeySignBlockSize, TLocKeySign {});
    Recognizer recognizer(&located, args...);
    const int count = recognizer.RecognizeAll(block.records.data());
    block.records.resize(std::size_t(count));
    return block;
}

} // namespace

std::vector<TKeyFamilyBlock> RunKeySignatureFamily(CLocPage& located, CKeySignatureInk* pInk)
{
    std::vector<TKeyFamilyBlock> blocks;
    blocks.push_back(RunOne<TrebleSharpSignatureRecognizer>("treble sharps", located, pInk));
    blocks.push_back(RunOne<TrebleFlatSignatureRecognizer>("treble flats", located, pInk));
    blocks.push_back(RunOne<BassSharpSignatureRecognizer>("bass sharps", located, pInk));
    blocks.push_back(RunOne<FlatSignatureRecognizer>("bass flats", located, int(SIGCLEF_BASS), pInk));
    blocks.push_back(RunOne<FlatSignatureRecognizer>("tenor flats", located, int(SIGCLEF_TENOR), pInk));
    blocks.push_back(RunOne<FlatSignatureRecognizer>("alto flats", located, int(SIGCLEF_ALTO), pInk));
    blocks.push_back(RunOne<FlatSignatureRecognizer>("soprano flats", located, int(SIGCLEF_SOPRANO), pInk));
    blocks.push_back(RunOne<CClefSharpSignatureRecognizer>("C-clef sharps", located, pInk));
    blocks.push_back(RunOne<NaturalSignatureRecognizer>("naturals", located, pInk));
    return blocks;
}

} // namespace qm::test
