// IScoreDocument: what a score needs of the document that owns it: the document's counter of
// persistent object ids, its numeric properties (the number of the first bar, whether bars play
// as written...) and its two property maps in the form the score file stores them. The score
// document implements it over its property set; until that exists, CStandaloneScoreDocument keeps
// the stored property maps as they are and answers the numeric properties from them.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "scorefile/opaqueblocks.h"

#include <map>

namespace qm {

class CDocument;
class CEditTransaction;
class CMidi;
class CMidiInstrumentList;
class CObject;
class IPropertiesOwner;
class CScore;
class CZAVReader;
class IMidiPathRoot;
class CZAVWriter;

class IScoreDocument
{
public:
    virtual ~IScoreDocument() = default;

    // The framework document, handed to the readers of its files; may be null.
    virtual CDocument* GetDocument() const = 0;
    // The counter of persistent object ids: a new object takes the counter plus one.
    virtual DWORD& GetObjectIdCounter() = 0;
    // A numeric document property, -1 when the document has none of that id.
    virtual int GetPropertyInt(UINT nId) const = 0;
    // A text document property (font faces), empty when the document has none of that id.
    virtual CString GetPropertyString(UINT /*nId*/) const { return CString(); }
    // The property set itself, where the document has one.
    virtual IPropertiesOwner* GetPropertySet() { return nullptr; }
    // Both property maps in their stored form (field 10 of the score record). Reading fails (the
    // reader marked corrupt) on a damaged form.
    virtual bool ReadProperties(CZAVReader& reader) = 0;
    virtual void WriteProperties(CZAVWriter& writer) const = 0;
    // Whether a view shows the score (the layout after loading needs one).
    virtual bool HasView() const { return false; }

    // What the editing operations need of the document: the score and the MIDI document whose
    // paths they resolve, the modified flag that every recorded edit, undo and redo sets, and the
    // autosaver's count of edit actions. The defaults do nothing.
    virtual CScore* GetScore() const { return nullptr; }
    virtual IMidiPathRoot* GetMidiPathRoot() const { return nullptr; }
    virtual void SetModifiedFlag(bool /*bModified*/) { }
    virtual void TickAutosave() { }

    // What the MIDI document needs of the document that owns it: the MIDI document itself, the
    // instrument list, the edit transaction of the running command, the hint sink of the MIDI views
    // (codes 4 to 9 and 19; the hint object lives only for the call) and whether a MIDI track view
    // is designated for playing into. The defaults have none of them.
    virtual CMidi* GetMidi() const { return nullptr; }
    virtual CMidiInstrumentList* GetInstrumentList() const { return nullptr; }
    virtual CEditTransaction* GetEditTransaction() const { return nullptr; }
    virtual void UpdateMidiViews(int /*nHint*/, CObject* /*pHint*/) { }
    virtual bool HasMidiTrackView() const { return false; }
    // Whether a MIDI view of the document is chosen as the target of recording.
    virtual bool HasMidiRecordView() const { return false; }
    // A recorded edit took the score past what a score file holds: once the running command is
    // over, the document refuses it (CEditTransaction::RefuseEditPastFormatLimit) and tells the
    // user why. The default leaves that to whoever runs the edits.
    virtual void OnEditPastFormatLimit() { }
    // An edit group of a command begins: what the document builds from the score on demand is built
    // now, so that the edit reaches it as well.
    virtual void OnEditGroupBegins() { }

    // A score file that cannot be read or written, for the user to hear of: the text's string id
    // and the message-box style (icon bits). The user-interface document shows it; the model never
    // opens a window itself. The default writes it to the log.
    virtual void ReportFileProblem(UINT nMessageId, UINT nStyle) { LogScoreFileProblem(nMessageId, nStyle); }

    // Writes a score-file problem to the log, for a score without a document.
    static void LogScoreFileProblem(UINT nMessageId, UINT nStyle);
};

class CStandaloneScoreDocument : public IScoreDocument
{
public:
    // The defaults of the document properties the score model reads (8242, the number of the first
    // bar, is 1; 8321, play bars as written, is 0).
    CStandaloneScoreDocument();

    CDocument* GetDocument() const override { return nullptr; }
    DWORD& GetObjectIdCounter() override { return m_counter; }
    // The property maps read from a file first, then the defaults.
    int GetPropertyInt(UINT nId) const override;
    bool ReadProperties(CZAVReader& reader) override;
    void WriteProperties(CZAVWriter& writer) const override;

    // Stores a numeric property in the dialog map (it is written with the score).
    void SetPropertyInt(UINT nId, int nValue) { m_properties.SetInt(nId, nValue); }
    const CDocumentPropertiesBlock& GetProperties() const { return m_properties; }

    // The score the editing operations work on, and the flag and count they report to.
    CScore* GetScore() const override { return m_pScore; }
    void SetScore(CScore* pScore) { m_pScore = pScore; }
    void SetModifiedFlag(bool bModified) override { m_bModified = bModified; }
    bool IsModified() const { return m_bModified; }
    void TickAutosave() override { ++m_nAutosaveTicks; }
    int GetAutosaveTicks() const { return m_nAutosaveTicks; }
    // The transaction the MIDI data's own edits run through (none by default).
    CEditTransaction* GetEditTransaction() const override { return m_pTransaction; }
    void SetEditTransaction(CEditTransaction* pTransaction) { m_pTransaction = pTransaction; }

private:
    CScore* m_pScore = nullptr;
    CEditTransaction* m_pTransaction = nullptr;
    bool m_bModified = false;
    int m_nAutosaveTicks = 0;
    DWORD m_counter = 0;
    CDocumentPropertiesBlock m_properties;
    std::map<UINT, int> m_defaults;
};

} // namespace qm
