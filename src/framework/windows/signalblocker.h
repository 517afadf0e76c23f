// CSignalBlocker: blocks the Qt signals of the given objects while it lives, so that changes the
// program makes to widgets do not reach the handlers meant for the user's changes. The line edit
// inside a QMQtSpinBox is left alone so that the box keeps its text and value in step.
#pragma once

#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <vector>

namespace qm {

class CSignalBlocker
{
public:
    explicit CSignalBlocker(QObject* pObject);
    CSignalBlocker(std::initializer_list<QObject*> objects);
    ~CSignalBlocker();
    CSignalBlocker(const CSignalBlocker&) = delete;
    CSignalBlocker& operator=(const CSignalBlocker&) = delete;

private:
    struct Blocked
    {
        QPointer<QObject> pObject;
        bool bWasBlocked;
    };
    void Block(QObject* pObject);

    std::vector<Blocked> m_blocked;
};

} // namespace qm
