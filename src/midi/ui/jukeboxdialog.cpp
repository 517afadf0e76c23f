/*
 * Edits the jukebox's file list in place and sets the pause between files. The button handlers
 * change the jukebox's own list and then rebuild the list box through RefillList, so row numbers
 * and file indexes stay equal. The pause travels separately, through the data exchange, and
 * reaches the jukebox only when that exchange saves. From OnInitDialog until OK, Cancel or
 * destruction the dialog listens to the playback, to keep the play button disabled while something
 * plays.
 */
#include "midi/ui/jukeboxdialog.h"

#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/widgethelpers.h"
#include "midi/playback/jukebox/jukebox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qm {

namespace {

// Score files, MIDI files and all files (the mask's other bits have no filter of their own here).
constexpr unsigned kJukeboxFileTypes = 55;

// Holds the replacement for the file dialog, shared by all instances. While it is empty, OnAddFile
// opens the real dialog.
CJukeboxDialog::FilesPrompt& JukeboxFilesPrompt()
{
    static CJukeboxDialog::FilesPrompt s_prompt;
    return s_prompt;
}

// Builds the widgets of the dialog. They are parented to the QDialog, which deletes them, so the
// pointers kept here own nothing. The control ids given here are the ones DoDataExchange uses to
// find the list and the slider.
struct CJukeboxDialogForm
{
    QListWidget* listWidget;
    QPushButton *add, *moveup, *movedown, *remove;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CJukeboxDialog"));
        pDialog->setWindowTitle(QCoreApplication::translate("CJukeboxDialog", "Jukebox"));
        pDialog->resize(642, 350);
        auto* pGrid = new QGridLayout(pDialog);
        const auto label = [pDialog](const char* pName, const QString& text) {
            auto* pLabel = new QLabel(text, pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            return pLabel;
        };
        const auto push = [pDialog](const char* pName, const QString& text, UINT nId) {
            auto* pButton = new QPushButton(text, pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would
            // then press the focused one.
            pButton->setAutoDefault(false);
            CWnd::SetControlId(pButton, nId, kind::Button);
            return pButton;
        };
        pGrid->addWidget(label("static0", QCoreApplication::translate("CJukeboxDialog", "Playlist")), 0, 0);
        listWidget = new QListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        CWnd::SetControlId(listWidget, CJukeboxDialog::kList, kind::ListBox);
        // Spans rows 1 to 5, which leaves row 6 for the pause controls and the button box.
        pGrid->addWidget(listWidget, 1, 0, 5, 1);
        add = push(
            "add", QCoreApplication::translate("CJukeboxDialog", "Add a file"), CJukeboxDialog::kAddButton);
        moveup = push("moveup", QCoreApplication::translate("CJukeboxDialog", "Move up"),
            CJukeboxDialog::kMoveUpButton);
        movedown = push("movedown", QCoreApplication::translate("CJukeboxDialog", "Move down"),
            CJukeboxDialog::kMoveDownButton);
        remove = push(
            "remove", QCoreApplication::translate("CJukeboxDialog", "Remove"), CJukeboxDialog::kRemoveButton);
        auto* pSide = new QVBoxLayout;
        for (QPushButton* pButton : { add, moveup, movedown, remove })
            pSide->addWidget(pButton);
        pSide->addStretch();
        pGrid->addLayout(pSide, 1, 1);
        auto* pPause = new QHBoxLayout;
        pPause->addWidget(
            label("static1", QCoreApplication::translate("CJukeboxDialog", "Pause between files:")));
        pPause->addWidget(label("static2", QStringLiteral("0")));
        auto* pSlider = new QSlider(Qt::Horizontal, pDialog);
        // DoDataExchange looks the slider up by this name to set its range, so both places must
        // change together.
        pSlider->setObjectName(QStringLiteral("pauseSlider"));
        CWnd::SetControlId(pSlider, CJukeboxDialog::kPauseSlider, kind::Slider);
        pPause->addWidget(pSlider);
        pPause->addWidget(label("static3", QStringLiteral("5")));
        pPause->addWidget(label("static4", QCoreApplication::translate("CJukeboxDialog", "seconds")));
        pGrid->addLayout(pPause, 6, 0);
        // The standard roles are kept under new captions: "Play this list" is still Ok, the button
        // m_playButton is attached to through IDOK.
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->button(QDialogButtonBox::Ok)
            ->setText(QCoreApplication::translate("CJukeboxDialog", "Play this list"));
        buttonBox->button(QDialogButtonBox::Cancel)
            ->setText(QCoreApplication::translate("CJukeboxDialog", "Close Jukebox"));
        pGrid->addWidget(buttonBox, 6, 1);
    }
};

} // namespace

// Calls of GetJukebox with true use the result directly, while those with false check it for null
// first.
CJukeboxDialog::CJukeboxDialog(CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_nPause(CJukebox::GetJukebox(true)->GetPause())
{
    // The factory only stores how to build the window; the widgets come into being when it is run.
    // Passing this as the context ends the connections with the dialog object.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<CJukeboxDialogForm>(this);
        auto* pForm = pWindow->GetFormUi<CJukeboxDialogForm>();
        QObject::connect(pForm->add, &QPushButton::clicked, this, [this] { OnAddFile(); });
        QObject::connect(pForm->remove, &QPushButton::clicked, this, [this] { OnRemove(); });
        QObject::connect(pForm->moveup, &QPushButton::clicked, this, [this] { OnMoveUp(); });
        QObject::connect(pForm->movedown, &QPushButton::clicked, this, [this] { OnMoveDown(); });
        return pWindow;
    });
}

// Covers a dialog destroyed without OK or Cancel, which would otherwise leave a dangling listener
// in the playback. The window is torn down here, while m_list and m_playButton still exist.
CJukeboxDialog::~CJukeboxDialog()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->RemoveListener(this);
    DestroyOnDelete();
}

