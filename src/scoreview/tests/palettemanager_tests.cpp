/*
 * Presses tools, sets modes and moves history entries on a palette manager, then checks the state
 * bytes, selection, cursor ids and stored bytes that follow. The fixture gives every test a fresh
 * manager over cleared mode bits and a simulated keyboard, and puts the shared mode bits back
 * afterwards. Most checks press tools through SelectTool and read the result from GetToolStateByte
 * or GetToolState. The custom tools talk to fake dialogs, and the history travels through a
 * properties owner into a second manager.
 */
#include "scoreview/palettemanager.h"

#include "framework/winapi/keycodes.h"
#include "framework/windows/cursor.h"
#include "layout/palettemode.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qm {
namespace {

// The manager belongs to one test, but the mode bits and the key-state function live outside it,
// so SetUp and TearDown have to handle them apart from it.
class PaletteManagerTest : public ::testing::Test
{
protected:
    // The mode bits are cleared before the manager is made, so a mode found afterwards was set by
    // the manager itself.
    void SetUp() override
    {
        m_nSavedMode = GetPaletteModeBits();
        SetPaletteModeBits(0);
        m_pManager = std::make_unique<CPaletteManager>();
        // The function reads the two members at every call, so a test changes the keyboard by
        // assigning them, also after the manager was made.
        CPaletteManager::SetKeyStateFunction([this](int nKey) -> short {
            // The values follow the GetKeyState convention: the high bit means the key is held
            // down, the low bit that a toggle key is switched on.
            if (nKey == VK_SHIFT)
                return m_bShift ? short(0x8000) : short(0);
            if (nKey == VK_CAPITAL)
                return m_bCapsLock ? short(1) : short(0);
            return 0;
        });
    }
    // The key function holds a pointer to this fixture and is static to the class, so it must be
    // removed before the fixture ends.
    void TearDown() override
    {
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
    }
    // The order counts, as a press can drop tools pressed earlier. The results of SelectTool are
    // ignored here.
    void Press(std::initializer_list<int> tools)
    {
        for (int nTool : tools)
            m_pManager->SelectTool(nTool);
    }
    // Looks at the selected bit alone. A tool can be selected and disabled at once, as a beam tool
    // is after a change to the quarter note.
    bool Selected(int nTool) const
    {
        return (m_pManager->GetToolStateByte(nTool) & PALETTE_TOOL_SELECTED) != 0;
    }
    bool Enabled(int nTool) const
    {
        return (m_pManager->GetToolStateByte(nTool) & PALETTE_TOOL_ENABLED) != 0;
    }
    // An owner whose hidden map holds the history setting at its default.
    static void DefineHistory(IPropertiesOwner& owner)
    {
        owner.CreateHiddenProperties(false);
        DefinePaletteHistoryProperty(owner);
    }

