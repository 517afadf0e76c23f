// CScoreClipboard: the program's clipboard of copied score content. A copy is a private score of
// its own (one part with staves, bar columns, measures and chunks) made by writing the selected
// content into an in-memory ZAV stream and reading it back, so it outlives the document it came
// from. Each paste is one undo group "Paste" that creates fresh objects through operations; the
// association map it derives from connects pasted objects to their sources while a paste runs.
#pragma once

#include "editing/pasteassociationsmap.h"
#include "score/model/scoreobject.h"

#include <functional>
#include <memory>
#include <vector>

namespace qm {

class CClefChunk;
class CEditTransaction;
class CMeasure;
class CPart;
class CScore;
class CStaff;
class CStandaloneScoreDocument;
class CSystemManager;

class CScoreClipboard : public CPasteAssociationsMap
{
public:
    // String id of the undo group of a paste: "Paste".
    static constexpr UINT IDS_PASTE = 44093;
    // Program setting: a paste at a barline first shows the paste options.
    static constexpr UINT SETTING_PASTE_DIALOG = 80;
    static constexpr int VOICE_MAP_SIZE = 256;

    // Asks for the options of a barline paste; true to paste. The user interface installs the
    // paste options dialog; without one the paste runs with the options as they are.
    using OptionsPrompt = std::function<bool(CScoreClipboard& clipboard)>;

    CScoreClipboard();
    ~CScoreClipboard();
    CScoreClipboard(const CScoreClipboard&) = delete;
    CScoreClipboard& operator=(const CScoreClipboard&) = delete;

    bool IsEmpty() const { return !m_pPart; }
    // The copied part, null when the clipboard is empty.
    CPart* GetCopiedPart() const { return m_pPart; }
    CScore* GetPrivateScore() const { return m_pScore.get(); }

    // "Show this dialog before each paste": lives as long as the program, never stored.
    bool IsShowDialog() const { return m_bShowDialog; }
    void SetShowDialog(bool bShow) { m_bShowDialog = bShow; }
    const TPasteOptions& GetOptions() const { return m_options; }
    void SetOptions(const TPasteOptions& options) { m_options = options; }
    void SetOptionsPrompt(OptionsPrompt prompt) { m_prompt = std::move(prompt); }

    // The number of parts of the score that hold selected content.
    static int CountSelectedParts(const CScore& score);
    // Replaces the content with the selected content of the part. Leading and trailing empty bars
    // go with bTrimBars (a clef they change moves to the following bar), staves left empty with
    // bDropEmptyStaves. A copy that keeps no staff or no bar column leaves the clipboard empty.
    void CopySelection(CPart* pPart, bool bTrimBars, bool bDropEmptyStaves);
    // The score view's Copy and Cut.
    void Copy(CPart* pPart, bool bTrimBars, bool bDropEmptyStaves)
    {
        CopySelection(pPart, bTrimBars, bDropEmptyStaves);
    }
    // The same for one staff (its index in the part) of the part.
    void CopyStaff(CPart* pPart, bool bTrimBars, int nStaff);
    void Clear();
    // With bWhole a trimming copy writes and reads back the whole part rather than only the bar
    // columns holding the selection: slower, the same clipboard. For checking the shorter way.
    void SetWholePartCopy(bool bWhole) { m_bWholePartCopy = bWhole; }

    // Pastes at a position (1/32768 of the measure) of the destination measure, merging with what
    // is there or replacing it. False when nothing was pasted (empty clipboard, no room). (The
    // score view's PasteAt.)
    bool PasteAtPosition(CMeasure* pMeasure, int nPosition, CEditTransaction* pTransaction, bool bReplace);
    // Pastes the copied bar columns at the bar index of the destination part: inserted as new bars
    // before or after the barline, merged into or replacing the bars there, as the options say.
    // Asks for the options first when the prompt is on. False when nothing was pasted. (The score
    // view's PasteBars.)
    bool PasteAtBarline(CSystemManager* pManager, int nBar, CEditTransaction* pTransaction, bool bReplace);

private:
    void MakePrivateScore();
    // Writes the part's marked content (of the given bar columns) and reads it back as the
    // clipboard's part, linked and completed; the objects read are listed. False (clipboard
    // empty) when nothing could be read. The caller updates the part's marks first.
    bool LoadPart(CPart* pPart, CScoreObjectList& objects, int nFirstColumn, int nLastColumn);
    // The steps after loading that both copies share: spanner ends outside the staves' content
    // and (bTrimBars) leading and trailing empty bars go, then (nKeepStaff >= 0) every other staff
    // or (bDropEmptyStaves) the empty ones; incomplete objects go; the rest get fresh ids. With
    // pCarriedClefs only a span of columns was read: each staff's first bar starts with the kind
    // of the clef given for it (null: none), and false means the span's ends hold no content either.
    bool FinishCopy(CScoreObjectList& objects, bool bTrimBars, bool bDropEmptyStaves, int nKeepStaff,
        const std::vector<const CClefChunk*>* pCarriedClefs);
    // A trimming copy of only the columns that hold marked content; false when the whole part
    // is to be copied.
    bool CopyMarkedColumns(CPart* pPart, bool bDropEmptyStaves);
    void RunBarPaste(CSystemManager* pManager, int nBar, CEditTransaction* pTransaction);
    // The destination keeps its own first styles (voices) and those appended ones the paste used.
    void FinishTextStyles(CPart& part, CEditTransaction* pTransaction, int nOldCount, int nNewCount);
    void FinishVoices(CPart& part, CEditTransaction* pTransaction, int nOldCount, int nNewCount);
    // Appends the private score's text styles to the destination's (CScore::PasteTextStyles) with
    // a fresh used-style set; returns the old count.
    int PasteTextStyles(CScore& destination, CEditTransaction* pTransaction);

    bool m_bShowDialog = true;
    bool m_bWholePartCopy = false;
    TPasteOptions m_options;
    OptionsPrompt m_prompt;
    std::unique_ptr<CStandaloneScoreDocument> m_pDocument;
    std::unique_ptr<CScore> m_pScore;
    CPart* m_pPart = nullptr;
};

} // namespace qm