// Passing an empty prompt brings the real file dialog back.
void CJukeboxDialog::SetFilesPromptForTests(FilesPrompt prompt)
{
    JukeboxFilesPrompt() = std::move(prompt);
}

BOOL CJukeboxDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->AddListener(this);
    // Comes after the base call, whose data exchange attaches m_playButton; without a window the
    // update returns early.
    UpdatePlayButton();
    return TRUE;
}

void CJukeboxDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The controls are attached first, because RefillList does nothing while m_list has no window.
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, IDOK, m_playButton);
    if (!pDX->m_bSaveAndValidate) {
        RefillList(-1);
        if (QWidget* pWindow = GetSafeHwnd())
            if (auto* pSlider = pWindow->findChild<QSlider*>(QStringLiteral("pauseSlider")))
                pSlider->setRange(0, kMaxPause);
    }
    DDX_Slider(pDX, kPauseSlider, m_nPause);
    // The range check stands before SetPause, so the value is validated ahead of being stored.
    DDV_MinMaxInt(pDX, m_nPause, 0, kMaxPause);
    if (pDX->m_bSaveAndValidate)
        CJukebox::GetJukebox(true)->SetPause(m_nPause);
}

void CJukeboxDialog::OnOK()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->RemoveListener(this);
    CDialog::OnOK();
}

// Changes to the file list remain after Cancel, since the handlers have already applied them to
// the jukebox.
void CJukeboxDialog::OnCancel()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->RemoveListener(this);
    CDialog::OnCancel();
}

// The argument is ignored: start and stop both ask the playback for its state again, so IsPlaying
// must already give the new state when listeners are called.
void CJukeboxDialog::OnPlaybackStarted(bool)
{
    UpdatePlayButton();
}

void CJukeboxDialog::OnPlaybackStopped()
{
    UpdatePlayButton();
}

void CJukeboxDialog::UpdatePlayButton()
{
    if (!m_playButton.GetSafeHwnd())
        return;
    const CMidiPlayback* pPlayback = CMidiPlayback::GetInstance();
    // With no playback instance the button is enabled, as nothing can be playing.
    m_playButton.EnableWindow(pPlayback && pPlayback->IsPlaying() ? FALSE : TRUE);
}

void CJukeboxDialog::OnAddFile()
{
    const FilesPrompt& prompt = JukeboxFilesPrompt();
    const QStringList paths
        = prompt ? prompt() : GetOpenFileNamesDlg(kJukeboxFileTypes, kFileTypeScore, QString());
    // Fetched after the prompt returns, so no jukebox pointer is held while the file dialog is
    // open.
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (!pJukebox)
        return;
    for (const QString& path : paths)
        pJukebox->GetFileList().push_back(CString(path));
    // New files go to the end, so the selected row keeps its index: with row 1 of 3 selected and
    // two files added, row 1 is still the same file. The selection is read before RefillList
    // clears the box.
    RefillList(m_list.GetSafeHwnd() ? m_list.GetCurSel() : -1);
}

void CJukeboxDialog::OnRemove()
{
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (!pJukebox || !m_list.GetSafeHwnd())
        return;
    std::vector<CString>& files = pJukebox->GetFileList();
    const int nRow = m_list.GetCurSel();
    if (nRow < 0 || std::size_t(nRow) >= files.size())
        return;
    // The first entry equal to the selected one goes: with a path listed twice that may be the
    // earlier row.
    const CString selected = files[std::size_t(nRow)];
    // The search cannot fail, as the value was copied from this very list, so erase never receives
    // end().
    files.erase(std::find(files.begin(), files.end(), selected));
    // Nothing is selected afterwards, so another click on Remove has no effect until a row is
    // chosen.
    RefillList(-1);
}

void CJukeboxDialog::OnMoveUp()
{
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (!pJukebox || !m_list.GetSafeHwnd())
        return;
    std::vector<CString>& files = pJukebox->GetFileList();
    const int nRow = m_list.GetCurSel();
    // Row 0 has nothing above it, and -1 means no selection.
    if (nRow <= 0 || std::size_t(nRow) >= files.size())
        return;
    std::swap(files[std::size_t(nRow) - 1], files[std::size_t(nRow)]);
    // The selection follows the file, so repeated clicks carry it further up: from row 2 it goes
    // to 1, then 0.
    RefillList(nRow - 1);
}

void CJukeboxDialog::OnMoveDown()
{
    CJukebox* pJukebox = CJukebox::GetJukebox(false);
    if (!pJukebox || !m_list.GetSafeHwnd())
        return;
    std::vector<CString>& files = pJukebox->GetFileList();
    const int nRow = m_list.GetCurSel();
    // Adding 1 to the row avoids size() - 1, which would wrap around for an empty list. With 4
    // files, row 3 stops here and row 2 changes places with row 3.
    if (nRow < 0 || std::size_t(nRow) + 1 >= files.size())
        return;
    std::swap(files[std::size_t(nRow)], files[std::size_t(nRow) + 1]);
    RefillList(nRow + 1);
}

// Rebuilds the box from the jukebox, showing titles instead of paths. Rows must stay in file
// order, because the handlers use the selected row as an index into the file list. An nSelect of
// -1 leaves no row selected, and without a jukebox the box stays empty.
void CJukeboxDialog::RefillList(int nSelect)
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.ResetContent();
    if (const CJukebox* pJukebox = CJukebox::GetJukebox(false))
        for (std::size_t i = 0; i < pJukebox->GetFileList().size(); ++i)
            m_list.AddString(pJukebox->GetFileTitle(i));
    m_list.SetCurSel(nSelect);
}

} // namespace qm
