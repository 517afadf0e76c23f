// The score view's command table: every id the view answers, registered once in a fixed order,
// with the editing modes, the palette tools, the voices, the palette windows and the graphical
// controllers. Commands whose operations are not built yet keep their place in the table: a
// working handler of the document, a frame or the application still serves them, and without one
// the view's handler does nothing and disables the command.
#include "scoreview/quavermont4view.h"

#include "dialogs/associatedlg.h"
#include "dialogs/drumsetdlg.h"
#include "dialogs/emfprevnextdialog.h"
#include "dialogs/emfsystemdlg.h"
#include "dialogs/relinkdlg.h"
#include "dialogs/zavspacingdlg.h"
#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/gdi/colorref.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/winapi/keycodes.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"
#include "imageeditor/imageinfodlg.h"
#include "layout/scorepainter.h"
#include "resources/resourcestrings.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "scoreview/emfframe.h"
#include "scoreview/emfsplitter.h"
#include "scoreview/palettemanager.h"
#include "scoreview/paletteselectordlg.h"
#include "scoreview/scorecontext.h"
#include "scoreview/texteditor.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace qm {

namespace {

using View = CQuavermont4View;
using ViewCommand = std::function<void(View&)>;
using ViewUpdate = std::function<void(View&, CCmdUI*)>;

constexpr unsigned kViewModeMask = PALETTE_MODE_MASK;
constexpr int kViewLyricTool = kToolLyric;
constexpr int kViewProgramChangeTool = kToolProgramChange;
constexpr int kViewClusterTool = kToolCluster;
constexpr int kViewMultipleTieTool = kToolMultipleTie;
// A document property; while it is 1, ToolUpdate greys out the lyric tool.
constexpr DWORD kLyricAppearanceProperty = 8247;
// Only the two lowest bits hold the colouring choice here; SetVoiceColouring keeps the other bits
// of the setting as they are.
constexpr DWORD kVoiceColouringSetting = kScoreViewVoiceColouringSetting;
// True as long as the hint about hidden symbols is still to be shown; ticking the box in the hint
// sets it to false.
constexpr DWORD kHiddenSymbolsHintSetting = 1061;
constexpr UINT kDeleteEntirePartCaption = 50072;
constexpr UINT kDeleteEntirePartQuestion = 50073;
constexpr DWORD kHistoryBarSetting = 8347;
// True while HistoryBarToggle still explains itself before acting. It is separate from the setting
// above, which holds whether the bar is on.
constexpr DWORD kHistoryHintSetting = 8348;
// The "Set Voice" menu: voices 1 to 4.
constexpr UINT kVoiceMenu = 64754;
// The number of menu entries that get a colour swatch. SetVoice answers ids up to kCmdVoice5, so
// this is not the number of voice commands.
constexpr int kMenuVoices = 4;

// The letter shortcuts that bring the Note Editor page to the front after their command.
constexpr int kNoteEditorShortcuts[] = { kCmdBeamKey, kCmdBeamNotes, kCmdInsertKey, kCmdDotKey,
    kCmdSpecialChangeHalfBeamDirectionTF, kCmdDeleteArticulations, kCmdVerticalSplit, kToolBarline,
    kCmdSpecialSwapStemsTL, kCmdSelect, kCmdStemDirection, kCmdUnifySignatures, kCmdMultipleTieKey,
    kCmdDeleteKey, kCmdVerticalAlignment, kCmdClusterKey };

CPaletteManager& Palette()
{
    return CPaletteManager::GetInstance();
}

// Null when there is no application object, so callers test the result before they use it.
CMainFrame* MainFrame()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp ? pApp->GetMainFrame() : nullptr;
}

IPropertiesOwner* Settings()
{
    return GetSettingsApp();
}

// Returns the whole setting, not just the choice: callers mask it with 3. Without a settings owner
// it is 0, the same as the choice of command 115.
DWORD VoiceColouring()
{
    const IPropertiesOwner* pSettings = Settings();
    return pSettings ? pSettings->GetHiddenDword(kVoiceColouringSetting) : 0;
}

// Switches the editing modes as a group through one mask. Commands that flip a single bit, such as
// the hidden symbols, go through SetMode with an exclusive or instead.
void SetModeFlags(unsigned nBits)
{
    Palette().SetModeFlags(kViewModeMask, nBits);
}

void Refresh(View& view)
{
    view.RefreshToolState(false);
}

void UpdateViews(View& view)
{
    // The null sender excludes no view, so the view that ran the command is updated along with the
    // others.
    if (CDocument* pDoc = view.GetDocument())
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void ShowNoteEditorPage()
{
    if (CMainFrame* pMain = MainFrame(); pMain && pMain->GetTabBar())
        pMain->GetTabBar()->SelectPage(kBlueTabNoteEditor);
}

void ShowVoice(View& view)
{
    view.ShowVoice();
}

// --- Editing modes ---------------------------------------------------------------------------------

void InsertMode(View& view)
{
    SetModeFlags(PALETTE_MODE_INSERT);
    Refresh(view);
    UpdateViews(view);
}

void DeleteMode(View& view)
{
    SetModeFlags(PALETTE_MODE_DELETE);
    Refresh(view);
    UpdateViews(view);
}

void ModeToggle(View& view, unsigned nBit)
{
    Palette().ToggleModeBit(nBit, PALETTE_MODE_INSERT);
    Refresh(view);
    UpdateViews(view);
}

void SetModeCommand(View& view, unsigned nBits)
{
    SetModeFlags(nBits);
    Refresh(view);
    UpdateViews(view);
}

// The key works in steps. Outside Delete mode it only enters that mode. Inside it, a press with a
// tool selected stores the tool in the history and clears the selection, and the next press, with
// no tool selected, takes the selection back from the history.
void DeleteKey(View& view)
{
    CPaletteManager& palette = Palette();
    if (!(palette.GetMode() & PALETTE_MODE_DELETE)) {
        DeleteMode(view);
        return;
    }
    if (palette.GetSelectedTool() != 0) {
        // The push must come before the clearing, since it stores the current selection and
        // nothing would be left to store afterwards.
        palette.PushCurrentToHistory();
        palette.ClearToolSelection(true);
    } else {
        palette.RestoreFromHistory();
    }
    Refresh(view);
    UpdateViews(view);
}

void EscapeKey(View& view)
{
    view.EnterPropertiesMode();
}

void Relayout(View& view)
{
    // The view is repainted even without a score; only the new layout depends on having one.
    if (CScore* pScore = view.GetScore())
        pScore->Reformat(nullptr);
    view.InvalidateView();
}

void HiddenSymbolsToggle(View& view)
{
    CPaletteManager& palette = Palette();
    // The bit is turned over before the test below, so the hint appears when the mode has just
    // been switched on and not when it is switched off.
    palette.SetMode(palette.GetMode() ^ PALETTE_MODE_HIDDEN_SYMBOLS);
    IPropertiesOwner* pSettings = Settings();
    if ((palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS) && pSettings
        && pSettings->GetDialogBool(kHiddenSymbolsHintSetting)) {
        CCheckedMessageBox box(&view);
        box.DoMessageBoxIds(0xE000, 132, 30, MB_ICONINFORMATION, 0);
        if (box.m_nCheck)
            pSettings->SetDialogBool(kHiddenSymbolsHintSetting, false);
    }
    Refresh(view);
    // The layout follows the mode change, so it is computed with the new state of the hidden
    // symbols.
    Relayout(view);
    UpdateViews(view);
}

// Where the voice menu opens: below the main window's voice button, else at the pointer.
QPoint VoiceMenuPosition()
{
    if (CMainFrame* pMain = MainFrame()) {
        // An empty rectangle counts as no button on show, and the menu then opens at the pointer,
        // as it does without a main window.
        const CRect button = pMain->GetVoiceColorButtonRect();
        if (!button.IsRectEmpty())
            return QPoint(button.left, button.bottom);
    }
    return QCursor::pos();
}

// The voice mode, then the "Set Voice" menu with each voice's colour beside it.
void VoiceMode(View& view)
{
    // The mode is set only when it is not on yet. Pressing the button again therefore leaves the
    // mode alone and just opens the menu once more.
    if (!(Palette().GetMode() & PALETTE_MODE_VOICE)) {
        SetModeFlags(PALETTE_MODE_VOICE);
        Refresh(view);
    }
    // TrackPopupMenu below does not return until the menu closes. The actions and the idle work
    // are brought up to date first, so that the new mode shows while the menu is open.
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        pManager->UpdateActions();
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->OnIdle(0);
    CMenu menu;
    if (!menu.LoadMenu(kVoiceMenu))
        return;
    // The items are the voices' shared actions: their own icons come back when the menu closes.
    std::vector<std::pair<QPointer<QAction>, QIcon>> restored;
    for (int nVoice = 0; nVoice < kMenuVoices; ++nVoice) {
        QMQtAction* pItem = menu.FindMenuItem(UINT(kCmdVoice1 + nVoice), MF_BYCOMMAND);
        if (!pItem)
            continue;
        // The icon is saved before the swatch replaces it. The QPointer turns null if the action
        // is destroyed while the menu is open, and the restoring loop then skips it.
        restored.emplace_back(pItem, pItem->icon());
        QPixmap swatch(16, 16);
        swatch.fill(ColorRefToQColor(CScorePainter::ReadColourSetting(nVoice)));
        pItem->setIcon(QIcon(swatch));
    }
    const QPoint at = VoiceMenuPosition();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), &view);
    for (auto& [pItem, icon] : restored)
        if (pItem)
            pItem->setIcon(icon);
    menu.DestroyMenu();
}

