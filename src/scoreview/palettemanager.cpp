/*
 * Keeps the palette's state: which tools are pressed and enabled, the editing mode bits, the
 * custom tools' values, the cursor id and the history of last-used tool states. A press enters
 * through SelectTool, which settles the selected bits, recomputes which beam and grace tools are
 * enabled, and then refreshes the actions, the custom dialogs and the cursor from the result. The
 * history stores snapshots of that state, and restoring one replays its tools as presses on a
 * cleared selection with the restoring bit set. Mode changes go through SetMode into storage
 * shared with the layout code. CreatePaletteBars has to run before RebuildHistoryBar has a bar to
 * fill.
 */
#include "scoreview/palettemanager.h"

#include "framework/controls/qmtoolbtn.h"
#include "scoreview/palcustomrestdlg.h"
#include "scoreview/palcustomrhytmicgroupdlg.h"
#include "scoreview/palcustomtimesignaturedlg.h"
#include "scoreview/palettebar.h"

#include <QMainWindow>

#include "framework/winapi/keycodes.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "layout/palettemode.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kShowWindow = 5;
constexpr int kHideWindow = 0;

// Both ends belong to the range.
bool InRange(int nId, int nFirst, int nLast)
{
    return nId >= nFirst && nId <= nLast;
}

// The values that can carry a dot in SelectTool. The double whole note lies outside the note
// range, so choosing a dot clears it as it would any other exclusive tool.
bool IsValueNoteOrRest(int nId)
{
    return InRange(nId, PALETTE_NOTE_WHOLE, PALETTE_NOTE_128TH)
        || InRange(nId, PALETTE_REST_WHOLE, PALETTE_REST_128TH);
}

bool IsDotTool(int nId)
{
    return nId == PALETTE_DOT || nId == PALETTE_DOUBLE_DOT;
}

// The function-local static is built on first use, so an override can be installed before a
// manager exists. An empty function means the platform's key state.
CPaletteManager::KeyStateFunction& KeyStateOverride()
{
    static CPaletteManager::KeyStateFunction s_function;
    return s_function;
}

short KeyState(int nVirtKey)
{
    const CPaletteManager::KeyStateFunction& function = KeyStateOverride();
    return function ? function(nVirtKey) : GetKeyState(nVirtKey);
}

// Keeps the low 16 bits, low byte first: 64349 (0xFB5D) is written as 5D FB.
void AppendWord(QByteArray& bytes, int nValue)
{
    bytes.append(char(nValue & 0xFF));
    bytes.append(char((nValue >> 8) & 0xFF));
}

int ReadWord(const QByteArray& bytes, int nOffset)
{
    // The BYTE casts stop a negative char from spreading its sign into the result. With them 5D FB
    // reads back as 64349, so ids above 32767 survive the round trip. The caller makes sure that
    // two bytes are present at the offset.
    return int(BYTE(bytes[nOffset])) | (int(BYTE(bytes[nOffset + 1])) << 8);
}

} // namespace

// --- Stored snapshots ----------------------------------------------------------------------------

QByteArray SerializeToolState(const TPaletteToolState& state)
{
    // The order of the words must match the offsets 0, 2, 4 and 6 read in CPaletteHistory::Load.
    // The mode is not stored, so a loaded entry has mode 0.
    QByteArray bytes;
    AppendWord(bytes, state.nTool);
    AppendWord(bytes, state.nBeamTool);
    AppendWord(bytes, state.nDotTool);
    AppendWord(bytes, state.nGraceTool);
    return bytes;
}

// An earlier entry of the same tool is removed first, even if its beam, dot or grace tool differs.
// Using a tool again therefore moves it to the front with its newest companions and takes no
// second place.
void CPaletteHistory::Push(const TPaletteToolState& state)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                        [&](const TPaletteToolState& entry) { return entry.nTool == state.nTool; }),
        m_entries.end());
    m_entries.push_front(state);
    // The history grows by at most one entry here, so dropping one from the back is enough. With a
    // capacity of 6, a seventh distinct tool pushes out the oldest.
    if (int(m_entries.size()) > m_nCapacity)
        m_entries.pop_back();
}

