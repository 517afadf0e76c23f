/*
 * Shows the SoundFont library in a list widget and writes it back from there. While the dialog
 * runs, the widget's items are the working copy: adding and removing touch only them, and OK
 * rebuilds the store from them. Resetting goes the other way, changing the store first and then
 * refilling the widget. The free functions convert between store and items, and the setup page
 * uses the filling one too.
 */
#include "midi/playback/setup/fluidsynthsoundfontslibrarydlg.h"

#include "framework/io/paths.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"

#include "ui_fluidsynthsoundfontslibrarydlg.h"

#include <QListWidget>
#include <QPushButton>

namespace qm {

// Loads before clearing and reading, so the list shows what is stored now; items added but not
// saved are lost.
void FillSoundfontList(CFluidSynthSoundfontsManager& store, QListWidget* pList)
{
    store.Load();
    pList->clear();
    for (int i = 0; i < store.GetCount(); ++i)
        AddSoundfontItem(pList, store.GetPath(i), store.IsDefaultAt(i));
}

// Passing pList to the item's constructor appends the item and gives the list its ownership.
void AddSoundfontItem(QListWidget* pList, const CString& strPath, bool bDefault)
{
    const QString path = QString::fromUtf8(strPath.GetString());
    auto* pItem = new QListWidgetItem(QString::fromUtf8(GetPathFileName(strPath).GetString()), pList);
    pItem->setData(Qt::UserRole, path);
    if (!bDefault)
        pItem->setToolTip(path);
}

// Reads the user data because the visible text is only the file name: a/x.sf2 and b/x.sf2 both
// show as x.sf2.
std::vector<CString> SoundfontListPaths(const QListWidget* pList)
{
    std::vector<CString> paths;
    for (int i = 0; i < pList->count(); ++i)
        paths.emplace_back(pList->item(i)->data(Qt::UserRole).toString().toUtf8().constData());
    return paths;
}

CFluidSynthSoundfontsLibraryDlg::CFluidSynthSoundfontsLibraryDlg()
    : m_library(kSoundfontLibraryProperty)
{
    // The buttons are connected inside the factory because they exist only once MakeFormDialog has
    // made the window.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CFluidSynthSoundfontsLibraryDlg>(this);
        if (auto* pUi = pWindow->GetFormUi<Ui::CFluidSynthSoundfontsLibraryDlg>()) {
            QObject::connect(pUi->btnAddSoundfont, &QPushButton::clicked, this,
                GuardedSlot("OnAddSoundfont", [this] { OnAddSoundfont(); }));
            QObject::connect(pUi->btnRemoveSoundfont, &QPushButton::clicked, this,
                GuardedSlot("OnRemoveSoundfont", [this] { OnRemoveSoundfont(); }));
            QObject::connect(pUi->btnDefault, &QPushButton::clicked, this,
                GuardedSlot("OnDefault", [this] { OnDefault(); }));
        }
        return pWindow;
    });
}

// Called here rather than left to the base, while m_library and this class's overrides still
// exist.
CFluidSynthSoundfontsLibraryDlg::~CFluidSynthSoundfontsLibraryDlg()
{
    DestroyOnDelete();
}

// Gives null when there is no window or its form is of another type, so callers test the result
// before using the list.
QListWidget* CFluidSynthSoundfontsLibraryDlg::GetList() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    auto* pUi = pWindow ? pWindow->GetFormUi<Ui::CFluidSynthSoundfontsLibraryDlg>() : nullptr;
    return pUi ? pUi->listWidgetSoundfonts : nullptr;
}

BOOL CFluidSynthSoundfontsLibraryDlg::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    if (QListWidget* pList = GetList())
        FillSoundfontList(m_library, pList);
    return bResult;
}

// An empty path means no file was picked, and nothing is added.
void CFluidSynthSoundfontsLibraryDlg::OnAddSoundfont()
{
    const QString path = GetOpenFileNameDlg(kFileTypeSoundfont, kFileTypeSoundfont, QString());
    if (!path.isEmpty() && GetList())
        AddSoundfontItem(GetList(), CString(path.toUtf8().constData()), false);
}

void CFluidSynthSoundfontsLibraryDlg::OnRemoveSoundfont()
{
    ListWidgetDeleteCurrent(GetList());
}

// Saved at once, so leaving the dialog without OK does not bring the former library back. The
// refill also discards additions and removals not yet stored.
void CFluidSynthSoundfontsLibraryDlg::OnDefault()
{
    m_library.ResetToDefaults();
    m_library.Save();
    if (QListWidget* pList = GetList())
        FillSoundfontList(m_library, pList);
}

// The store is rebuilt in list order and saved before the dialog ends, so a caller that reloads
// after DoModal finds the new library. Without a list the store is left untouched.
void CFluidSynthSoundfontsLibraryDlg::OnOK()
{
    if (QListWidget* pList = GetList()) {
        m_library.Clear();
        for (const CString& path : SoundfontListPaths(pList))
            m_library.Add(path);
        m_library.Save();
    }
    CDialog::OnOK();
}

} // namespace qm