// --- Voices ----------------------------------------------------------------------------------------

void SetVoice(View& view, int nId)
{
    // Voices count from 1 in the context: kCmdVoice1 gives 1 and the id after it gives 2.
    if (CScoreContext* pContext = view.GetContext())
        pContext->SetVoice(nId - kCmdVoice1 + 1);
    ShowVoice(view);
}

// Commands 115 to 117 store the choices 0 to 2 in the two lowest bits. With a setting of 5,
// command 116 clears the low bits to leave 4 and then adds 1, so the setting is 5 again; command
// 117 makes it 6.
void SetVoiceColouring(View& view, int nId)
{
    if (IPropertiesOwner* pSettings = Settings())
        pSettings->SetHiddenDword(kVoiceColouringSetting, (VoiceColouring() & ~DWORD(3)) | DWORD(nId - 115));
    ShowVoice(view);
    UpdateViews(view);
}

// --- Palette tools ---------------------------------------------------------------------------------

CPaletteSelectorDlg* Selector();

// Selecting a tool from a button or menu also ends text entry, switches to Insert mode, records
// the tool in the history and brings its palette page up. ToolKey is the shortcut variant, which
// toggles between inserting and deleting and does none of the history or page work.
void ToolCommand(View& view, int nTool)
{
    CPaletteManager& palette = Palette();
    palette.SelectTool(nTool);
    SetModeFlags(PALETTE_MODE_INSERT);
    // The text being typed is finished before the new tool acts.
    if (CScoreContext* pContext = view.GetContext())
        pContext->EndTextEdit(true);
    // The tool is already selected at this point, so the new tool is the one that enters the
    // history; the bar is rebuilt after that to include it.
    palette.PushCurrentToHistory();
    palette.RebuildHistoryBar(false);
    ShowNoteEditorPage();
    if (CPaletteSelectorDlg* pSelector = Selector())
        pSelector->ShowPageOfTool(nTool);
    Refresh(view);
}

void ToolUpdate(View& view, CCmdUI* pCmdUI, int nTool)
{
    const BYTE state = Palette().GetToolStateByte(nTool);
    // Selected alone is not enough for a check mark: a tool that is selected but not enabled is
    // shown unchecked.
    pCmdUI->SetCheck((state & PALETTE_TOOL_SELECTED) && (state & PALETTE_TOOL_ENABLED));
    bool bEnabled = (state & PALETTE_TOOL_ENABLED) != 0;
    // The lyric tool has a second condition, which can only take the enabled state away. The check
    // mark set above is not changed by it.
    if (nTool == kViewLyricTool) {
        CQuavermont4Doc* pDoc = view.GetScoreDocument();
        if (pDoc && pDoc->GetPropertyInt(kLyricAppearanceProperty) == 1)
            bEnabled = false;
    }
    pCmdUI->Enable(bEnabled);
}

// A tool not selected yet becomes the only selected one, in Insert mode. If it is selected
// already, the key swaps Insert and Delete, and from some other mode, such as Select, it goes back
// to Insert.
void ToolKey(View& view, int nTool)
{
    CPaletteManager& palette = Palette();
    if (palette.GetSelectedTool() != nTool) {
        palette.ClearToolSelection(true);
        palette.SelectTool(nTool);
        InsertMode(view);
    } else if (palette.GetMode() & (PALETTE_MODE_INSERT | PALETTE_MODE_DELETE)) {
        // Flipping both bits together swaps the modes when exactly one of them is on: Insert
        // becomes Delete, and the next press makes it Insert again.
        palette.SetMode(palette.GetMode() ^ (PALETTE_MODE_INSERT | PALETTE_MODE_DELETE));
    } else {
        InsertMode(view);
    }
    Refresh(view);
}

// Each press moves on from right to middle to left and back to right. When no beam tool is active
// the cycle starts at right. Without a selected note value from an eighth to a 128th the key does
// nothing.
void BeamCycle(View& view)
{
    CPaletteManager& palette = Palette();
    if (!palette.GetSelectedToolInRange(PALETTE_NOTE_EIGHTH, PALETTE_NOTE_128TH))
        return;
    if (palette.IsToolActive(PALETTE_BEAM_RIGHT))
        palette.SelectTool(PALETTE_BEAM_MIDDLE);
    else if (palette.IsToolActive(PALETTE_BEAM_MIDDLE))
        palette.SelectTool(PALETTE_BEAM_LEFT);
    else
        palette.SelectTool(PALETTE_BEAM_RIGHT);
    Refresh(view);
}

void ClusterToggle(View& view)
{
    // The cluster counts as on only if it is also the selected tool of the duration range. A
    // second press then returns to the last duration tool, so that a note value stays selected.
    CPaletteManager& palette = Palette();
    if (palette.GetSelectedToolInRange(PALETTE_NOTE_DOUBLE_WHOLE, kViewClusterTool)
        && palette.IsToolActive(kViewClusterTool))
        palette.SelectLastDurationTool();
    else
        palette.SelectTool(kViewClusterTool);
    Refresh(view);
    UpdateViews(view);
}

// --- Score-structure dialogs -----------------------------------------------------------------------

// A new window of the view's document; the context of its score pane.
CScoreContext* OpenNewScoreView(View& view)
{
    CDocument* pDoc = view.GetDocument();
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    CFrameWnd* pFrame = pTemplate ? pTemplate->CreateNewFrame(pDoc, view.GetParentFrame()) : nullptr;
    if (!pFrame)
        return nullptr;
    // The frame must be initialised before its views are searched below; the template call above
    // only creates it.
    pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
    CScoreContext* pFound = nullptr;
    for (POSITION pos = pDoc->GetFirstViewPosition(); pos;) {
        auto* pView = dynamic_cast<View*>(pDoc->GetNextView(pos));
        // A document can have views in several windows, so the parent frame decides which ones
        // belong to the new one. The first view with a context is taken for now, and a score pane
        // found later replaces it.
        if (pView && pView != &view && pView->GetParentFrame() == pFrame && pView->GetContext()
            && (!pFound || pView->IsScorePane()))
            pFound = pView->GetContext();
    }
    return pFound;
}

void GoToCommand(View& view)
{
    // The context gets a function instead of a window, so a new window opens only if GoTo asks for
    // one. The function can return null when no frame could be created.
    if (CScoreContext* pContext = view.GetContext())
        pContext->GoTo([&view] { return OpenNewScoreView(view); });
}

void AutoDrumTrackCommand(View& view)
{
    // Only OK updates the views; any other result returns without a repaint.
    if (CScoreContext* pContext = view.GetContext(); pContext && pContext->EditDrumTrack(&view) == IDOK)
        UpdateViews(view);
}

// "Staff Properties" (and its tablature preset) for the staff under the last press.
void StaffPropertiesCommand(View& view, bool bGuitarTab)
{
    CScoreContext* pContext = view.GetContext();
    // The edit needs a transaction to record into, so the command does nothing in a context that
    // has none.
    if (!pContext || !pContext->GetTransaction())
        return;
    // The last press is kept in window coordinates and has to be converted to page coordinates
    // before the staff can be looked up.
    if (pContext->EditStaffPropertiesAt(view.ClientToPagePoint(view.GetLastPress()), bGuitarTab) == IDOK)
        UpdateViews(view);
}

void PercussionMapCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    CDrumSetDlg dialog(&view);
    // The dialog is created here and lent to the context, which reports whether the map was
    // edited. On false nothing is repainted.
    if (pContext->EditPercussionMap(dialog)) {
        view.InvalidateView();
        UpdateViews(view);
    }
}