void CPaletteHistory::Load(const IPropertiesOwner& owner)
{
    m_entries.clear();
    const QByteArray& bytes = owner.GetHiddenBinary(PALETTE_HISTORY_PROPERTY);
    // A length that does not divide into 8-byte records leaves the history empty, because the
    // entries were cleared above. The check also keeps ReadWord inside the array.
    if (bytes.size() % 8 != 0)
        return;
    for (int offset = 0; offset < bytes.size(); offset += 8) {
        TPaletteToolState state;
        state.nTool = ReadWord(bytes, offset);
        state.nBeamTool = ReadWord(bytes, offset + 2);
        state.nDotTool = ReadWord(bytes, offset + 4);
        state.nGraceTool = ReadWord(bytes, offset + 6);
        // Push puts each record in front of the one before it, so records A, B, C end up as C, B,
        // A, and the reversal after the loop brings A back to the front. Going through Push also
        // keeps one entry per tool when the stored data repeats one.
        Push(state);
    }
    std::reverse(m_entries.begin(), m_entries.end());
}

QByteArray CPaletteHistory::Serialize() const
{
    QByteArray bytes;
    for (const TPaletteToolState& entry : m_entries)
        bytes.append(SerializeToolState(entry));
    return bytes;
}

void DefinePaletteHistoryProperty(IPropertiesOwner& owner)
{
    // Six records of 8 bytes, 48 in all, most recent first as Load expects. The beam, dot and
    // grace words stay 0.
    QByteArray defaults;
    for (int nTool : { kToolMetronomeMark, kToolLegato, kToolAcciaccatura, kToolAppoggiatura,
             kToolHairpinCrescendo, kToolHairpinDecrescendo }) {
        TPaletteToolState state;
        state.nTool = nTool;
        defaults.append(SerializeToolState(state));
    }
    owner.AddBinary(PALETTE_HISTORY_PROPERTY, true, defaults);
}

// --- The manager ---------------------------------------------------------------------------------

CPaletteManager& CPaletteManager::GetInstance()
{
    static CPaletteManager s_manager;
    return s_manager;
}

CPaletteManager::CPaletteManager()
{
    // The starting byte is 0x80 | 0x40 = 0xC0: exclusive and enabled, not selected. The lines
    // below then make the exceptions.
    m_toolStates.fill(PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_ENABLED);
    // Without the exclusive bit these tools can stay selected beside a note. They start disabled,
    // and UpdateEnabling turns the beam tools on once a short enough note is selected.
    for (int nId = PALETTE_BEAM_RIGHT; nId <= PALETTE_GRACE_NOTE; ++nId)
        StateOf(nId) = 0;
    StateOf(PALETTE_ACCIACCATURA) = 0;
    StateOf(PALETTE_APPOGGIATURA) = 0;
    // The parenthesis and the noteheads are enabled but not exclusive, so pressing one switches
    // only itself and leaves the selected note alone.
    StateOf(PALETTE_PARENTHESIS) = PALETTE_TOOL_ENABLED;
    for (int nId = PALETTE_FIRST_NOTEHEAD; nId <= PALETTE_LAST_NOTEHEAD; ++nId)
        StateOf(nId) = PALETTE_TOOL_ENABLED;
    // Only the editing mode bits are replaced. The mode word lives outside this object, and its
    // other bits keep their values.
    SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_INSERT);
    LoadCursorById(IDC_ARROW);
    const TPaletteToolState state = GetSelection();
    if (state.nTool != 0)
        m_history.Push(state);
}

// Defined here because the header only declares CDialog, and the owning pointers need the complete
// type to delete their dialogs.
CPaletteManager::~CPaletteManager() = default;

