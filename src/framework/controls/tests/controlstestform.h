// A form as a dialog's Designer file makes it, bound to a window, with the framework's wrappers
// registered; tests put their widgets on it.
#pragma once

#include "framework/controls/frameworkcontrols.h"
#include "framework/windows/wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace qm::test {

class ControlsFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFrameworkControls(true);
        form.resize(400, 300);
        wnd.Attach(&form);
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stamps the widget with an id (kind from its class) and answers it.
    template <class W> W* Add(W* pWidget, UINT nID)
    {
        CWnd::SetControlId(pWidget, nID);
        return pWidget;
    }

    QWidget form;
    CWnd wnd;
};

// Counts the emissions of a signal.
template <class Sender, class Signal> int* CountSignal(Sender* pSender, Signal signal)
{
    auto* pCount = new int(0);
    QObject::connect(pSender, signal, pSender, [pCount] { ++*pCount; });
    QObject::connect(pSender, &QObject::destroyed, [pCount] { delete pCount; });
    return pCount;
}

} // namespace qm::test