void PercussionMapUpdate(View& view, CCmdUI* pCmdUI)
{
    CScoreContext* pContext = view.GetContext();
    // The layout is brought up to date first, so that the answer about percussion staves matches
    // the score as it is now.
    if (pContext)
        pContext->EnsureSynced();
    pCmdUI->Enable(pContext && pContext->HasPercussionStaff());
}

// Page Setup: Apply shows the dialog again after the templates went to the score.
void PageSetupCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // The snapshot has to be taken before the first dialog can change the page, because
    // CheckScannedLayout at the end works with the state from before the edit.
    view.TakeScannedLayoutSnapshot();
    // EditPageSetup returns false when the dialog has to open again, so the empty loop runs until
    // it returns true. Repainting waits until then.
    while (!pContext->EditPageSetup(false)) { }
    view.InvalidateView();
    UpdateViews(view);
    view.CheckScannedLayout();
}

// "Associate Image Files": the dialog's associations as one step; with page images the window
// shows both panes, and every view drops its cached page images (hint 3).
void AssociateImagesCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext || !pContext->GetScore() || !pContext->GetTransaction())
        return;
    CAssociateDlg dialog;
    // The score and the transaction are dereferenced here, which is why both were tested above.
    // Any result but IDOK leaves panes and views alone.
    if (AssociateImagesWithDialog(*pContext->GetScore(), *pContext->GetTransaction(), dialog) != IDOK)
        return;
    if (pContext->GetScore()->HasPageImages())
        if (auto* pFrame = dynamic_cast<CEMFFrame*>(view.GetParentFrame()))
            pFrame->GetSplitter().ShowBothPanes();
    if (CDocument* pDoc = view.GetDocument())
        pDoc->UpdateAllViews(nullptr, 3, nullptr);
}

// The information of the page image behind the page on display.
void ImageInfoCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    CString strPath;
    int nImagePage = 0;
    // The path and the page number are filled in by the call and are used only when it returns
    // true.
    if (pContext && pContext->GetPageImageInfo(strPath, nImagePage))
        ShowImageFileInfo(strPath, nImagePage);
}

// The System Manager; "Apply to New" applies its changes to a new document holding a copy of the
// current part, the open score left as it was.
void SystemManagerCommand(View& view)
{
    RunScoreStructureDialog(
        view, [] { return std::make_unique<CEMFSystemDlg>(); }, false,
        [&view](CEMFPrevNextDialog& dialog, INT_PTR nResult) {
            CScoreContext* pContext = dialog.GetScoreContext();
            auto& systemDialog = static_cast<CEMFSystemDlg&>(dialog);
            // The part is copied into a new document only for this result and only when there is a
            // current part to copy. For the other results only the clean-up of the open score
            // below runs.
            if (nResult == CEMFSystemDlg::kApplyToNewResult && pContext && pContext->GetCurrentPart())
                if (CQuavermont4Doc* pNew = view.GetDocument() ? CQuavermont4Doc::OpenNewDocumentFor(
                                                *view.GetDocument(), *pContext->GetCurrentPart())
                                                               : nullptr) {
                    CScore* pScore = pNew->GetScore();
                    // The transaction belongs to the new document and its id counter, so the
                    // dialog's changes are not recorded in the open score. A new document without
                    // a score gets a null counter, and the test below then skips the change.
                    CEditTransaction transaction(pNew, pScore ? pScore->GetIdCounter() : nullptr);
                    if (pScore && pScore->GetPartCount() > 0)
                        systemDialog.ApplyToNewPart(&transaction, *pScore->GetPart(0));
                    pNew->UpdateAllViews(nullptr, 0, nullptr);
                }
            // The clean-up runs for each result the callback gets. It takes off the highlight of
            // the current line, lays the score out and forces the context to follow that layout.
            if (pContext) {
                pContext->SetHighlightCurrentLine(false);
                if (CScore* pScore = pContext->GetScore())
                    pScore->Reformat(nullptr);
                pContext->ForceSync();
            }
        });
}

void UnifyScoreCommand(View& view)
{
    if (CScoreContext* pContext = view.GetContext()) {
        pContext->UnifyScore();
        UpdateViews(view);
    }
}

// --- Palette windows -------------------------------------------------------------------------------

CPaletteSelectorDlg* Selector()
{
    // Null without a main window. The function is declared further up because ToolCommand uses it
    // before this definition.
    CMainFrame* pMain = MainFrame();
    return pMain ? pMain->GetPaletteSelector() : nullptr;
}

void ToggleSelector(View&)
{
    if (CPaletteSelectorDlg* pSelector = Selector())
        pSelector->Show(!pSelector->IsShown());
}

void HistoryBarToggle(View& view)
{
    IPropertiesOwner* pSettings = Settings();
    if (!pSettings)
        return;
    // The hint comes before the change and does not stop it: the bar is turned over whether or not
    // the box was ticked.
    if (pSettings->GetHiddenBool(kHistoryHintSetting)) {
        CCheckedMessageBox box(&view);
        box.DoMessageBox("Show Last Used Symbols",
            "When activated, this button will cycle the last selected symbols.\nWhen it is deactivated, it "
            "will stop cycling and \"lock in\" the last used symbols.",
            "Don't show this message again.", MB_ICONINFORMATION, 0);
        if (box.m_nCheck)
            pSettings->SetHiddenBool(kHistoryHintSetting, false);
    }
    pSettings->SetHiddenBool(kHistoryBarSetting, !pSettings->GetHiddenBool(kHistoryBarSetting));
    // The rebuild comes after the setting was turned over, so the bar is built under the new
    // value.
    Palette().RebuildHistoryBar(false);
}

// A page key opens a hidden selector at its page, switches a visible one to that page, and hides
// it when that page was already in front. Pressing the same key twice therefore opens and closes
// the window.
void PageKey(View&, int nId)
{
    CPaletteSelectorDlg* pSelector = Selector();
    if (!pSelector)
        return;
    const int nPage = nId - kCmdSymbolPageFirst;
    // The old page must be read before the switch. Read afterwards it would equal nPage, and each
    // key press on a visible selector would hide it.
    const int nWas = pSelector->GetCurrentPage();
    pSelector->SetCurrentPage(nPage);
    if (!pSelector->IsShown())
        pSelector->Show(true);
    else if (nPage == nWas)
        pSelector->Show(false);
}

// --- Graphical controllers -------------------------------------------------------------------------

// The controllers are drawn and edited in the score pane: the page-image pane hands their commands
// and states to it.
View& ControllerPane(View& view)
{
    // Without a sibling pane the page-image view itself is returned, so callers get a valid view
    // but must still test its context.
    if (!view.IsScorePane())
        if (CQuavermont4View* pSibling = view.GetSiblingPane())
            return *pSibling;
    return view;
}

void ControllerStyle(View& view, int nStyle)
{
    CScoreContext* pContext = view.GetContext();
    // Choosing the style that is already set ends here, without refreshing the tools.
    if (!pContext || pContext->GetControllerView() == nStyle)
        return;
    pContext->SetControllerView(nStyle);
    Refresh(view);
}

// Velocity and tempo share one display. Choosing the other content switches to it and, if the
// controllers were invisible, shows them as lines. Choosing the current content again hides a line
// view and turns the other styles into a line view. Afterwards the hidden-symbols mode is matched
// to velocity editing.
void ControllerContent(View& view, int nContent)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    const bool bVelocity = nContent == CScoreContext::CONTROLLER_VELOCITY;
    // A Shift nudge still on ends first: the tempo is drawn with the tools from before Shift, not
    // in a Nudge mode nobody holds.
    if (!bVelocity)
        view.OnKeyUp(VK_SHIFT, 1, 0);
    const bool bIsContent = bVelocity ? pContext->IsVelocityControllers() : pContext->IsTempoControllers();
    if (!bIsContent) {
        if (bVelocity)
            pContext->SetVelocityControllers();
        else
            pContext->SetTempoControllers();
        // Without this a command chosen while the controllers are invisible would change the
        // content with nothing to see.
        if (pContext->IsControllerInvisible())
            ControllerStyle(view, CScoreContext::CONTROLLERS_LINE);
    } else {
        ControllerStyle(view,
            pContext->IsLineView() ? CScoreContext::CONTROLLERS_INVISIBLE : CScoreContext::CONTROLLERS_LINE);
    }
    // The editing state is recomputed after content and style have changed, because the test of
    // velocity editing below has to see the new values.
    pContext->UpdateControllerEditing();
    const bool bVelocityEditing = pContext->IsVelocityEditing();
    CPaletteManager& palette = Palette();
    // The exclusive or is correct only because the bit is known to differ at this point. If mode
    // and editing state agree already, neither the mode nor the layout is touched.
    if (((palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS) != 0) != bVelocityEditing) {
        palette.SetMode(palette.GetMode() ^ PALETTE_MODE_HIDDEN_SYMBOLS);
        Relayout(view);
    }
    UpdateViews(view);
    Refresh(view);
}