void CPaletteManager::CreateCustomDialogs(QWidget* pMainWindow)
{
    auto pRest = std::make_unique<CPalCustomRestDlg>();
    auto pTime = std::make_unique<CPalCustomTimeSignatureDlg>();
    auto pGroup = std::make_unique<CPalCustomRhytmicGroupDlg>();
    // While the palette restores, the stored values may belong to the restore, not to the user.
    if (!(GetMode() & PALETTE_MODE_RESTORING)) {
        pTime->m_nNumerator = m_nCustomNumerator;
        pTime->m_nDenominator = m_nCustomDenominator;
        pGroup->m_nDivisions = m_nCustomDivisions;
        pGroup->m_nValue = m_nCustomValue;
    }
    // Each row holds the same object twice, once as the window to create and once as the interface
    // the manager talks to.
    struct TCustomWindow
    {
        CDialog* pDialog;
        IPaletteCustomDialog* pCustom;
        UINT nTemplate;
    };
    const TCustomWindow windows[] = { { pRest.get(), pRest.get(), CPalCustomRestDlg::IDD },
        { pTime.get(), pTime.get(), CPalCustomTimeSignatureDlg::IDD },
        { pGroup.get(), pGroup.get(), CPalCustomRhytmicGroupDlg::IDD } };
    for (std::size_t i = 0; i < std::size(windows); ++i) {
        // The plain pointer is cleared before the old dialog is deleted, so it never points at a
        // dead object. If Create fails it stays null, and UpdateCustomDialogs skips that tool.
        SetCustomDialog(CustomDialog(i), nullptr);
        m_ownedCustomDialogs[i].reset();
        if (windows[i].pDialog->Create(windows[i].nTemplate))
            SetCustomDialog(CustomDialog(i), windows[i].pCustom);
    }
    // Moving the owners does not move the dialogs, so the interface pointers set in the loop stay
    // valid.
    m_ownedCustomDialogs = { std::move(pRest), std::move(pTime), std::move(pGroup) };
    if (pMainWindow) {
        // The windows die with the main window; their objects follow it.
        QObject::connect(pMainWindow, &QObject::destroyed, [this] {
            m_customDialogs.fill(nullptr);
            for (auto& pDialog : m_ownedCustomDialogs)
                pDialog.reset();
        });
    }
}

// Changes the stored values only; an open dialog is not told. For the rest, nSecond is ignored.
void CPaletteManager::SetCustomValues(CustomDialog nWhich, WORD nFirst, WORD nSecond)
{
    switch (nWhich) {
    case CUSTOM_REST:
        m_nCustomRestCount = nFirst;
        break;
    case CUSTOM_TIME_SIGNATURE:
        m_nCustomNumerator = nFirst;
        m_nCustomDenominator = nSecond;
        break;
    case CUSTOM_RHYTHMIC_GROUP:
        m_nCustomDivisions = nFirst;
        m_nCustomValue = nSecond;
        break;
    }
}

int CPaletteManager::CreatePaletteBars(QWidget* pParent)
{
    auto* pMain = dynamic_cast<QMainWindow*>(pParent);
    if (!pMain)
        return 0;
    // The buttons take their commands' actions as they are made.
    QMQtActionManager::Instance();
    const QSize size(30, 30);
    // The bars are children of the main window, which deletes them. The manager holds them through
    // QPointer, which turns null when that happens.
    for (auto& pBar : m_bars)
        pBar = new CPaletteBar(pMain);
    CPaletteBar& rests = *m_bars[PALETTE_BAR_RESTS];
    CPaletteBar& notes = *m_bars[PALETTE_BAR_NOTES];
    CPaletteBar& history = *m_bars[PALETTE_BAR_HISTORY];
    // The order of these calls sets the layout: rests and history share the first column, and the
    // break starts a second one for the notes. It differs from the order of the bar indices.
    pMain->addToolBar(Qt::LeftToolBarArea, &rests);
    pMain->addToolBar(Qt::LeftToolBarArea, &history);
    pMain->addToolBarBreak(Qt::LeftToolBarArea);
    pMain->addToolBar(Qt::LeftToolBarArea, &notes);
    std::vector<int> restIds;
    // Relies on the rest ids being consecutive up to the custom rest; the note loop below relies
    // on the same for the notes.
    for (int nId = PALETTE_REST_DOUBLE_WHOLE; nId <= PALETTE_CUSTOM_REST; ++nId)
        restIds.push_back(nId);
    restIds.push_back(PALETTE_SYMBOL_SELECTION);
    AddPaletteButtons(rests, restIds, size);
    std::vector<int> noteIds;
    for (int nId = PALETTE_NOTE_DOUBLE_WHOLE; nId <= PALETTE_NOTE_128TH; ++nId)
        noteIds.push_back(nId);
    noteIds.insert(noteIds.end(),
        { PALETTE_DOT, PALETTE_SHARP, PALETTE_FLAT, PALETTE_NATURAL, PALETTE_CLUSTER, PALETTE_MULTIPLE_TIE,
            PALETTE_BEAM_RIGHT, PALETTE_ACCIACCATURA, PALETTE_TRIPLET, PALETTE_SYMBOL_SELECTION });
    AddPaletteButtons(notes, noteIds, size);
    AttachButtonAlternatives(
        notes, PALETTE_BEAM_RIGHT, { PALETTE_BEAM_RIGHT, PALETTE_BEAM_MIDDLE, PALETTE_BEAM_LEFT });
    AttachButtonAlternatives(notes, PALETTE_ACCIACCATURA, { PALETTE_ACCIACCATURA, PALETTE_APPOGGIATURA });
    // The spacer takes action index 0 of the history bar and the last-used button index 1. The
    // empty slots therefore start at 2, which is where RebuildHistoryBar begins, so anything added
    // before them must change that number too.
    auto* pSpacer = new QWidget(&history);
    pSpacer->setFixedHeight(15);
    history.addWidget(pSpacer);
    AddPaletteButton(history, PALETTE_LAST_USED, size);
    for (int i = 0; i < m_history.GetCapacity(); ++i)
        AddPaletteButton(history, -1, size);
    // Runs after the buttons have been added, so that they are there to be connected.
    for (CPaletteBar* pBar : { &notes, &rests, &history })
        ConnectPaletteButtons(*pBar);
    CreateCustomDialogs(pMain);
    return 1;
}

