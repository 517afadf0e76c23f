// The palette state of the main window (CPaletteManager) and the palette selector window
// (CPaletteSelectorDlg). The manager is the one process-wide keeper of the palette tools: which
// tool is pressed and which is enabled (one state byte per tool id), the editing mode word, the
// values the three customisable tools insert, the cursor of the current state, one saved tool
// state and the history of the last-used tool states (kept in the hidden settings). The palette
// bars themselves belong to the score view; until they exist the bar steps keep the main frame's
// calls observable and create no windows.
#pragma once

#include "framework/core/wintypes.h"
#include "scoreview/scoreviewcommandids.h"

#include <QByteArray>
#include <QPointer>

#include <array>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace qm {

class CCursor;
class CDialog;
class CPaletteBar;
class IPropertiesOwner;

// The palette tool ids and the ranges the manager's rules name.
enum : int {
    PALETTE_FIRST_TOOL = kToolNote2_1,
    PALETTE_LAST_TOOL = kToolRehearsalMarks,
    PALETTE_TOOL_COUNT = PALETTE_LAST_TOOL - PALETTE_FIRST_TOOL + 1,
    PALETTE_NOTE_DOUBLE_WHOLE = kToolNote2_1,
    PALETTE_NOTE_WHOLE = kToolNote1_1,
    PALETTE_NOTE_HALF = kToolNote1_2,
    PALETTE_NOTE_QUARTER = kToolNote1_4,
    PALETTE_NOTE_EIGHTH = kToolNote1_8,
    PALETTE_NOTE_32ND = kToolNote1_32,
    PALETTE_NOTE_128TH = kToolNote1_128,
    PALETTE_BEAM_RIGHT = kToolRightBeam,
    PALETTE_BEAM_MIDDLE = kToolMiddleBeam,
    PALETTE_BEAM_LEFT = kToolLeftBeam,
    PALETTE_GRACE_NOTE = kToolGraceNote,
    PALETTE_SHARP = kToolSharp,
    PALETTE_FLAT = kToolFlat,
    PALETTE_NATURAL = kToolNatural,
    PALETTE_PARENTHESIS = kToolParenthesis,
    PALETTE_REST_DOUBLE_WHOLE = kToolRest2_1,
    PALETTE_REST_WHOLE = kToolRest1_1,
    PALETTE_REST_128TH = kToolRest1_128,
    PALETTE_CUSTOM_REST = kToolMultipleMeasureRest,
    PALETTE_DOT = kToolDot,
    PALETTE_DOUBLE_DOT = kToolDoubleDot,
    PALETTE_CUSTOM_TIME_SIGNATURE = kToolTimeSignatureCustom,
    PALETTE_CUSTOM_RHYTHMIC_GROUP = kToolCustomRhythmicGroup,
    PALETTE_METRONOME_MARK = kToolMetronomeMark,
    PALETTE_FIRST_NOTEHEAD = kToolNoteheadDefault,
    PALETTE_LAST_NOTEHEAD = kToolNoteheadX,
    PALETTE_ACCIACCATURA = kToolAcciaccatura,
    PALETTE_APPOGGIATURA = kToolAppoggiatura,
    PALETTE_CLUSTER = kToolCluster,
    PALETTE_MULTIPLE_TIE = kToolMultipleTie,
    PALETTE_TRIPLET = kToolTriplet,
    PALETTE_SYMBOL_SELECTION = kCmdSymbolSelection,
    PALETTE_LAST_USED = kCmdLastUsedTools,
};

// The palette bars, by their index in the manager.
enum : int { PALETTE_BAR_RESTS = 0, PALETTE_BAR_NOTES = 1, PALETTE_BAR_HISTORY = 2, PALETTE_BAR_COUNT = 3 };

// The hidden setting that lets the history bar follow the last-used tools.
constexpr DWORD kPaletteHistoryBarSetting = 8347;

// The bits of a tool's state byte.
enum : BYTE {
    PALETTE_TOOL_SELECTED = 0x20,
    PALETTE_TOOL_ENABLED = 0x40,
    PALETTE_TOOL_EXCLUSIVE = 0x80,
};

// The bits of the mode word.
enum : unsigned {
    PALETTE_MODE_STEM_REVERSED = 0x1,
    PALETTE_MODE_STEM_FLIPPED = 0x2,
    PALETTE_MODE_SHIFT_NUDGE = 0x8,
    PALETTE_MODE_INSERT = 0x10,
    PALETTE_MODE_DELETE = 0x40,
    PALETTE_MODE_SELECT = 0x100,
    PALETTE_MODE_SELECT_2 = 0x200,
    PALETTE_MODE_VOICE = 0x400,
    PALETTE_MODE_ZOOM = 0x800,
    PALETTE_MODE_PASTE = 0x1000,
    PALETTE_MODE_PASTE_REPLACE = 0x2000,
    PALETTE_MODE_RESTORING = 0x4000,
    PALETTE_MODE_NUDGE = 0x8000,
    PALETTE_MODE_HIDDEN_SYMBOLS = 0x10000,
    PALETTE_MODE_PROPERTIES = 0x100000,
    PALETTE_MODE_HAND = 0x200000,
    // The editing modes: one of these bits is set at a time.
    PALETTE_MODE_MASK = 0x30BF58,
};

