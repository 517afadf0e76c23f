// The score context's keyboard: fret entry on tablature notes, the keys and characters of the
// in-place text editor, syllable-by-syllable lyric entry, and the keyboard move of selected notes.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/winapi/keycodes.h"
#include "layout/drawnobject.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/spellpitch.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/texteditor.h"
#include "settings/propertiesowner.h"

namespace qm {

namespace {

constexpr UINT kMoveNotesStep = 44090;
constexpr UINT kSetLyricStep = 44129;
// Key of the setting that says how long fret entry waits; StartFretEntry multiplies the value by
// 1000, and 0 starts no timer.
constexpr DWORD kFretEntryTimeoutSetting = 70;
constexpr int kMaxLyricVerses = 10;

// Whether the note is still one of the score's, asked without touching it: after an edit the
// pointer may name a note that is gone.
bool HoldsTabNote(const CScore* pScore, const CTabulatureNoteChunk* pNote)
{
    // Only the pointer's value is looked for, among the tablature stems the score holds now. The
    // walk over a part can't be broken off from inside the lambda, so after a match the remaining
    // chunks are passed over with a null event. A null score gives false.
    bool bFound = false;
    for (int p = 0; pScore && p < pScore->GetPartCount() && !bFound; ++p)
        ForEachMeasureOfPart(pScore->GetPart(p), [&](CMeasure& measure) {
            for (CMeasureChunk* pChunk : measure.GetChunks()) {
                auto* pEvent = bFound ? nullptr : dynamic_cast<CVerticalEventChunk*>(pChunk);
                for (int v = 0; pEvent && v < CVerticalEventChunk::VOICE_COUNT && !bFound; ++v)
                    if (auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(v)))
                        bFound = pStem->IndexOfNote(pNote) >= 0;
            }
        });
    return bFound;
}

} // namespace

// Packs two counters into one value that is only compared for equality. A change counter of 5 and
// an undo serial of 2 give 0x20005, so a change in either normally shows. The serial adds only its
// low 16 bits, as the product wraps.
DWORD CScoreContext::FretEntryStamp() const
{
    const CUndoStack* pStack = m_pTransaction ? m_pTransaction->GetUndoStack() : nullptr;
    return (m_pScore ? m_pScore->GetChangeCounter() : 0)
        + (pStack ? pStack->GetChangeSerial() : 0) * 0x10000u;
}

// Without a note there is nothing to go stale. Ask this before using m_pFretNote, since the note
// may have been deleted since the stamp was taken.
bool CScoreContext::IsFretEntryStale() const
{
    return m_pFretNote && FretEntryStamp() != m_fretStamp;
}

bool CScoreContext::IsShiftDown() const
{
    // A negative key state means the key is held down.
    return CPaletteManager::QueryKeyState(VK_SHIFT) < 0;
}

// --- Fret entry ----------------------------------------------------------------------------------

void CScoreContext::StartFretEntry(CTabulatureNoteChunk* pNote, bool bNew)
{
    // Moving to another note first ends the old entry, which takes away its frame and timer.
    // Starting again on the same note just carries on.
    if (m_pFretNote && m_pFretNote != pNote)
        EndFretEntry();
    m_pFretNote = pNote;
    m_nFretState = pNote ? (bNew ? FRET_ENTRY_FIRST_DIGIT : FRET_ENTRY_MORE_DIGITS) : FRET_ENTRY_OFF;
    // The stamp is renewed after the digit has been written, so our own edit doesn't make the
    // entry look stale on the next key.
    m_fretStamp = FretEntryStamp();
    // The note frames itself while its fret is typed.
    if (pNote)
        pNote->SetEntryState(m_nFretState);
    const IPropertiesOwner* pSettings = GetSettingsApp();
    // A setting of 3 gives a period of 3000; without settings the period is 0 and entry stays open
    // until something else ends it.
    const int nPeriod = (pSettings ? pSettings->GetDialogInt(kFretEntryTimeoutSetting) : 0) * 1000;
    if (m_pView) {
        if (pNote && nPeriod > 0)
            m_pView->SetViewTimer(FRET_ENTRY_TIMER, UINT(nPeriod));
        m_pView->RefreshToolState(false);
    }
}

