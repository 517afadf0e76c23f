/*
 * Passes a refresh on to the action manager, and does nothing while there is none.
 */
#include "framework/windows/commandstate.h"

#include "framework/windows/actionmanager.h"

namespace qm {

void AfxRefreshCommandState()
{
    if (QMQtActionManager* manager = QMQtActionManager::InstanceIfCreated())
        manager->UpdateActions();
}

} // namespace qm