CPaletteBar* CPaletteManager::GetPaletteBar(int nIndex) const
{
    // Null for an index out of range, for a bar not yet created and for one that died with its
    // window.
    return nIndex >= 0 && nIndex < int(m_bars.size()) ? m_bars[std::size_t(nIndex)].data() : nullptr;
}

void CPaletteManager::RebuildHistoryBar(bool bForce)
{
    CPaletteBar* pBar = GetPaletteBar(PALETTE_BAR_HISTORY);
    if (!pBar)
        return;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (!bForce && !(pSettings && pSettings->GetHiddenBool(kPaletteHistoryBarSetting)))
        return;
    // Taken from the bar itself, so the loop stops at the last existing action however many slots
    // were made.
    const int nLast = pBar->actions().size() - 1;
    int nSlot = 2;
    std::vector<int> placed;
    for (const TPaletteToolState& entry : m_history.GetEntries()) {
        // One entry can fill up to four slots. An eighth with the right beam followed by a quarter
        // gives slots 2, 3 and 4; a tool already placed by a more recent entry is skipped and uses
        // no slot. Slots beyond the last placed tool keep the command they had.
        for (int nId : { entry.nTool, entry.nBeamTool, entry.nDotTool, entry.nGraceTool }) {
            if (nSlot > nLast)
                return;
            if (!nId || std::find(placed.begin(), placed.end(), nId) != placed.end())
                continue;
            if (CQMToolBtn* pButton = GetPaletteButtonAt(*pBar, nSlot))
                pButton->SetCommand(nId);
            placed.push_back(nId);
            ++nSlot;
        }
    }
}

void CPaletteManager::SetMode(unsigned nBits)
{
    SetPaletteModeBits(nBits);
}

unsigned CPaletteManager::GetMode() const
{
    return GetPaletteModeBits();
}

void CPaletteManager::SetModeFlags(unsigned nMask, unsigned nBits)
{
    // Bits of nBits outside the mask are set as well, but those outside the mask are not cleared.
    SetMode(nBits | (GetMode() & ~nMask));
}

BYTE CPaletteManager::GetToolStateByte(int nToolId) const
{
    if (!InRange(nToolId, PALETTE_FIRST_TOOL, PALETTE_LAST_TOOL))
        return 0;
    return m_toolStates[std::size_t(nToolId - PALETTE_FIRST_TOOL)];
}

bool CPaletteManager::IsToolActive(int nToolId) const
{
    // Both bits are needed: a beam tool can stay selected while it is disabled, and then it does
    // not count as active.
    const BYTE activeBits = PALETTE_TOOL_SELECTED | PALETTE_TOOL_ENABLED;
    return (GetToolStateByte(nToolId) & activeBits) == activeBits;
}

int CPaletteManager::GetSelectedTool() const
{
    // The exclusive bit keeps beam and grace tools out of the answer. When a note value and a dot
    // are both selected, the one with the smaller id is returned.
    const BYTE bits = PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_SELECTED;
    for (int nId = PALETTE_FIRST_TOOL; nId <= PALETTE_LAST_TOOL; ++nId)
        if ((GetToolStateByte(nId) & bits) == bits)
            return nId;
    return 0;
}

int CPaletteManager::GetSelectedToolInRange(int nFirst, int nLast) const
{
    for (int nId = nFirst; nId <= nLast; ++nId)
        if (GetToolStateByte(nId) & PALETTE_TOOL_SELECTED)
            return nId;
    return 0;
}

