// CAutoSaver: a score document's recovery copy "recover%04d.zav" in the user's private "Autosave"
// folder (mode 0700), rewritten after a number of edits or minutes as the autosave settings say.
// Each copy is written to a temporary file that replaces it only when complete, so a killed
// process leaves the previous complete copy or the new one. While its document lives the copy is
// locked (a lock file beside it), so another running instance never offers it; a normal close
// deletes both. Copies left by a program that ended abnormally are offered newest first.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <memory>
#include <vector>

class QLockFile;

namespace qm {

class IScoreDocument;

class CAutoSaver
{
public:
    // Program settings: the mode (0 every N minutes, 1 every N edits, 2 both, 3 never), N minutes,
    // N edits, and the hidden recovery number handed out last.
    static constexpr UINT SETTING_MODE = 112;
    static constexpr UINT SETTING_MINUTES = 116;
    static constexpr UINT SETTING_EDITS = 118;
    static constexpr UINT SETTING_LAST_NUMBER = 1537;
    static constexpr int NUMBER_COUNT = 10000;

    // Takes the next recovery number (setting 1537 + 1, wrapping at 10000) and stores it.
    explicit CAutoSaver(IScoreDocument* pDocument);
    // Deletes the copy and its lock.
    ~CAutoSaver();
    CAutoSaver(const CAutoSaver&) = delete;
    CAutoSaver& operator=(const CAutoSaver&) = delete;

    int GetNumber() const { return m_nNumber; }
    // "recover%04d.zav".
    const CString& GetFileName() const { return m_strFileName; }
    CString GetPath() const;

    // A push, undo or redo of the document's undo stack.
    void OnEdit();
    // A minute of the document's life.
    void OnMinute();
    // Writes the document's score to the copy; false without a score or when it could not be
    // written (the previous copy then stays). Nothing is reported to the user.
    bool Save();
    // How many copies were written.
    int GetSaveCount() const { return m_nSaves; }

    // The folder with a trailing "/", created (mode 0700) when missing.
    static CString GetAutosaveFolder();
    // Tests keep their copies in a folder of their own; empty restores the user's folder.
    static void SetAutosaveFolder(const CString& strFolder);
    // The copies no running instance holds, newest first; symbolic links, folders and temporary
    // files are never among them.
    static std::vector<CString> FindRecoveryFiles();
    static bool HasRecoveryFiles() { return !FindRecoveryFiles().empty(); }
    // Removes the temporary files of writes that never finished and the locks nobody holds.
    static void RemoveLeftovers();
    // Keeps a copy that could not be opened out of the offers: renamed with ".unreadable" added.
    // The new path, empty when it could not be renamed.
    static CString SetAsideUnreadable(const CString& strPath);
    // Deletes an offered copy.
    static void DeleteRecoveryFile(const CString& strPath);

private:
    // The interval of the setting, 0 when it is absent or not positive: that trigger is off.
    static int Interval(UINT nSetting);
    static int Mode();

    IScoreDocument* m_pDocument;
    int m_nActions = 0;
    int m_nMinutes = 0;
    int m_nNumber = 0;
    int m_nSaves = 0;
    CString m_strFileName;
    std::unique_ptr<QLockFile> m_pLock;
};

} // namespace qm
