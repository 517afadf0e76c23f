/*
 * Links a library list view to two models: the library the user picks from and the active plug-in
 * of the device. Reload loads both and marks the active plug-in's row in the library; Apply copies
 * the current row into the active model and saves both. Either model may be unset, and the steps
 * that need it are then skipped.
 */
#include "midi/playback/setup/nativepluginsmanagerwidget.h"

#include "framework/core/logging.h"
#include "framework/windows/eventguard.h"
#include "midi/playback/setup/nativepluginsmodel.h"

#include "ui_nativepluginsmanagerwidget.h"

namespace qm {

CNativePluginsManagerWidget::CNativePluginsManagerWidget(QWidget* pParent)
    : QMQtFormWidget(new QMQtUIImpl<Ui::CNativePluginsManagerWidget>, pParent)
    , m_pForm(GetFormUi<Ui::CNativePluginsManagerWidget>())
{
    // The lambdas call OnAdd and OnReset at click time, so the derived page's overrides run
    // although the connections are made in this base constructor.
    connect(m_pForm->btnAdd, &QPushButton::clicked, this, GuardedSlot("OnAdd", [this] { OnAdd(); }));
    connect(m_pForm->btnRemove, &QPushButton::clicked, this, GuardedSlot("OnRemove", [this] { OnRemove(); }));
    connect(
        m_pForm->btnReset, &QPushButton::clicked, this, GuardedSlot("OnReset", [this] { OnResetButton(); }));
}

CNativePluginsManagerWidget::~CNativePluginsManagerWidget() = default;

QListView* CNativePluginsManagerWidget::GetLibraryView() const
{
    return m_pForm->listViewLibrary;
}

// Neither the page nor the view takes ownership; whoever supplies the model must keep it alive
// while it is in use here.
void CNativePluginsManagerWidget::SetLibraryModel(CNativePluginsModel* pModel)
{
    m_pLibraryModel = pModel;
    m_pForm->listViewLibrary->setModel(pModel);
}

void CNativePluginsManagerWidget::Reload()
{
    // Runs before the models are tested and loaded, so a derived page can still set them in it.
    PrepareReload();
    if (m_pLibraryModel)
        m_pLibraryModel->Load();
    if (m_pActiveModel)
        m_pActiveModel->Load();
    SelectActivePlugin();
}

// Considers only entry 0 of the active model and finds its library row by text. If that entry is
// missing or inactive, or the library lacks it, the current row stays as it is.
void CNativePluginsManagerWidget::SelectActivePlugin()
{
    if (!m_pLibraryModel || !m_pActiveModel)
        return;
    const CNativePluginsModel::Plugin* pActive = m_pActiveModel->GetAt(0);
    if (!pActive || !pActive->IsActive())
        return;
    const QModelIndex index = m_pLibraryModel->ModelIndexOf(pActive->strText);
    if (index.isValid())
        m_pForm->listViewLibrary->setCurrentIndex(index);
}

void CNativePluginsManagerWidget::Apply()
{
    const QModelIndex current = m_pForm->listViewLibrary->currentIndex();
    const CNativePluginsModel::Plugin* pChosen
        = current.isValid() && m_pLibraryModel ? m_pLibraryModel->GetAt(current.row()) : nullptr;
    if (pChosen && m_pActiveModel) {
        // Working on a clone leaves the library entry's own active flag unchanged.
        std::unique_ptr<CNativePluginsModel::Plugin> pClone = pChosen->Clone();
        if (pClone->IsInstrument())
            pClone->SetActive(true);
        else
            QM_LOG(WARNING) << "Adding plugin of type effect is not allowed";
        m_pActiveModel->Add(std::move(pClone));
    }
    // Saved even when no row is current, so other changes to the models are stored too.
    if (m_pActiveModel)
        m_pActiveModel->Save();
    if (m_pLibraryModel)
        m_pLibraryModel->Save();
}

void CNativePluginsManagerWidget::OnRemove()
{
    if (m_pLibraryModel)
        m_pLibraryModel->RemoveAt(m_pForm->listViewLibrary->currentIndex());
}

// The derived reset may change the library rows, so the active plug-in's row is looked up again.
void CNativePluginsManagerWidget::OnResetButton()
{
    OnReset();
    SelectActivePlugin();
}

} // namespace qm