    // Held by pointer so that the tables below can start each case with a new manager. The key
    // function stays in place through the exchange.
    std::unique_ptr<CPaletteManager> m_pManager;
    bool m_bShift = false;
    bool m_bCapsLock = false;
    unsigned m_nSavedMode = 0;
};

// SetUp left the mode bits at 0, so the insert mode comes from the constructor. The last duration
// tool is the quarter note although no tool is selected yet.
TEST_F(PaletteManagerTest, StartsInInsertModeWithoutToolAndWithBeamAndGraceToolsDisabled)
{
    EXPECT_EQ(m_pManager->GetSelectedTool(), 0);
    EXPECT_EQ(m_pManager->GetMode(), unsigned(PALETTE_MODE_INSERT));
    EXPECT_EQ(m_pManager->GetLastDurationTool(), PALETTE_NOTE_QUARTER);
    EXPECT_TRUE(m_pManager->GetHistory().IsEmpty());
    // A byte of 0 says more than disabled: the exclusive bit is missing too, so these tools do not
    // belong to the set in which a new value drops the old one.
    for (int nTool : { 16410, 16411, 16412, 16413, 16574, 16575 })
        EXPECT_EQ(m_pManager->GetToolStateByte(nTool), 0) << nTool;
    // Parenthesis and 16570 are enabled without the exclusive bit, while 16400 and 16577 have
    // both.
    EXPECT_EQ(m_pManager->GetToolStateByte(PALETTE_PARENTHESIS), PALETTE_TOOL_ENABLED);
    EXPECT_EQ(m_pManager->GetToolStateByte(16570), PALETTE_TOOL_ENABLED);
    EXPECT_EQ(m_pManager->GetToolStateByte(16400), PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_ENABLED);
    EXPECT_EQ(m_pManager->GetToolStateByte(16577), PALETTE_TOOL_EXCLUSIVE | PALETTE_TOOL_ENABLED);
    EXPECT_EQ(m_pManager->GetCursorResourceId(), UINT(IDC_ARROW));
}

// Tool presses and the selection they leave behind.
TEST_F(PaletteManagerTest, PressesFollowTheExclusiveDotAndRadioRules)
{
    const struct
    {
        const char* name;
        // Pressed from left to right on a new manager. 16403 then 16432 keeps both, but a further
        // 16404 drops the value and its dot together.
        std::initializer_list<int> presses;
        std::initializer_list<int> selected;
        // Listed separately because a tool that wrongly stayed selected would pass unseen if only
        // the expected ones were checked.
        std::initializer_list<int> notSelected;
    } cases[] = {
        { "a new value drops the old", { 16403, 16404 }, { 16404 }, { 16403 } },
        { "a dot joins the value", { 16403, 16432 }, { 16403, 16432 }, {} },
        { "switching the value off keeps the dot", { 16403, 16432, 16403 }, { 16432 }, { 16403 } },
        { "a new value drops the dot", { 16403, 16432, 16404 }, { 16404 }, { 16403, 16432 } },
        { "a dot joins a rest", { 16425, 16433 }, { 16425, 16433 }, {} },
        { "sharp stays on a second press", { 16416, 16416 }, { 16416 }, {} },
        { "flat stays on a second press", { 16418, 16418 }, { 16418 }, {} },
        { "double sharp switches off", { 16417, 16417 }, {}, { 16417 } },
        { "an accidental replaces the note", { 16403, 16416 }, { 16416 }, { 16403 } },
        { "beams are a radio group beside the note", { 16404, 16410, 16412 }, { 16404, 16412 },
            { 16410, 16411 } },
        { "grace tools are a radio group", { 16404, 16574, 16575 }, { 16404, 16575 }, { 16574 } },
        { "parenthesis is free", { 16403, 16421 }, { 16403, 16421 }, {} },
    };
    for (const auto& c : cases) {
        m_pManager = std::make_unique<CPaletteManager>();
        for (int nTool : c.presses)
            m_pManager->SelectTool(nTool);
        for (int nTool : c.selected)
            EXPECT_TRUE(Selected(nTool)) << c.name << ": " << nTool;
        for (int nTool : c.notSelected)
            EXPECT_FALSE(Selected(nTool)) << c.name << ": " << nTool;
    }
    // The selection reads the tool, the beam, dot and grace tools and the editing mode.
    m_pManager = std::make_unique<CPaletteManager>();
    for (int nTool : { 16404, 16412, 16575 })
        m_pManager->SelectTool(nTool);
    // No dot tool was pressed, and the member for it is left at its default, so the comparison
    // also proves that the selection reports none.
    TPaletteToolState expected;
    expected.nMode = PALETTE_MODE_INSERT;
    expected.nTool = 16404;
    expected.nBeamTool = 16412;
    expected.nGraceTool = 16575;
    EXPECT_TRUE(m_pManager->GetSelection() == expected);
    m_pManager = std::make_unique<CPaletteManager>();
    // The result is not the selected state: the second press of sharp gives 0, although the table
    // above shows that sharp stays selected.
    EXPECT_EQ(m_pManager->SelectTool(PALETTE_SHARP), 1);
    EXPECT_EQ(m_pManager->SelectTool(PALETTE_SHARP), 0);
    EXPECT_EQ(m_pManager->SelectTool(PALETTE_NATURAL), 1);
}

// Enabling follows from the note value, and for one value from the beam tool too. The selected
// bits are left alone, so the presses below build on each other.
TEST_F(PaletteManagerTest, ShortNotesEnableBeamsAndGraceTools)
{
    Press({ PALETTE_NOTE_EIGHTH });
    for (int nTool : { 16410, 16411, 16412, 16574, 16575 })
        EXPECT_TRUE(Enabled(nTool)) << nTool;
    Press({ PALETTE_BEAM_RIGHT, PALETTE_NOTE_QUARTER });
    for (int nTool : { 16410, 16411, 16412, 16574, 16575 })
        EXPECT_FALSE(Enabled(nTool)) << nTool;
    EXPECT_TRUE(Selected(PALETTE_BEAM_RIGHT)) << "enabling never changes the selection";
    // Being selected is not enough to be active: the quarter note has disabled the beam tool,
    // though its selected bit is still set.
    EXPECT_FALSE(m_pManager->IsToolActive(PALETTE_BEAM_RIGHT));

    // 1/64 enables the grace tools only with a beam tool; 1/16 always.
    Press({ 16407 });
    // The right beam tool is still selected from the step before, which is what lets 16407 enable
    // the grace tools here.
    EXPECT_TRUE(Enabled(PALETTE_ACCIACCATURA));
    // This second press switches the beam tool off. The next two presses switch 16407 off and on
    // again, so that enabling is worked out anew without a beam tool.
    m_pManager->SelectTool(PALETTE_BEAM_RIGHT);
    m_pManager->SelectTool(16407);
    m_pManager->SelectTool(16407);
    EXPECT_FALSE(Selected(PALETTE_BEAM_RIGHT));
    EXPECT_FALSE(Enabled(PALETTE_ACCIACCATURA));
    Press({ 16405 });
    EXPECT_TRUE(Enabled(PALETTE_ACCIACCATURA));
    EXPECT_FALSE(Enabled(PALETTE_GRACE_NOTE)) << "the grace note tool is never enabled";
}

// Besides the tool state the test compares every tool's byte, as a changed enabled bit would not
// show in the selected tools.
TEST_F(PaletteManagerTest, IdsOutsideTheToolsChangeNothing)
{
    Press({ PALETTE_NOTE_EIGHTH });
    const TPaletteToolState before = m_pManager->GetToolState();
    std::vector<BYTE> bytes;
    for (int nTool = PALETTE_FIRST_TOOL; nTool <= PALETTE_LAST_TOOL; ++nTool)
        bytes.push_back(m_pManager->GetToolStateByte(nTool));
    // 16399 and 16578 are the direct neighbours of 16400 and 16577, which the first test reads as
    // tools, so an error of one at either end would show.
    for (int nId : { 16578, 0, 16399, -1 }) {
        EXPECT_EQ(m_pManager->SelectTool(nId), 0) << nId;
        EXPECT_EQ(m_pManager->GetToolState(), before) << nId;
        for (int nTool = PALETTE_FIRST_TOOL; nTool <= PALETTE_LAST_TOOL; ++nTool)
            EXPECT_EQ(m_pManager->GetToolStateByte(nTool), bytes[std::size_t(nTool - PALETTE_FIRST_TOOL)]);
    }
    EXPECT_EQ(m_pManager->GetLastDurationTool(), PALETTE_NOTE_EIGHTH);
    // The second press switches the rest off again. It is still remembered, and
    // SelectLastDurationTool can bring it back.
    Press({ 16425, 16425 });
    EXPECT_EQ(m_pManager->GetLastDurationTool(), 16425) << "a press that switches off counts too";
    m_pManager->SelectLastDurationTool();
    EXPECT_TRUE(Selected(16425));
}

TEST_F(PaletteManagerTest, CursorFollowsModeAndTool)
{
    const struct
    {
        // Delete mode wins over hidden symbols: both together give 20602, as delete does alone.
        // Zoom and properties keep their own cursors even with a note tool pressed.
        unsigned mode;
        std::initializer_list<int> presses;
        int nHandGrip;
        // In insert mode a flipped stem adds 2048 to the tool's id, and the beam tools 16410,
        // 16411 and 16412 add 768, 832 and 896. So 16405 with a flipped stem and 16412 gives 16405
        // + 2048 + 896 = 19349. 16401 stays 16401 with either stem, and delete mode adds 512 to
        // the tool's id.
        UINT expected;
    } cases[] = {
        { PALETTE_MODE_DELETE, {}, 0, 20602 },
        { PALETTE_MODE_DELETE, { 16403 }, 0, 16403 + 512 },
        { PALETTE_MODE_HIDDEN_SYMBOLS | PALETTE_MODE_INSERT, {}, 0, 20607 },
        { PALETTE_MODE_HIDDEN_SYMBOLS | PALETTE_MODE_DELETE, {}, 0, 20602 },
        { PALETTE_MODE_ZOOM, { 16403 }, 0, 20603 },
        { PALETTE_MODE_PASTE_REPLACE, {}, 0, 165 },
        { PALETTE_MODE_SELECT, {}, 0, 19353 },
        { PALETTE_MODE_PROPERTIES, { 16403 }, 0, UINT(IDC_ARROW) },
        { PALETTE_MODE_HAND, {}, 1, 343 },
        { PALETTE_MODE_NUDGE, {}, 0, 212 },
        { PALETTE_MODE_INSERT, {}, 0, UINT(IDC_ARROW) },
        { PALETTE_MODE_INSERT, { 16402 }, 0, 16402 },
        { PALETTE_MODE_INSERT | PALETTE_MODE_STEM_FLIPPED, { 16402 }, 0, 16402 + 2048 },
        { PALETTE_MODE_INSERT | PALETTE_MODE_STEM_FLIPPED, { 16401 }, 0, 16401 },
        { PALETTE_MODE_INSERT, { 16404, 16410 }, 0, 16404 + 768 },
        { PALETTE_MODE_INSERT, { 16404, 16411 }, 0, 16404 + 832 },
        { PALETTE_MODE_INSERT | PALETTE_MODE_STEM_FLIPPED, { 16405, 16412 }, 0, 16405 + 2048 + 896 },
    };
    for (const auto& c : cases) {
        m_pManager = std::make_unique<CPaletteManager>();
        for (int nTool : c.presses)
            m_pManager->SelectTool(nTool);
        // The full mask replaces every mode bit, so the insert mode of the new manager does not
        // mix into the case.
        m_pManager->SetModeFlags(0xFFFFFFFF, c.mode);
        m_pManager->RefreshCursor(false, false, c.nHandGrip);
        EXPECT_EQ(m_pManager->GetCursorResourceId(), c.expected) << std::hex << c.mode;
        EXPECT_NE(m_pManager->GetCursor(), nullptr) << "a missing picture gives the arrow";
    }
    // The manager of the last table row is used on, with its tool and mode. The first two
    // arguments override both: true and true give the text cursor, true and false the arrow.
    m_pManager->RefreshCursor(true, true, 0);
    EXPECT_EQ(m_pManager->GetCursorResourceId(), UINT(PALETTE_CURSOR_TEXT));
    m_pManager->RefreshCursor(true, false, 0);
    EXPECT_EQ(m_pManager->GetCursorResourceId(), UINT(IDC_ARROW));
}

// The manager keeps its cursor's id, not the cursor: after the cache ended with an application it
// shows the same picture, made anew in the cache.
TEST_F(PaletteManagerTest, TheCursorOutlivesTheCursorCache)
{
    m_pManager->SelectTool(16402);
    m_pManager->SetModeFlags(0xFFFFFFFF, PALETTE_MODE_INSERT);
    m_pManager->RefreshCursor(false, false, 0);
    ASSERT_EQ(m_pManager->GetShownCursorId(), 16402u);
    CCursor* pBefore = m_pManager->GetCursor();
    ASSERT_NE(pBefore, nullptr);
    // The picture and the hot spot are taken as values before the cache is cleared, and pBefore is
    // not used after that.
    const QImage before = pBefore->GetQCursor().pixmap().toImage();
    const QPoint hotSpot = pBefore->GetQCursor().hotSpot();
    ASSERT_FALSE(before.isNull()) << "the note tool's cursor has a picture";
    ClearCursorCache();
    EXPECT_EQ(FindCachedCursor(16402), nullptr);
    CCursor* pAfter = m_pManager->GetCursor();
    ASSERT_NE(pAfter, nullptr);
    // Asking the manager for its cursor has put a new one into the cache under the same id.
    EXPECT_EQ(FindCachedCursor(16402), pAfter);
    EXPECT_EQ(pAfter->GetQCursor().pixmap().toImage(), before);
    EXPECT_EQ(pAfter->GetQCursor().hotSpot(), hotSpot);
}

// Offers whatever pair the test assigns and keeps the last show command, so the manager's dealings
// with a dialog can be checked without a window.
class FakeCustomDialog : public IPaletteCustomDialog
{
public:
    void GetCustomValues(WORD& nFirst, WORD& nSecond) const override
    {
        nFirst = m_nFirst;
        nSecond = m_nSecond;
    }
    void ShowWindow(int nCmdShow) override { m_nShow = nCmdShow; }
    WORD m_nFirst = 0;
    WORD m_nSecond = 0;
    // Starts at -1 so that a hide command, which is 0, can be told from no command at all.
    int m_nShow = -1;
};

TEST_F(PaletteManagerTest, CustomToolsTakeTheirDialogValuesAndShowTheirDialog)
{
    FakeCustomDialog rest, time, group;
    rest.m_nFirst = 7;
    time.m_nFirst = 5;
    time.m_nSecond = 8;
    m_pManager->SetCustomDialog(CPaletteManager::CUSTOM_REST, &rest);
    m_pManager->SetCustomDialog(CPaletteManager::CUSTOM_TIME_SIGNATURE, &time);
    m_pManager->SetCustomDialog(CPaletteManager::CUSTOM_RHYTHMIC_GROUP, &group);
    EXPECT_EQ(m_pManager->GetCustomRestCount(), 2);

    m_pManager->SelectTool(PALETTE_CUSTOM_REST);
    EXPECT_EQ(m_pManager->GetCustomRestCount(), 7);
    // 5 is SW_SHOW and 0 is SW_HIDE: a press shows the dialog of its tool and hides the others.
    EXPECT_EQ(rest.m_nShow, 5);
    EXPECT_EQ(time.m_nShow, 0);
    EXPECT_EQ(m_pManager->GetCustomNumerator(), 4) << "only the pressed tool's values are taken";

    m_pManager->SelectTool(PALETTE_CUSTOM_TIME_SIGNATURE);
    EXPECT_EQ(rest.m_nShow, 0);
    EXPECT_EQ(time.m_nShow, 5);
    EXPECT_EQ(m_pManager->GetCustomNumerator(), 5);
    EXPECT_EQ(m_pManager->GetCustomDenominator(), 8);
    // The second press switches the tool off, and its dialog is hidden with it.
    m_pManager->SelectTool(PALETTE_CUSTOM_TIME_SIGNATURE);
    EXPECT_EQ(time.m_nShow, 0);

    // A restore presses tools without touching the dialogs.
    rest.m_nFirst = 9;
    m_pManager->SetModeFlags(PALETTE_MODE_RESTORING, PALETTE_MODE_RESTORING);
    m_pManager->SelectTool(PALETTE_CUSTOM_REST);
    // The dialog offers 9 by now, but the count of 7 taken at the earlier press stays. The 0 below
    // is left from when the time signature was pressed.
    EXPECT_EQ(m_pManager->GetCustomRestCount(), 7);
    EXPECT_EQ(rest.m_nShow, 0);
}

// Seven pushes go into room for six, so 16401 falls out at the back. An entry is recognised by its
// tool alone: 16404 with a beam and a dot replaces the plain 16404 and moves to the front, and the
// count stays at 6.
TEST_F(PaletteManagerTest, HistoryKeepsOneEntryPerToolAndAtMostSix)
{
    CPaletteHistory history(6);
    for (int nTool = 16401; nTool <= 16407; ++nTool)
        history.Push({ 0, nTool, 0, 0, 0 });
    ASSERT_EQ(history.GetCount(), 6u);
    EXPECT_EQ(history.GetEntries().front().nTool, 16407);
    EXPECT_EQ(history.GetEntries().back().nTool, 16402) << "the oldest went";
    history.Push({ 0, 16404, 16410, 16432, 0 });
    ASSERT_EQ(history.GetCount(), 6u);
    EXPECT_EQ(history.GetEntries().front(), (TPaletteToolState { 0, 16404, 16410, 16432, 0 }));
    int nCount = 0;
    for (const TPaletteToolState& entry : history.GetEntries())
        nCount += entry.nTool == 16404;
    EXPECT_EQ(nCount, 1);

    // Without a selected tool nothing is pushed.
    m_pManager->PushCurrentToHistory();
    EXPECT_TRUE(m_pManager->GetHistory().IsEmpty());
    Press({ 16404, 16410 });
    // The entry takes the mode along with the tools, so the delete bit, 0x40, appears as its first
    // number.
    m_pManager->SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_DELETE);
    m_pManager->PushCurrentToHistory();
    EXPECT_EQ(m_pManager->GetHistory().Front(), (TPaletteToolState { 0x40, 16404, 16410, 0, 0 }));
}