void ControllerContentUpdate(View& view, CCmdUI* pCmdUI, int nContent)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext) {
        pCmdUI->SetCheck(0);
        return;
    }
    // The state is brought up to date before it is read, as in the command itself.
    pContext->UpdateControllerEditing();
    const bool bContent = nContent == CScoreContext::CONTROLLER_VELOCITY ? pContext->IsVelocityControllers()
                                                                         : pContext->IsTempoControllers();
    // The content is remembered while the controllers are invisible, but the item is then shown
    // unchecked, so the check mark means that this content can be seen.
    pCmdUI->SetCheck(bContent && !pContext->IsControllerInvisible());
}

// --- Paging, structure and view options ------------------------------------------------------------

constexpr DWORD kStaffLabelsProperty = 8240;
constexpr DWORD kMeasureNumbersProperty = 8243;
// Holds the last non-zero value of the property above while the numbers are hidden, so that
// showing them again brings back the same kind of numbering.
constexpr DWORD kMeasureNumbersKeptProperty = 8299;
// This one belongs to the document and is toggled with bDocument true. The two settings below
// belong to the program and are toggled with false.
constexpr DWORD kRhythmErrorsProperty = 8252;
constexpr DWORD kShowActiveStaffSetting = 65;
constexpr DWORD kShowMarginsSetting = 66;
constexpr int kPageSetupCommand = kCmdPageSetup;

// The step changes the page index first and updates the views. Only then is the layout synced and
// the origin of the now current page read for the scroll; an origin read earlier would belong to
// the page being left.
void PageStep(View& view, bool bForward)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    if (bForward)
        pContext->NextPageIndex();
    else
        pContext->PrevPageIndex();
    UpdateViews(view);
    pContext->EnsureSynced();
    const CPoint origin = pContext->GetCurrentPageViewOrigin();
    view.ScrollToPoint(origin, 2, true);
}

void PageStepUpdate(View& view, CCmdUI* pCmdUI, bool bForward)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // IsLastPage depends on the pages laid out, so the context is synced before it is asked.
    pContext->EnsureSynced();
    pCmdUI->Enable(bForward ? !pContext->IsLastPage() : pContext->GetPageIndex() != 0);
}

// A structure edit of the context, then the views repaint.
ViewCommand ContextEdit(void (CScoreContext::*pEdit)())
{
    // The returned function keeps only the member pointer and looks the context up at each call,
    // so one table row serves any view. No new layout is requested here, unlike in NotationEdit.
    return [pEdit](View& view) {
        CScoreContext* pContext = view.GetContext();
        if (!pContext)
            return;
        (pContext->*pEdit)();
        view.InvalidateView();
        UpdateViews(view);
    };
}

ViewUpdate EnabledIf(bool (CScoreContext::*pTest)())
{
    return [pTest](View& view, CCmdUI* pCmdUI) {
        CScoreContext* pContext = view.GetContext();
        // The test runs only with a context; without one the command is disabled.
        pCmdUI->Enable(pContext && (pContext->*pTest)());
    };
}

// The ossia commands act at the last right-button press.
void OssiaCommand(View& view, int nId)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    TScorePointer pointer;
    pointer.view = view.ClientToPagePoint(view.GetLastPress());
    pointer.logical = pContext->ViewToLogical(pointer.view);
    // Any id but the removal inserts: kCmdOssiaInsertAbove places the ossia above the staff and
    // the remaining id places it below.
    if (nId == kCmdOssiaRemove)
        pContext->DeleteOssiaAt(pointer);
    else
        pContext->InsertOssia(pointer, nId == kCmdOssiaInsertAbove);
    view.InvalidateView();
    UpdateViews(view);
}

IPropertiesOwner* DocumentProperties(View& view)
{
    return view.GetScoreDocument();
}

void MeasureNumbersToggle(View& view)
{
    IPropertiesOwner* pDoc = DocumentProperties(view);
    if (!pDoc)
        return;
    // With a value of 2, the first press stores 2 as the kept value and writes 0. The next press
    // finds 0 and writes the kept 2 back.
    const int nShown = pDoc->GetDialogInt(kMeasureNumbersProperty);
    if (nShown != 0) {
        pDoc->SetHiddenInt(kMeasureNumbersKeptProperty, nShown);
        pDoc->SetDialogInt(kMeasureNumbersProperty, 0);
    } else {
        pDoc->SetDialogInt(kMeasureNumbersProperty, pDoc->GetHiddenInt(kMeasureNumbersKeptProperty));
    }
    view.InvalidateView();
    UpdateViews(view);
}

void StaffLabelsCommand(View& view, int nId)
{
    // The index is the distance from the first label command and the entry is the stored value:
    // the fourth command stores 4 and the sixth stores 3. The registered range must not reach past
    // these six entries.
    static constexpr int kValues[] = { 0, 1, 2, 4, 5, 3 };
    IPropertiesOwner* pDoc = DocumentProperties(view);
    if (!pDoc)
        return;
    pDoc->SetDialogInt(kStaffLabelsProperty, kValues[nId - kCmdPartNamesAndAbbreviations]);
    // The property alone does not mark the document here, so the change is flagged for saving
    // explicitly.
    if (CDocument* pDocument = view.GetDocument())
        pDocument->SetModifiedFlag(TRUE);
    UpdateViews(view);
}

void StaffLabelsUpdate(View& view, CCmdUI* pCmdUI, int nId)
{
    // This table has to match the one in StaffLabelsCommand entry by entry, or the radio mark
    // would show a different item from the one chosen.
    static constexpr int kValues[] = { 0, 1, 2, 4, 5, 3 };
    const IPropertiesOwner* pDoc = DocumentProperties(view);
    pCmdUI->Enable(pDoc != nullptr);
    pCmdUI->SetRadio(
        pDoc && pDoc->GetDialogInt(kStaffLabelsProperty) == kValues[nId - kCmdPartNamesAndAbbreviations]);
}

// A program setting (or, with bDocument, a document property) turned over.
ViewCommand ToggleSetting(DWORD nId, bool bDocument)
{
    // The owner is looked up at each call: the document of the view that runs the command, or the
    // program's settings. Id and choice are captured by value, since the function outlives this
    // call.
    return [nId, bDocument](View& view) {
        IPropertiesOwner* pOwner = bDocument ? DocumentProperties(view) : Settings();
        if (!pOwner)
            return;
        pOwner->SetDialogBool(nId, !pOwner->GetDialogBool(nId));
        UpdateViews(view);
    };
}

ViewUpdate CheckedBySetting(DWORD nId, bool bDocument)
{
    return [nId, bDocument](View& view, CCmdUI* pCmdUI) {
        const IPropertiesOwner* pOwner = bDocument ? DocumentProperties(view) : Settings();
        // Without an owner the item is disabled and unchecked; the test in the next line keeps the
        // null pointer from being read.
        pCmdUI->Enable(pOwner != nullptr);
        pCmdUI->SetCheck(pOwner && pOwner->GetDialogBool(nId));
    };
}

// View modes 902 Long View (3), 903 Facing (2), 904 Horizontal (0) and 905 Vertical (1): every part
// is broken into lines again in that mode.
int ViewModeOf(int nId)
{
    static constexpr int kModes[] = { 3, 2, 0, 1 };
    // The id must lie between 902 and 905, as the registered range ensures: 902 reads entry 0,
    // which is 3, and 905 reads entry 3, which is 1.
    return kModes[nId - 902];
}

void ViewModeCommand(View& view, int nId)
{
    CScore* pScore = view.GetScore();
    if (!pScore)
        return;
    // The score takes the new mode first, then the context is forced to sync with it, and the view
    // follows only when that layout is there.
    pScore->SetViewMode(ViewModeOf(nId));
    if (CScoreContext* pContext = view.GetContext())
        pContext->ForceSync();
    view.FollowViewMode(ViewModeOf(nId));
    UpdateViews(view);
}

void ViewModeUpdate(View& view, CCmdUI* pCmdUI, int nId)
{
    const CScore* pScore = view.GetScore();
    pCmdUI->Enable(pScore != nullptr);
    pCmdUI->SetRadio(pScore && pScore->GetLayoutMode() == ViewModeOf(nId));
}

void LyricAppearanceCommand(View& view, int nId)
{
    if (IPropertiesOwner* pDoc = DocumentProperties(view)) {
        // The distance from the first command is the stored value: the first command stores 0. The
        // new layout is needed because the property is changed without one.
        pDoc->SetDialogInt(kLyricAppearanceProperty, nId - kCmdLyricAppearanceFirst);
        Relayout(view);
        UpdateViews(view);
    }
}