// The cursor resource ids the state chooses besides the tools' own.
enum : UINT {
    PALETTE_CURSOR_TEXT = 221,
    PALETTE_CURSOR_HIDDEN_SYMBOLS = 20607,
    PALETTE_CURSOR_DELETE = 20602,
    PALETTE_CURSOR_ZOOM = 20603,
    PALETTE_CURSOR_PASTE = 165,
    PALETTE_CURSOR_SELECT = 19353,
    PALETTE_CURSOR_HAND = 342,
    PALETTE_CURSOR_SHAPE = 212,
};

// The hidden setting that keeps the last-used tool states between runs.
constexpr DWORD PALETTE_HISTORY_PROPERTY = 8349;

// A snapshot of the tool state.
struct TPaletteToolState
{
    int nMode = 0; // mode word & PALETTE_MODE_MASK
    int nTool = 0;
    int nBeamTool = 0;
    int nDotTool = 0;
    int nGraceTool = 0;
    bool operator==(const TPaletteToolState& other) const
    {
        return nMode == other.nMode && nTool == other.nTool && nBeamTool == other.nBeamTool
            && nDotTool == other.nDotTool && nGraceTool == other.nGraceTool;
    }
};

// The 8-byte stored form of a snapshot: tool, beam, dot and grace tool, 16 bits each, little-endian.
QByteArray SerializeToolState(const TPaletteToolState& state);

// The last-used tool states, most recent first, at most one per tool.
class CPaletteHistory
{
public:
    explicit CPaletteHistory(int nCapacity)
        : m_nCapacity(nCapacity)
    {
    }
    void Push(const TPaletteToolState& state);
    // Anew from the owner's hidden setting; a value whose length is not a multiple of 8 gives an
    // empty history.
    void Load(const IPropertiesOwner& owner);
    QByteArray Serialize() const;
    bool IsEmpty() const { return m_entries.empty(); }
    std::size_t GetCount() const { return m_entries.size(); }
    int GetCapacity() const { return m_nCapacity; }
    TPaletteToolState& Front() { return m_entries.front(); }
    const std::deque<TPaletteToolState>& GetEntries() const { return m_entries; }

private:
    int m_nCapacity;
    std::deque<TPaletteToolState> m_entries;
};

// Registers the history setting with its six default tools.
void DefinePaletteHistoryProperty(IPropertiesOwner& owner);

// A dialog of a customisable tool: the values it currently holds and its visibility.
class IPaletteCustomDialog
{
public:
    virtual ~IPaletteCustomDialog() = default;
    // Up to two values (count; numerator and denominator; divisions and value).
    virtual void GetCustomValues(WORD& nFirst, WORD& nSecond) const = 0;
    // 5 shows, 0 hides.
    virtual void ShowWindow(int nCmdShow) = 0;
};

class CPaletteManager
{
public:
    enum CustomDialog { CUSTOM_REST = 0, CUSTOM_TIME_SIGNATURE = 1, CUSTOM_RHYTHMIC_GROUP = 2 };
    // Reads a key's state as GetKeyState does (tests replace it).
    using KeyStateFunction = std::function<short(int nVirtKey)>;

    // The process's palette manager, made on first use.
    static CPaletteManager& GetInstance();
    static CPaletteManager& Instance() { return GetInstance(); }

    // Mode word Insert, no tool selected, the beam and grace tools disabled; an empty history.
    CPaletteManager();
    ~CPaletteManager();
    CPaletteManager(const CPaletteManager&) = delete;
    CPaletteManager& operator=(const CPaletteManager&) = delete;

    // --- Palette bars --------------------------------------------------------------------------
    // The rests, notes and history bars on the main window's left edge and the three
    // customisation dialogs; 1, or 0 when the parent is no main window.
    int CreatePaletteBars(QWidget* pParent);
    CPaletteBar* GetPaletteBar(int nIndex) const;
    // Binds the history bar's slots to the last-used tools, most recent first; without bForce
    // only while setting 8347 is on.
    void RebuildHistoryBar(bool bForce);

    // --- Mode word -----------------------------------------------------------------------------
    // The mode word lives where layout reads it (palettemode.h).
    void SetMode(unsigned nBits);
    unsigned GetMode() const;
    // mode = bits | (mode & ~mask).
    void SetModeFlags(unsigned nMask, unsigned nBits);

    // --- Tools ---------------------------------------------------------------------------------
    // The press of a tool: 1 when the state changed, 0 for an id outside the tools or a second
    // press of sharp, flat or natural.
    int SelectTool(int nToolId);
    int SelectLastDurationTool() { return SelectTool(m_nLastDurationTool); }
    int GetLastDurationTool() const { return m_nLastDurationTool; }
    // The smallest selected exclusive tool, 0 when none.
    int GetSelectedTool() const;
    // The smallest selected tool of the range, enabled or not; 0 when none.
    int GetSelectedToolInRange(int nFirst, int nLast) const;
    TPaletteToolState GetToolState() const;
    // The current selection as the manager reads it when it is built: the tool state.
    TPaletteToolState GetSelection() const { return GetToolState(); }
    // Clears the selected bit of every exclusive tool, or of every tool.
    void ClearToolSelection(bool bAll);
    // The state byte; 0 outside the tools.
    BYTE GetToolStateByte(int nToolId) const;
    // Selected and enabled.
    bool IsToolActive(int nToolId) const;