void CScoreContext::EndFretEntry()
{
    // The note is looked up before it is touched. If it is gone, the pointer is merely forgotten,
    // and no frame is cleared or redrawn.
    const bool bFramed = m_pFretNote && HoldsTabNote(m_pScore, m_pFretNote);
    if (bFramed)
        m_pFretNote->SetEntryState(CTabulatureNoteChunk::ENTRY_NONE);
    m_pFretNote = nullptr;
    m_nFretState = FRET_ENTRY_OFF;
    if (m_pView) {
        m_pView->KillViewTimer(FRET_ENTRY_TIMER);
        m_pView->RefreshToolState(false);
        if (bFramed)
            m_pView->InvalidateView();
    }
}

// Needs a live m_pFretNote, which OnChar has just checked. Calling StartFretEntry again afterwards
// renews the stamp and the timer, so each digit gets the full waiting time.
void CScoreContext::TypeFretDigit(int nDigit)
{
    CTabulatureNoteChunk* pNote = m_pFretNote;
    pNote->TypeFretDigit(m_pTransaction, nDigit);
    CScoreObject::PlayNote(*pNote);
    StartFretEntry(pNote, false);
    if (m_pView)
        m_pView->InvalidateView();
}

// Counterpart of TypeFretDigit for Delete and Backspace. Entry stays open afterwards, so a
// corrected digit can be typed at once.
void CScoreContext::DropFretDigit()
{
    CTabulatureNoteChunk* pNote = m_pFretNote;
    pNote->DropFretDigit(m_pTransaction);
    CScoreObject::PlayNote(*pNote);
    StartFretEntry(pNote, false);
    if (m_pView)
        m_pView->InvalidateView();
}

// --- Keys and characters -------------------------------------------------------------------------

bool CScoreContext::OnKeyDown(UINT nKey, UINT /*nRepeat*/)
{
    // Any change of the score but our own digits (an undo, an edit elsewhere) may have removed
    // the note: fret entry ends without touching it.
    if (IsFretEntryStale())
        EndFretEntry();
    if (m_pFretNote) {
        switch (nKey) {
        case VK_DELETE:
        case VK_BACK:
            DropFretDigit();
            return true;
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_SPACE:
            // These keys end the entry but return false, leaving the key for the caller to handle.
            EndFretEntry();
            return false;
        default:
            // Digits are claimed here but typed in OnChar, when the character arrives. Other keys
            // are not claimed and leave the entry open.
            return nKey >= '0' && nKey <= '9';
        }
    }
    if (!m_pTextEditor)
        return false;
    if (nKey == VK_ESCAPE) {
        // Escape passes true, where CommitLyric passes false to keep the text.
        EndTextEdit(true);
        return true;
    }
    // Lyric navigation is tried first. When OnLyricKey declines, for example for an arrow key in
    // the middle of a syllable, the key goes on to the text editor.
    if (m_nTextEditKind >= TEXT_EDIT_LYRIC_FIRST && m_nTextEditKind <= TEXT_EDIT_LYRIC_LAST
        && OnLyricKey(nKey))
        return true;
    const bool bHandled = m_pTextEditor->OnKeyDown(nKey, IsShiftDown());
    if (m_pView)
        m_pView->InvalidateView();
    return bHandled;
}

bool CScoreContext::OnChar(UINT nChar, UINT /*nRepeat*/)
{
    if (IsFretEntryStale())
        EndFretEntry();
    if (m_pFretNote && nChar >= '0' && nChar <= '9') {
        TypeFretDigit(int(nChar - '0'));
        return true;
    }
    if (!m_pTextEditor)
        return false;
    const bool bLyric = m_nTextEditKind >= TEXT_EDIT_LYRIC_FIRST && m_nTextEditKind <= TEXT_EDIT_LYRIC_LAST;
    // In a lyric these characters end the syllable and move to the next note; in other texts they
    // are typed like any other character.
    if (bLyric && (nChar == '\t' || nChar == ' ' || nChar == '-' || nChar == '_'))
        return OnLyricSeparator(nChar);
    const bool bTyped = m_pTextEditor->OnChar(char32_t(nChar));
    if (bTyped && m_pView)
        m_pView->InvalidateView();
    return bTyped;
}

// --- Lyric entry ---------------------------------------------------------------------------------

CVerticalEventChunk* CScoreContext::EditedLyricEvent() const
{
    if (!m_pEditedChunk || m_pEditedChunk->GetTag() != CVerticalEventChunk::TAG)
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(m_pEditedChunk);
}