TEST_F(PaletteManagerTest, HistorySavesAndLoadsThroughTheHiddenSetting)
{
    IPropertiesOwner owner;
    DefineHistory(owner);
    // Six entries of eight bytes, which is four 16-bit tool ids for each entry.
    ASSERT_EQ(owner.GetHiddenBinary(PALETTE_HISTORY_PROPERTY).size(), 48);

    // The first argument picks the direction: false loads from the owner, true saves into it.
    m_pManager->PersistHistory(false, &owner);
    ASSERT_EQ(m_pManager->GetHistory().GetCount(), 6u);
    EXPECT_EQ(m_pManager->GetHistory().GetEntries().front().nTool, 16528);
    EXPECT_EQ(m_pManager->GetHistory().GetEntries().back().nTool, 16505);

    // The first restore selects the metronome mark and sets no mode bit of the mask.
    m_pManager->RestoreFromHistory();
    EXPECT_EQ(m_pManager->GetSelectedTool(), 16528);
    EXPECT_EQ(m_pManager->GetMode() & PALETTE_MODE_MASK, 0u);
    EXPECT_EQ(m_pManager->GetMode() & PALETTE_MODE_RESTORING, 0u);

    m_pManager->GetHistory().Push({ 0x40, 16404, 16410, 16432, 16574 });
    // The ids are written low byte first: 16404 is 0x4014 and becomes 14 40. The order is tool,
    // beam, dot, grace. The mode is not written, so the entry saved with 0x40 comes back with 0
    // below.
    EXPECT_EQ(SerializeToolState({ 0x40, 16404, 16410, 16432, 16574 }),
        QByteArray("\x14\x40\x1a\x40\x30\x40\xbe\x40", 8));
    m_pManager->PersistHistory(true, &owner);
    CPaletteManager other;
    other.PersistHistory(false, &owner);
    ASSERT_EQ(other.GetHistory().GetCount(), 6u);
    EXPECT_EQ(other.GetHistory().GetEntries().front(), (TPaletteToolState { 0, 16404, 16410, 16432, 16574 }));
    EXPECT_EQ(other.GetHistory().GetEntries()[1].nTool, 16528);

    // A stored value of another length loads as an empty history.
    owner.SetHiddenBinary(PALETTE_HISTORY_PROPERTY, QByteArray(12, '\x01'));
    // The second manager still holds six entries here, so an empty history proves that a bad value
    // replaces the old entries instead of leaving them.
    other.PersistHistory(false, &owner);
    EXPECT_TRUE(other.GetHistory().IsEmpty());
}