// "Play as written": every bar plays its content's length, or its full length again.
void PlayAsWrittenCommand(View& view)
{
    IPropertiesOwner* pDoc = DocumentProperties(view);
    CScore* pScore = view.GetScore();
    if (!pDoc || !pScore)
        return;
    // Only 1 counts as on: 1 becomes 0 and any other value becomes 1. The property is written
    // before the bars are visited, so they work out their length under the new setting.
    pDoc->SetDialogInt(
        CSystem::PROP_PLAY_AS_WRITTEN, pDoc->GetDialogInt(CSystem::PROP_PLAY_AS_WRITTEN) == 1 ? 0 : 1);
    for (int p = 0; p < pScore->GetPartCount(); ++p)
        for (CSystem* pBar : pScore->GetPart(p)->GetSystemManager()->GetSystems())
            pBar->UpdateContentLength();
    // The order matters: measure times come from the bar lengths just updated, and the lengths go
    // to playback and the part's layout after that.
    pScore->RecalcMeasureTimes();
    pScore->PushFullLengthToMidi();
    if (CScoreContext* pContext = view.GetContext())
        pContext->RelayoutPart();
    UpdateViews(view);
}

// The selection is erased as one undo step and the score laid out again.
void EraseSelection(View& view, CScoreContext& context)
{
    context.DeleteSelection();
    Relayout(view);
    UpdateViews(view);
}

// Delete: the context's Delete key first (an open text editor, fret entry), else the selection.
void DeleteCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // A true result means the context has used the key itself. The command then only repaints, so
    // a selection is not erased while the user edits a text.
    if (pContext->OnKeyDown(46, 1)) {
        view.InvalidateView();
        return;
    }
    EraseSelection(view, *pContext);
}

// Delete entire part: after a Yes, every bar of the current staff's part is selected and erased.
// The selection is erased directly, not through the Delete key, so that an open text editor cannot
// take the command for itself.
void DeleteEntirePartCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    const CString strCaption = GetResourceString(kDeleteEntirePartCaption);
    const CString strQuestion = GetResourceString(kDeleteEntirePartQuestion);
    // Nothing has been selected yet, so any answer but Yes leaves both the selection and the score
    // unchanged.
    if (view.MessageBox(strQuestion, strCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    pContext->SelectPart(-1, -1);
    EraseSelection(view, *pContext);
}

// Document Preferences: the document's settings from their first page, then the part laid out and
// the bars of every part numbered again.
void DocumentPreferencesCommand(View& view)
{
    CQuavermont4Doc* pDoc = view.GetScoreDocument();
    if (!pDoc)
        return;
    // The dialog's result is not looked at: layout, bar numbers and views are renewed however it
    // was closed.
    pDoc->RunPropertiesDialog(&view, TRUE, 1);
    if (CScoreContext* pContext = view.GetContext())
        pContext->RelayoutPart();
    if (CScore* pScore = view.GetScore())
        for (int p = 0; p < pScore->GetPartCount(); ++p)
            pScore->GetPart(p)->GetSystemManager()->RenumberBars();
    UpdateViews(view);
}

// Flip Stem: the selected stems turn; with none, new stems take the other direction.
void FlipStemCommand(View& view)
{
    CScoreContext* pContext = view.GetContext();
    if (!pContext)
        return;
    if (pContext->FlipSelectedStems()) {
        Relayout(view);
    } else {
        // The exclusive or turns over the two lowest mode bits: 1 becomes 2 and 2 becomes 1, while
        // the higher bits stay. The score needs no new layout, since no existing stem has turned.
        Palette().SetMode(Palette().GetMode() ^ 0x3);
        Refresh(view);
    }
    UpdateViews(view);
}

// A notation edit of the context on the selection, then re-layout and the views repaint.
ViewCommand NotationEdit(void (CScoreContext::*pEdit)())
{
    // In contrast to ContextEdit this lays the whole score out after the edit, for edits that move
    // or turn notes. It does so even when the selection was empty.
    return [pEdit](View& view) {
        CScoreContext* pContext = view.GetContext();
        if (!pContext)
            return;
        (pContext->*pEdit)();
        Relayout(view);
        UpdateViews(view);
    };
}

// An edit of the selected measures; the context lays the score out again itself.
ViewCommand MeasuresEdit(void (CScoreContext::*pEdit)())
{
    return [pEdit](View& view) {
        if (CScoreContext* pContext = view.GetContext()) {
            (pContext->*pEdit)();
            UpdateViews(view);
        }
    };
}

// Paste and Paste Replace: an open text editor takes the text; otherwise the next click places the
// score clipboard, in the mode of the command.
void PasteCommand(View& view, unsigned nMode)
{
    CScoreContext* pContext = view.GetContext();
    const bool bIntoText = pContext && pContext->PasteIntoTextEditor();
    // A mode that is already on is left alone, so pressing paste twice does not switch it off.
    // After a paste into text the mode does not change either, and the next click places nothing
    // from the score clipboard.
    if (!bIntoText && (Palette().GetMode() & nMode) == 0) {
        SetModeFlags(nMode);
        Refresh(view);
    }
    UpdateViews(view);
}

// --- Registration ----------------------------------------------------------------------------------

TCommandHandler::Update WrapUpdate(ViewUpdate update)
{
    // An empty function is passed on as an empty handler. Wrapped in a lambda it would look like a
    // real update and throw when it was called.
    if (!update)
        return {};
    // The cast does not check the type. It relies on the target test given with the handler in
    // Add, so this wrapper must not be registered with a test that accepts other objects.
    return [update](CObject* pTarget, CCmdUI* pCmdUI) { update(*static_cast<View*>(pTarget), pCmdUI); };
}

// Reset Velocity and Reset Rubato: the whole score at once, so every view of it is redrawn.
void ResetControllers(View& view, void (CScoreContext::*pReset)())
{
    // The reset goes to the score pane's context even when the command came from the page-image
    // pane.
    CScoreContext* pContext = ControllerPane(view).GetContext();
    if (!pContext)
        return;
    // The context updates the document's views itself, and only when the reset changed anything.
    CWaitCursor wait;
    (pContext->*pReset)();
}

// Registers a handler at view level that takes only targets accepted as a View and unpacks them
// for the command. Without an update function the row carries an empty update handler.
void Add(QMQtActionManager& manager, int nId, ViewCommand command, ViewUpdate update = {})
{
    manager.AddCommandHandler(
        nId, kCommandLevelView, CommandTargetTest<View>(),
        [command](CObject* pTarget) { command(*static_cast<View*>(pTarget)); },
        WrapUpdate(std::move(update)));
}

void AddRange(QMQtActionManager& manager, int nFirst, int nLast, std::function<void(View&, int)> command,
    std::function<void(View&, CCmdUI*, int)> update = {})
{
    // Both ends belong to the range. Each id gets its own pair of functions with the id captured
    // by value, so one command function can tell by the id which item was chosen.
    for (int nId = nFirst; nId <= nLast; ++nId) {
        ViewUpdate bound;
        if (update)
            bound = [update, nId](View& view, CCmdUI* pCmdUI) { update(view, pCmdUI, nId); };
        Add(
            manager, nId, [command, nId](View& view) { command(view, nId); }, bound);
    }
}

// A command whose view operation is not built yet: it never hides a working handler the action
// already has, and without one it does nothing and is disabled.
void AddPlaceholder(QMQtActionManager& manager, int nId)
{
    const QMQtAction* pAction = manager.FindAction(nId);
    // This is decided now and not when the command runs, so a real handler has to be registered
    // before the placeholder for the placeholder to stand back.
    const bool bServed = pAction && !pAction->GetHandlers().empty();
    TCommandHandler::TargetTest isTarget = CommandTargetTest<View>();
    // A test that accepts no target keeps the row in the table but never lets it be picked, and
    // its update cannot grey out the working command.
    if (bServed)
        isTarget = [](CObject*) { return false; };
    manager.AddCommandHandler(
        nId, kCommandLevelView, isTarget, [](CObject*) {},
        [](CObject*, CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); });
}

void AddPlaceholders(QMQtActionManager& manager, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& range : ranges)
        for (int nId = range.first; nId <= range.second; ++nId)
            AddPlaceholder(manager, nId);
}

// Save and Save As end an open text edit first, so that the text being typed is in the file; then
// the document saves as it would without the view.
ViewCommand SaveCommand(void (CDocument::*pSave)())
{
    return [pSave](View& view) {
        // A missing context skips only the end of the text edit; the document is saved all the
        // same.
        if (CScoreContext* pContext = view.GetContext())
            pContext->EndTextEdit(true);
        if (CDocument* pDoc = view.GetDocument())
            (pDoc->*pSave)();
    };
}

