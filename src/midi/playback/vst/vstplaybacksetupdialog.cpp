/*
 * Moves the active plug-in list between property 1824 and a list widget. The text is split at
 * semicolons when the dialog is initialized, the buttons then change only the widget's lines, and
 * OnOK joins the lines, normalizes them into records and writes the property. The widget is thus
 * the sole working copy until OK. It belongs to the form built by the factory registered in the
 * constructor, so the code fetches it through GetList, which can answer null.
 */
#include "midi/playback/vst/vstplaybacksetupdialog.h"

#include "framework/windows/eventguard.h"
#include "framework/windows/widgethelpers.h"
#include "midi/playback/vst/vstpluginsmodel.h"
#include "settings/propertiesowner.h"

#include "ui_vstplaybacksetupdialog.h"

#include <QListWidget>
#include <QPushButton>

namespace qm {

CVstPlaybackSetupDialog::CVstPlaybackSetupDialog(CWnd* pParent)
    : CDialog(pParent)
{
    // Each slot that needs the list asks GetList at the time of the click instead of keeping a
    // pointer. The dialog is the context object of the connections, so Qt drops them when it is
    // destroyed.
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CVstPlaybackSetupDialog>(this);
        if (auto* pUi = pWindow->GetFormUi<Ui::CVstPlaybackSetupDialog>()) {
            QObject::connect(
                pUi->btnAdd, &QPushButton::clicked, this, GuardedSlot("OnAdd", [this] { OnAdd(); }));
            QObject::connect(
                pUi->btnChange, &QPushButton::clicked, this, GuardedSlot("OnChange", [this] { OnChange(); }));
            QObject::connect(pUi->btnMoveUp, &QPushButton::clicked, this,
                GuardedSlot("OnMoveUp", [this] { ListWidgetMoveUp(GetList()); }));
            QObject::connect(pUi->btnMoveDown, &QPushButton::clicked, this,
                GuardedSlot("OnMoveDown", [this] { ListWidgetMoveDown(GetList()); }));
            QObject::connect(pUi->btnRemove, &QPushButton::clicked, this,
                GuardedSlot("OnRemove", [this] { ListWidgetDeleteCurrent(GetList()); }));
            QObject::connect(pUi->btnDefaultPlugins, &QPushButton::clicked, this,
                GuardedSlot("OnDefaultPlugins", [this] { OnDefaultPlugins(); }));
        }
        return pWindow;
    });
}

CVstPlaybackSetupDialog::~CVstPlaybackSetupDialog()
{
    DestroyOnDelete();
}

QListWidget* CVstPlaybackSetupDialog::GetList() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    auto* pUi = pWindow ? pWindow->GetFormUi<Ui::CVstPlaybackSetupDialog>() : nullptr;
    return pUi ? pUi->listWidget : nullptr;
}

BOOL CVstPlaybackSetupDialog::OnInitDialog()
{
    const BOOL bResult = CDialog::OnInitDialog();
    QListWidget* pList = GetList();
    const IPropertiesOwner* pOwner = GetSettingsApp();
    if (pList && pOwner) {
        // Clearing first keeps a repeated initialization from doubling the lines.
        pList->clear();
        const QString text = QString::fromUtf8(pOwner->GetHiddenString(1824).GetString());
        for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            pList->addItem(item);
    }
    return bResult;
}

void CVstPlaybackSetupDialog::AddLine(const QString& path)
{
    if (QListWidget* pList = GetList(); pList && !path.isEmpty())
        pList->addItem(path);
}

bool CVstPlaybackSetupDialog::ChangeCurrentLine(const QString& path)
{
    QListWidget* pList = GetList();
    QListWidgetItem* pItem = pList ? pList->currentItem() : nullptr;
    if (!pItem || path.isEmpty())
        return false;
    // The whole line is replaced, so a record loses its name and flags and becomes a bare path,
    // which OnOK has probed again.
    pItem->setText(path);
    return true;
}

void CVstPlaybackSetupDialog::OnAdd()
{
    AddLine(GetOpenFileNameDlg(kFileTypeVstPlugin, kFileTypeVstPlugin, QString()));
}

void CVstPlaybackSetupDialog::OnChange()
{
    QListWidget* pList = GetList();
    // Without a current line there is nothing to replace, so the file chooser is not opened.
    if (pList && pList->currentItem())
        ChangeCurrentLine(GetOpenFileNameDlg(kFileTypeVstPlugin, kFileTypeVstPlugin, QString()));
}

void CVstPlaybackSetupDialog::OnDefaultPlugins()
{
    QListWidget* pList = GetList();
    if (!pList)
        return;
    // Only the active text is used; the known list is dropped. Computing it probes libraries, and
    // the property stays as it is until OnOK.
    const QString text = QString::fromUtf8(ComputeDefaultPluginLists().second.GetString());
    pList->clear();
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        pList->addItem(item);
}

void CVstPlaybackSetupDialog::OnOK()
{
    QListWidget* pList = GetList();
    IPropertiesOwner* pOwner = GetSettingsApp();
    if (pList && pOwner) {
        // Line order counts: when two records are marked active, normalization leaves the mark on
        // the upper one.
        QStringList lines;
        for (int i = 0; i < pList->count(); ++i)
            lines << pList->item(i)->text();
        // A bare path would be skipped by every reader of the list: probe it into a record.
        pOwner->SetHiddenString(
            1824, NormalizeActivePluginList(CString(lines.join(QLatin1Char(';')).toUtf8().constData())));
    }
    CDialog::OnOK();
}

} // namespace qm