bool CPaletteManager::AnySelected(int nFirst, int nLast) const
{
    return GetSelectedToolInRange(nFirst, nLast) != 0;
}

TPaletteToolState CPaletteManager::GetToolState() const
{
    TPaletteToolState state;
    state.nMode = int(GetMode() & PALETTE_MODE_MASK);
    state.nTool = GetSelectedTool();
    state.nBeamTool = GetSelectedToolInRange(PALETTE_BEAM_RIGHT, PALETTE_BEAM_LEFT);
    state.nDotTool = GetSelectedToolInRange(PALETTE_DOT, PALETTE_DOUBLE_DOT);
    state.nGraceTool = GetSelectedToolInRange(PALETTE_ACCIACCATURA, PALETTE_APPOGGIATURA);
    return state;
}

void CPaletteManager::ClearToolSelection(bool bAll)
{
    // Only the selected bit goes; the enabled bits stay until the next UpdateEnabling.
    for (BYTE& state : m_toolStates)
        if (bAll || (state & PALETTE_TOOL_EXCLUSIVE))
            state &= BYTE(~PALETTE_TOOL_SELECTED);
}

// Changes the enabled bit only and leaves the selection alone. Select an eighth and the right
// beam, and the beam's byte is 0x60; press a quarter and it becomes 0x20; press the eighth again
// and the beam is active once more without another press.
void CPaletteManager::UpdateEnabling()
{
    const auto setEnabled = [this](int nFirst, int nLast, bool bEnabled) {
        for (int nId = nFirst; nId <= nLast; ++nId)
            StateOf(nId) = bEnabled ? BYTE(StateOf(nId) | PALETTE_TOOL_ENABLED)
                                    : BYTE(StateOf(nId) & ~PALETTE_TOOL_ENABLED);
    };
    const bool bShortNote = AnySelected(PALETTE_NOTE_EIGHTH, PALETTE_NOTE_128TH);
    setEnabled(PALETTE_BEAM_RIGHT, PALETTE_BEAM_LEFT, bShortNote);
    // Eighths to 32nds allow grace tools by themselves; the shorter values up to the 128th need a
    // selected beam tool as well.
    const bool bGrace = AnySelected(PALETTE_NOTE_EIGHTH, PALETTE_NOTE_32ND)
        || (bShortNote && AnySelected(PALETTE_BEAM_RIGHT, PALETTE_BEAM_LEFT));
    setEnabled(PALETTE_ACCIACCATURA, PALETTE_APPOGGIATURA, bGrace);
}

void CPaletteManager::UpdateCustomDialogs(int nToolId)
{
    struct TCustomTool
    {
        int nTool;
        CustomDialog nDialog;
        WORD* pFirst;
        WORD* pSecond;
    };
    const TCustomTool tools[] = {
        { PALETTE_CUSTOM_REST, CUSTOM_REST, &m_nCustomRestCount, nullptr },
        { PALETTE_CUSTOM_TIME_SIGNATURE, CUSTOM_TIME_SIGNATURE, &m_nCustomNumerator, &m_nCustomDenominator },
        { PALETTE_CUSTOM_RHYTHMIC_GROUP, CUSTOM_RHYTHMIC_GROUP, &m_nCustomDivisions, &m_nCustomValue },
    };
    for (const TCustomTool& tool : tools) {
        IPaletteCustomDialog* pDialog = m_customDialogs[std::size_t(tool.nDialog)];
        if (!pDialog)
            continue;
        // Only the pressed tool's dialog is read, whether the press switched the tool on or off.
        // The stored values go in as starting values, so one the dialog leaves untouched is kept.
        if (tool.nTool == nToolId) {
            WORD nFirst = *tool.pFirst;
            WORD nSecond = tool.pSecond ? *tool.pSecond : 0;
            pDialog->GetCustomValues(nFirst, nSecond);
            *tool.pFirst = nFirst;
            if (tool.pSecond)
                *tool.pSecond = nSecond;
        }
        // Runs for each existing dialog, not just the pressed tool's, so choosing another
        // exclusive tool hides the dialog of the one it replaced.
        pDialog->ShowWindow(
            (GetToolStateByte(tool.nTool) & PALETTE_TOOL_SELECTED) ? kShowWindow : kHideWindow);
    }
}

void CPaletteManager::SetCustomDialog(CustomDialog nWhich, IPaletteCustomDialog* pDialog)
{
    m_customDialogs[std::size_t(nWhich)] = pDialog;
}