    // --- Custom tools --------------------------------------------------------------------------
    void SetCustomDialog(CustomDialog nWhich, IPaletteCustomDialog* pDialog);
    IPaletteCustomDialog* GetCustomDialog(CustomDialog nWhich) const
    {
        return m_customDialogs[std::size_t(nWhich)];
    }
    // The dialogs' tool windows, made hidden with the palette bars; they go with the main window.
    void CreateCustomDialogs(QWidget* pMainWindow);
    // The stored values a custom tool inserts (a rest count has no second value).
    void SetCustomValues(CustomDialog nWhich, WORD nFirst, WORD nSecond);
    WORD GetCustomRestCount() const { return m_nCustomRestCount; }
    WORD GetCustomNumerator() const { return m_nCustomNumerator; }
    WORD GetCustomDenominator() const { return m_nCustomDenominator; }
    WORD GetCustomDivisions() const { return m_nCustomDivisions; }
    WORD GetCustomValue() const { return m_nCustomValue; }

    // --- Cursor --------------------------------------------------------------------------------
    void UpdateCursor(int nToolId, bool bTextEntry, bool bTextCursor, int nHandGrip);
    void RefreshCursor(bool bTextEntry, bool bTextCursor, int nHandGrip)
    {
        UpdateCursor(GetSelectedTool(), bTextEntry, bTextCursor, nHandGrip);
    }
    // The cursor, from the cursor cache; the standard arrow when the chosen one has no picture.
    // The cache ends with the application: the manager keeps only the id it shows.
    CCursor* GetCursor() const;
    // The id of the cursor shown: the chosen resource id, or the arrow's in its place.
    UINT GetShownCursorId() const { return m_nShownCursorId; }
    // The tool the cursor was chosen for, or the tool cursor's final resource id.
    UINT GetCursorId() const { return m_nCursorId; }
    // The resource id the cursor was chosen by (the arrow's when none).
    UINT GetCursorResourceId() const { return m_nCursorResourceId; }

    // --- Snapshots and history -----------------------------------------------------------------
    CPaletteHistory& GetHistory() { return m_history; }
    // Loads (bSave false) or stores the history in the owner's hidden setting (the settings
    // application's without an owner); 1.
    int PersistHistory(bool bSave, IPropertiesOwner* pOwner = nullptr);
    void PushCurrentToHistory();
    void SaveModeToHistory();
    void RestoreModeFromHistory();
    // Switches the editing mode bit on (the mode before it kept in the history front) or off (the
    // kept mode back, else nFallback). The score and MIDI views share the one kept mode.
    void ToggleModeBit(unsigned nBit, unsigned nFallback);
    void RestoreFromHistory();
    // Restores the history's state once a Shift nudge ends; true while the nudge lasts or Caps
    // Lock is on.
    bool CheckShiftRelease();
    void ApplyToolState(const TPaletteToolState& state);
    void SaveState() { m_savedState = GetToolState(); }
    void RestoreSavedState() { ApplyToolState(m_savedState); }
    const TPaletteToolState& GetSavedState() const { return m_savedState; }

    // Empty: the platform's GetKeyState again.
    static void SetKeyStateFunction(KeyStateFunction function);
    // A key's state through the test override when one is set.
    static short QueryKeyState(int nVirtKey);

private:
    BYTE& StateOf(int nToolId) { return m_toolStates[std::size_t(nToolId - PALETTE_FIRST_TOOL)]; }
    bool AnySelected(int nFirst, int nLast) const;
    void UpdateEnabling();
    void UpdateCustomDialogs(int nToolId);
    void PressToolsOf(const TPaletteToolState& state);
    bool LoadCursorById(UINT nId);

    std::array<BYTE, PALETTE_TOOL_COUNT> m_toolStates {};
    UINT m_nShownCursorId = 0;
    UINT m_nCursorId = 0;
    UINT m_nCursorResourceId = 0;
    std::array<IPaletteCustomDialog*, 3> m_customDialogs {};
    std::array<std::unique_ptr<CDialog>, 3> m_ownedCustomDialogs;
    CPaletteHistory m_history { 6 };
    int m_nLastDurationTool = PALETTE_NOTE_QUARTER;
    TPaletteToolState m_savedState;
    WORD m_nCustomRestCount = 2;
    WORD m_nCustomNumerator = 4;
    WORD m_nCustomDenominator = 4;
    WORD m_nCustomDivisions = 3;
    WORD m_nCustomValue = 1;
    std::array<QPointer<CPaletteBar>, PALETTE_BAR_COUNT> m_bars;
};

} // namespace qm