// The Scan View Window's show and zoom commands run in the score pane while both panes are shown.
View& ScanWindowCommandPane(View& view)
{
    auto* pSplitter = dynamic_cast<CEMFSplitter*>(view.GetParentSplitter(TRUE));
    CQuavermont4View* pSibling = view.GetSiblingPane();
    // The command moves to the sibling only if this is not the score pane, a sibling exists and
    // the splitter shows both panes. With a single pane visible it stays where it was given.
    if (!view.IsScorePane() && pSibling && pSplitter && pSplitter->GetVisiblePanes() == kEMFPanesBoth)
        return *pSibling;
    return view;
}

// Gives the code that the update handler compares with the low byte of the scan window's zoom
// flags: 2 for 50 percent, 4 for 25 percent, and 1 for the rest.
int ScanWindowZoomCode(UINT nCommand)
{
    return nCommand == kScanWindowZoom50Command ? 2 : nCommand == kScanWindowZoom25Command ? 4 : 1;
}

// Enables the item on each update as well as checking it. CheckByMode below sets only the check
// mark and leaves the enabled state alone.
ViewUpdate CheckedByMode(unsigned nBit)
{
    return [nBit](View&, CCmdUI* pCmdUI) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck((Palette().GetMode() & nBit) != 0);
    };
}

ViewUpdate CheckByMode(unsigned nBit)
{
    return [nBit](View&, CCmdUI* pCmdUI) { pCmdUI->SetCheck((Palette().GetMode() & nBit) != 0); };
}

// Turns a member function of the view into a table command, so the view's own methods can stand in
// a row without a lambda.
ViewCommand Member(void (View::*pMember)())
{
    return [pMember](View& view) { (view.*pMember)(); };
}

ViewUpdate MemberUpdate(void (View::*pMember)(CCmdUI*))
{
    return [pMember](View& view, CCmdUI* pCmdUI) { (view.*pMember)(pCmdUI); };
}

} // namespace

void CQuavermont4View::OnStaffSpacing()
{
    RunScoreStructureDialog(
        *this, [] { return std::make_unique<CZAVSpacingDlg>(); }, true);
}

void CQuavermont4View::OnPartLinking()
{
    RunScoreStructureDialog(
        *this, [] { return std::make_unique<CRelinkDlg>(); }, false);
}