int CPaletteManager::SelectTool(int nToolId)
{
    // An id outside the tools, such as the 0 of an empty snapshot, changes no selection but still
    // refreshes the cursor for the current mode.
    if (!InRange(nToolId, PALETTE_FIRST_TOOL, PALETTE_LAST_TOOL)) {
        UpdateCursor(GetSelectedTool(), false, false, 0);
        return 0;
    }
    // Other tools switch off on a second press; the accidentals stay on.
    if (nToolId == GetSelectedTool()
        && (nToolId == PALETTE_SHARP || nToolId == PALETTE_FLAT || nToolId == PALETTE_NATURAL))
        return 0;

    const BYTE before = StateOf(nToolId);
    // Read before the loop, which may clear the pressed tool's own bit. Testing afterwards would
    // take a second press for a first one, and the tool could not be switched off.
    const bool bSwitchOn = !(before & PALETTE_TOOL_SELECTED);
    if (before & PALETTE_TOOL_EXCLUSIVE) {
        for (int nOther = PALETTE_FIRST_TOOL; nOther <= PALETTE_LAST_TOOL; ++nOther) {
            BYTE& state = StateOf(nOther);
            if ((state & (PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_SELECTED))
                != (PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_SELECTED))
                continue;
            // A dot goes with the note or rest value: it stays when the value is switched off,
            // and choosing a dot keeps the value.
            const bool bKeepDot = IsDotTool(nOther) && IsValueNoteOrRest(nToolId) && !bSwitchOn;
            // Press a quarter, then a dot, and both stay selected. Pressing a half next clears the
            // quarter and the dot, because the dot is kept only when a value is switched off. The
            // dot and the double dot replace each other.
            const bool bKeepValue = IsDotTool(nToolId) && IsValueNoteOrRest(nOther);
            if (!bKeepDot && !bKeepValue)
                state &= BYTE(~PALETTE_TOOL_SELECTED);
        }
    }
    BYTE& state = StateOf(nToolId);
    state = bSwitchOn ? BYTE(state | PALETTE_TOOL_SELECTED) : BYTE(state & ~PALETTE_TOOL_SELECTED);

    // The beam tools and the grace tools are free radio groups.
    const auto radio = [this, nToolId](int nFirst, int nLast) {
        // Does nothing for a tool outside the group or one just switched off, so a second press
        // can leave the whole group unselected.
        if (!InRange(nToolId, nFirst, nLast) || (StateOf(nToolId) & PALETTE_TOOL_EXCLUSIVE)
            || !(StateOf(nToolId) & PALETTE_TOOL_SELECTED))
            return;
        for (int nId = nFirst; nId <= nLast; ++nId)
            StateOf(nId) &= BYTE(~PALETTE_TOOL_SELECTED);
        StateOf(nToolId) |= PALETTE_TOOL_SELECTED;
    };
    radio(PALETTE_BEAM_RIGHT, PALETTE_BEAM_LEFT);
    radio(PALETTE_ACCIACCATURA, PALETTE_APPOGGIATURA);
    // Has to follow the selection changes, since it derives the enabled bits from them, and
    // precede the cursor update, which tests whether a beam tool is active.
    UpdateEnabling();

    // InstanceIfCreated lets a tool be selected before the action manager exists.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
    // During a restore the replayed presses must neither overwrite the stored custom values from
    // the dialogs nor show or hide them.
    if (!(GetMode() & PALETTE_MODE_RESTORING))
        UpdateCustomDialogs(nToolId);
    UpdateCursor(GetSelectedTool(), false, false, 0);
    // Remembered also when the press switched the value off, so SelectLastDurationTool can bring
    // it back.
    if (InRange(nToolId, PALETTE_NOTE_DOUBLE_WHOLE, PALETTE_NOTE_128TH)
        || InRange(nToolId, PALETTE_REST_DOUBLE_WHOLE, PALETTE_REST_128TH))
        m_nLastDurationTool = nToolId;
    return 1;
}

bool CPaletteManager::LoadCursorById(UINT nId)
{
    // Keeps the id that was asked for even when it cannot be loaded; m_nShownCursorId holds what
    // is really displayed.
    m_nCursorResourceId = nId;
    const bool bLoaded = LoadCursor(nullptr, nId) != nullptr;
    // The picture is missing: the arrow stands in.
    m_nShownCursorId = bLoaded ? nId : UINT(IDC_ARROW);
    return bLoaded;
}