TEST_F(PaletteManagerTest, RestoresPressExactlyTheSnapshotsTools)
{
    m_pManager->GetHistory().Push({ int(PALETTE_MODE_DELETE), 16404, 16410, 16432, 0 });
    // This tool is not in the entry, so the restore has to drop it and not just add the entry's
    // tools.
    Press({ 16520 });
    m_pManager->SetModeFlags(0xFFFFFFFF, PALETTE_MODE_INSERT | PALETTE_MODE_HIDDEN_SYMBOLS);
    m_pManager->RestoreFromHistory();
    for (int nTool : { 16404, 16410, 16432 })
        EXPECT_TRUE(Selected(nTool)) << nTool;
    EXPECT_FALSE(Selected(16520));
    EXPECT_TRUE(Enabled(PALETTE_BEAM_MIDDLE));
    // Only the bits of PALETTE_MODE_MASK come from the entry: delete replaces insert, while the
    // hidden symbols bit lies outside the mask and survives.
    EXPECT_EQ(m_pManager->GetMode(), unsigned(PALETTE_MODE_DELETE | PALETTE_MODE_HIDDEN_SYMBOLS));

    // Toggled modes come back from the front entry.
    m_pManager->SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_INSERT);
    // Writes the insert mode into the front entry in place of its delete mode, so the later
    // restore goes from zoom to insert.
    m_pManager->SaveModeToHistory();
    m_pManager->SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_ZOOM);
    m_pManager->RestoreModeFromHistory();
    EXPECT_EQ(m_pManager->GetMode(), unsigned(PALETTE_MODE_INSERT | PALETTE_MODE_HIDDEN_SYMBOLS));

    // The saved state comes back on top of a cleared selection.
    m_pManager->SaveState();
    m_pManager->ClearToolSelection(true);
    m_pManager->SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_NUDGE);
    m_pManager->RestoreSavedState();
    EXPECT_EQ(m_pManager->GetToolState(), m_pManager->GetSavedState());

    // From an empty history every tool is cleared and the mode bits stay.
    CPaletteManager empty;
    empty.SelectTool(16403);
    empty.SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_SELECT);
    empty.RestoreFromHistory();
    EXPECT_EQ(empty.GetSelectedTool(), 0);
    // The hidden symbols bit is left out of the comparison because the masked call above does not
    // set or clear it.
    EXPECT_EQ(empty.GetMode() & ~PALETTE_MODE_HIDDEN_SYMBOLS, unsigned(PALETTE_MODE_SELECT));
}