// Ends the text edit and lays out the current line. Callers must read the edited event and the
// edit kind beforehand, as both describe an edit that is over after this call.
void CScoreContext::CommitLyric()
{
    EndTextEdit(false);
    if (m_pLine)
        m_pLine->LayoutStaves(true);
}

// Reopens the editor on another event and returns whether one is open. A null event or a kind
// outside the lyric range is refused, which is how stepping past the last note or the last verse
// ends quietly.
bool CScoreContext::ContinueLyricEntry(CVerticalEventChunk* pEvent, int nKind)
{
    if (!pEvent || nKind < TEXT_EDIT_LYRIC_FIRST || nKind > TEXT_EDIT_LYRIC_LAST)
        return false;
    CDrawnObject* pObject = FindDrawnObjectOf(pEvent);
    // A missing drawn object gets one more chance after all lines have been laid out again.
    if (!pObject && m_pScore) {
        m_pScore->RelayoutAllLines();
        EnsureSynced();
        pObject = FindDrawnObjectOf(pEvent);
    }
    if (!pObject)
        return false;
    MakeObjectCurrent(pObject);
    GoToObject(pObject, true, false);
    MakeObjectCurrent(pObject);
    StartLyricEntry(pObject, nKind);
    return m_pTextEditor != nullptr;
}

bool CScoreContext::OnLyricSeparator(UINT nChar)
{
    CVerticalEventChunk* pEvent = EditedLyricEvent();
    const int nKind = m_nTextEditKind;
    // The verse index counts from 0: the first lyric kind gives 0, the one after it 1.
    const int nLine = nKind - TEXT_EDIT_LYRIC_FIRST;
    m_pTextEditor->SetSeparator(int(nChar));
    // A hyphen or underscore that begins a syllable is its text, not a separator.
    const bool bTypedAsText = m_pTextEditor->GetText().IsEmpty() && (nChar == '-' || nChar == '_');
    if (bTypedAsText)
        m_pTextEditor->OnChar(char32_t(nChar));
    // Tab only moves on, while the other separators count as a change even if the text was left as
    // it was.
    if (nChar != '\t')
        m_pTextEditor->SetModified();
    // The committed syllable and the extender written below belong to one undo step.
    CEditGroup group(m_pTransaction, kSetLyricStep);
    CommitLyric();
    CVerticalEventChunk* pNext = pEvent ? pEvent->GetNext(false, true) : nullptr;
    if (nChar == '_' && !bTypedAsText && pNext) {
        // The extender runs under the next note; entry goes on after it.
        pNext->ChangeLyricText(m_pTransaction, nLine, CString("_"), '_');
        // Typing an underscore after "la" puts "_" under the next note and resumes at the note
        // after that. If there is none, entry simply ends.
        pNext = pNext->GetNext(false, true);
    }
    if (pNext) {
        // The page is laid out here so that ContinueLyricEntry may find the note without having to
        // lay out all lines.
        if (!FindDrawnObjectOf(pNext) && m_pPage) {
            m_pPage->LayoutStaves();
            m_pPage->RefreshStaffBounds(m_painter);
        }
        ContinueLyricEntry(pNext, nKind);
    }
    return true;
}