CCursor* CPaletteManager::GetCursor() const
{
    return m_nShownCursorId != 0 ? LoadCursor(nullptr, m_nShownCursorId) : nullptr;
}

// Picks one cursor by priority: text entry first, then the modes in the order of the tests, then
// the selected tool, and the arrow when nothing applies. nHandGrip matters only in hand mode,
// where it is added to the hand cursor's id.
void CPaletteManager::UpdateCursor(int nToolId, bool bTextEntry, bool bTextCursor, int nHandGrip)
{
    m_nCursorId = UINT(nToolId);
    if (bTextEntry) {
        LoadCursorById(bTextCursor ? UINT(PALETTE_CURSOR_TEXT) : UINT(IDC_ARROW));
        return;
    }
    const unsigned mode = GetMode();
    UINT nCursor = 0;
    // The hidden symbols bit is not part of the mode mask, so it can be set together with an
    // editing mode. The tests below run regardless and may replace this choice.
    if ((mode & PALETTE_MODE_HIDDEN_SYMBOLS) && nToolId == 0)
        nCursor = PALETTE_CURSOR_HIDDEN_SYMBOLS;
    // Delete mode has its own cursor only without a tool. With one, the chain goes on to the tool
    // branch, which adds 512 to the tool's id.
    if ((mode & PALETTE_MODE_DELETE) && nToolId == 0)
        nCursor = PALETTE_CURSOR_DELETE;
    else if (mode & PALETTE_MODE_ZOOM)
        nCursor = PALETTE_CURSOR_ZOOM;
    else if (mode & (PALETTE_MODE_PASTE | PALETTE_MODE_PASTE_REPLACE))
        nCursor = PALETTE_CURSOR_PASTE;
    else if (mode & (PALETTE_MODE_SELECT | PALETTE_MODE_SELECT_2))
        nCursor = PALETTE_CURSOR_SELECT;
    else if (mode & (PALETTE_MODE_VOICE | PALETTE_MODE_PROPERTIES))
        nCursor = IDC_ARROW;
    else if (mode & PALETTE_MODE_HAND)
        nCursor = PALETTE_CURSOR_HAND + UINT(nHandGrip);
    else if (mode & PALETTE_MODE_NUDGE)
        nCursor = PALETTE_CURSOR_SHAPE;
    else if (nToolId != 0) {
        UINT nId = UINT(nToolId);
        if (mode & PALETTE_MODE_DELETE)
            nId += 512;
        const unsigned stemFlipped = PALETTE_MODE_INSERT | PALETTE_MODE_STEM_FLIPPED;
        // The stem variant starts at the half note and applies only while insert mode and the
        // flipped bit are both set.
        if (InRange(nToolId, PALETTE_NOTE_HALF, PALETTE_NOTE_128TH) && (mode & stemFlipped) == stemFlipped)
            nId += 2048;
        if (InRange(nToolId, PALETTE_NOTE_EIGHTH, PALETTE_NOTE_128TH)) {
            // The offsets add up: an eighth in insert mode with a flipped stem and the right beam
            // active gets its id + 2048 + 768 = id + 2816.
            if (IsToolActive(PALETTE_BEAM_RIGHT))
                nId += 768;
            else if (IsToolActive(PALETTE_BEAM_MIDDLE))
                nId += 832;
            else if (IsToolActive(PALETTE_BEAM_LEFT))
                nId += 896;
        }
        m_nCursorId = nId;
        nCursor = nId;
    }
    LoadCursorById(nCursor != 0 ? nCursor : UINT(IDC_ARROW));
}

// --- Snapshots and history -----------------------------------------------------------------------

int CPaletteManager::PersistHistory(bool bSave, IPropertiesOwner* pOwner)
{
    if (!pOwner)
        pOwner = GetSettingsApp();
    // Without an owner or a settings application nothing is loaded or stored, and the result is
    // still 1.
    if (!pOwner)
        return 1;
    if (bSave)
        pOwner->SetHiddenBinary(PALETTE_HISTORY_PROPERTY, m_history.Serialize());
    else
        m_history.Load(*pOwner);
    return 1;
}

void CPaletteManager::PushCurrentToHistory()
{
    const TPaletteToolState state = GetToolState();
    // With no exclusive tool selected there is nothing to remember, and the history stays as it
    // is.
    if (state.nTool == 0)
        return;
    m_history.Push(state);
    m_history.Front().nMode = int(GetMode() & PALETTE_MODE_MASK);
}