TEST_F(PaletteManagerTest, ShiftNudgeEndsWhenShiftIsReleased)
{
    Press({ PALETTE_NOTE_EIGHTH });
    // This push makes the eighth note with insert mode the front entry, and that is what the
    // release of Shift brings back.
    m_pManager->PushCurrentToHistory();
    // Shift down in the view.
    m_pManager->ClearToolSelection(true);
    m_pManager->SetModeFlags(PALETTE_MODE_MASK, PALETTE_MODE_SHIFT_NUDGE | PALETTE_MODE_NUDGE);
    m_bShift = true;
    EXPECT_TRUE(m_pManager->CheckShiftRelease());
    EXPECT_EQ(m_pManager->GetSelectedTool(), 0) << "nothing changes while Shift is held";
    EXPECT_EQ(
        m_pManager->GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_SHIFT_NUDGE | PALETTE_MODE_NUDGE));

    m_bShift = false;
    // The first call that finds Shift up ends the nudge: it answers false and restores the tool
    // and the mode in the same step.
    EXPECT_FALSE(m_pManager->CheckShiftRelease());
    EXPECT_EQ(m_pManager->GetSelectedTool(), PALETTE_NOTE_EIGHTH);
    EXPECT_EQ(m_pManager->GetMode() & PALETTE_MODE_MASK, unsigned(PALETTE_MODE_INSERT));

    // With Caps Lock on the answer is true although Shift is up. The nudge has already ended, so
    // the tool stays as it is.
    m_bCapsLock = true;
    EXPECT_TRUE(m_pManager->CheckShiftRelease());
    EXPECT_EQ(m_pManager->GetSelectedTool(), PALETTE_NOTE_EIGHTH);
}

} // namespace
} // namespace qm