// Returns true when the key was used up here and false when the text editor should have it. The
// event, kind and verse are read first because most cases commit the edit before moving.
bool CScoreContext::OnLyricKey(UINT nKey)
{
    const int nKind = m_nTextEditKind;
    const int nLine = nKind - TEXT_EDIT_LYRIC_FIRST;
    CVerticalEventChunk* pEvent = EditedLyricEvent();
    switch (nKey) {
    case VK_BACK: {
        // Inside a syllable, Backspace is ordinary editing; only at its start does it join back to
        // the previous note.
        if (!m_pTextEditor->IsCaretAtStart())
            return false;
        CEditGroup group(m_pTransaction, kSetLyricStep);
        CommitLyric();
        CVerticalEventChunk* pPrevious = pEvent ? pEvent->GetPrevious(false, true) : nullptr;
        CDrawnObject* pPreviousObject = nullptr;
        if (pPrevious) {
            // The hyphen or extender that led to this syllable goes.
            const CLyric previous = pPrevious->GetLyric(nLine);
            if (!previous.IsEmpty())
                pPrevious->ChangeLyricText(m_pTransaction, nLine, previous.GetText(), ' ');
            pPreviousObject = FindDrawnObjectOf(pPrevious);
            if (!pPreviousObject && m_pScore) {
                m_pScore->RelayoutAllLines();
                EnsureSynced();
                pPreviousObject = FindDrawnObjectOf(pPrevious);
            }
        }
        CDrawnObject* pObject = FindDrawnObjectOf(pEvent);
        // The verse is deleted only when it is empty on this staff and the previous syllable isn't
        // drawn on the same staff, that is, when stepping back from the staff's first syllable.
        // Otherwise the verse stays.
        if (pObject && pObject->GetStaff()
            && (!pPreviousObject || pPreviousObject->GetStaff() != pObject->GetStaff())
            && pObject->GetStaff()->IsLyricVerseEmpty(nLine))
            pObject->GetStaff()->DeleteLyricVerse(m_pTransaction, nLine);
        // The caret goes to the end of the previous syllable, so that Backspace can go on from
        // there.
        if (pPrevious && ContinueLyricEntry(pPrevious, nKind))
            m_pTextEditor->OnKeyDown(VK_END, false);
        return true;
    }
    case VK_RETURN: {
        CEditGroup group(m_pTransaction, kSetLyricStep);
        CommitLyric();
        CZAVStaff* pStaff = m_pStaff;
        auto* pFirst
            = pStaff ? dynamic_cast<CVerticalEventChunk*>(pStaff->FindFirstVerticalEvent()) : nullptr;
        if (!pFirst)
            return true;
        // Shift adds an empty verse below the one just typed.
        if (IsShiftDown() && pStaff->GetMaxLyricLines() < kMaxLyricVerses)
            pStaff->InsertLyricVerse(m_pTransaction, nLine + 1);
        // Entry resumes one verse down at the first event of the staff; after Shift that is the
        // verse just inserted. From the last lyric kind the next one is out of range, so the text
        // is committed and no editor opens.
        ContinueLyricEntry(pFirst, nKind + 1);
        return true;
    }
    case VK_UP:
    case VK_DOWN: {
        // The range is checked before the commit, so Up in the first verse or Down in the last is
        // swallowed while the edit stays open.
        const int nNewKind = nKey == VK_UP ? nKind - 1 : nKind + 1;
        if (nNewKind < TEXT_EDIT_LYRIC_FIRST || nNewKind > TEXT_EDIT_LYRIC_LAST)
            return true;
        CommitLyric();
        ContinueLyricEntry(pEvent, nNewKind);
        return true;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const bool bLeft = nKey == VK_LEFT;
        // An arrow key leaves the syllable only from its edge; elsewhere it just moves the caret
        // in the editor.
        if (bLeft ? !m_pTextEditor->IsCaretAtStart() : !m_pTextEditor->IsCaretAtEnd())
            return false;
        CEditGroup group(m_pTransaction, kSetLyricStep);
        CommitLyric();
        CVerticalEventChunk* pTarget
            = pEvent ? (bLeft ? pEvent->GetPrevious(false, true) : pEvent->GetNext(false, true)) : nullptr;
        // Going left puts the caret at the end of the syllable, so that text is crossed in reading
        // order. At the first or last note the target is null: the syllable is committed and entry
        // ends.
        if (ContinueLyricEntry(pTarget, nKind) && bLeft)
            m_pTextEditor->OnKeyDown(VK_END, false);
        return true;
    }
    default:
        return false;
    }
}

// --- Moving selected notes -----------------------------------------------------------------------

void CScoreContext::MoveSelectedNotes(int nSteps, int nStaffMove)
{
    // Moves the selected voices on all the part's pages in a single undo step. Without a part
    // nothing happens.
    EnsureSynced();
    if (!m_pPart)
        return;
    {
        // The group closes before RelayoutPart, and the layout is left alone until the loops are
        // done, because they walk the very pages, lines and staves that a relayout works on.
        CEditGroup group(m_pTransaction, kMoveNotesStep);
        for (const auto& pPage : m_pPart->GetPages())
            for (int l = 0; l < pPage->GetLineCount(); ++l) {
                CZAVSystem* pLine = pPage->GetLine(l);
                for (int s = 0; pLine && s < pLine->GetStaffCount(); ++s)
                    pLine->GetStaff(s)->ForwardToSelectedVoices(m_pTransaction, nSteps, nStaffMove);
            }
    }
    RelayoutPart();
}

} // namespace qm
