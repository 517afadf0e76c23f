#include "midi/playback/setup/nativepluginsmanagerwidget.h"

#include "framework/core/logging.h"
#include "framework/windows/eventguard.h"
#include "midi/playback/setup/nativepluginsmodel.h"

#include "ui_nativepluginsmanagerwidget.h"

namespace qm {

CNativePluginsManagerWidget::CNativePluginsManagerWidget(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::CNativePluginsManagerWidget)
{
    m_pUi->setupUi(this);
    connect(m_pUi->btnAdd, &QPushButton::clicked, this, GuardedSlot("OnAdd", [this] { OnAdd(); }));
    connect(m_pUi->btnRemove, &QPushButton::clicked, this, GuardedSlot("OnRemove", [this] { OnRemove(); }));
    connect(
        m_pUi->btnReset, &QPushButton::clicked, this, GuardedSlot("OnReset", [this] { OnResetButton(); }));
}

CNativePluginsManagerWidget::~CNativePluginsManagerWidget()
{
    delete m_pUi;
}

QListView* CNativePluginsManagerWidget::GetLibraryView() const
{
    return m_pUi->listViewLibrary;
}

void CNativePluginsManagerWidget::SetLibraryModel(CNativePluginsModel* pModel)
{
    m_pLibraryModel = pModel;
    m_pUi->listViewLibrary->setModel(pModel);
}

void CNativePluginsManagerWidget::Reload()
{
    PrepareReload();
    if (m_pLibraryModel)
        m_pLibraryModel->Load();
    if (m_pActiveModel)
        m_pActiveModel->Load();
    SelectActivePlugin();
}

void CNativePluginsManagerWidget::SelectActivePlugin()
{
    if (!m_pLibraryModel || !m_pActiveModel)
        return;
    const CNativePluginsModel::Plugin* pActive = m_pActiveModel->GetAt(0);
    if (!pActive || !pActive->IsActive())
        return;
    const QModelIndex index = m_pLibraryModel->ModelIndexOf(pActive->strText);
    if (index.isValid())
        m_pUi->listViewLibrary->setCurrentIndex(index);
}

void CNativePluginsManagerWidget::Apply()
{
    const QModelIndex current = m_pUi->listViewLibrary->currentIndex();
    const CNativePluginsModel::Plugin* pChosen
        = current.isValid() && m_pLibraryModel ? m_pLibraryModel->GetAt(current.row()) : nullptr;
    if (pChosen && m_pActiveModel) {
        std::unique_ptr<CNativePluginsModel::Plugin> pClone = pChosen->Clone();
        if (pClone->IsInstrument())
            pClone->SetActive(true);
        else
            QM_LOG(WARNING) << "Adding plugin of type effect is not allowed";
        m_pActiveModel->Add(std::move(pClone));
    }
    if (m_pActiveModel)
        m_pActiveModel->Save();
    if (m_pLibraryModel)
        m_pLibraryModel->Save();
}

void CNativePluginsManagerWidget::OnRemove()
{
    if (m_pLibraryModel)
        m_pLibraryModel->RemoveAt(m_pUi->listViewLibrary->currentIndex());
}

void CNativePluginsManagerWidget::OnResetButton()
{
    OnReset();
    SelectActivePlugin();
}

} // namespace qm
