#include "framework/windows/signalblocker.h"

#include "framework/windows/qmqtspinbox.h"

#include <QObject>

namespace qm {

CSignalBlocker::CSignalBlocker(QObject* pObject)
{
    Block(pObject);
}

CSignalBlocker::CSignalBlocker(std::initializer_list<QObject*> objects)
{
    for (QObject* pObject : objects)
        Block(pObject);
}

void CSignalBlocker::Block(QObject* pObject)
{
    if (!pObject || dynamic_cast<QMQtSpinBox*>(pObject->parent()))
        return;
    m_blocked.push_back({ pObject, pObject->blockSignals(true) });
}

CSignalBlocker::~CSignalBlocker()
{
    // In reverse, restoring each object's former state, so that nested blockers of one object
    // do not unblock it early.
    for (auto it = m_blocked.rbegin(); it != m_blocked.rend(); ++it) {
        if (it->pObject)
            it->pObject->blockSignals(it->bWasBlocked);
    }
}

} // namespace qm
