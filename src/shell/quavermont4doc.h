// CQuavermont4Doc: the document of every score and MIDI window. It owns the score, the undo stack
// and the document's stored property maps, opens ZAV files through the score reader and saves
// through the score writer (a temporary file that replaces the target only when complete).
// A document without a score (one that holds MIDI only) refuses to save rather than write an
// empty file over the user's.
#pragma once

#include "editing/undostack.h"
#include "framework/docview/document.h"
#include "recognition/run/recogsummary.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"

#include <memory>

namespace qm {

class CPart;
class CScore;

class CQuavermont4Doc : public CDocument, public IPropertiesOwner, public IScoreDocument
{
    DECLARE_DYNCREATE(CQuavermont4Doc)
public:
    CQuavermont4Doc();
    ~CQuavermont4Doc() override;

    // --- What the document holds -----------------------------------------------------------------
    CScore* GetScore() const override { return m_pScore.get(); }
    // Takes the score; the document becomes its owner.
    void SetScore(std::unique_ptr<CScore> pScore);
    bool OwnsScore() const;
    // No MIDI document exists yet: false.
    bool OwnsMidi() const { return false; }
    CUndoStack& GetUndoStack() { return m_undoStack; }
    const TRecogSummary& GetRecogSummary() const { return m_recogSummary; }
    bool IsReady() const { return m_bReady; }

    bool m_bFromRecognition = false;
    bool m_bSummaryShown = false;
    bool m_bRetrieved = false;

    // --- IScoreDocument --------------------------------------------------------------------------
    CDocument* GetDocument() const override { return const_cast<CQuavermont4Doc*>(this); }
    DWORD& GetObjectIdCounter() override { return m_nextObjectId; }
    int GetPropertyInt(UINT nId) const override { return m_storedProperties.GetPropertyInt(nId); }
    bool ReadProperties(CZAVReader& reader) override { return m_storedProperties.ReadProperties(reader); }
    void WriteProperties(CZAVWriter& writer) const override { m_storedProperties.WriteProperties(writer); }
    bool HasView() const override { return GetViewCount() > 0; }
    // Shows the score file's problem in a message box.
    void ReportFileProblem(UINT nMessageId, UINT nStyle) override;
    void SetModifiedFlag(bool bModified) override { CDocument::SetModifiedFlag(bModified ? TRUE : FALSE); }
    void SetModifiedFlag(BOOL bModified = TRUE) override { CDocument::SetModifiedFlag(bModified); }

    // --- Life cycle ------------------------------------------------------------------------------
    // A new document holds an empty score.
    BOOL OnNewDocument() override;
    // Reads a ZAV file; a file that is not one, or is damaged or too new, is reported and the
    // document stays closed.
    BOOL OnOpenDocument(const char* lpszPathName) override;
    // Writes the score safely; without a score nothing is written and the user is told.
    BOOL OnSaveDocument(const char* lpszPathName) override;
    void DeleteContents() override;
    // Closes as every document does; when it was the last score document, the scan view window
    // goes away with it.
    void OnCloseDocument() override;
    // Makes this new document a copy of the source's score and stored properties. The part
    // restriction is not supported yet: with a part, the copy still holds every part.
    BOOL InitAsCopy(CQuavermont4Doc* pSource, CPart* pPart);

private:
    TRecogSummary m_recogSummary;
    std::unique_ptr<CScore> m_pScore;
    CUndoStack m_undoStack;
    DWORD m_nextObjectId = 0;
    // The property maps as the score file stores them; kept as read so that saving keeps them.
    CStandaloneScoreDocument m_storedProperties;
    bool m_bReady = true;
};

} // namespace qm