// Fills the table in one pass: real commands through Add and AddRange, then placeholders for ids
// that may have another handler. The order matters within an id, since AddPlaceholder looks for
// existing handlers when it is called. The shortcut connections come last, when the actions exist
// to be looked up.
void CQuavermont4View::RegisterCommands(QMQtActionManager& m)
{
    // Registration order carries no meaning here: each id gets its own action and handler, and the
    // menus and bars take their order from their resources, so rows are grouped by what they do.
    Add(m, kCmdPrint, Member(&View::OnScoreFilePrint));
    AddRange(m, kCmdPartNamesAndAbbreviations, kCmdPartNames1stSystemAbbreviations, StaffLabelsCommand,
        StaffLabelsUpdate);
    Add(m, kCmdShowMeasureNumbers, MeasureNumbersToggle, [](View& view, CCmdUI* pCmdUI) {
        const IPropertiesOwner* pDoc = DocumentProperties(view);
        pCmdUI->Enable(pDoc != nullptr);
        pCmdUI->SetCheck(pDoc && pDoc->GetDialogInt(kMeasureNumbersProperty) != 0);
    });
    Add(m, kCmdShowActiveStaff, ToggleSetting(kShowActiveStaffSetting, false),
        CheckedBySetting(kShowActiveStaffSetting, false));
    Add(m, kCmdShowMargins, ToggleSetting(kShowMarginsSetting, false),
        CheckedBySetting(kShowMarginsSetting, false));
    Add(m, kCmdShowHideRhythmErrors, ToggleSetting(kRhythmErrorsProperty, true),
        CheckedBySetting(kRhythmErrorsProperty, true));
    // Shared by the rows that stay enabled whatever the state of the view or the document.
    const ViewUpdate enabled = [](View&, CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); };
    Add(m, kCmdSave, SaveCommand(&CDocument::OnFileSave), enabled);
    Add(m, kCmdSaveAs, SaveCommand(&CDocument::OnFileSaveAs), enabled);
    Add(m, kCmdExportToMusicXMLFile, Member(&View::ExportMusicXml));
    Add(m, kCmdSaveAsMP3, Member(&View::ExportMp3));
    Add(m, kCmdSaveAsWAV, Member(&View::ExportWav));
    // These ids received their handlers just above, so their placeholders accept no target and the
    // handlers above go on serving them.
    AddPlaceholders(m,
        { { kCmdSaveAsMP3, kCmdSaveAsMP3 },
            { kCmdPartNamesAndAbbreviations, kCmdPartNames1stSystemAbbreviations } });
    Add(m, kCmdSymbolSelection, ToggleSelector, [](View&, CCmdUI* pCmdUI) {
        const CPaletteSelectorDlg* pSelector = Selector();
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(pSelector && pSelector->IsShown());
    });
    Add(m, kCmdLastUsedTools, HistoryBarToggle, [](View&, CCmdUI* pCmdUI) {
        const IPropertiesOwner* pSettings = Settings();
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(pSettings && pSettings->GetHiddenBool(kHistoryBarSetting));
    });
    AddRange(m, kCmdSymbolPageFirst, kCmdSymbolPageLast, PageKey);
    Add(
        m, kCmdNextPage, [](View& view) { PageStep(view, true); },
        [](View& view, CCmdUI* pCmdUI) { PageStepUpdate(view, pCmdUI, true); });
    Add(
        m, kCmdPreviousPage, [](View& view) { PageStep(view, false); },
        [](View& view, CCmdUI* pCmdUI) { PageStepUpdate(view, pCmdUI, false); });
    AddRange(m, PALETTE_FIRST_TOOL, PALETTE_LAST_TOOL, ToolCommand, ToolUpdate);
    AddPlaceholders(m, { { kCmdNextPage, kCmdNextPage }, { kCmdPreviousPage, kCmdPreviousPage } });
    AddRange(
        m, kScanWindowImageCommand, kScanWindowZavCommand,
        [](View& view, int nId) { view.SetScanWindowMode(UINT(nId)); },
        [](View&, CCmdUI* pCmdUI, int nId) {
            const CZoomWnd* pScan = View::GetScanWindow();
            // The two commands test one bit each in the scan window's flags: 0x200 for the second
            // and 0x100 for the first.
            const DWORD bit = nId == kScanWindowZavCommand ? 0x200 : 0x100;
            pCmdUI->Enable(pScan != nullptr);
            pCmdUI->SetCheck(pScan && (pScan->GetZoomFlags() & bit));
        });
    AddRange(
        m, kScanWindowZoomNormalCommand, kScanWindowShowCommand,
        [](View& view, int nId) {
            View& target = ScanWindowCommandPane(view);
            if (nId == kScanWindowShowCommand)
                target.ToggleScanWindow();
            else
                target.ZoomScanWindow(UINT(nId));
        },
        [](View&, CCmdUI* pCmdUI, int nId) {
            const CZoomWnd* pScan = View::GetScanWindow();
            pCmdUI->Enable(pScan != nullptr);
            if (nId == kScanWindowShowCommand)
                pCmdUI->SetCheck(View::IsScanWindowVisible());
            else
                pCmdUI->SetRadio(pScan && int(pScan->GetZoomFlags() & 0xFF) == ScanWindowZoomCode(UINT(nId)));
        });
    Add(m, kCmdHideShowSymbol, HiddenSymbolsToggle, CheckByMode(PALETTE_MODE_HIDDEN_SYMBOLS));
    Add(m, kCmdInsert, InsertMode, CheckedByMode(PALETTE_MODE_INSERT));
    // The key runs the same function as the menu item but has its own row without an update, so it
    // has no check mark to keep.
    Add(m, kCmdInsertKey, InsertMode);
    Add(m, kCmdDotKey, [](View& view) { ToolKey(view, PALETTE_DOT); });
    Add(m, kCmdMultipleTieKey, [](View& view) { ToolKey(view, kViewMultipleTieTool); });
    Add(m, kCmdBeamKey, BeamCycle);
    Add(m, kCmdClusterKey, ClusterToggle);
    Add(m, kCmdDelete, DeleteMode, CheckByMode(PALETTE_MODE_DELETE));
    Add(m, kCmdDeleteKey, DeleteKey);
    Add(
        m, kCmdNudgeMode, [](View& view) { ModeToggle(view, PALETTE_MODE_NUDGE); },
        CheckByMode(PALETTE_MODE_NUDGE));
    Add(
        m, kCmdSelect, [](View& view) { ModeToggle(view, PALETTE_MODE_SELECT); },
        CheckedByMode(PALETTE_MODE_SELECT));
    Add(
        m, kCmdProperties, [](View& view) { SetModeCommand(view, PALETTE_MODE_PROPERTIES); },
        CheckByMode(PALETTE_MODE_PROPERTIES));
    Add(
        m, kCmdHandTool, [](View& view) { SetModeCommand(view, PALETTE_MODE_HAND); },
        CheckByMode(PALETTE_MODE_HAND));
    AddPlaceholders(m,
        { { kCmdShowActiveStaff, kCmdShowActiveStaff }, { kCmdShowMargins, kCmdShowMargins },
            { kCmdShowHideRhythmErrors, kCmdShowHideRhythmErrors } });
    // Only the mode bit is flipped. Existing notes are not beamed by this; kCmdApplyAutoBeaming
    // does that for the selected measures.
    Add(
        m, kCmdAutoBeaming, [](View&) { Palette().SetMode(Palette().GetMode() ^ 0x800000); },
        CheckByMode(0x800000));
    Add(
        m, kCmdAutoSpacing, [](View&) { Palette().SetMode(Palette().GetMode() ^ 0x400000); },
        CheckByMode(0x400000));
    Add(m, kCmdAddSystem, ContextEdit(&CScoreContext::InsertLineBelow));
    Add(m, kCmdInsertSystem, ContextEdit(&CScoreContext::InsertLineAbove));
    Add(m, kCmdRemoveSystem, ContextEdit(&CScoreContext::RemoveLine));
    Add(m, kCmdInsertPartAbove, ContextEdit(&CScoreContext::InsertPartAbove));
    Add(m, kCmdInsertPartBelow, ContextEdit(&CScoreContext::InsertPartBelow));
    Add(m, kCmdStaffPartInsertAbove, ContextEdit(&CScoreContext::InsertStaffAbove),
        EnabledIf(&CScoreContext::CanInsertStaffAbove));
    Add(m, kCmdStaffPartInsertBelow, ContextEdit(&CScoreContext::InsertStaffBelow),
        EnabledIf(&CScoreContext::CanInsertStaffBelow));
    Add(m, kCmdRemoveStaff, ContextEdit(&CScoreContext::RemoveStaff),
        EnabledIf(&CScoreContext::CanRemoveStaff));
    Add(m, kCmdDeleteEntirePart, DeleteEntirePartCommand,
        [](View& view, CCmdUI* pCmdUI) { pCmdUI->Enable(view.GetContext() != nullptr); });
    // The removal is offered only when the score has several parts, so the last part cannot be
    // removed from the menu.
    Add(m, kCmdRemovePart, ContextEdit(&CScoreContext::DeletePart), [](View& view, CCmdUI* pCmdUI) {
        const CScoreContext* pContext = view.GetContext();
        pCmdUI->Enable(pContext && pContext->HasSeveralParts());
    });
    AddRange(m, kCmdOssiaInsertAbove, kCmdOssiaInsertBelow, OssiaCommand);
    Add(
        m, kCmdOssiaRemove, [](View& view) { OssiaCommand(view, kCmdOssiaRemove); },
        EnabledIf(&CScoreContext::IsOssiaStaff));
    AddRange(m, 902, 905, ViewModeCommand, ViewModeUpdate);
    AddRange(m, kCmdLyricAppearanceFirst, kCmdLyricAppearanceSecond, LyricAppearanceCommand,
        [](View& view, CCmdUI* pCmdUI, int nId) {
            const IPropertiesOwner* pDoc = DocumentProperties(view);
            pCmdUI->Enable(pDoc != nullptr);
            pCmdUI->SetRadio(
                pDoc && pDoc->GetDialogInt(kLyricAppearanceProperty) == nId - kCmdLyricAppearanceFirst);
        });
    Add(m, kCmdPlaybackPlayAsWritten, PlayAsWrittenCommand, [](View& view, CCmdUI* pCmdUI) {
        const IPropertiesOwner* pDoc = DocumentProperties(view);
        pCmdUI->Enable(pDoc != nullptr);
        pCmdUI->SetCheck(pDoc && pDoc->GetDialogInt(CSystem::PROP_PLAY_AS_WRITTEN) == 1);
    });
    Add(m, kCmdErase, DeleteCommand);
    Add(m, kCmdEditDocumentPreferences, DocumentPreferencesCommand);
    AddRange(m, kCmdNormalizeVelocityBy20Percent, kCmdNormalizeTempoBy80Percent, [](View& target, int nId) {
        View& view = ControllerPane(target);
        CScoreContext* pContext = view.GetContext();
        // The distance from the first id, taken modulo 4, picks the step: distance 2 gives 0.2 * 3
        // = 0.6. The second group of four starts again at 0.2, and the id comparison below decides
        // between velocity and tempo.
        const double fFactor = 0.2 * ((nId - kCmdNormalizeVelocityBy20Percent) % 4 + 1);
        if (pContext
            && (nId >= kCmdNormalizeTempoBy20Percent ? pContext->NormalizeTempo(fFactor)
                                                     : pContext->NormalizeVelocity(fFactor)))
            UpdateViews(view);
    });
    Add(m, kCmdEditPaste, [](View& view) { PasteCommand(view, PALETTE_MODE_PASTE); });
    Add(m, kCmdEditPasteReplace, [](View& view) { PasteCommand(view, PALETTE_MODE_PASTE_REPLACE); });
    Add(m, kCmdCopy, ContextEdit(&CScoreContext::Copy));
    Add(m, kCmdCut, ContextEdit(&CScoreContext::Cut));
    AddPlaceholders(m,
        { { 902, 902 }, { 904, 904 }, { 905, 905 }, { 903, 903 }, { kCmdAddSystem, kCmdAddSystem },
            { kCmdInsertSystem, kCmdInsertSystem }, { kCmdRemoveSystem, kCmdRemoveSystem },
            { kCmdRemoveStaff, kCmdRemoveStaff }, { kCmdStaffPartInsertAbove, kCmdStaffPartInsertBelow },
            { kCmdInsertPartAbove, kCmdInsertPartBelow }, { kCmdRemovePart, kCmdRemovePart },
            { kCmdOssiaInsertAbove, kCmdOssiaRemove }, { kCmdCopy, kCmdCut },
            { kCmdEditPaste, kCmdEditPaste }, { kCmdEditPasteReplace, kCmdEditPasteReplace } });
    Add(m, kCmdImageInfo, ImageInfoCommand, [](View& view, CCmdUI* pCmdUI) {
        CScoreContext* pContext = view.GetContext();
        pCmdUI->Enable(pContext && pContext->HasPageImage());
    });
    AddRange(
        m, kCmdInvisible, kCmdLineView,
        [](View& view, int nId) { ControllerStyle(ControllerPane(view), nId - kCmdInvisible); },
        [](View& view, CCmdUI* pCmdUI, int nId) {
            const CScoreContext* pContext = ControllerPane(view).GetContext();
            pCmdUI->SetRadio(pContext && pContext->GetControllerView() + kCmdInvisible == nId);
        });
    Add(
        m, kCmdVelocity,
        [](View& view) { ControllerContent(ControllerPane(view), CScoreContext::CONTROLLER_VELOCITY); },
        [](View& view, CCmdUI* pCmdUI) {
            ControllerContentUpdate(ControllerPane(view), pCmdUI, CScoreContext::CONTROLLER_VELOCITY);
        });
    Add(
        m, kCmdTempo,
        [](View& view) { ControllerContent(ControllerPane(view), CScoreContext::CONTROLLER_TEMPO); },
        [](View& view, CCmdUI* pCmdUI) {
            ControllerContentUpdate(ControllerPane(view), pCmdUI, CScoreContext::CONTROLLER_TEMPO);
        });
    Add(m, kCmdTitleComposer, [](View& view) {
        if (CScoreContext* pContext = view.GetContext(); pContext && pContext->EditHeader() == IDOK)
            view.RepaintStaffPositions();
    });
    Add(m, kCmdFormatScore, [](View& view) {
        if (CScoreContext* pContext = view.GetContext()) {
            // The snapshot must come before formatting and the check after it, in the same order
            // as in PageSetupCommand.
            view.TakeScannedLayoutSnapshot();
            pContext->FormatScore(false);
            view.CheckScannedLayout();
        }
    });
    Add(m, kCmdBeamNotes, [](View& view) {
        if (CScoreContext* pContext = view.GetContext())
            pContext->BeamNotes();
    });
    Add(m, kCmdStemDirection, FlipStemCommand);
    Add(m, kCmdSelectAll, [](View& view) {
        if (CScoreContext* pContext = view.GetContext()) {
            pContext->SelectAll(-1, -1, -1);
            // The page selection is set once everything is selected, and the repaint follows both.
            pContext->SetSelectionToPage();
            view.InvalidateView();
            UpdateViews(view);
        }
    });
    Add(m, kCmdVerticalSplit, NotationEdit(&CScoreContext::SplitVoices));
    Add(m, kCmdVerticalAlignment, NotationEdit(&CScoreContext::AlignVertically));
    Add(m, kCmdSpecialSwapStemsTL, NotationEdit(&CScoreContext::SwapStems));
    // These two use MeasuresEdit because the context renews the layout itself; NotationEdit would
    // have it done a second time.
    Add(m, kCmdApplyAutoSpacing, MeasuresEdit(&CScoreContext::ApplyAutoSpacing));
    Add(m, kCmdApplyAutoBeaming, MeasuresEdit(&CScoreContext::ApplyAutoBeaming));
    Add(m, kCmdSpecialChangeHalfBeamDirectionTF, NotationEdit(&CScoreContext::FlipHalfBeams));
    Add(m, kCmdDeleteArticulations, [](View& view) {
        if (CScoreContext* pContext = view.GetContext())
            pContext->DeleteSelectedArticulations();
    });
    AddRange(
        m, kCmdBracketingNone, kCmdBracketingGrandStaff,
        [](View& view, int nId) {
            if (CScoreContext* pContext = view.GetContext()) {
                pContext->SetStaffGrouping(UINT(nId));
                UpdateViews(view);
            }
        },
        [](View& view, CCmdUI* pCmdUI, int nId) {
            CScoreContext* pContext = view.GetContext();
            pCmdUI->SetRadio(pContext && pContext->HasStaffGroup(UINT(nId)));
        });
    Add(m, 906, ContextEdit(&CScoreContext::AddEmptyPages));
    Add(m, kCmdStaffProperties, [](View& view) { StaffPropertiesCommand(view, false); });
    Add(m, kCmdStaffPropertiesAlternate, [](View& view) { StaffPropertiesCommand(view, true); });
    AddPlaceholders(m,
        { { kCmdApplyAutoBeaming, kCmdApplyAutoBeaming }, { kCmdApplyAutoSpacing, kCmdApplyAutoSpacing },
            { kCmdPlaybackPlayAsWritten, kCmdPlaybackPlayAsWritten },
            { kCmdStaffProperties, kCmdStaffProperties },
            { kCmdStaffPropertiesAlternate, kCmdStaffPropertiesAlternate },
            { kCmdBracketingNone, kCmdBracketingGrandStaff }, { kCmdBeamNotes, kCmdBeamNotes },
            { kCmdStemDirection, kCmdStemDirection }, { kCmdVerticalSplit, kCmdVerticalSplit },
            { kCmdVerticalAlignment, kCmdVerticalAlignment },
            { kCmdSpecialSwapStemsTL, kCmdSpecialSwapStemsTL },
            { kCmdSpecialChangeHalfBeamDirectionTF, kCmdSpecialChangeHalfBeamDirectionTF },
            { kCmdDeleteArticulations, kCmdDeleteArticulations }, { kCmdTitleComposer, kCmdTitleComposer },
            { kCmdFormatScore, kCmdFormatScore }, { 906, 906 } });
    Add(m, kCmdDrumPattern, AutoDrumTrackCommand);
    Add(m, kCmdPlaybackPercussionMap, PercussionMapCommand, PercussionMapUpdate);
    Add(m, kPageSetupCommand, PageSetupCommand);
    Add(m, kCmdViewGoTo, GoToCommand);
    Add(m, kCmdEditStaffSpacing, Member(&View::OnStaffSpacing));
    Add(m, kCmdPartLinking, Member(&View::OnPartLinking));
    // Runs by id only: no menu offers it.
    Add(m, kCmdSystemManager, SystemManagerCommand);
    Add(m, kCmdUnifySignatures, UnifyScoreCommand);
    Add(m, kCmdUndo, Member(&View::OnUndo), MemberUpdate(&View::OnUpdateUndo));
    Add(m, kCmdUndoList, Member(&View::OnUndoList), MemberUpdate(&View::OnUpdateUndo));
    Add(m, kCmdRedo, Member(&View::OnRedo), MemberUpdate(&View::OnUpdateRedo));
    Add(m, kCmdRedoList, Member(&View::OnRedoList), MemberUpdate(&View::OnUpdateRedo));
    Add(
        m, 375, [](View& view) { ModeToggle(view, PALETTE_MODE_ZOOM); }, CheckedByMode(PALETTE_MODE_ZOOM));
    // DeleteCommand already serves this id, so the placeholder accepts no target.
    AddPlaceholder(m, kCmdErase);
    // Takes the command at view level and does nothing with it.
    Add(m, 149, [](View&) {});
    Add(
        m, kCmdDefaultVoices,
        [](View& view) {
            if (CScoreContext* pContext = view.GetContext()) {
                pContext->RestoreDefaultVoices();
                view.InvalidateView();
            }
        },
        [](View&, CCmdUI*) {});
    Add(m, kCmdVoiceColor, VoiceMode, [](View&, CCmdUI* pCmdUI) {
        pCmdUI->SetCheck((Palette().GetMode() & PALETTE_MODE_VOICE) != 0);
        // The voice menu is available only while the colouring choice is 1, the one that command
        // 116 stores.
        pCmdUI->Enable((VoiceColouring() & 3) == 1);
    });
    Add(
        m, kCmdVoiceVisibility,
        [](View& view) { SetVoiceColouring(view, (VoiceColouring() & 3) ? 115 : 116); },
        [](View&, CCmdUI*) {});
    Add(m, kCmdIgnored, [](View&) {});
    AddRange(m, kCmdVoice1, kCmdVoice5, SetVoice);
    // The radio mark compares the stored choice with the distance from 115, the reverse of how
    // SetVoiceColouring stores it.
    AddRange(m, 115, 117, SetVoiceColouring,
        [](View&, CCmdUI* pCmdUI, int nId) { pCmdUI->SetRadio(int(VoiceColouring() & 3) == nId - 115); });
    Add(m, kCmdAssociateImageFiles, AssociateImagesCommand);
    Add(m, 2, EscapeKey);
    Add(m, kCmdResetVelocity,
        [](View& view) { ResetControllers(view, &CScoreContext::ResetVelocityControllers); });
    Add(m, kCmdResetTempo, [](View& view) { ResetControllers(view, &CScoreContext::ResetTempoControllers); });
    AddPlaceholders(m,
        { { kCmdNormalizeVelocityBy20Percent, kCmdNormalizeTempoBy80Percent },
            { kCmdLyricAppearanceFirst, kCmdLyricAppearanceFirst },
            { kCmdLyricAppearanceSecond, kCmdLyricAppearanceSecond },
            { kCmdEditDocumentPreferences, kCmdEditDocumentPreferences },
            { kCmdExportToMusicXMLFile, kCmdExportToMusicXMLFile },
            { kCmdShowMeasureNumbers, kCmdShowMeasureNumbers } });
    Add(m, kCmdEditScoreProperties, Member(&View::OnScoreProperties));
    Add(m, kCmdTextStyles, Member(&View::OnTextStyles), enabled);
    // This command has an id of its own but acts as the program-change tool, so it gets the tool's
    // selection, history entry and enabled state.
    Add(
        m, kCmdProgramChange, [](View& view) { ToolCommand(view, kViewProgramChangeTool); },
        [](View& view, CCmdUI* pCmdUI) { ToolUpdate(view, pCmdUI, kViewProgramChangeTool); });

    // The page switch hangs on the action's signal in addition to the command handler. An id
    // without an action is skipped, and the action is also the context object, so the connection
    // ends with it.
    for (int nId : kNoteEditorShortcuts)
        if (QMQtAction* pAction = m.FindAction(nId))
            QObject::connect(pAction, &QAction::triggered, pAction, [] { ShowNoteEditorPage(); });
}

void EnsureScoreViewCommands()
{
    // The flag lets this be called from several places while the table is registered just once; a
    // second pass would connect the shortcut signals twice.
    static std::once_flag s_once;
    std::call_once(
        s_once, [] { QMQtActionManager::AddRegistration(kRegisterScoreView, &View::RegisterCommands); });
}

} // namespace qm