void CPaletteManager::SaveModeToHistory()
{
    // Overwrites the mode of the most recent entry and leaves its tools as they are. An empty
    // history has nowhere to keep the mode.
    if (!m_history.IsEmpty())
        m_history.Front().nMode = int(GetMode() & PALETTE_MODE_MASK);
}

void CPaletteManager::RestoreModeFromHistory()
{
    if (!m_history.IsEmpty())
        SetModeFlags(PALETTE_MODE_MASK, unsigned(m_history.Front().nMode) & PALETTE_MODE_MASK);
}

void CPaletteManager::ToggleModeBit(unsigned nBit, unsigned nFallback)
{
    if (GetMode() & nBit) {
        RestoreModeFromHistory();
        // The bit is still set when the history is empty or when the kept mode contains it. With
        // an empty history, switching zoom (0x800) off with insert as the fallback ends in 0x10.
        if (GetMode() & nBit)
            SetModeFlags(PALETTE_MODE_MASK, nFallback);
    } else {
        // The old mode must be saved before it is replaced, since switching off reads it back from
        // the history front.
        SaveModeToHistory();
        SetModeFlags(PALETTE_MODE_MASK, nBit);
    }
}

// SelectTool toggles, so a tool that is already selected would go off; RestoreFromHistory clears
// the whole selection first. The value comes before the dot because switching a value on clears a
// selected dot.
void CPaletteManager::PressToolsOf(const TPaletteToolState& state)
{
    SelectTool(state.nTool);
    if (state.nBeamTool != 0)
        SelectTool(state.nBeamTool);
    // When a dot was selected without a note or rest, it is both nTool and nDotTool. The first
    // press has already selected it, and a second would switch it off.
    if (state.nDotTool != 0 && !AnySelected(PALETTE_DOT, PALETTE_DOUBLE_DOT))
        SelectTool(state.nDotTool);
}

void CPaletteManager::ApplyToolState(const TPaletteToolState& state)
{
    PressToolsOf(state);
    SetModeFlags(PALETTE_MODE_MASK, unsigned(state.nMode) & PALETTE_MODE_MASK);
}

void CPaletteManager::RestoreFromHistory()
{
    // The mode is set before the presses because each of them chooses a cursor from the mode in
    // force.
    if (!m_history.IsEmpty())
        SetModeFlags(PALETTE_MODE_MASK, unsigned(m_history.Front().nMode) & PALETTE_MODE_MASK);
    // The restoring bit lies outside the mode mask, so mode changes made through that mask leave
    // it alone; each way out of this function has to clear it.
    SetMode(GetMode() | PALETTE_MODE_RESTORING);
    // Clears the beam and grace tools too, so the presses below start from nothing selected. With
    // an empty history the selection simply stays cleared.
    ClearToolSelection(true);
    if (m_history.IsEmpty()) {
        SetMode(GetMode() & ~PALETTE_MODE_RESTORING);
        return;
    }
    // A copy, so the snapshot does not depend on the history while its tools are pressed.
    const TPaletteToolState front = m_history.Front();
    PressToolsOf(front);
    SetMode(((GetMode() & ~PALETTE_MODE_MASK) | (unsigned(front.nMode) & PALETTE_MODE_MASK))
        & ~PALETTE_MODE_RESTORING);
}

bool CPaletteManager::CheckShiftRelease()
{
    // The sign bit of the key state means the key is down, so a value of 0 or more means Shift has
    // been released.
    if ((GetMode() & PALETTE_MODE_SHIFT_NUDGE) && KeyState(VK_SHIFT) >= 0) {
        RestoreFromHistory();
        // Cleared after the restore because the nudge bit belongs to the mode mask, and the
        // restored mode could bring it back.
        SetMode(GetMode() & ~PALETTE_MODE_SHIFT_NUDGE);
    }
    // The lowest bit of the Caps Lock state is its toggle, so this tells whether the lock is on,
    // not whether the key is held.
    return (GetMode() & PALETTE_MODE_SHIFT_NUDGE) || (KeyState(VK_CAPITAL) & 1);
}

short CPaletteManager::QueryKeyState(int nVirtKey)
{
    return KeyState(nVirtKey);
}

void CPaletteManager::SetKeyStateFunction(KeyStateFunction function)
{
    KeyStateOverride() = std::move(function);
}

} // namespace qm
